/*
 * Runs one family's page: its rations split into ready and completed, the selected ration's
 * quantities, the delivery dialogs, the debt fields and the end of a suspension.
 * loadAllRationData() fills the ration list, the records and the split together, and the page's
 * lists are built from these. A delivery goes in two steps: a show method reads the record and
 * fills the dialog's state, then a confirm method writes through writeThenReload(), which reports,
 * may offer an undo and loads again. Methods that wait copy what they need first, since a reload
 * may replace the lists and the page may close.
 */
#include "SubscriberDetailsViewModel.h"

#include "FamilyCollectorsViewModel.h"
#include "FamilyRations.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/SupportLink.h"

#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Null, arrays and plain values count as 0, so a record without a proper map counts as naming no
// materials.
int keyCount(const sb::Json &map)
{
    return map.is_object() ? int(map.size()) : 0;
}

// One material of a ration as the page shows it: its name and the quantity
// for `persons` ("36 كغم"; nothing after the blank without a unit).
QVariantMap quantityLine(const sb::Json &snapshot, const std::string &key, int persons)
{
    const Item item = Item::fromSnapshot(QString::fromStdString(key), snapshot);
    // The quota is multiplied by the number of persons before rounding: 1.5 for 5 persons gives
    // "7.5", and 2 for 5 gives "10".
    QString amount = familyrations::quantityText(item.adultQuota * persons) + QLatin1Char(' ');
    // The unit is added only when the snapshot entry itself holds one as text, so whatever
    // fromSnapshot puts in for a missing unit is not shown.
    const auto entry = snapshot.find(key);
    if (entry != snapshot.end() && entry->is_object() && entry->contains("unit") &&
        entry->at("unit").is_string())
        amount += item.unit;
    return QVariantMap{{QStringLiteral("id"), item.id},
                       {QStringLiteral("name"), item.name},
                       {QStringLiteral("amount"), amount}};
}

const QString undoText = QStringLiteral("تراجع");
constexpr int undoWindowMs = 10000;
} // namespace

SubscriberDetailsViewModel::SubscriberDetailsViewModel(QObject *parent) : ScreenViewModel(parent)
{
    // The page opens loading: its lists are not known yet.
    setBusy(true);
    // What can be delivered at once depends on both the split and the selection, so a change of
    // either is passed on as a change of it.
    connect(this, &SubscriberDetailsViewModel::rationsChanged, this,
            &SubscriberDetailsViewModel::deliverAllChanged);
    connect(this, &SubscriberDetailsViewModel::selectionChanged, this,
            &SubscriberDetailsViewModel::deliverAllChanged);
}

void SubscriberDetailsViewModel::start()
{
    loadAllRationData();
}

void SubscriberDetailsViewModel::setSubscriber(const QVariant &subscriber)
{
    // A value of another type is ignored and the page keeps the family it has.
    if (subscriber.canConvert<Subscriber>())
        setSubscriber(subscriber.value<Subscriber>());
}

void SubscriberDetailsViewModel::setSubscriber(const Subscriber &subscriber)
{
    // Setting a family overwrites what was typed in the debt fields. It does not load the rations;
    // that is left to start() or load().
    m_family = subscriber;
    m_debtAmountText = familyrations::debtText(subscriber.debtAmount);
    m_debtNotes = subscriber.debtNotes;
    Q_EMIT subscriberChanged();
    Q_EMIT debtTextsChanged();
    // The selected ration's quantities fall back on the family's own size, so they may change with
    // the family although the selection did not.
    Q_EMIT selectionChanged();
}

QString SubscriberDetailsViewModel::addedOn() const
{
    if (!m_family.createdAt.isValid())
        return QString();
    // The day is taken in local time: a family recorded at 22:30 UTC shows the next day's date
    // where the clock is three hours ahead.
    return QLocale(QLocale::Arabic)
        .toString(m_family.createdAt.toLocalTime().date(), QStringLiteral("yyyy/MM/dd"));
}

void SubscriberDetailsViewModel::setSavingDebt(bool saving)
{
    if (m_isSavingDebt == saving)
        return;
    m_isSavingDebt = saving;
    Q_EMIT isSavingDebtChanged();
}

// The pointer leads into m_allRations and is void once a load replaces that list. Callers that go
// on to wait copy the ration first.
const Ration *SubscriberDetailsViewModel::rationById(const QString &id) const
{
    for (const Ration &r : m_allRations)
        if (r.id == id)
            return &r;
    return nullptr;
}

QVariantMap SubscriberDetailsViewModel::rationMap(const Ration &r, bool withPrint) const
{
    // loadAllRationData() compares these maps to decide whether the lists changed, so a field that
    // the rows show must be in here for a refresh to be noticed.
    QVariantMap m{{QStringLiteral("id"), r.id},
                  {QStringLiteral("number"), r.rationNumber},
                  {QStringLiteral("date"), r.rationDate.toString(QStringLiteral("yyyy-MM-dd"))},
                  {QStringLiteral("selected"), m_selected && m_selected->id == r.id},
                  {QStringLiteral("closed"), r.closed()}};
    if (withPrint) {
        // A receipt can be printed once the record names at least one material. A ration that is
        // partly delivered is therefore both ready and printable.
        const auto found = m_records.constFind(r.id);
        m[QStringLiteral("printable")] = found != m_records.cend() && keyCount(found->deliveredItems) > 0;
    }
    return m;
}

QVariantList SubscriberDetailsViewModel::readyRations() const
{
    QVariantList out;
    // The split holds positions in m_allRations, so it is valid only for the list it was computed
    // from; the load replaces both together.
    for (int i : m_split.ready)
        out.append(rationMap(m_allRations.at(i), true));
    return out;
}

QVariantList SubscriberDetailsViewModel::completedRations() const
{
    QVariantList out;
    for (int i : m_split.completed)
        out.append(rationMap(m_allRations.at(i), false));
    return out;
}

QStringList SubscriberDetailsViewModel::readyIds() const
{
    QStringList out;
    for (int i : m_split.ready)
        out << m_allRations.at(i).id;
    return out;
}

QStringList SubscriberDetailsViewModel::completedIds() const
{
    QStringList out;
    for (int i : m_split.completed)
        out << m_allRations.at(i).id;
    return out;
}

int SubscriberDetailsViewModel::persons() const
{
    // The count recorded for the selected ration goes first. Until it has been read, or with
    // nothing selected, the family's present size is used.
    if (m_selected && m_selectedPersons)
        return *m_selectedPersons;
    return m_family.familySize();
}

QVariantList SubscriberDetailsViewModel::quantityLines() const
{
    QVariantList out;
    if (!m_selected)
        return out;
    const int n = persons();
    const sb::Json &snapshot = m_selected->itemsSnapshot;
    if (!snapshot.is_object())
        return out;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        out.append(quantityLine(snapshot, it.key(), n));
    return out;
}

// Picks the ration that the one-step delivery is for, or an empty id when there is none. A
// selected ready ration wins, and if it is closed the answer is empty rather than another ration.
// A selected ration that is already completed does not count, and the search below goes on. With
// ready positions 0, 2 and 5, where 5 is closed, the answer is the ration at 2.
QString SubscriberDetailsViewModel::deliverAllRationId() const
{
    if (suspended() || m_split.ready.isEmpty())
        return QString();
    // A closed ration is delivered by no one (its backend refuses it).
    if (m_selected)
        for (int i : m_split.ready)
            if (m_allRations.at(i).id == m_selected->id)
                return m_allRations.at(i).closed() ? QString() : m_selected->id;
    // The ready list is newest first: the family is served its oldest due ration.
    for (auto it = m_split.ready.crbegin(); it != m_split.ready.crend(); ++it)
        if (!m_allRations.at(*it).closed())
            return m_allRations.at(*it).id;
    return QString();
}

QVariantList SubscriberDetailsViewModel::deliverAllLines() const
{
    return m_deliverAllLines;
}

void SubscriberDetailsViewModel::requestDeliverAll()
{
    if (!busy())
        showDeliverAll();
}

QCoro::Task<> SubscriberDetailsViewModel::showDeliverAll()
{
    // Also tested here because the coroutine may be started by something other than
    // requestDeliverAll().
    if (isGone() || suspended() || !services())
        co_return;
    const QString rationId = deliverAllRationId();
    const Ration *found = rationById(rationId);
    if (!found)
        co_return;
    // A copy, because a load finishing during the wait below would leave the pointer dangling.
    const Ration ration = *found;
    if (ration.closed()) {
        messageBar()->warning(sb::rationClosedText(), 4000);
        co_return;
    }
    // Without materials there would be nothing to list, so no read is started.
    if (keyCount(ration.itemsSnapshot) == 0) {
        messageBar()->warning(QStringLiteral("لا توجد تفاصيل مواد لهذه الحصة."), 4000);
        co_return;
    }
    const QString familyId = m_family.id;
    // The record tells what is already handed over and the entry tells for how many persons; one
    // wait covers both reads.
    auto task = bothOf(services()->deliveries()->deliveryOf(rationId, familyId),
                       services()->rations()->familyEntry(rationId, familyId));
    auto answer = co_await step(std::move(task));
    if (answer.gone())
        co_return;
    if (answer.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + answer.error());
        co_return;
    }
    const auto &[record, entry] = *answer;
    // The persons recorded for the family in this ration, as the receipt counts them.
    const int persons = entry ? entry->familySize() : m_family.familySize();
    // Kept for selectRation(), which then needs no read of its own for this ration.
    m_personsByRation.insert(rationId, persons);
    const sb::Json delivered = record ? record->deliveredItems : sb::Json::object();
    QVariantList lines;
    // Lists the materials that the record does not name yet. Entries that are not objects are
    // passed over, by the same test deliverAll() uses when it builds the write.
    for (auto it = ration.itemsSnapshot.begin(); it != ration.itemsSnapshot.end(); ++it)
        if (!(delivered.is_object() && delivered.contains(it.key())) && it->is_object())
            lines.append(quantityLine(ration.itemsSnapshot, it.key(), persons));
    if (lines.isEmpty()) {
        messageBar()->warning(QStringLiteral("لا توجد مواد متبقية لهذه الحصة."), 4000);
        co_return;
    }
    // Set before the signals, since the dialog reads its lines when it opens and
    // confirmDeliverAll() does nothing without a ration here.
    m_deliverAll = ration;
    m_deliverAllLines = lines;
    Q_EMIT deliverAllChanged();
    Q_EMIT deliverAllDialogRequested();
}

void SubscriberDetailsViewModel::confirmDeliverAll(const QVariantMap &collectedBy)
{
    if (m_deliverAll && !busy())
        deliverAll(FamilyCollectorsViewModel::fromChoice(collectedBy));
}

QCoro::Task<> SubscriberDetailsViewModel::deliverAll(CollectedBy collectedBy)
{
    // The dialog may have stayed open for a while, so the conditions for a delivery are tested
    // again before anything is read.
    if (isGone() || !m_deliverAll || suspended() || !services())
        co_return;
    const Ration ration = *m_deliverAll;
    const QPointer<SubscriberDetailsViewModel> self(this);
    // Guarded separately because the write below runs from a closure that does not hold the page.
    const QPointer<DeliveryService> deliveries = services()->deliveries();
    const QString familyId = m_family.id;
    setBusy(true);
    // Read again at the confirmation: what is due now, not when the dialog
    // opened, is what this delivery adds and what its undo may take back.
    auto read = deliveries->deliveryOf(ration.id, familyId);
    auto record = co_await step(std::move(read));
    if (record.gone())
        co_return;
    if (record.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + record.error());
        setBusy(false);
        co_return;
    }
    const sb::Json stored = *record ? (*record)->deliveredItems : sb::Json::object();
    DeliveryMerge merge;
    merge.subscriberId = familyId;
    merge.rationId = ration.id;
    merge.yearMonth = ration.yearMonth;
    merge.collectedBy = collectedBy;
    // With a, b and c in the snapshot and a in the record, the row carries b and c. The row is
    // thus exactly what this delivery adds, which lets it serve as the undo as well.
    for (auto it = ration.itemsSnapshot.begin(); it != ration.itemsSnapshot.end(); ++it)
        if (it->is_object() && !(stored.is_object() && stored.contains(it.key())))
            merge.deliveredItems[it.key()] = DeliveryService::deliveredEntry(*it);
    // The confirmation keeps its ration and lines while it fades out; the
    // next opening replaces them.
    if (merge.deliveredItems.empty()) {
        // Handed over meanwhile from elsewhere: nothing is left to write.
        setBusy(false);
        messageBar()->warning(QStringLiteral("لا توجد مواد متبقية لهذه الحصة."), 4000);
        // The lists on the page are behind the record in this case, so they are read again
        // although nothing was written.
        auto reload = loadAllRationData();
        co_await reload;
        co_return;
    }
    auto write = writeThenReload(
        [deliveries, merge]() -> QCoro::Task<> {
            // The service may be gone by the time the write starts; throwing turns that into the
            // same failure message as a refused write.
            if (!deliveries)
                throw sb::BackendError(0, QStringLiteral("no backend client"));
            QList<DeliveryMerge> rows{merge};
            auto task = deliveries->mergeDeliveries(rows);
            co_await task;
        },
        QStringLiteral("حدث خطأ: "), QStringLiteral("تم تحديث حالة التسليم بنجاح."), merge);
    const bool written = co_await write;
    // Emitted after the reload has ended, so a listener that reads the lists finds them refreshed
    // if the reload succeeded. self is tested first, because isGone() may not be called on a
    // destroyed object.
    if (written && self && !isGone())
        Q_EMIT delivered(ration.id);
}

void SubscriberDetailsViewModel::offerUndo(const DeliveryMerge &entries)
{
    MessageBar *bar = messageBar();
    if (!bar || !services())
        return;
    // The serial tells this message from later ones on the same bar; both handlers below compare
    // it.
    const int serial =
        bar->successWithAction(QStringLiteral("تم تحديث حالة التسليم بنجاح."), undoText, undoWindowMs);
    const QPointer<DeliveryService> deliveries = services()->deliveries();
    const QPointer<MessageBar> barRef(bar);
    // A guarded pointer, so an undo pressed after the page has closed still reaches the record and
    // merely skips the reload.
    const QPointer<SubscriberDetailsViewModel> page(this);
    // Held by the services, which outlive the page: the agent may already be
    // back on the families list when he presses "تراجع".
    auto pressed = std::make_shared<QMetaObject::Connection>();
    // Two connections wait for the outcome, the press or the replacement of the message. Whichever
    // comes first cuts both, and shared pointers let each handler reach the other's connection.
    auto replaced = std::make_shared<QMetaObject::Connection>();
    *pressed = connect(bar, &MessageBar::actionTriggered, deliveries.data(), [=](int which) {
        // A button of another message was pressed, so this undo keeps waiting.
        if (which != serial)
            return;
        // Cut before the undo starts, so the same delivery cannot be taken back twice from one
        // message.
        QObject::disconnect(*pressed);
        QObject::disconnect(*replaced);
        takeBack(deliveries, barRef, page, entries);
    });
    *replaced = connect(bar, &MessageBar::changed, deliveries.data(), [=] {
        // Another bar, or this one gone: its button can no longer be pressed.
        if (barRef && barRef->shown() && barRef->serial() == serial)
            return;
        if (barRef && !barRef->shown() && barRef->serial() == serial)
            return; // hidden by its own button: actionTriggered follows
        QObject::disconnect(*pressed);
        QObject::disconnect(*replaced);
    });
}

// Works on its arguments alone, since the page that offered the undo may no longer exist. The
// entries are the materials that the delivery added, not the whole record.
QCoro::Task<> SubscriberDetailsViewModel::takeBack(QPointer<DeliveryService> deliveries,
                                                   QPointer<MessageBar> bar,
                                                   QPointer<SubscriberDetailsViewModel> page,
                                                   DeliveryMerge entries)
{
    if (!deliveries)
        co_return;
    // Stays false when the service answers that it took nothing back; that case gets its own
    // warning, apart from a failure.
    bool undone = false;
    QString failure;
    // The call is awaited without step(), so errors have to be caught here. The message is put
    // together after the block, where the bar is tested once for the three outcomes.
    try {
        QList<DeliveryMerge> rows{entries};
        auto task = deliveries->undoDeliveries(rows);
        undone = co_await task;
    } catch (const std::exception &e) {
        failure = sb::errorText(e);
    }
    if (bar) {
        if (!failure.isEmpty())
            bar->failure(QStringLiteral("حدث خطأ: ") + failure);
        else if (undone)
            bar->success(QStringLiteral("تم التراجع عن التسليم."), 4000);
        else
            bar->warning(QStringLiteral("تعذّر التراجع: تغيّر سجل التسليم بعد كتابته."), 4000);
    }
    // The page is loaded again only while it is open and idle; a closed page needs no lists, and a
    // busy one is left to its own work.
    if (page && !page->isGone() && !page->busy()) {
        auto reload = page->loadAllRationData();
        co_await reload;
    }
}

void SubscriberDetailsViewModel::load()
{
    loadAllRationData();
}

QCoro::Task<> SubscriberDetailsViewModel::loadAllRationData()
{
    if (isGone())
        co_return;
    // Each load takes the next number, and only the newest may fill the page. If load 1 is still
    // waiting when load 2 starts, load 1 finds 2 in m_generation and leaves without touching the
    // lists or the busy state, which belong to load 2.
    const int generation = ++m_generation;
    setBusy(true);
    if (!services() || services()->rations()->currentUserId().isEmpty()) {
        setBusy(false); // the lists keep what they hold
        co_return;
    }
    const QString familyId = m_family.id;
    // The rations and the family's records are read together, because the split needs both from
    // about the same moment.
    auto task = bothOf(services()->rations()->rationsWithItemsByDate(),
                       services()->deliveries()->deliveriesOfFamily(familyId));
    auto answer = co_await step(std::move(task));
    if (answer.gone() || generation != m_generation)
        co_return; // closed, or a later load owns the page now
    if (answer.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ في جلب بيانات الحصص: ") + answer.error());
        setBusy(false);
        // On a failure the former lists stay on the page.
        co_return;
    }
    auto &[list, records] = *answer;
    QHash<QString, DeliveryRecord> byRation;
    QHash<QString, int> counts;
    for (const DeliveryRecord &record : std::as_const(records)) {
        byRation.insert(record.rationId, record); // two for one ration: the later read wins
        counts.insert(record.rationId, keyCount(record.deliveredItems));
    }
    // Computed before the list is moved into place: the positions in the split refer to this list
    // and stay right after the move.
    familyrations::Split split =
        familyrations::split(list, counts, m_family.createdAt, m_family.createdAtMicros);
    // Built from the old members, so this must come before the three assignments below; afterwards
    // there would be nothing left to compare with.
    const QVariantList readyBefore = readyRations();
    const QVariantList completedBefore = completedRations();
    // The three are replaced with no wait in between, so no reader meets positions that belong to
    // another list.
    m_allRations = std::move(list);
    m_records = std::move(byRation);
    m_split = std::move(split);
    // A refresh that changed nothing leaves the rows as they are: the
    // screen makes them again on every change of the lists.
    if (readyRations() != readyBefore || completedRations() != completedBefore)
        Q_EMIT rationsChanged();
    setBusy(false);
}

void SubscriberDetailsViewModel::toggleSelection(const QString &rationId)
{
    selectRation(rationId);
}

QCoro::Task<> SubscriberDetailsViewModel::selectRation(QString rationId)
{
    // Selecting the ration that is already selected clears the selection.
    if (m_selected && m_selected->id == rationId) {
        m_selected.reset();
        m_selectedPersons.reset();
        Q_EMIT selectionChanged();
        co_return;
    }
    const Ration *ration = rationById(rationId);
    if (!ration)
        co_return;
    // A copy, so the selection survives a load that replaces the list.
    m_selected = *ration;
    // The count belongs to the former ration and must not be shown with the new one.
    m_selectedPersons.reset();
    // A ration selected before, or opened for delivering everything, has its count here and needs
    // no read.
    if (const auto known = m_personsByRation.constFind(rationId); known != m_personsByRation.cend())
        m_selectedPersons = *known;
    // Announced before the read, so the page answers at once with the family's present size. If
    // that is 5 and the ration recorded 4, the quantities are first shown for 5 and then for 4.
    Q_EMIT selectionChanged();
    if (m_selectedPersons)
        co_return;

    // The persons recorded for this family in that ration: one entry of its
    // families snapshot, asked for alone.
    if (!services())
        co_return;
    const QString familyId = m_family.id;
    int persons = m_family.familySize();
    auto task = services()->rations()->familyEntry(rationId, familyId);
    auto entry = co_await step(std::move(task));
    if (entry.gone())
        co_return;
    // A failure: unreadable now, the family's own count stands in, and the
    // entry is asked for again the next time the ration is selected.
    const bool known = entry.done();
    // An answer without an entry counts as known as well: the family's own size is then kept for
    // this ration and not asked for again.
    if (known && entry.value())
        persons = entry.value()->familySize();
    if (known)
        m_personsByRation.insert(rationId, persons);
    // Another ration may have been selected during the wait. The count is then only kept for
    // later, and the quantities on the page stay those of the present selection.
    if (m_selected && m_selected->id == rationId && !m_selectedPersons) {
        m_selectedPersons = persons;
        Q_EMIT selectionChanged();
    }
}

void SubscriberDetailsViewModel::requestDelivery(const QString &rationId)
{
    showDeliverySelectionDialog(rationId);
}

QCoro::Task<> SubscriberDetailsViewModel::showDeliverySelectionDialog(QString rationId)
{
    if (isGone())
        co_return;
    const Ration *found = rationById(rationId);
    if (!found)
        co_return;
    // Copied because the list may be replaced while the record is being read.
    const Ration ration = *found;
    if (ration.closed()) {
        messageBar()->warning(sb::rationClosedText(), 4000);
        co_return;
    }
    if (keyCount(ration.itemsSnapshot) == 0) {
        messageBar()->warning(QStringLiteral("لا توجد تفاصيل مواد لهذه الحصة."), 4000);
        co_return;
    }
    if (!services())
        co_return;
    const QString familyId = m_family.id;
    auto task = services()->deliveries()->deliveryOf(rationId, familyId);
    auto answer = co_await step(std::move(task));
    if (answer.gone())
        co_return;
    if (answer.failed()) {
        // Without knowing what was handed over the dialog cannot lock it.
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + answer.error());
        co_return;
    }
    const std::optional<DeliveryRecord> &record = *answer;
    // With no record yet the map is empty, so no material is locked.
    const sb::Json delivered = record ? record->deliveredItems : sb::Json::object();
    QList<Tick> ticks;
    for (auto it = ration.itemsSnapshot.begin(); it != ration.itemsSnapshot.end(); ++it) {
        Tick t;
        t.id = QString::fromStdString(it.key());
        t.name = Item::fromSnapshot(t.id, ration.itemsSnapshot).name;
        // A material that the record names is shown ticked and locked; setTicked() and toggleAll()
        // leave such rows alone, so this dialog cannot take back what was handed over.
        t.locked = delivered.is_object() && delivered.contains(it.key());
        t.ticked = t.locked;
        ticks.append(t);
    }
    // The ration and its ticks are set together, because saveDeliveryConfirmation() relies on the
    // ticks being those of this ration.
    m_dialogRation = ration;
    m_ticks = std::move(ticks);
    Q_EMIT dialogChanged();
    Q_EMIT deliveryDialogRequested();
}

QVariantList SubscriberDetailsViewModel::dialogItems() const
{
    QVariantList out;
    for (const Tick &t : m_ticks)
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("name"), t.name},
                               {QStringLiteral("locked"), t.locked},
                               {QStringLiteral("ticked"), t.ticked}});
    return out;
}

int SubscriberDetailsViewModel::allState() const
{
    int selectable = 0;
    int ticked = 0;
    for (const Tick &t : m_ticks) {
        // Locked rows are left out of the count. With one locked row and one of two others ticked,
        // the state is partial; with both ticked it is checked.
        if (t.locked)
            continue;
        ++selectable;
        if (t.ticked)
            ++ticked;
    }
    // With every row locked there is nothing to choose, and the box shows unchecked although the
    // rows are ticked.
    if (selectable == 0 || ticked == 0)
        return Qt::Unchecked;
    return ticked == selectable ? Qt::Checked : Qt::PartiallyChecked;
}

bool SubscriberDetailsViewModel::allEnabled() const
{
    for (const Tick &t : m_ticks)
        if (!t.locked)
            return true;
    return false;
}

void SubscriberDetailsViewModel::setTicked(int index, bool ticked)
{
    // An index out of range, a locked row and an unchanged value are all ignored, so the signal
    // means a real change.
    if (index < 0 || index >= m_ticks.size() || m_ticks.at(index).locked ||
        m_ticks.at(index).ticked == ticked)
        return;
    m_ticks[index].ticked = ticked;
    Q_EMIT dialogChanged();
}

void SubscriberDetailsViewModel::toggleAll()
{
    if (!allEnabled())
        return;
    // From the partial state the first press ticks the remaining rows and the next one clears
    // them; locked rows keep their tick.
    const bool value = allState() != Qt::Checked;
    for (Tick &t : m_ticks)
        if (!t.locked)
            t.ticked = value;
    Q_EMIT dialogChanged();
}

void SubscriberDetailsViewModel::confirmDelivery(const QVariantMap &collectedBy)
{
    if (!m_dialogRation || busy())
        return;
    QList<QPair<QString, bool>> ticks;
    // The ticks are handed on as copies, so a dialog opened later cannot change a delivery that is
    // already being written.
    for (const Tick &t : std::as_const(m_ticks))
        ticks.append({t.id, t.ticked});
    saveDeliveryConfirmation(*m_dialogRation, ticks, FamilyCollectorsViewModel::fromChoice(collectedBy));
}

QCoro::Task<> SubscriberDetailsViewModel::saveDeliveryConfirmation(Ration ration,
                                                                   QList<QPair<QString, bool>> ticks,
                                                                   CollectedBy collectedBy)
{
    if (isGone())
        co_return;
    const QPointer<DeliveryService> deliveries = services() ? services()->deliveries() : nullptr;

    // Every ticked material, the ones handed over earlier included: the
    // backend keeps what the record already names unchanged and first, adds
    // only what is new, and removes nothing, in one step, so a delivery
    // written meanwhile elsewhere (a contractor's pass, another computer)
    // stays.
    DeliveryMerge merge;
    merge.subscriberId = m_family.id;
    merge.rationId = ration.id;
    merge.yearMonth = ration.yearMonth;
    merge.collectedBy = collectedBy;
    for (const auto &[itemId, ticked] : std::as_const(ticks)) {
        if (!ticked)
            continue;
        const std::string key = itemId.toStdString();
        // A ticked id that the snapshot does not hold as an object is passed over, as there is no
        // entry to write for it.
        const auto entry = ration.itemsSnapshot.find(key);
        if (entry == ration.itemsSnapshot.end() || !entry->is_object())
            continue;
        merge.deliveredItems[key] = DeliveryService::deliveredEntry(*entry);
    }
    // What the undo may take back: the ticks the dialog did not show as
    // handed over already.
    DeliveryMerge added = merge;
    added.deliveredItems = sb::Json::object();
    for (auto it = merge.deliveredItems.begin(); it != merge.deliveredItems.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        // The locks are trusted only while the dialog still holds this ration. With a locked and b
        // newly ticked, the write names a and b but the undo names b alone, so taking it back
        // leaves the earlier handover of a.
        const bool earlier = m_dialogRation && m_dialogRation->id == ration.id &&
                             std::any_of(m_ticks.cbegin(), m_ticks.cend(),
                                         [&](const Tick &t) { return t.id == id && t.locked; });
        if (!earlier)
            added.deliveredItems[it.key()] = it.value();
    }
    // If no newly ticked material is left, the undo part is empty and writeThenReload() shows the
    // plain message without a button.
    auto write = writeThenReload(
        [deliveries, merge]() -> QCoro::Task<> {
            if (!deliveries)
                throw sb::BackendError(0, QStringLiteral("no backend client"));
            QList<DeliveryMerge> rows{merge};
            auto task = deliveries->mergeDeliveries(rows);
            co_await task;
        },
        QStringLiteral("حدث خطأ: "), QStringLiteral("تم تحديث حالة التسليم بنجاح."), added);
    co_await write;
}

void SubscriberDetailsViewModel::cancelDelivery(const QString &rationId)
{
    if (busy())
        return;
    cancelDeliveryOf(rationId);
}

QCoro::Task<> SubscriberDetailsViewModel::cancelDeliveryOf(QString rationId)
{
    if (isGone())
        co_return;
    const QPointer<DeliveryService> deliveries = services() ? services()->deliveries() : nullptr;
    const QString familyId = m_family.id;
    // The family's whole record for the ration is deleted, earlier partial deliveries included. No
    // undo is passed, so success is told with the plain message.
    auto write = writeThenReload(
        [deliveries, rationId, familyId]() -> QCoro::Task<> {
            if (!deliveries)
                throw sb::BackendError(0, QStringLiteral("no backend client"));
            auto task = deliveries->deleteDelivery(rationId, familyId);
            co_await task;
        },
        QStringLiteral("حدث خطأ أثناء إلغاء التسليم: "), QStringLiteral("تم إلغاء التسليم بنجاح."));
    co_await write;
}

// The common course of the delivery writes: write, tell the outcome, load again. The result is
// true once the write has gone through, even if the reload fails or the page closes during it. It
// is false when the write fails, and also when the page closes during the write.
QCoro::Task<bool> SubscriberDetailsViewModel::writeThenReload(std::function<QCoro::Task<>()> write,
                                                              QString failurePrefix, QString success,
                                                              std::optional<DeliveryMerge> undo)
{
    if (isGone())
        co_return false;
    const QPointer<SubscriberDetailsViewModel> self(this);
    setBusy(true);
    // The closure's captures live in the function object and not in the coroutine it starts. As a
    // by-value parameter here, that object lasts until the write has ended.
    auto task = write();
    const auto written = co_await step(std::move(task));
    if (written.gone())
        co_return false;
    if (written.failed()) {
        messageBar()->failure(failurePrefix + written.error());
        // A failed write ends here without a reload, so the page keeps the lists it had.
        setBusy(false);
        co_return false;
    }
    // The undo message replaces the plain one, since offerUndo() tells the success in its own
    // words.
    if (undo && !undo->deliveredItems.empty())
        offerUndo(*undo);
    else
        messageBar()->success(success, 4000);
    auto reload = loadAllRationData();
    co_await reload;
    // The write stands whether or not the page is still open, so the answer is true in both cases.
    if (!self || isGone())
        co_return true;
    setBusy(false);
    co_return true;
}

void SubscriberDetailsViewModel::setDebtAmountText(const QString &text)
{
    // The signal is sent only on a real change, so a field bound both ways does not set off
    // another round.
    if (m_debtAmountText == text)
        return;
    m_debtAmountText = text;
    Q_EMIT debtTextsChanged();
}

void SubscriberDetailsViewModel::setDebtNotes(const QString &text)
{
    if (m_debtNotes == text)
        return;
    m_debtNotes = text;
    Q_EMIT debtTextsChanged();
}

void SubscriberDetailsViewModel::saveDebt()
{
    // Saving has its own flag apart from busy(), so a second press is ignored while the first is
    // under way.
    if (m_isSavingDebt)
        return;
    saveDebtInfo();
}

QCoro::Task<> SubscriberDetailsViewModel::saveDebtInfo()
{
    if (isGone() || m_isSavingDebt)
        co_return;
    // A blank field saves a debt of 0. A text that cannot be read as a number sets the error and
    // nothing is sent.
    const std::optional<double> amount = familyrations::readDebt(m_debtAmountText);
    const QString error = amount ? QString() : QStringLiteral("الرجاء إدخال رقم صحيح");
    // Also runs for a good amount, when it clears the error left by an earlier attempt.
    if (error != m_debtError) {
        m_debtError = error;
        Q_EMIT debtErrorChanged();
    }
    if (!amount)
        co_return;
    setSavingDebt(true);
    const QPointer<SubscriberDetailsViewModel> self(this);
    // Copied before the wait, so what is saved belongs to the family and the text at the time of
    // the press.
    const QString familyId = m_family.id;
    const QString notes = m_debtNotes; // as typed: blanks kept
    auto task = services()->subscribers()->setDebt(familyId, *amount, notes);
    const auto saved = co_await step(std::move(task));
    if (saved.gone())
        co_return;
    if (saved.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + saved.error());
    } else {
        messageBar()->success(QStringLiteral("تم حفظ معلومات الدين بنجاح."), 4000);
        auto reload = loadAllRationData();
        co_await reload;
        if (!self || isGone())
            co_return;
    }
    // Reached after a failure as well as after a success, so the agent can save again; after a
    // success the reload comes first.
    setSavingDebt(false);
}

void SubscriberDetailsViewModel::unsuspend()
{
    unsuspendSubscriber();
}

QCoro::Task<> SubscriberDetailsViewModel::unsuspendSubscriber()
{
    // Unlike the debt, this shares busy() with the loads and deliveries, and a press during one of
    // them is ignored.
    if (isGone() || busy())
        co_return;
    setBusy(true);
    const QString familyId = m_family.id;
    auto task = services()->subscribers()->activateFamily(familyId);
    const auto done = co_await step(std::move(task));
    if (done.gone())
        co_return;
    if (done.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + done.error());
        // The page stays open after a failure, so the agent may try again.
        setBusy(false);
        co_return;
    }
    messageBar()->success(QStringLiteral("تم تفعيل المشترك بنجاح."), 4000);
    // Cleared before the signal, which may lead to the page being closed. The family held here is
    // not updated; the page asks to be closed instead.
    setBusy(false);
    Q_EMIT closeRequested(true);
}

void SubscriberDetailsViewModel::makePhoneCall()
{
    // Built from its parts, so a "#" or "?" in the phone text stays in the path instead of
    // starting a fragment or a query.
    QUrl link;
    link.setScheme(QStringLiteral("tel"));
    link.setPath(m_family.phone);
    // Only a registered handler of tel: places a call; without one a desktop
    // may still report the address "opened".
    if (!SupportLink::openExternally(link))
        messageBar()->notice(QStringLiteral("لا يمكن إجراء الاتصال. الجهاز غير مدعوم."), 4000);
}
