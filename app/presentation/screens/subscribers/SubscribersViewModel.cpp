/*
 * Drives the families screen: it picks which families are listed, passes them to a list model that
 * narrows them by the search text, and acts on taps, deletion, printing and export. Under the
 * "all" filter the model mirrors a live feed row by row; under the other filters it shows a sorted
 * snapshot fetched when the filter is chosen. Coroutines do the reading, so state may change
 * during each wait: gone() is tested before members are touched, and serials or flags sort out
 * overlapping calls. start() comes first, as it opens the feed and looks up the latest ration,
 * which the delivery filters and the ration column need.
 */
#include "presentation/screens/subscribers/SubscribersViewModel.h"

#include "presentation/SaveFileDialog.h"
#include "printing/FamilyListDocument.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/DeliveryService.h"
#include "services/LiveFeed.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "sheets/ExportFile.h"
#include "sheets/ExportTables.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace {

// These two filters compare families with the latest ration, so chooseFilter refuses them while
// none is known and fetchSelectedFilter sends them to the query that takes a ration id.
bool isDeliveryFilter(FilterOption f)
{
    return f == FilterOption::delivered || f == FilterOption::notDelivered;
}

} // namespace

// The model is a member and also a QObject child of this object. Members are destroyed before the
// QObject base, so it leaves the child list before the base deletes what remains there.
SubscribersViewModel::SubscribersViewModel(QObject *parent) : ExportingViewModel(parent), m_model(this)
{
    // A long search ends after the keystroke: the empty-list text follows its rows.
    connect(&m_model, &SubscriberListModel::searchSettled, this, &SubscribersViewModel::listStateChanged);
}

SubscribersViewModel::~SubscribersViewModel() = default;

void SubscribersViewModel::setNavigation(NavigationProvider *navigation)
{
    if (m_navigation == navigation)
        return;
    m_navigation = navigation;
    Q_EMIT navigationChanged();
}

void SubscribersViewModel::start()
{
    // Other services: the list of their agent replaces the one shown.
    delete m_feed.data();
    // None of the three readings is awaited: they overlap and may end in any order, so none may
    // rely on the result of another.
    fetchLatestRationInfo();
    getSubscribersStream();
    readArrears();
    // A delivery from this computer may settle a family's arrears; a burst of
    // writes is one reading.
    auto *again = new QTimer(this);
    again->setSingleShot(true);
    // The first write starts the timer and later ones do not restart it: writes at 0, 100 and 400
    // ms give one reading at 500 ms, and a steady stream of writes cannot put it off.
    again->setInterval(500);
    connect(again, &QTimer::timeout, this, [this] { readArrears(); });
    connect(services()->deliveries(), &DeliveryService::written, again, [again] {
        if (!again->isActive())
            again->start();
    });
}

QCoro::Task<> SubscribersViewModel::readArrears()
{
    // One reading at a time: a call made while another waits for its answer returns at once, as
    // does a call with no user signed in.
    if (m_readingArrears || services()->subscribers()->currentUserId().isEmpty())
        co_return;
    m_readingArrears = true;
    const QString beforeNewest;
    auto answer = co_await step(services()->deliveries()->familiesInArrears(beforeNewest));
    // Leaves without clearing the flag, because no member may be touched once the view model is
    // gone.
    if (answer.gone())
        co_return;
    m_readingArrears = false;
    // A failed reading leaves the marks as they were.
    if (answer.done()) {
        m_arrears = *answer;
        ++m_arrearsRevision;
        Q_EMIT arrearsChanged();
    }
}

// ---- sources -------------------------------------------------------------

QCoro::Task<> SubscribersViewModel::fetchLatestRationInfo()
{
    if (services()->subscribers()->currentUserId().isEmpty())
        co_return;
    auto answer = co_await step(services()->rations()->latestRationId());
    if (answer.gone())
        co_return;
    // A failure: no ration known, the two delivery segments stay disabled.
    const std::optional<QString> latest = answer.failed() ? std::nullopt : *answer;
    // The flag and the id are set together: chooseFilter and emptyText go by the flag, while the
    // queries and followRationStates go by the id, which is empty when no ration is known.
    m_hasLatestRation = latest.has_value();
    m_latestRationId = latest.value_or(QString());
    Q_EMIT latestRationChanged();
    Q_EMIT listStateChanged(); // the empty-list text depends on it
    // followRationStates may have been called before the id was known; it then only noted the
    // wish, which is carried out here.
    if (m_wantStates)
        followRationStates();
}

// Starts keeping the ration column up to date. It may be called at any time and more than once:
// without a ration id it only leaves m_wantStates set for fetchLatestRationInfo, and once
// m_rationRecords exists it does nothing, so there is one watch and one timer.
void SubscribersViewModel::followRationStates()
{
    m_wantStates = true;
    if (m_latestRationId.isEmpty() || m_rationRecords || !services())
        return;
    // The records change at the counter, at a contractor's pass and on other
    // computers; a burst of them (a pass writes a group at once) is one reading.
    auto *again = new QTimer(this);
    again->setSingleShot(true);
    again->setInterval(500);
    connect(again, &QTimer::timeout, this, [this] { readRationStates(); });
    m_rationRecords = services()->deliveries()->watchChangesOfRation(m_latestRationId, this);
    connect(m_rationRecords, &ChangeFeed::changed, again, [again] {
        if (!again->isActive())
            again->start();
    });
    // The timer fires only after a change, so the first states are read here without waiting for
    // one.
    readRationStates();
}

// Counts, for each family with a record, how many of the ration's materials it has received. Calls
// made during a reading are merged: three of them set the same flag and lead to one more reading,
// which starts after the current one and so sees their changes.
QCoro::Task<> SubscribersViewModel::readRationStates()
{
    if (m_readingStates) {
        m_readStatesAgain = true;
        co_return;
    }
    m_readingStates = true;
    const QString rationId = m_latestRationId;
    // Two columns of the ration's records (not their entries) and its materials.
    auto task = bothOf(services()->rations()->itemsSnapshot(rationId),
                       services()->deliveries()->deliveredKeysOfRation(rationId));
    auto answer = co_await step(std::move(task));
    if (answer.gone())
        co_return;
    // Must be cleared before the repeat at the end, or the nested call would take itself for an
    // overlapping one and only set the flag again.
    m_readingStates = false;
    if (answer.done()) {
        const sb::Json &items = answer->first;
        m_rationItems = items.is_object() ? int(items.size()) : 0;
        m_receivedOfRation.clear();
        for (const DeliveredKeys &record : std::as_const(answer->second)) {
            int received = 0;
            // Only keys the ration still lists are counted. With materials a and b, a record
            // holding a and x counts 1, so the family is partly served rather than fully.
            for (const QString &key : record.itemIds)
                received += items.is_object() && items.contains(key.toStdString()) ? 1 : 0;
            m_receivedOfRation.insert(record.subscriberId, received);
        }
        // Zero means that no reading has succeeded yet; rationState answers "unknown" until this
        // first increment.
        ++m_statesRevision;
        Q_EMIT rationStatesChanged();
    }
    // A failed reading leaves the column as it was; the next change reads again.
    if (m_readStatesAgain) {
        // Reset before the call, so that only changes arriving during the new reading ask for yet
        // another.
        m_readStatesAgain = false;
        readRationStates();
    }
}

// With 3 materials in the ration, 0 received gives StateNone, 2 StatePartial and 3 StateFull. A
// family without a record counts as 0.
int SubscribersViewModel::rationState(const QString &familyId) const
{
    if (m_statesRevision == 0)
        return StateUnknown;
    const int received = m_receivedOfRation.value(familyId, 0);
    // Tested before the comparison below: for a ration without materials, 0 >= 0 would otherwise
    // report every family as fully served.
    if (received == 0)
        return StateNone;
    return received >= m_rationItems ? StateFull : StatePartial;
}

// Connects the feed to the model. The row signals carry positions in the feed's records and are
// passed on as source positions, so they fit only while the model's source is that same list;
// hence the filter test in each handler.
void SubscribersViewModel::getSubscribersStream()
{
    m_feed = services()->subscribers()->watchListedFamilies(this);
    // While another filter is shown, the feed keeps its records and the list
    // takes them whole when "all" is chosen again.
    connect(m_feed, &LiveFeedBase::reset, this, [this] {
        if (m_filter == FilterOption::all)
            showSource();
        else
            Q_EMIT listStateChanged();
    });
    connect(m_feed, &LiveFeedBase::inserted, this, [this](int row) {
        // The family is read from the records at the signalled row, which relies on the feed
        // having changed its records before it signals.
        if (m_filter == FilterOption::all)
            m_model.insertSource(row, m_feed->records().at(row));
    });
    connect(m_feed, &LiveFeedBase::removed, this, [this](int row) {
        if (m_filter == FilterOption::all)
            m_model.removeSource(row);
    });
    connect(m_feed, &LiveFeedBase::moved, this, [this](int from, int to) {
        // `to` is the position after the move, in the feed as in the model: moving B from 1 to 3
        // in A B C D gives A C D B, and the record at 3 is B.
        if (m_filter == FilterOption::all)
            m_model.moveSource(from, to, m_feed->records().at(to));
    });
    connect(m_feed, &LiveFeedBase::updated, this, [this](int row) {
        if (m_filter == FilterOption::all)
            m_model.updateSource(row, m_feed->records().at(row));
    });
    // The texts of the empty and failed lists follow every change.
    connect(m_feed, &LiveFeedBase::changed, this, [this] {
        if (m_filter == FilterOption::all)
            Q_EMIT listStateChanged();
    });
}

QCoro::Task<QList<Subscriber>> SubscribersViewModel::getFilteredSubscribers(FilterOption filter)
{
    SubscriberService *families = services()->subscribers();
    // Without a user or a ration there is nothing to ask for. The empty list still counts as an
    // answer, so the caller stops loading.
    if (families->currentUserId().isEmpty() || m_latestRationId.isEmpty())
        co_return QList<Subscriber>();
    auto task = families->familiesByDelivery(filter, m_latestRationId);
    auto answer = co_await step(std::move(task));
    // A failure is shown as an empty list, without a message.
    if (!answer.done())
        co_return QList<Subscriber>();
    QList<Subscriber> rows = std::move(*answer);
    // The model shows rows in the order it is given, so sorting has to happen before the list is
    // handed over.
    sortSubscribersByName(rows);
    co_return rows;
}

// Reads all listed families and filters them here, so no ration is needed. A failure is reported
// in the message bar and then returned as an empty list, which also ends the loading state.
QCoro::Task<QList<Subscriber>> SubscribersViewModel::getSpecialFilteredSubscribers(FilterOption filter)
{
    SubscriberService *families = services()->subscribers();
    if (families->currentUserId().isEmpty())
        co_return QList<Subscriber>();
    auto answer = co_await step(families->listedFamilies());
    if (answer.gone())
        co_return QList<Subscriber>();
    if (answer.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في جلب البيانات: ") + answer.error());
        co_return QList<Subscriber>();
    }
    QList<Subscriber> rows = std::move(*answer);
    // The predicate names what to drop: for debtors, families whose debt is zero or less; for the
    // other filter that gets here, those not suspended.
    rows.removeIf([filter](const Subscriber &s) {
        if (filter == FilterOption::debtors)
            return !(s.debtAmount > 0);
        return s.status != QLatin1String("suspended");
    });
    sortSubscribersByName(rows);
    co_return rows;
}

QCoro::Task<> SubscribersViewModel::fetchSelectedFilter()
{
    // Copied because m_filter may change during the wait; the rows and the signal below must
    // belong to the filter this call started with.
    const FilterOption filter = m_filter;
    if (filter == FilterOption::all)
        co_return;
    // Only the latest fetch is shown: an earlier answer finds a newer serial.
    const quint64 serial = ++m_fetchSerial;
    // The rows of the previous filter go at once: the list is empty and loading() is true until
    // this fetch is accepted.
    m_filteredReady = false;
    m_filteredRows.clear();
    showSource();
    QPointer<SubscribersViewModel> self(this);
    // One awaited call per statement (a co_await inside ?: is miscompiled by GCC 12).
    QList<Subscriber> rows;
    if (isDeliveryFilter(filter)) {
        QList<Subscriber> fetched = co_await getFilteredSubscribers(filter);
        rows = std::move(fetched);
    } else {
        QList<Subscriber> fetched = co_await getSpecialFilteredSubscribers(filter);
        rows = std::move(fetched);
    }
    // The awaited helpers return an empty list when the view model is gone, which looks like a
    // normal answer, so its life is checked again before any member is used.
    if (!self || isGone())
        co_return;
    // Sent for outdated answers too, ahead of the serial check. If delivered is chosen (serial 1)
    // and then debtors (serial 2), the first answer is announced, but its rows are dropped because
    // 1 is not 2.
    Q_EMIT fetchAnswered(int(filter));
    if (serial != m_fetchSerial)
        co_return;
    m_filteredRows = std::move(rows);
    m_filteredReady = true;
    showSource();
}

// Gives the model the whole list for the current filter, or an empty one while that list is not
// ready. The model applies the search text itself, so the rows passed here are not narrowed by it.
void SubscribersViewModel::showSource()
{
    if (m_filter == FilterOption::all)
        m_model.setSource(m_feed && m_feed->isReady() ? m_feed->records() : QList<Subscriber>());
    else
        m_model.setSource(m_filteredReady ? m_filteredRows : QList<Subscriber>());
    Q_EMIT listStateChanged();
}

bool SubscribersViewModel::loading() const
{
    // A feed that reports an error is no longer loading, which lets errorText take over. For the
    // other filters a failed fetch also sets m_filteredReady.
    if (m_filter == FilterOption::all)
        return m_feed && !m_feed->isReady() && m_feed->error().isEmpty();
    return !m_filteredReady;
}

QString SubscribersViewModel::errorText() const
{
    if (m_filter == FilterOption::all && m_feed && !m_feed->error().isEmpty())
        return QStringLiteral("حدث خطأ: ") + m_feed->error();
    return {};
}

QString SubscribersViewModel::emptyText() const
{
    if (loading() || !errorText().isEmpty())
        return {};
    // The source is tested before the shown rows: an empty source also shows no rows, and would
    // otherwise be put down to the search.
    if (m_model.sourceCount() == 0 && m_filter != FilterOption::all && !m_hasLatestRation)
        return QStringLiteral("الرجاء إضافة حصة أولاً لتتمكن من استخدام الفلترة.");
    if (m_model.sourceCount() == 0)
        return QStringLiteral("لا يوجد مشتركين مطابقين للفلتر");
    if (m_model.count() == 0)
        return QStringLiteral("لا توجد نتائج بحث مطابقة");
    return {};
}

// ---- controls ------------------------------------------------------------

void SubscribersViewModel::chooseFilter(int value)
{
    // The value is a plain int, so it is checked before the cast. The test relies on `all` being
    // the lowest enumerator and `suspended` the highest; one added beyond them would be refused.
    if (value < int(FilterOption::all) || value > int(FilterOption::suspended))
        return;
    const auto filter = FilterOption(value);
    if (isDeliveryFilter(filter) && !m_hasLatestRation)
        return;
    // Choosing the current filter again is not skipped: for a filter other than "all" it fetches
    // the rows anew.
    m_filter = filter;
    Q_EMIT filterChanged();
    if (filter == FilterOption::all) {
        ++m_fetchSerial; // a fetch still running is no longer wanted
        showSource();
    } else {
        fetchSelectedFilter();
    }
}

void SubscribersViewModel::setSearch(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Compared after trimming, so a space typed at either end starts no new search.
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    m_model.setSearchText(trimmed);
    Q_EMIT searchTextChanged();
    Q_EMIT listStateChanged();
}

QVariant SubscribersViewModel::subscriberAt(int row) const
{
    // Rows count the shown families, not the source. Outside the range the result is an invalid
    // QVariant, which tap() takes as nothing to act on.
    if (row < 0 || row >= m_model.count())
        return {};
    return QVariant::fromValue(m_model.at(row));
}

void SubscribersViewModel::tap(int row)
{
    const QVariant subscriber = subscriberAt(row);
    if (!subscriber.isValid())
        return;
    // The action is not reset here: editFormClosed and a successful deletion return it to View.
    // After a failed deletion it stays at Delete, so the next tap asks again.
    switch (m_navigation->pendingAction()) {
    case SubscriberAction::Edit:
        Q_EMIT editRequested(subscriber);
        break;
    case SubscriberAction::Delete:
        Q_EMIT deleteRequested(subscriber,
                               deleteQuestion(subscriber.value<Subscriber>().headOfHouseholdName));
        break;
    case SubscriberAction::View:
        Q_EMIT detailsRequested(subscriber);
        break;
    }
}

QString SubscribersViewModel::deleteQuestion(const QString &name)
{
    return QStringLiteral("سيتم حذف المشترك \"") + name +
           QStringLiteral("\" من القوائم النشطة، لكن سجلاته السابقة ستبقى محفوظة. هل أنت متأكد؟");
}

void SubscribersViewModel::addFormClosed(const QVariant &result)
{
    // The type is tested first because toBool() also turns other values into true, such as a
    // non-empty text. Under "all" the feed brings the change in; the other lists are snapshots and
    // have to be fetched again.
    if (result.typeId() == QMetaType::Bool && result.toBool() && m_filter != FilterOption::all)
        fetchSelectedFilter();
}

void SubscribersViewModel::editFormClosed(const QVariant &result)
{
    // Done for a cancelled form as well, or the next tap would open the edit form again.
    m_navigation->setActionAndNavigate(SubscriberAction::View);
    if (result.typeId() == QMetaType::Bool && result.toBool() && m_filter != FilterOption::all)
        fetchSelectedFilter();
}

void SubscribersViewModel::removeConfirmed(const QVariant &subscriber)
{
    // value() would otherwise yield a default-made Subscriber, and its id would be sent for
    // archiving.
    if (!subscriber.canConvert<Subscriber>())
        return;
    deleteSubscriber(subscriber.value<Subscriber>());
}

// Takes the family by value: the coroutine outlives the caller's temporary, and a reference would
// dangle after the first wait.
QCoro::Task<> SubscribersViewModel::deleteSubscriber(Subscriber subscriber)
{
    auto task = services()->subscribers()->archiveFamily(subscriber.id);
    const auto done = co_await step(std::move(task));
    if (done.gone())
        co_return;
    if (done.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في الحذف: ") + done.error());
        Q_EMIT removalFinished(false);
        co_return;
    }
    messageBar()->success(QStringLiteral("تم حذف المشترك بنجاح (مؤرشف)"));
    m_navigation->setActionAndNavigate(SubscriberAction::View);
    Q_EMIT removalFinished(true);
}

// ---- printing ------------------------------------------------------------

bool SubscribersViewModel::refuseEmptyPrint()
{
    // Counts the shown rows, so a search without matches is refused as well. True means refused,
    // with the warning already given.
    if (m_model.count() > 0)
        return false;
    messageBar()->warning(QStringLiteral("لا يوجد مشتركين في القائمة الحالية لطباعتهم."));
    return true;
}

QVariantList SubscribersViewModel::shownFamilies() const
{
    QVariantList out;
    const QList<Subscriber> shown = m_model.shown();
    out.reserve(shown.size());
    for (const Subscriber &s : shown)
        out.append(QVariant::fromValue(s));
    return out;
}

void SubscribersViewModel::handlePrint()
{
    if (refuseEmptyPrint())
        return;
    if (!printing::canShowPrintDialog()) {
        // No print dialog in this run: the document is offered as a file.
        handleSave();
        return;
    }
    try {
        const printing::FamilyListDocument document(m_model.shown(), m_filter, m_search);
        printing::printWithDialog(document);
    } catch (const std::exception &) {
        // A failed print shows nothing.
    }
}

void SubscribersViewModel::handleSave()
{
    if (refuseEmptyPrint())
        return;
    // The list, filter and search are copied when the save is asked for, because they may change
    // while a path is being chosen; savePdf uses only these copies.
    m_saveList = m_model.shown();
    m_saveFilter = m_filter;
    m_saveSearch = m_search;
    const QString suggested =
        sbui::documentsPath(printing::FamilyListDocument::titleFor(m_filter) + QStringLiteral(".pdf"));
    // The file dialog where the run has one; the screen's own field otherwise.
    if (!sbui::askSaveFile(this, QStringLiteral("حفظ القائمة في ملف"), suggested,
                           [this](const QString &file) { savePdf(file); }))
        Q_EMIT saveRequested(suggested);
}

void SubscribersViewModel::savePdf(const QString &path)
{
    const QString file = sbui::chosenPdf(path);
    // An empty list means no save is pending, since handleSave refuses to start one without rows.
    // An empty file name leaves the copies in place for another try.
    if (m_saveList.isEmpty() || file.isEmpty())
        return;
    try {
        const printing::FamilyListDocument document(m_saveList, m_saveFilter, m_saveSearch);
        printing::savePdf(document, file);
        messageBar()->success(QStringLiteral("تم حفظ القائمة في الملف: ") + QDir::toNativeSeparators(file));
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + e.message());
    } catch (const std::exception &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + sb::errorText(e));
    }
    // Cleared after success and failure alike, so one request writes at most one file and the next
    // needs handleSave again.
    m_saveList.clear();
}

// ---- export --------------------------------------------------------------

void SubscribersViewModel::askExportList()
{
    if (m_model.count() == 0) {
        messageBar()->warning(QStringLiteral("لا يوجد مشتركين في القائمة الحالية لتصديرهم."));
        return;
    }
    // The list as it is when the agent asks, as printing takes it.
    const sheets::Table table =
        sheets::familiesTable(m_model.shown(), printing::FamilyListDocument::titleFor(m_filter));
    // The table is captured by value, so the file holds the rows of the moment of asking, even if
    // the list changes before a path is chosen.
    if (!sheets::askSavePath(this, QStringLiteral("تصدير القائمة"), QStringLiteral("عوائل"),
                             [this, table](const QString &path) { writeSheet(table, path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

void SubscribersViewModel::exportList(const QString &path)
{
    writeSheet(sheets::familiesTable(m_model.shown(), printing::FamilyListDocument::titleFor(m_filter)),
               path);
}

void SubscribersViewModel::askExportDebts()
{
    // An empty path tells runExportDebts to ask for a file, and to do so only once it knows there
    // are debts to write.
    runExportDebts(QString());
}

void SubscribersViewModel::exportDebts(const QString &path)
{
    runExportDebts(path);
}

// The path is taken by value because it is needed after the wait, when the caller's string may no
// longer exist.
QCoro::Task<> SubscribersViewModel::runExportDebts(QString path)
{
    // Read when asked: the tab may be showing another filter.
    const auto families = co_await step(services()->subscribers()->listedFamilies());
    if (families.gone())
        co_return;
    if (families.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر قراءة الديون: ") + families.error());
        Q_EMIT exportFinished(false, QString());
        co_return;
    }
    sheets::Table table = sheets::debtsTable(*families);
    // Checked before any file window opens, so nobody picks a file for an empty table.
    // exportFinished(false) still ends the request for whoever waits on it.
    if (table.rows.isEmpty()) {
        messageBar()->warning(QStringLiteral("لا توجد عوائل عليها ديون."));
        Q_EMIT exportFinished(false, QString());
        co_return;
    }
    if (!path.isEmpty()) {
        writeSheet(std::move(table), path);
        co_return;
    }
    if (!sheets::askSavePath(this, QStringLiteral("تصدير الديون"), QStringLiteral("ديون"),
                             [this, table](const QString &file) { writeSheet(table, file); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}
