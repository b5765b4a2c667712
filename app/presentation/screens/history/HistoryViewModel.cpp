/*
 * Leads the archive from a month to its rations, and from a ration to its families' results, which
 * can then be searched, opened or exported. chooseMonth() and chooseRation() each take a new
 * number from m_request and start a coroutine with it; after every wait the coroutine compares its
 * number and drops its answer if a newer choice was made. The search text goes to the result
 * model, and details and exports read their rows from that model, so they follow what is shown.
 */
#include "presentation/screens/history/HistoryViewModel.h"

#include "data/OffThread.h"
#include "data/SearchText.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "sheets/ExportFile.h"
#include "sheets/ExportTables.h"

#include <QCoroFuture>
#include <QDate>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

HistoryViewModel::HistoryViewModel(QObject *parent)
    : ExportingViewModel(parent), m_results(new HistoryResultModel(this))
{
    // emptyText() depends on the shown count, the loading state, the month and the rations, so a
    // change in one of them must announce it again.
    connect(m_results, &HistoryResultModel::countChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::busyChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::monthChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::rationsChanged, this, &HistoryViewModel::areaChanged);
}

int HistoryViewModel::lastYear()
{
    // Read from the clock at each call, so the limit moves on while the program stays open.
    return QDate::currentDate().year();
}

int HistoryViewModel::lastMonth()
{
    return QDate::currentDate().month();
}

QString HistoryViewModel::monthText() const
{
    return monthChosen() ? history::monthTitle(m_year, m_month) : QStringLiteral("1. اختر الشهر والسنة");
}

QStringList HistoryViewModel::rationLabels() const
{
    QStringList labels;
    labels.reserve(m_rations.size());
    // Same order as m_rations, so a place in the drop-down is also an index for chooseRation().
    for (const Ration &r : m_rations)
        labels.append(history::rationLabel(r));
    return labels;
}

QString HistoryViewModel::emptyText() const
{
    // The order matters: chooseMonth() empties the rations before the new ones arrive, and without
    // this check first the screen would say that the month has none.
    if (busy())
        return {};
    if (!monthChosen())
        return QStringLiteral("الرجاء اختيار شهر وسنة للبدء.");
    if (m_rations.isEmpty())
        return QStringLiteral("لا توجد حصص مسجلة في هذا الشهر.");
    if (m_rationIndex < 0)
        return QStringLiteral("الرجاء اختيار رقم الحصة لعرض التقرير.");
    if (m_results->count() == 0)
        return QStringLiteral("لا توجد نتائج بحث مطابقة.");
    return {};
}

void HistoryViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The text is kept as typed, but the model gets it trimmed; a space added at the end therefore
    // changes no rows.
    m_results->setQuery(text.trimmed());
    Q_EMIT searchTextChanged();
}

void HistoryViewModel::chooseMonth(int year, int month)
{
    // Counts months in one number, so that limits compare across years: December 2019 is 24240 and
    // January 2020, the first allowed, is 24241.
    const int chosen = year * 12 + month;
    if (month < 1 || month > 12 || chosen < firstYear() * 12 + firstMonth() ||
        chosen > lastYear() * 12 + lastMonth())
        return;
    m_year = year;
    m_month = month;
    // Taken before anything is cleared: from here on, answers to earlier choices are stale.
    const quint64 request = ++m_request;
    setBusy(true);
    m_rations.clear();
    m_rationIndex = -1;
    m_items = sb::Json::object();
    // The old results go at once, so that no family of the former month stays under the new title.
    m_results->setResults({});
    Q_EMIT monthChanged();
    Q_EMIT rationsChanged();
    fetchRationsForMonth(year, month, request);
}

QCoro::Task<> HistoryViewModel::fetchRationsForMonth(int year, int month, quint64 request)
{
    // Nobody signed in: the month simply has no rations to show.
    if (!services() || services()->rations()->currentUserId().isEmpty()) {
        setBusy(false);
        co_return;
    }
    const history::MonthRange range = history::monthRange(year, month);
    auto task = services()->rations()->rationsDatedBetween(range.from, range.until);
    auto rations = co_await step(std::move(task));
    // Busy is left on for a stale answer, since it now belongs to the newer request, which turns
    // it off itself.
    if (rations.gone() || request != m_request)
        co_return;
    if (rations.failed()) {
        // After a failure the list of rations stays empty, as chooseMonth() left it.
        messageBar()->notice(QStringLiteral("خطأ في جلب الحصص: ") + rations.error());
    } else {
        // The service gives them oldest first.
        std::reverse(rations->begin(), rations->end());
        m_rations = std::move(*rations);
        Q_EMIT rationsChanged();
    }
    setBusy(false);
}

void HistoryViewModel::chooseRation(int index)
{
    // The chosen ration may be chosen again, which reads it afresh.
    if (index < 0 || index >= m_rations.size())
        return;
    m_rationIndex = index;
    const quint64 request = ++m_request;
    Q_EMIT rationsChanged();
    fetchHistoryForRation(m_rations.at(index), request);
}

// `ration` is taken by value, because m_rations can be replaced by another month while this waits.
QCoro::Task<> HistoryViewModel::fetchHistoryForRation(Ration ration, quint64 request)
{
    // The wait for the worker thread below does not go through step(), so this pointer tells
    // whether the object still exists.
    const QPointer<HistoryViewModel> self(this);
    setBusy(true);
    m_items = sb::Json::object();
    m_results->setResults({});
    // Both reads are awaited as one answer: the snapshots in `first`, the delivery times in
    // `second`.
    auto task = bothOf(services()->rations()->snapshots(ration.id),
                       services()->deliveries()->deliveryTimesOfRation(ration.id));
    auto answer = co_await step(std::move(task));
    if (answer.gone() || request != m_request)
        co_return;
    if (answer.failed()) {
        messageBar()->notice(QStringLiteral("حدث خطأ: ") + answer.error());
        setBusy(false);
        co_return;
    }
    // 10,000 families sorted by name: the report is built off the UI thread.
    struct Built
    {
        QList<history::HistoryResult> results;
        QList<QString> lowerNames;
    };
    // The work has its own families and times and touches no member, since the UI thread may
    // change or destroy this object meanwhile. The times are moved out, so answer->second must not
    // be read afterwards.
    auto build = offThread([families = answer->first.families, times = std::move(answer->second)]() {
        Built b;
        b.results = history::buildResults(families, times);
        b.lowerNames.reserve(b.results.size());
        // Folded after sorting, so that each name stands at the place of its result, as
        // setResults() expects.
        for (const history::HistoryResult &r : std::as_const(b.results))
            b.lowerNames.append(searchtext::fold(r.family.headOfHouseholdName));
        return b;
    });
    Built built = co_await build;
    // `self` is tested first, because the other two checks already read the object.
    if (!self || isGone() || request != m_request)
        co_return;
    // Set together with the results, so the details never pair one ration's families with
    // another's materials.
    m_items = answer->first.items;
    m_results->setResults(std::move(built.results), std::move(built.lowerNames));
    setBusy(false);
}

void HistoryViewModel::showDetails(int row)
{
    if (m_rationIndex < 0 || m_rationIndex >= m_rations.size())
        return;
    try {
        // A row that is not shown is reported through the catch below, like any other failure
        // here.
        if (row < 0 || row >= m_results->count())
            throw std::out_of_range("no such row");
        const history::HistoryResult &r = m_results->at(row);
        const QString status = r.delivered()
                                   ? QStringLiteral("تاريخ الاستلام: ") + history::deliveryDate(r.deliveredAt)
                                   : QStringLiteral("الحالة: لم يستلم");
        Q_EMIT detailsRequested(QVariantMap{
            {QStringLiteral("title"), QStringLiteral("تفاصيل: ") + r.family.headOfHouseholdName},
            {QStringLiteral("rationLine"),
             QStringLiteral("الحصة: رقم ") + m_rations.at(m_rationIndex).rationNumber},
            {QStringLiteral("delivered"), r.delivered()},
            {QStringLiteral("statusLine"), status},
            {QStringLiteral("itemLines"), history::entitlementLines(m_items, r.family.familySize())},
        });
    } catch (const std::exception &e) {
        messageBar()->notice(QStringLiteral("خطأ في عرض التفاصيل: ") + sb::errorText(e));
    }
}

// ---- export --------------------------------------------------------------

bool HistoryViewModel::exportableReport(sheets::Table *table, QString *fileBase)
{
    // Results are empty while a ration loads, so an export asked for then ends in this warning. On
    // false, neither output is written.
    if (m_rationIndex < 0 || m_rationIndex >= m_rations.size() || m_results->count() == 0) {
        messageBar()->warning(QStringLiteral("لا توجد نتائج لتصديرها."));
        return false;
    }
    const Ration &ration = m_rations.at(m_rationIndex);
    QList<sheets::ArchiveLine> lines;
    lines.reserve(m_results->count());
    // Goes by shown rows, so the search and the name order carry over to the sheet.
    for (int row = 0; row < m_results->count(); ++row) {
        const history::HistoryResult &r = m_results->at(row);
        lines.append({r.family, r.deliveredAt});
    }
    *table = sheets::archiveTable(lines, QStringLiteral("حصة ") + ration.rationNumber +
                                             QStringLiteral(" - ") + history::monthTitle(m_year, m_month));
    *fileBase = QStringLiteral("أرشيف-%1-%2-حصة-").arg(m_year).arg(m_month, 2, 10, QLatin1Char('0')) +
                ration.rationNumber;
    return true;
}

void HistoryViewModel::askExport()
{
    sheets::Table table;
    QString base;
    if (!exportableReport(&table, &base))
        return;
    // The callback holds its own copy of the table: the file gets the report as it was when the
    // dialog was asked for, even if the search or the ration changes before a path is chosen.
    if (!sheets::askSavePath(this, QStringLiteral("تصدير التقرير"), base,
                             [this, table](const QString &path) { writeSheet(table, path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

void HistoryViewModel::exportTo(const QString &path)
{
    sheets::Table table;
    QString base;
    if (exportableReport(&table, &base))
        writeSheet(std::move(table), path);
}
