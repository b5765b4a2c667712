/*
 * Backs the details screen of one ration: its figures and stock, corrections and adjustments,
 * closing and reopening, deletion, family lists and export. runLoad() reads the parts side by side
 * into members, and the line builders turn those members into maps for the view. Writes run as
 * coroutines that report in the message bar and, once they succeed, have the dashboard reload.
 * Counters drop the answers that a newer load or a newer family list has overtaken. The families
 * are read only when a list is first opened, and kept until the ration's id changes.
 */
#include "RationDetailsViewModel.h"

#include "RationFigures.h"
#include "data/OffThread.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/AdjustmentService.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "sheets/ExportFile.h"
#include "sheets/ExportTables.h"

#include <QCoroFuture>
#include <QDate>
#include <exception>
#include <optional>
#include <utility>

namespace {
const QString detailsFailure = QStringLiteral("حدث خطأ في عرض التفاصيل: ");

QVariantMap line(const QString &name, const QString &number, const QString &unit)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("amount"), number + QLatin1Char(' ') + unit}};
}
} // namespace

RationDetailsViewModel::RationDetailsViewModel(QObject *parent)
    : ExportingViewModel(parent), m_familyList(new FamilyListModel(this))
{
    // Nothing shown yet: the screen is busy until its first load ends.
    setBusy(true);
}

void RationDetailsViewModel::setDashboard(DashboardProvider *dashboard)
{
    if (m_dashboard == dashboard)
        return;
    m_dashboard = dashboard;
    Q_EMIT dashboardChanged();
}

void RationDetailsViewModel::setRation(const QVariant &ration)
{
    if (ration.canConvert<Ration>())
        setRation(ration.value<Ration>());
}

void RationDetailsViewModel::setRation(const Ration &ration)
{
    // The kept families belong to one ration id. A newer row of the same ration keeps them;
    // another id drops them, so openFamilies() reads again.
    if (ration.id != m_ration.id)
        m_families.reset();
    m_ration = ration;
    // Quantities that are not a JSON object become an empty one, so the loops and find() on
    // m_received need no check of their own.
    m_received = ration.itemQuantities.is_object() ? ration.itemQuantities : sb::Json::object();
    Q_EMIT rationChanged();
    Q_EMIT figuresChanged();
}

// Copies only the closing and reopening fields, called by runLoad() with the row just read.
// stateChanged goes out only when one of the three differs, so a plain reload does not disturb the
// view.
void RationDetailsViewModel::takeState(const Ration &row)
{
    if (row.closedAt == m_ration.closedAt && row.reopenedAt == m_ration.reopenedAt &&
        row.reopenReason == m_ration.reopenReason)
        return;
    m_ration.closedAt = row.closedAt;
    m_ration.reopenedAt = row.reopenedAt;
    m_ration.reopenReason = row.reopenReason;
    Q_EMIT stateChanged();
}

QString RationDetailsViewModel::stateText() const
{
    // The date kept left to right inside the Arabic sentence.
    const auto day = [](const QDateTime &t) {
        // U+2066 opens a left-to-right isolate and U+2069 closes it. The day is that of this
        // computer's time zone: 22:30 UTC already falls on the next day at UTC+3.
        return QStringLiteral("\u2066") + t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral("\u2069");
    };
    // Asked first, so a closed ration that still carries the time of an earlier reopening reads as
    // closed.
    if (m_ration.closed())
        return QStringLiteral("الحصة مغلقة منذ ") + day(m_ration.closedAt) +
               QStringLiteral(": لا تسليم ولا تعديل ولا حذف حتى يُعاد فتحها.");
    if (m_ration.reopenedAt.isValid())
        return QStringLiteral("أُعيد فتح الحصة في ") + day(m_ration.reopenedAt) +
               QStringLiteral("، والسبب: ") + m_ration.reopenReason;
    return {};
}

QVariantList RationDetailsViewModel::closingSummary() const
{
    QVariantList lines;
    // The stock as the details show it, adjustments in, once it was read.
    const QString zero = rationfigures::tenthsText(0);
    // stockLines() is empty until both the persons and the materials have been read, and that
    // emptiness is what leads to the second reckoning below.
    for (const QVariant &v : stockLines()) {
        const QVariantMap m = v.toMap();
        const QString unit = QLatin1Char(' ') + m.value(QStringLiteral("unit")).toString();
        QVariantMap line{{QStringLiteral("name"), m.value(QStringLiteral("name"))}};
        for (const char *key : {"received", "due", "handedOut", "adjusted", "left"})
            line.insert(QLatin1String(key), m.value(QLatin1String(key)).toString() + unit);
        lines.append(line);
    }
    if (!lines.isEmpty())
        return lines;
    // Before it was: due as the dashboard reckons it, the material's adult
    // quota times the persons of today's families, and no adjustment known.
    const int persons = m_dashboard ? m_dashboard->totalPersons() : 0;
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        const QString unit = QLatin1Char(' ') + unitOf(id);
        const double handedOut = m_distributed.value(id, 0.0);
        // Stays 0 for a material the snapshot does not hold, which makes its due amount 0 as well.
        double quota = 0;
        for (const Item &item : m_rationItems)
            if (item.id == id)
                quota = item.adultQuota;
        // With a quota of 1.5 and 40 persons the due amount is 60; 100 received and 70 handed out
        // leave 30. More handed out than received gives a negative rest, which is shown as it is.
        lines.append(QVariantMap{
            {QStringLiteral("name"), nameOf(id)},
            {QStringLiteral("received"), rationfigures::storedText(*it) + unit},
            {QStringLiteral("due"), rationfigures::tenthsText(quota * persons) + unit},
            {QStringLiteral("handedOut"), rationfigures::tenthsText(handedOut) + unit},
            {QStringLiteral("adjusted"), zero + unit},
            {QStringLiteral("left"), rationfigures::tenthsText(records::toDouble(*it, 0) - handedOut) + unit},
        });
    }
    return lines;
}

void RationDetailsViewModel::closeRation()
{
    if (busy() || isGone() || m_ration.closed())
        return;
    runState(true, {});
}

void RationDetailsViewModel::reopenRation(const QString &reason)
{
    // Only a closed ration can be reopened, and a running load or write refuses the call.
    if (busy() || isGone() || !m_ration.closed())
        return;
    const QString given = reason.trimmed();
    // A reason of blanks only sets the message and stops here; a usable one empties the message of
    // an earlier attempt, which is why the signal goes out in both cases.
    m_reopenError = given.isEmpty() ? QStringLiteral("اكتب سبب إعادة فتح الحصة.") : QString();
    Q_EMIT reopenErrorChanged();
    if (!given.isEmpty())
        runState(false, given);
}

QCoro::Task<> RationDetailsViewModel::runState(bool close, QString reason)
{
    RationService *rations = services() ? services()->rations() : nullptr;
    if (!rations || rations->currentUserId().isEmpty())
        co_return;
    // Held weakly, as the bar may be destroyed while the write is awaited; it is tested before
    // each use.
    QPointer<MessageBar> bar = messageBar();
    const QString rationId = m_ration.id;
    setBusy(true);
    // Only the chosen request is created. The reason goes with a reopening alone.
    QCoro::Task<> write = close ? rations->closeRation(rationId) : rations->reopenRation(rationId, reason);
    const auto saved = co_await step(std::move(write));
    if (saved.gone())
        co_return;
    if (saved.failed()) {
        setBusy(false);
        if (bar)
            bar->failure(
                (close ? QStringLiteral("تعذّر إغلاق الحصة: ") : QStringLiteral("تعذّرت إعادة فتح الحصة: ")) +
                saved.error());
        co_return;
    }
    if (bar)
        bar->success(close ? QStringLiteral("أُغلقت الحصة.") : QStringLiteral("أُعيد فتح الحصة."));
    // At this signal m_ration still holds the old state. It changes in takeState(), once the load
    // started below has read the row back.
    Q_EMIT stateSaved();
    // The state as stored (its times are the backend's), with the figures.
    setBusy(false);
    load();
    if (m_dashboard)
        m_dashboard->refresh();
}

// Searches the materials snapshot of this ration. An id it does not hold gets the fixed text for a
// deleted material, so a quantity still has a line to stand on.
QString RationDetailsViewModel::nameOf(const QString &itemId) const
{
    for (const Item &item : m_rationItems)
        if (item.id == itemId)
            return item.name;
    return QStringLiteral("مادة محذوفة");
}

QString RationDetailsViewModel::unitOf(const QString &itemId) const
{
    for (const Item &item : m_rationItems)
        if (item.id == itemId)
            return item.unit;
    return QString();
}

QVariantList RationDetailsViewModel::receivedLines() const
{
    QVariantList lines;
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        lines.append(line(nameOf(id), rationfigures::storedText(*it), unitOf(id)));
    }
    return lines;
}

QVariantList RationDetailsViewModel::distributedLines() const
{
    QVariantList lines;
    // Walks the order list, not the totals, so the lines keep the order in which the figures first
    // named the materials.
    for (const QString &id : m_distributedOrder)
        lines.append(line(nameOf(id), rationfigures::tenthsText(m_distributed.value(id)), unitOf(id)));
    return lines;
}

// Received less handed out, without adjustments: 100 received and 70 handed out give 30, and 120
// handed out give -20. The "left" of stockLines() is a different figure, since it takes the
// adjustments in. The loop follows what was received, so a material only handed out has no line
// here.
QVariantList RationDetailsViewModel::remainingLines() const
{
    QVariantList lines;
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        const double left = records::toDouble(*it, 0) - m_distributed.value(id, 0.0);
        lines.append(line(nameOf(id), rationfigures::tenthsText(left), unitOf(id)));
    }
    return lines;
}

QList<stock::MaterialStock> RationDetailsViewModel::stock() const
{
    // A negative m_persons stands for persons not read; 0 is a valid count and passes. Without
    // this test the dues would be reckoned on a number nobody has read.
    if (m_persons < 0 || !m_materialsRead)
        return {};
    return stock::materialsOf(m_rationItems, m_received, m_persons, m_distributed, m_adjustments,
                              m_arrivalNotes);
}

QVariantList RationDetailsViewModel::stockLines() const
{
    QVariantList lines;
    for (const stock::MaterialStock &m : stock()) {
        const auto amount = [](const QString &number) { return number; };
        const stock::Figures &f = m.figures;
        // The net adjustment gets a plus sign only above zero, so a net find of 5 stands out from
        // a net loss; zero stays bare.
        lines.append(QVariantMap{
            {QStringLiteral("itemId"), m.itemId},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("unit"), m.unit},
            {QStringLiteral("received"), amount(rationfigures::tenthsText(f.received))},
            {QStringLiteral("due"), amount(rationfigures::tenthsText(f.due))},
            {QStringLiteral("handedOut"), amount(rationfigures::tenthsText(f.handedOut))},
            {QStringLiteral("adjusted"), amount((f.adjusted() > 0 ? QStringLiteral("+") : QString()) +
                                                rationfigures::tenthsText(f.adjusted()))},
            {QStringLiteral("left"), amount(rationfigures::tenthsText(f.leftInStore()))},
            {QStringLiteral("surplus"), amount(rationfigures::tenthsText(f.surplus()))},
            {QStringLiteral("arrivalNote"), m.arrivalNote},
        });
    }
    return lines;
}

QVariantList RationDetailsViewModel::adjustmentLines() const
{
    QVariantList lines;
    for (const stock::Adjustment &a : m_adjustments) {
        const bool loss = a.direction == stock::Direction::Loss;
        const QString unit = unitOf(a.itemId);
        // The stored quantity carries no sign, the direction decides it: a quantity of 5 reads
        // "-5" as a loss and "+5" as a find. The "quantity" entry below keeps the bare number.
        const QString number =
            (loss ? QStringLiteral("-") : QStringLiteral("+")) + rationfigures::tenthsText(a.quantity);
        lines.append(QVariantMap{
            {QStringLiteral("id"), a.id},
            {QStringLiteral("itemId"), a.itemId},
            {QStringLiteral("name"), nameOf(a.itemId)},
            {QStringLiteral("amount"), number},
            {QStringLiteral("unit"), unit},
            {QStringLiteral("quantity"), rationfigures::storedText(sb::Json(a.quantity))},
            {QStringLiteral("reason"), a.reason},
            {QStringLiteral("note"), a.note},
            {QStringLiteral("date"), a.adjustedOn},
            {QStringLiteral("loss"), loss},
        });
    }
    return lines;
}

QVariantList RationDetailsViewModel::adjustmentMaterials() const
{
    QVariantList out;
    for (const Item &item : m_rationItems)
        out.append(QVariantMap{{QStringLiteral("id"), item.id},
                               {QStringLiteral("name"), item.name},
                               {QStringLiteral("unit"), item.unit}});
    return out;
}

void RationDetailsViewModel::clearAdjustmentErrors()
{
    m_adjustmentCheck = {};
    Q_EMIT adjustmentErrorsChanged();
}

void RationDetailsViewModel::setAdjustmentSaving(bool saving)
{
    if (m_adjustmentSaving == saving)
        return;
    m_adjustmentSaving = saving;
    Q_EMIT adjustmentSavingChanged();
}

void RationDetailsViewModel::saveAdjustment(const QString &id, const QString &itemId,
                                            const QString &quantityText, const QString &reason, int direction,
                                            const QString &note, const QString &day)
{
    // One adjustment request at a time: the flag is raised in runAdjustment() before its first
    // wait, so a second press finds it set.
    if (m_adjustmentSaving || isGone())
        return;
    // 1 means a loss and 2 a find. Other values leave the direction unset, and checkAdjustment()
    // is given that fact along with the reason.
    std::optional<stock::Direction> chosen;
    if (direction == 1)
        chosen = stock::Direction::Loss;
    else if (direction == 2)
        chosen = stock::Direction::Found;
    m_adjustmentCheck = stock::checkAdjustment(quantityText, reason, chosen);
    Q_EMIT adjustmentErrorsChanged();
    if (!m_adjustmentCheck.ok())
        return;
    // The material must be one of this ration's snapshot; an unknown id ends the call before a
    // request is made.
    bool known = false;
    for (const Item &item : std::as_const(m_rationItems))
        known = known || item.id == itemId;
    if (!known)
        return;
    stock::Adjustment a;
    // An empty id makes runAdjustment() add a record, a filled one makes it update that record.
    a.id = id;
    a.rationId = m_ration.id;
    a.itemId = itemId;
    a.quantity = m_adjustmentCheck.quantity;
    // A direction that belongs to the reason itself wins over the one chosen: a reason that stands
    // for a find is saved as Found even when direction is 1. The choice counts only for reasons
    // without a direction of their own.
    a.direction = stock::directionOf(reason).value_or(chosen.value_or(stock::Direction::Loss));
    a.reason = reason;
    a.note = note.trimmed();
    // A day that is not a valid ISO date, an empty text included, becomes today by this computer's
    // clock.
    const QDate date = QDate::fromString(day, Qt::ISODate);
    a.adjustedOn = (date.isValid() ? date : QDate::currentDate()).toString(Qt::ISODate);
    runAdjustment(std::move(a), false);
}

void RationDetailsViewModel::removeAdjustment(const QString &id)
{
    if (m_adjustmentSaving || isGone() || id.isEmpty())
        return;
    // Removal reads nothing but the id, so the other fields are left at their defaults.
    stock::Adjustment a;
    a.id = id;
    runAdjustment(std::move(a), true);
}

QCoro::Task<> RationDetailsViewModel::runAdjustment(stock::Adjustment adjustment, bool removing)
{
    AdjustmentService *adjustments = services() ? services()->adjustments() : nullptr;
    if (!adjustments)
        co_return;
    setAdjustmentSaving(true);
    // Stays unset on success. The three branches await different calls, and this gives them one
    // common outcome to report below.
    std::optional<QString> failure;
    if (removing) {
        const auto removed = co_await step(adjustments->removeAdjustment(adjustment.id));
        if (removed.gone())
            co_return;
        if (removed.failed())
            failure = removed.error();
    } else if (adjustment.id.isEmpty()) {
        const auto added = co_await step(adjustments->addAdjustment(adjustment));
        if (added.gone())
            co_return;
        if (added.failed())
            failure = added.error();
    } else {
        const auto updated = co_await step(adjustments->updateAdjustment(adjustment));
        if (updated.gone())
            co_return;
        if (updated.failed())
            failure = updated.error();
    }
    // Lowered before the outcome is told, so that after a failure the agent can try again at once.
    setAdjustmentSaving(false);
    if (failure) {
        messageBar()->failure(
            (removing ? QStringLiteral("فشل حذف التسوية: ") : QStringLiteral("فشل حفظ التسوية: ")) +
            *failure);
        co_return;
    }
    messageBar()->success(removing ? QStringLiteral("تم حذف التسوية.") : QStringLiteral("تم حفظ التسوية."));
    if (m_dashboard)
        m_dashboard->refresh();
    // The adjustments read again, the rest of the figures as they are: the
    // screen stays where the agent was.
    const QString rationId = m_ration.id;
    const auto read = co_await step(adjustments->adjustmentsOfRation(rationId));
    if (read.gone())
        co_return;
    // The write itself has succeeded by now, so a failed reading only gets a message: the old
    // lines stay and adjustmentSaved still goes out. The id is compared because another ration may
    // have been set during the wait.
    if (read.failed()) {
        messageBar()->failure(detailsFailure + read.error());
    } else if (rationId == m_ration.id) {
        m_adjustments = *read;
        Q_EMIT figuresChanged();
    }
    // Comes after the second reading, so that whoever handles the signal finds the new lines in
    // place when that reading succeeded.
    if (!removing)
        Q_EMIT adjustmentSaved();
}

void RationDetailsViewModel::load()
{
    runLoad();
}

QCoro::Task<> RationDetailsViewModel::runLoad()
{
    if (isGone())
        co_return;
    // Marks this run as the newest. If load 1 is still waiting when load 2 starts, the member
    // becomes 2; load 1 then finds 1 against 2 and leaves without storing anything, and the busy
    // flag is left for load 2 to clear.
    const int generation = ++m_generation;
    setBusy(true);
    RationService *rations = services() ? services()->rations() : nullptr;
    DeliveryService *deliveries = services() ? services()->deliveries() : nullptr;
    if (!rations || !deliveries || rations->currentUserId().isEmpty()) {
        setBusy(false); // the counts stay as they are
        co_return;
    }
    const QString rationId = m_ration.id;
    const QString userId = rations->currentUserId();
    // The reads start at once (tasks run until their first wait); all are
    // awaited before anything else, so none is left running.
    auto rowStep = step(rations->rationById(rationId));
    auto itemsStep = step(rations->itemsSnapshot(rationId));
    auto figuresStep = step(deliveries->distributionOfRation(rationId));
    // The stock: the persons its dues are counted on, what was lost or found
    // since, what the agent noted when the batch came.
    auto personsStep = step(rations->personsOfRation(rationId));
    auto adjustmentsStep = step(services()->adjustments()->adjustmentsOfRation(rationId));
    auto notesStep = step(rations->arrivalNotes(rationId));
    auto row = co_await std::move(rowStep);
    auto itemsSnapshot = co_await std::move(itemsStep);
    auto figures = co_await std::move(figuresStep);
    auto persons = co_await std::move(personsStep);
    auto adjustments = co_await std::move(adjustmentsStep);
    auto notes = co_await std::move(notesStep);
    // The gone() tests stand first and cut the condition short, so m_generation is read only while
    // the screen is still there.
    if (row.gone() || itemsSnapshot.gone() || figures.gone() || persons.gone() || adjustments.gone() ||
        notes.gone() || generation != m_generation)
        co_return;
    // The three parts of the stock are taken together or not at all. One failure keeps the former
    // values of all three, so fresh persons are not mixed with old adjustments; the text kept is
    // that of the first to fail in this order.
    if (persons.failed() || adjustments.failed() || notes.failed()) {
        m_stockFailure = persons.failed()       ? persons.error()
                         : adjustments.failed() ? adjustments.error()
                                                : notes.error();
    } else {
        m_persons = *persons;
        m_adjustments = *adjustments;
        m_arrivalNotes = *notes;
        m_stockFailure.clear();
    }
    std::optional<QString> failure;
    // The quantities as stored now; a ration gone meanwhile keeps what was shown.
    // A ration removed on another computer is said so in Arabic, not with the
    // backend's words for a missing row.
    std::optional<QString> removed;
    // Three separate outcomes: the read failed, it succeeded but found no row, or it brought a
    // row. The row is used only if the screen still shows the ration that was asked for.
    if (row.failed())
        failure = row.error();
    else if (!*row)
        removed = QStringLiteral("لم تعد هذه الحصة موجودة، فقد حُذفت من جهاز آخر.");
    else if (rationId == m_ration.id) {
        m_received = (*row)->itemQuantities.is_object() ? (*row)->itemQuantities : sb::Json::object();
        takeState(**row);
    }
    // Decoding the materials may throw. Caught here, it becomes an ordinary failure and the lines
    // that clear the busy flag are still reached.
    try {
        if (itemsSnapshot.failed()) {
            failure = itemsSnapshot.error();
            // The failure of the materials is kept only while none were ever read. After one good
            // read the earlier materials go on being shown, and the message bar alone tells of the
            // failure.
            if (!m_materialsRead)
                m_materialsFailure = itemsSnapshot.error();
        } else {
            // Filled apart and assigned when complete, so an exception half way leaves the former
            // materials untouched.
            QList<Item> items;
            for (auto it = itemsSnapshot->begin(); it != itemsSnapshot->end(); ++it)
                items.append(Item::fromSnapshot(QString::fromStdString(it.key()), *itemsSnapshot, userId));
            m_rationItems = items;
            m_materialsRead = true;
            m_materialsFailure.clear();
            // The figures are taken only along with a good materials snapshot; if they failed, the
            // former counts and totals stay.
            if (figures.failed()) {
                failure = figures.error();
            } else {
                m_familyCount = figures->families;
                // Positions in the ration's family list, not ids. fillFamilyList() uses them as
                // indexes and counts on their ascending order.
                m_delivered = std::move(figures->delivered);
                m_distributedOrder.clear();
                m_distributed.clear();
                // A material may come more than once; its totals are summed and its place is that
                // of its first entry. The entries A 2, B 1, A 3 give the order A, B with 5 for A
                // and 1 for B.
                for (const auto &[itemId, total] : std::as_const(figures->distributed)) {
                    if (!m_distributed.contains(itemId))
                        m_distributedOrder.append(itemId);
                    m_distributed[itemId] += total;
                }
            }
        }
    } catch (const std::exception &e) {
        failure = sb::errorText(e);
        if (!m_materialsRead)
            m_materialsFailure = *failure;
    }
    // Set last, so that a missing ration replaces whatever message the other reads have left.
    if (removed) {
        failure = removed;
        if (!m_materialsRead)
            m_materialsFailure = *removed;
    }
    // Reached after failures as well: some parts may have been renewed while others were not, and
    // the view has to draw what is there now.
    setBusy(false);
    Q_EMIT figuresChanged();
    if (failure)
        messageBar()->failure(detailsFailure + *failure);
}

void RationDetailsViewModel::setFamilyListLoading(bool loading)
{
    if (m_familyListLoading == loading)
        return;
    m_familyListLoading = loading;
    Q_EMIT familyListLoadingChanged();
}

// Returns false when the group is empty, after a notice that names it; title and list then stay as
// they were. On true the list is either filled already or being read. Values other than the two
// named groups mean all families.
bool RationDetailsViewModel::openFamilies(int group)
{
    QString title;
    int count = 0;
    switch (group) {
    case DeliveredFamilies:
        title = QStringLiteral("المشتركون المستلمون");
        count = deliveredCount();
        break;
    case PendingFamilies:
        title = QStringLiteral("المشتركون غير المستلمين");
        count = pendingCount();
        break;
    default:
        title = QStringLiteral("إجمالي المشتركين");
        count = totalCount();
        break;
    }
    if (count <= 0) {
        messageBar()->notice(QStringLiteral("لا يوجد مشتركين لعرضهم في قائمة \"") + title + QLatin1Char('"'));
        return false;
    }
    m_familyListTitle = title;
    Q_EMIT familyListTitleChanged();
    // Numbers the openings, so that a read started for an earlier line can tell it has been
    // overtaken.
    const int request = ++m_familyRequest;
    if (m_families) {
        fillFamilyList(group);
        // Needed even though nothing is read here: an overtaken read leaves without lowering the
        // flag.
        setFamilyListLoading(false);
    } else {
        // Emptied first, so the names of the line opened before do not stand under the new title
        // while the read runs.
        m_familyList->setFamilies({});
        setFamilyListLoading(true);
        runReadFamilies(group, request);
    }
    return true;
}

void RationDetailsViewModel::fillFamilyList(int group)
{
    // Callers must make sure m_families is set; both fill the list only after it has been read.
    const QList<Subscriber> &all = *m_families;
    QList<Subscriber> families;
    if (group == DeliveredFamilies) {
        families.reserve(m_delivered.size());
        // The positions and the families come from separate reads, so a position past the end of
        // the list is skipped rather than used as an index.
        for (int i : std::as_const(m_delivered))
            if (i < all.size())
                families.append(all.at(i));
    } else if (group == PendingFamilies) {
        // The positions not served: the complement of the ascending list.
        families.reserve(qMax<qsizetype>(0, all.size() - m_delivered.size()));
        qsizetype next = 0;
        // Both sequences ascend, so one pass is enough, which matters with thousands of families.
        // Of 5 families with positions 1 and 3 served, 0, 2 and 4 are listed. The inner loop also
        // steps over a position that is repeated.
        for (int i = 0; i < all.size(); ++i) {
            while (next < m_delivered.size() && m_delivered.at(next) < i)
                ++next;
            if (next < m_delivered.size() && m_delivered.at(next) == i)
                continue;
            families.append(all.at(i));
        }
    } else {
        families = all;
    }
    m_familyList->setFamilies(std::move(families));
}

QCoro::Task<> RationDetailsViewModel::runReadFamilies(int group, int request)
{
    RationService *rations = services() ? services()->rations() : nullptr;
    const QString rationId = m_ration.id;
    std::optional<QString> failure;
    if (!rations) {
        failure = QStringLiteral("no backend client");
    } else {
        // Read and decoded off the user-interface thread, and kept by the
        // service for the next opening of this ration.
        auto read = co_await step(rations->snapshots(rationId));
        if (read.gone())
            co_return;
        // A list that is already there is kept, and one read for another ration is not stored
        // under the ration now shown.
        if (read.failed())
            failure = read.error();
        else if (!m_families && rationId == m_ration.id)
            m_families = std::move(read->families);
    }
    if (isGone() || rationId != m_ration.id)
        co_return;
    // An overtaken read has already stored its list above; only the filling is dropped. If the
    // served families are opened as request 1 and the pending ones as request 2, the end of read 1
    // finds 1 against 2 and leaves the view to request 2.
    if (request != m_familyRequest)
        co_return; // another line was opened since
    setFamilyListLoading(false);
    if (failure) {
        messageBar()->failure(detailsFailure + *failure);
        Q_EMIT familiesFailed();
        co_return;
    }
    fillFamilyList(group);
}

// One field per material of the snapshot, in its order. saveCorrection() matches the texts it gets
// back by position, so the view must keep that order. A material with no received quantity starts
// at "0".
QVariantList RationDetailsViewModel::correctionFields() const
{
    QVariantList fields;
    if (!m_materialsRead)
        return fields;
    for (const Item &item : m_rationItems) {
        const auto found = m_received.find(item.id.toStdString());
        const QString text =
            found == m_received.end() ? QStringLiteral("0") : rationfigures::storedText(*found);
        fields.append(QVariantMap{{QStringLiteral("id"), item.id},
                                  {QStringLiteral("name"), item.name},
                                  {QStringLiteral("unit"), item.unit},
                                  {QStringLiteral("text"), text}});
    }
    return fields;
}

void RationDetailsViewModel::saveCorrection(const QStringList &texts)
{
    // No materials, no form: an empty map would erase every quantity.
    if (!m_materialsRead || m_rationItems.isEmpty())
        return;
    QList<rationfigures::CorrectionField> fields;
    // A list of texts that is too short is filled up with empty ones, so no index runs past its
    // end.
    for (qsizetype i = 0; i < m_rationItems.size(); ++i)
        fields.append({m_rationItems.at(i).id, i < texts.size() ? texts.at(i) : QString()});
    rationfigures::Correction c = rationfigures::readCorrection(fields);
    // Stored and announced for a valid form too, which clears the messages of the last attempt.
    m_correctionErrors = c.errors;
    Q_EMIT correctionErrorsChanged();
    if (!c.ok)
        return;
    // Below what the families already took: the agent may be right (a count
    // after the fact), but it is far more often a slip of the finger.
    QStringList below;
    // A new quantity of 60 with 70 handed out is listed, as the rest would be -10; a quantity of
    // exactly 70 is not.
    for (const Item &item : std::as_const(m_rationItems)) {
        const auto found = c.quantities.find(item.id.toStdString());
        const double handedOut = m_distributed.value(item.id, 0.0);
        if (found != c.quantities.end() && found->get<double>() < handedOut)
            below.append(QStringLiteral("• ") + item.name + QStringLiteral(": الكمية الجديدة ") +
                         rationfigures::storedText(*found) + QStringLiteral("، وقد وُزّع منها ") +
                         rationfigures::tenthsText(handedOut) + QLatin1Char(' ') + item.unit);
    }
    if (!below.isEmpty()) {
        // Nothing is sent yet. The checked quantities wait here until answerCorrectionWarning()
        // sends or discards them.
        m_pendingCorrection = std::move(c.quantities);
        m_correctionWarning = QStringLiteral("الكمية المستلمة الجديدة أقل مما وُزّع فعلاً:\n") +
                              below.join(QLatin1Char('\n')) +
                              QStringLiteral("\nستظهر الكمية المتبقية بالسالب. هل تريد الحفظ رغم ذلك؟");
        Q_EMIT correctionWarningChanged();
        return;
    }
    runSave(std::move(c.quantities));
}

void RationDetailsViewModel::answerCorrectionWarning(bool goOn)
{
    // An empty warning means that no question is open, so a second answer does nothing.
    if (m_correctionWarning.isEmpty())
        return;
    // Taken out whatever the answer, so refused quantities cannot be sent by a later one.
    sb::Json quantities = std::exchange(m_pendingCorrection, sb::Json());
    m_correctionWarning.clear();
    Q_EMIT correctionWarningChanged();
    if (goOn)
        runSave(std::move(quantities));
}

QCoro::Task<> RationDetailsViewModel::runSave(sb::Json quantities)
{
    if (isGone())
        co_return;
    RationService *rations = services() ? services()->rations() : nullptr;
    if (!rations || rations->currentUserId().isEmpty())
        co_return;
    QPointer<MessageBar> bar = messageBar();
    bar->notice(QStringLiteral("جاري حفظ التعديلات..."));
    const QString rationId = m_ration.id;
    // The quantities are still needed after the request: once it succeeds they become the received
    // figures without another read.
    const auto saved = co_await step(rations->updateQuantities(rationId, quantities));
    if (saved.gone() || !bar)
        co_return;
    // Takes away the notice of the running save before the outcome is shown.
    bar->hide();
    if (saved.failed()) {
        bar->failure(QStringLiteral("فشل تحديث الكميات: ") + saved.error());
        co_return;
    }
    bar->success(QStringLiteral("تم تحديث الكميات بنجاح."));
    m_received = std::move(quantities);
    Q_EMIT figuresChanged();
    Q_EMIT correctionSaved();
    if (m_dashboard)
        m_dashboard->refresh();
}

void RationDetailsViewModel::deleteRation()
{
    if (busy() || isGone())
        return;
    runDelete();
}

QCoro::Task<> RationDetailsViewModel::runDelete()
{
    // Not step(): the outcome is told, and the dashboard reloaded, even when
    // the screen went away meanwhile.
    const QPointer<RationDetailsViewModel> self(this);
    setBusy(true);
    // One request: the backend removes the ration's delivery records with it,
    // in the same transaction, so a failure leaves both the ration and every
    // record in place.
    QPointer<RationService> rations = services() ? services()->rations() : nullptr;
    QPointer<MessageBar> bar = messageBar();
    QPointer<DashboardProvider> dashboard = m_dashboard;
    const QString rationId = m_ration.id;
    std::optional<QString> failure;
    try {
        // Thrown inside the try block so that a missing service takes the same way out as a
        // refused request.
        if (!rations)
            throw sb::BackendError(0, QStringLiteral("no backend client"));
        auto task = rations->deleteRation(rationId);
        co_await task;
    } catch (const std::exception &e) {
        failure = sb::errorText(e);
    }
    if (failure) {
        if (bar)
            bar->failure(QStringLiteral("فشل الحذف: ") + *failure);
        // Only a failure lowers the busy flag. After a success it stays up, so no other action
        // guarded by it can start on the deleted ration.
        if (self && !self->isGone())
            setBusy(false);
        co_return;
    }
    if (bar)
        bar->success(QStringLiteral("تم حذف الحصة بنجاح."));
    if (dashboard) {
        // Awaited, so the dashboard's reload has ended by the time deleted() goes out.
        auto reload = dashboard->loadDashboardStats();
        co_await reload;
    }
    if (self && !self->isGone())
        Q_EMIT deleted();
}

// ---- export --------------------------------------------------------------

namespace {

// The ration's snapshots, its records and the families' contractors, one
// read after the other (a failed one leaves none running); the table is
// built off the window's thread (10,000 families).
QCoro::Task<sheets::Table> distributionOf(QPointer<Services> services, Ration ration)
{
    // The ration came by value, so the table describes the one the export started with, even if
    // the screen is given another meanwhile.
    sheets::Distribution d;
    d.rationNumber = ration.rationNumber;
    RationSnapshots snapshots = co_await services->rations()->snapshots(ration.id);
    d.itemsSnapshot = std::move(snapshots.items);
    d.families = std::move(snapshots.families);
    // The services are held weakly and may vanish during a wait, so they are tested again before
    // the next read. The exception reaches runExport() as a failed step.
    if (!services)
        throw sb::BackendError(0, QStringLiteral("تغيّر الحساب أثناء القراءة"));
    // Two columns each, read without a JSON tree: the whole records of
    // 10,000 families would be a hundred megabytes decoded.
    const QList<DeliveredKeys> keys = co_await services->deliveries()->deliveredKeysOfRation(ration.id);
    for (const DeliveredKeys &k : keys)
        d.handedKeys.insert(k.subscriberId, k.itemIds);
    if (!services)
        throw sb::BackendError(0, QStringLiteral("تغيّر الحساب أثناء القراءة"));
    d.deliveredAt = co_await services->deliveries()->deliveryTimesOfRation(ration.id);
    if (!services)
        throw sb::BackendError(0, QStringLiteral("تغيّر الحساب أثناء القراءة"));
    d.contractorOf = co_await services->contractors()->contractorNamesOfFamilies();
    // The gathered data is moved into the closure, so the worker thread has its own and shares
    // nothing with this coroutine.
    auto build = offThread([d = std::move(d)] { return sheets::distributionTable(d); });
    co_return co_await build;
}

} // namespace

void RationDetailsViewModel::askExport()
{
    if (m_ration.id.isEmpty())
        return;
    const QString base = QStringLiteral("توزيع-حصة-") + m_ration.rationNumber;
    // The path arrives later through the callback, which starts the export; a false result means
    // that the dialog could not be opened. Ration number 12 proposes a name that ends in "-12".
    if (!sheets::askSavePath(this, QStringLiteral("تصدير التوزيع"), base,
                             [this](const QString &path) { runExport(path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

// The same export for a path already known, without the dialog.
void RationDetailsViewModel::exportTo(const QString &path)
{
    runExport(path);
}

QCoro::Task<> RationDetailsViewModel::runExport(QString path)
{
    auto gather = distributionOf(services(), m_ration);
    auto table = co_await step(std::move(gather));
    if (table.gone())
        co_return;
    if (table.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر قراءة التوزيع: ") + table.error());
        // Sent here because writeSheet() is not reached on this way out, and whoever waits for the
        // end of the export must still hear of it.
        Q_EMIT exportFinished(false, QString());
        co_return;
    }
    writeSheet(std::move(*table), path);
}
