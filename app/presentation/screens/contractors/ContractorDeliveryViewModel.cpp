/*
 * Lets the agent tick, family by family, which materials of a chosen ration a contractor collects.
 * chooseRation() empties the boxes and starts a read; once it has answered, m_itemIds lists the
 * materials, m_delivered holds what was received before, and m_selections starts equal to
 * m_delivered and then follows the ticks. A new delivery is the difference between those two maps:
 * result() packs both and rowsToWrite() subtracts one from the other. m_serial drops reads that a
 * later choice has overtaken.
 */
#include "presentation/screens/contractors/ContractorDeliveryViewModel.h"

#include "data/QuotaText.h"
#include "data/models/RecordReading.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QSet>
#include <exception>
#include <optional>

namespace {

// Gives an empty string when the entry is no object, the key is absent or its value is not text.
// The type is tested before get<std::string>(), which throws on any other JSON type.
QString textOf(const sb::Json &entry, const char *key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

ContractorDeliveryViewModel::ContractorDeliveryViewModel(QObject *parent) : ScreenViewModel(parent) {}

void ContractorDeliveryViewModel::setContractor(const QVariant &value)
{
    // A value of another type resets to an empty Contractor, so the dialog then has no families
    // and canConfirm() stays false.
    m_contractor = value.canConvert<Contractor>() ? value.value<Contractor>() : Contractor();
    Q_EMIT contractorChanged();
}

QVariantList ContractorDeliveryViewModel::rations() const
{
    QVariantList out;
    for (const Ration &r : m_rations)
        out.append(QVariant::fromValue(r));
    return out;
}

void ContractorDeliveryViewModel::setRations(const QVariantList &rations)
{
    QList<Ration> list;
    list.reserve(rations.size());
    // Values that are not a Ration are skipped, so an index passed to chooseRation() counts the
    // rations kept here, the same ones rationLabels() lists.
    for (const QVariant &v : rations)
        if (v.canConvert<Ration>())
            list.append(v.value<Ration>());
    setRationList(std::move(list));
}

void ContractorDeliveryViewModel::setRationList(QList<Ration> rations)
{
    m_rations = std::move(rations);
    Q_EMIT rationsChanged();
}

QString ContractorDeliveryViewModel::title() const
{
    return QStringLiteral("تسليم مفصّل للمتعهد: ") + m_contractor.name;
}

QStringList ContractorDeliveryViewModel::rationLabels() const
{
    QStringList out;
    out.reserve(m_rations.size());
    for (const Ration &r : m_rations)
        out.append(QStringLiteral("حصة رقم: ") + r.rationNumber +
                   (r.closed() ? QStringLiteral(" (مغلقة)") : QString()));
    return out;
}

QVariantList ContractorDeliveryViewModel::families() const
{
    QVariantList out;
    out.reserve(m_contractor.subscribers.size());
    for (const Subscriber &s : m_contractor.subscribers)
        out.append(QVariantMap{
            {QStringLiteral("id"), s.id},
            {QStringLiteral("name"), s.headOfHouseholdName},
            {QStringLiteral("card"), s.rationCardNumber},
            {QStringLiteral("persons"), s.familySize()},
        });
    return out;
}

QVariantList ContractorDeliveryViewModel::items() const
{
    QVariantList out;
    // Empty until the read has succeeded, so the view cannot show materials whose received state
    // is still unknown.
    if (!m_loaded)
        return out;
    // The ids are the snapshot's keys, the same that fill m_itemIds. An entry without a readable
    // name is still listed under a fallback, because its boxes exist and count.
    for (const auto &[key, entry] : m_items.items()) {
        const QString name = textOf(entry, "name");
        out.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(key)},
            {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("مادة غير معروفة") : name},
        });
    }
    return out;
}

bool ContractorDeliveryViewModel::fullyDelivered() const
{
    if (!m_loaded)
        return false;
    // One box per family and material: 2 families and 3 materials make 6, and 5 delivered boxes
    // are not enough.
    const qsizetype total = m_contractor.subscribers.size() * m_itemIds.size();
    // Without families or materials 0 >= 0 would hold below and report an empty ration as handed
    // out.
    if (total < 1)
        return false;
    // Only materials of this ration count: a record may name one the ration no
    // longer lists, and that must not make the ration look handed out.
    const QSet<QString> known(m_itemIds.cbegin(), m_itemIds.cend());
    qsizetype delivered = 0;
    for (const Subscriber &s : m_contractor.subscribers)
        for (const QString &id : m_delivered.value(s.id))
            delivered += known.contains(id) ? 1 : 0;
    return delivered >= total;
}

bool ContractorDeliveryViewModel::canConfirm() const
{
    // A closed ration is still read and shown; it is stopped here. Since this property is notified
    // by stateChanged, busy() has to be changed before that signal is emitted, as chooseRation()
    // and the fetch both do.
    return m_rationIndex >= 0 && !busy() && m_loaded && !fullyDelivered() && !chosenClosed();
}

void ContractorDeliveryViewModel::chooseRation(int index)
{
    if (index < 0 || index >= m_rations.size())
        return;
    m_rationIndex = index;
    // The boxes of the ration chosen before are discarded.
    m_loaded = false;
    m_loadError.clear();
    m_delivered.clear();
    m_selections.clear();
    // Kept an object even when empty, so that items() and find() can work on it without a type
    // check.
    m_items = sb::Json::object();
    m_itemIds.clear();
    setBusy(true);
    ++m_revision;
    Q_EMIT stateChanged();
    Q_EMIT selectionsChanged();
    // The new serial makes a fetch still under way for an earlier choice stale. Picking ration A
    // and then B gives serials 1 and 2, and A's answer is dropped even if it comes last.
    fetchAndInitializeSelections(m_rations.at(index), ++m_serial);
}

// The ration is taken by value because the coroutine outlives the call, and m_rations may be
// replaced while it waits.
QCoro::Task<> ContractorDeliveryViewModel::fetchAndInitializeSelections(Ration ration, quint64 serial)
{
    QStringList familyIds;
    familyIds.reserve(m_contractor.subscribers.size());
    for (const Subscriber &s : m_contractor.subscribers)
        familyIds.append(s.id);

    // The materials of this ration alone, and the records of this contractor's families alone.
    auto task = bothOf(services()->rations()->rationWithItems(ration.id),
                       services()->deliveries()->deliveredKeysOfFamilies(ration.id, familyIds));
    auto read = co_await step(std::move(task));
    // A stale fetch leaves busy set, since the newer one still runs and will clear it. gone() is
    // tested first, before any member is touched.
    if (read.gone() || serial != m_serial)
        co_return;
    setBusy(false);
    // m_loaded stays false and the materials stay empty, so no box can be ticked and nothing
    // confirmed; choosing the ration again retries.
    if (read.failed()) {
        m_loadError = QStringLiteral("حدث خطأ: ") + read.error();
        Q_EMIT stateChanged();
        Q_EMIT loaded();
        co_return;
    }
    const Ration &items = read->first;
    m_items = items.itemsSnapshot.is_object() ? items.itemsSnapshot : sb::Json::object();
    for (const auto &[key, entry] : m_items.items())
        m_itemIds.append(QString::fromStdString(key));
    for (const DeliveredKeys &r : std::as_const(read->second))
        m_delivered[r.subscriberId] = r.itemIds;
    // Every family gets an entry, even an empty one. setTicked(), toggleFamily() and toggleAll()
    // take the presence of that entry as proof that the family belongs to this dialog.
    for (const QString &id : std::as_const(familyIds))
        m_selections.insert(id, m_delivered.value(id));
    m_loaded = true;
    ++m_revision;
    Q_EMIT stateChanged();
    Q_EMIT selectionsChanged();
    Q_EMIT loaded();
}

bool ContractorDeliveryViewModel::isTicked(const QString &familyId, const QString &itemId) const
{
    return m_selections.value(familyId).contains(itemId);
}

bool ContractorDeliveryViewModel::isLocked(const QString &familyId, const QString &itemId) const
{
    return m_delivered.value(familyId).contains(itemId);
}

void ContractorDeliveryViewModel::setTicked(const QString &familyId, const QString &itemId, bool on)
{
    // The family is checked before operator[] below, which would otherwise add an entry for an
    // unknown id.
    if (!m_loaded || !m_selections.contains(familyId) || !m_itemIds.contains(itemId) ||
        isLocked(familyId, itemId))
        return;
    QStringList &chosen = m_selections[familyId];
    // A box already in the wanted state changes nothing, so the revision stays and no id is stored
    // twice.
    if (on == chosen.contains(itemId))
        return;
    if (on)
        chosen.append(itemId);
    else
        chosen.removeAll(itemId);
    ++m_revision;
    Q_EMIT selectionsChanged();
}

std::pair<int, int> ContractorDeliveryViewModel::countBoxes(const QString &familyId) const
{
    int selectable = 0;
    int ticked = 0;
    if (!m_loaded)
        return {0, 0};
    for (const Subscriber &s : m_contractor.subscribers) {
        if (!familyId.isEmpty() && s.id != familyId)
            continue;
        // In a const method QHash::operator[] returns an empty list for a missing key and does not
        // insert it.
        const QStringList &chosen = m_selections[s.id];
        for (const QString &item : m_itemIds) {
            // Boxes received before are left out of both numbers. With 3 materials, one locked and
            // one of the others ticked, the result is {2, 1}, which stateOf() turns into
            // PartiallyChecked.
            if (isLocked(s.id, item))
                continue;
            ++selectable;
            ticked += chosen.contains(item) ? 1 : 0;
        }
    }
    return {selectable, ticked};
}

int ContractorDeliveryViewModel::stateOf(const std::pair<int, int> &counts) const
{
    const auto [selectable, ticked] = counts;
    // Tested before the comparison, because {0, 0} would otherwise come out as Checked.
    if (selectable == 0 || ticked == 0)
        return Qt::Unchecked;
    return ticked == selectable ? Qt::Checked : Qt::PartiallyChecked;
}

int ContractorDeliveryViewModel::allState() const
{
    return stateOf(countBoxes({}));
}

bool ContractorDeliveryViewModel::allEnabled() const
{
    return countBoxes({}).first > 0;
}

int ContractorDeliveryViewModel::familyState(const QString &familyId) const
{
    // An empty id means all families to countBoxes(), so it is caught here to keep one family's
    // state from showing the total.
    return familyId.isEmpty() ? int(Qt::Unchecked) : stateOf(countBoxes(familyId));
}

bool ContractorDeliveryViewModel::familyEnabled(const QString &familyId) const
{
    return !familyId.isEmpty() && countBoxes(familyId).first > 0;
}

// Brings the family's changeable boxes to one state. It neither raises the revision nor emits, so
// that toggleAll() can run it over many families and signal once; callers must do both and must
// check that the family is known.
void ContractorDeliveryViewModel::setFamily(const QString &familyId, bool on)
{
    QStringList &chosen = m_selections[familyId];
    for (const QString &item : std::as_const(m_itemIds)) {
        if (isLocked(familyId, item) || on == chosen.contains(item))
            continue;
        if (on)
            chosen.append(item);
        else
            chosen.removeAll(item);
    }
}

void ContractorDeliveryViewModel::toggleFamily(const QString &familyId)
{
    if (!familyEnabled(familyId) || !m_selections.contains(familyId))
        return;
    // A partly ticked family is filled first: 1 of 3 ticked becomes 3 of 3, and the next toggle
    // clears all 3.
    setFamily(familyId, familyState(familyId) != Qt::Checked);
    ++m_revision;
    Q_EMIT selectionsChanged();
}

void ContractorDeliveryViewModel::toggleAll()
{
    if (!allEnabled())
        return;
    // Decided once before the loop. Asked again per family, the answer could flip as soon as the
    // first families had changed.
    const bool on = allState() != Qt::Checked;
    for (const Subscriber &s : std::as_const(m_contractor.subscribers))
        if (m_selections.contains(s.id))
            setFamily(s.id, on);
    ++m_revision;
    Q_EMIT selectionsChanged();
}

QString ContractorDeliveryViewModel::quantityText(const QString &familyId, const QString &itemId) const
{
    const auto entry = m_items.find(itemId.toStdString());
    if (entry == m_items.end())
        return {};
    // A family that is not the contractor's keeps 0 persons and so gets a quantity of zero,
    // whereas an unknown material gives an empty text above.
    int persons = 0;
    for (const Subscriber &s : m_contractor.subscribers)
        if (s.id == familyId) {
            persons = s.familySize();
            break;
        }
    // value() throws on anything but an object, hence the check. A quota of 4.5 for a family of 4
    // gives 18.
    const double quota =
        entry->is_object() ? records::toDouble(entry->value("adultQuota", sb::Json()), 0) : 0;
    const QString unit = textOf(*entry, "unit");
    const QString number = quota::format(quota * persons);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

QVariant ContractorDeliveryViewModel::result() const
{
    if (!canConfirm())
        return {};
    GranularDelivery out;
    const Ration &ration = m_rations.at(m_rationIndex);
    out.rationId = ration.id;
    out.yearMonth = ration.yearMonth;
    out.itemsSnapshot = m_items;
    out.contractorId = m_contractor.id;
    for (const Subscriber &s : m_contractor.subscribers)
        out.familyIds.append(s.id);
    // Both maps are handed over as they stand together, so the receiver can tell new ticks from
    // earlier receipts without asking this object again.
    out.delivered = m_delivered;
    out.selections = m_selections;
    return QVariant::fromValue(out);
}

// Static and working from the passed value alone, so ContractorsViewModel can call it without a
// dialog. No rows come back when nothing new is ticked.
QList<DeliveryMerge> ContractorDeliveryViewModel::rowsToWrite(const GranularDelivery &delivery)
{
    QList<DeliveryMerge> rows;
    QSet<QString> seen;
    for (const QString &familyId : delivery.familyIds) {
        if (seen.contains(familyId))
            continue; // a family listed twice is written once
        seen.insert(familyId);
        const QStringList old = delivery.delivered.value(familyId);
        const QStringList chosen = delivery.selections.value(familyId);
        DeliveryMerge row;
        row.subscriberId = familyId;
        row.rationId = delivery.rationId;
        row.yearMonth = delivery.yearMonth;
        if (!delivery.contractorId.isEmpty()) {
            row.collectedBy.kind = CollectedBy::Kind::Contractor;
            row.collectedBy.contractorId = delivery.contractorId;
        }
        // In the ration's materials order; what the record holds stays as it is.
        for (const auto &[key, entry] : delivery.itemsSnapshot.items()) {
            const QString id = QString::fromStdString(key);
            // With a received before and a and b ticked now, the row carries b alone. A ticked id
            // missing from the snapshot is never reached.
            if (chosen.contains(id) && !old.contains(id))
                row.deliveredItems[key] = DeliveryService::deliveredEntry(entry);
        }
        // A family without new materials gets no row, which makes the number of rows the number of
        // families served.
        if (!row.deliveredItems.empty())
            rows.append(std::move(row));
    }
    return rows;
}
