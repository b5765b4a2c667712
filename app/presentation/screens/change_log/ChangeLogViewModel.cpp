/*
 * Reads the change record a page at a time for the filter set on it, turns each entry into Arabic
 * words, and also checks the record's chain and prints what the filter gives. Setters end in
 * filterEdited(), which leads to reload() at once or after a pause in typing; reload() and
 * loadMore() share runLoad(), told apart by `append`. A generation number decides whose answer is
 * shown, and m_lastSeq marks where the next page begins. Loading and printing first need
 * readContext(), which fetches the names used in the wording. After each awaited step that reports
 * gone(), the coroutine returns without touching the object again.
 */
#include "ChangeLogViewModel.h"

#include "data/models/Item.h"
#include "data/models/Profile.h"
#include "presentation/SaveFileDialog.h"
#include "services/AppSettings.h"
#include "services/ChangeLogService.h"
#include "services/ItemService.h"
#include "services/ProfileService.h"

#include <QDir>

namespace {
// Entries asked for at a time on the screen. An answer this long means that there may be more.
constexpr int kPage = 50;
// What a print reads at most, a page of the backend's largest at a time.
constexpr int kPrintPage = 500;
// Tested after each page, so reading stops with the page that reaches it: at 500 a page, the
// fortieth full one.
constexpr int kPrintMost = 20000;
const QString loadFailure = QStringLiteral("حدث خطأ في جلب سجل التغييرات: ");

// The first moment of a yyyy-MM-dd day in local time. Empty or malformed text gives an invalid
// time, which filter() passes on as no bound.
QDateTime dayStart(const QString &day)
{
    const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.startOfDay() : QDateTime();
}
} // namespace

ChangeLogViewModel::ChangeLogViewModel(QObject *parent)
    : ScreenViewModel(parent), m_model(new ChangeEntryModel(this))
{
    m_filter.limit = kPage;
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(300);
    connect(&m_searchPause, &QTimer::timeout, this, &ChangeLogViewModel::reload);
}

void ChangeLogViewModel::setSubscriberId(const QString &id)
{
    if (m_filter.subscriberId == id)
        return;
    m_filter.subscriberId = id;
    filterEdited(false);
}

void ChangeLogViewModel::setRationId(const QString &id)
{
    if (m_filter.rationId == id)
        return;
    m_filter.rationId = id;
    filterEdited(false);
}

void ChangeLogViewModel::setHeading(const QString &heading)
{
    if (m_heading == heading)
        return;
    m_heading = heading;
    Q_EMIT headingChanged();
}

void ChangeLogViewModel::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    filterEdited(true);
}

void ChangeLogViewModel::setFromDate(const QString &day)
{
    if (m_fromDate == day)
        return;
    m_fromDate = day;
    filterEdited(false);
}

void ChangeLogViewModel::setUntilDate(const QString &day)
{
    if (m_untilDate == day)
        return;
    m_untilDate = day;
    filterEdited(false);
}

// Looked up on first use and then kept, which is why the member is mutable. An id given through
// setInstallationId() beforehand takes its place.
QString ChangeLogViewModel::installationId() const
{
    if (m_installation.isNull())
        m_installation = AppSettings::installationId();
    return m_installation;
}

void ChangeLogViewModel::setInstallationId(const QString &id)
{
    m_installation = id;
    Q_EMIT filterChanged();
}

// Setters may run before the screen has its services and message bar; then only the signal goes
// out and the filter waits for start(). With `soon`, each call restarts the single-shot timer, so
// the reload comes 300 ms after the last letter.
void ChangeLogViewModel::filterEdited(bool soon)
{
    Q_EMIT filterChanged();
    if (!services() || !messageBar())
        return; // start() reads the first page
    if (soon)
        m_searchPause.start(); // a word typed letter by letter is asked once
    else
        reload();
}

ChangeFilter ChangeLogViewModel::filter() const
{
    ChangeFilter f = m_filter;
    f.search = m_search.trimmed();
    f.from = dayStart(m_fromDate);
    // The last day counts in full, so the bound is the start of the day after it: 2024-05-01 gives
    // 2024-05-02 00:00.
    const QDateTime until = dayStart(m_untilDate);
    f.until = until.isValid() ? until.addDays(1) : QDateTime();
    return f;
}

// Clearing the flag makes the next load read the names again from the services now in place.
void ChangeLogViewModel::start()
{
    m_contextRead = false;
    reload();
}

// Loading and checking share one busy state, so the end of a load must not clear it while a check
// still runs.
void ChangeLogViewModel::setLoading(bool loading)
{
    m_loading = loading;
    setBusy(loading || m_checking);
    Q_EMIT loadingChanged();
}

void ChangeLogViewModel::reload()
{
    if (isGone())
        return;
    // A pending typing pause would otherwise ask for the same filter a second time.
    m_searchPause.stop();
    // Raising the number makes any load still under way stale; runLoad() drops its answer.
    runLoad(++m_generation, false);
}

// Keeps the current generation, since it continues the same list. Refused during a load, so two
// pages cannot both start from the same m_lastSeq.
void ChangeLogViewModel::loadMore()
{
    if (isGone() || m_loading || !m_more)
        return;
    runLoad(m_generation, true);
}

// Gives false only when the screen went away, and the caller must then return at once. A failed
// read still gives true, with the names it would have brought left as they were.
QCoro::Task<bool> ChangeLogViewModel::readContext()
{
    if (m_contextRead)
        co_return true;
    // The agent's own name and the materials' names: the words fall back on
    // plain ones when either cannot be read.
    const auto profile = co_await step(services()->profiles()->getProfile());
    if (profile.gone())
        co_return false;
    const auto items = co_await step(services()->items()->currentItems());
    if (items.gone())
        co_return false;
    m_context.ownUserId = services()->changeLog()->currentUserId();
    m_context.installationId = installationId();
    if (profile.done()) {
        m_context.ownName = profile->fullName;
        m_agencyNumber = profile->agencyNumber;
    }
    if (items.done())
        for (const Item &i : *items)
            m_context.materialNames.insert(i.id, i.name);
    // Set after failed reads too, so they are not tried again until start() clears it.
    m_contextRead = true;
    co_return true;
}

QList<changewords::ChangeLine> ChangeLogViewModel::linesOf(const ChangePage &page) const
{
    QList<changewords::ChangeLine> lines;
    lines.reserve(page.entries.size());
    for (const ChangeEntry &e : page.entries)
        lines.append(changewords::describe(e, page, m_context));
    return lines;
}

QCoro::Task<> ChangeLogViewModel::runLoad(int generation, bool append)
{
    ChangeLogService *log = services() ? services()->changeLog() : nullptr;
    if (!log)
        co_return;
    setLoading(true);
    if (!co_await readContext())
        co_return;
    ChangeFilter f = filter();
    // A first page has no lower entry to continue from and passes 0; a further page asks for what
    // comes before the last entry read.
    f.beforeSeq = append ? m_lastSeq : 0;
    const auto page = co_await step(log->history(f));
    if (page.gone())
        co_return;
    // Loading stays on here, because the newer run set it as well and will end it.
    if (generation != m_generation)
        co_return; // a newer filter's answer is the one shown
    if (page.failed()) {
        messageBar()->failure(loadFailure + page.error());
    } else {
        const QList<changewords::ChangeLine> lines = linesOf(*page);
        if (append)
            m_model->append(lines);
        else
            m_model->setLines(lines);
        if (!page->entries.isEmpty())
            m_lastSeq = page->entries.constLast().seq;
        // A full page only suggests more. With exactly 50 entries in all, one further read comes
        // back empty and ends the paging.
        m_more = page->entries.size() >= f.limit;
        m_loaded = true;
    }
    // Comes after the fields above, because loadingChanged also announces `loaded` and
    // `canLoadMore`.
    setLoading(false);
    Q_EMIT loadEnded();
}

void ChangeLogViewModel::checkChain()
{
    if (isGone() || m_checking)
        return;
    runCheck();
}

// Signals chainChanged twice: when the check starts and when it ends. A failed check goes to the
// message bar and leaves the last result and its text standing.
QCoro::Task<> ChangeLogViewModel::runCheck()
{
    ChangeLogService *log = services() ? services()->changeLog() : nullptr;
    if (!log)
        co_return;
    m_checking = true;
    setBusy(true);
    Q_EMIT chainChanged();
    const auto checked = co_await step(log->check());
    if (checked.gone())
        co_return;
    m_checking = false;
    setBusy(m_loading);
    if (checked.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر فحص السجل: ") + checked.error());
    } else {
        m_chain = *checked;
        m_chainChecked = true;
        m_chainText = changewords::checkText(m_chain);
    }
    Q_EMIT chainChanged();
}

QStringList ChangeLogViewModel::filterLines() const
{
    QStringList lines;
    if (!m_search.trimmed().isEmpty())
        lines << QStringLiteral("البحث: \"") + m_search.trimmed() + QLatin1Char('"');
    if (!m_fromDate.isEmpty() && !m_untilDate.isEmpty())
        lines << QStringLiteral("من ") + m_fromDate + QStringLiteral(" إلى ") + m_untilDate;
    else if (!m_fromDate.isEmpty())
        lines << QStringLiteral("من ") + m_fromDate;
    else if (!m_untilDate.isEmpty())
        lines << QStringLiteral("حتى ") + m_untilDate;
    return lines;
}

void ChangeLogViewModel::printRecord(bool toFile)
{
    if (isGone() || m_printing)
        return;
    runPrint(toFile);
}

QCoro::Task<> ChangeLogViewModel::runPrint(bool toFile)
{
    ChangeLogService *log = services() ? services()->changeLog() : nullptr;
    if (!log)
        co_return;
    m_printing = true;
    setBusy(true);
    if (!co_await readContext())
        co_return;
    // Every entry the filter gives, not only the pages read so far.
    QList<printing::ChangeRecordDocument::Line> lines;
    // Taken once before the loop, so all pages follow the same filter even if the agent edits it
    // meanwhile.
    ChangeFilter f = filter();
    f.limit = kPrintPage;
    for (;;) {
        const auto page = co_await step(log->history(f));
        if (page.gone())
            co_return;
        if (page.failed()) {
            m_printing = false;
            setBusy(m_loading || m_checking);
            messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + page.error());
            co_return;
        }
        for (const changewords::ChangeLine &l : linesOf(*page)) {
            QStringList fields;
            for (const changewords::FieldChange &c : l.fields)
                fields << changewords::plainText(c);
            lines.append({l.when, l.title, l.about, fields, l.who, l.where});
        }
        if (page->entries.size() < f.limit || lines.size() >= kPrintMost)
            break;
        // Safe to take the last entry: a page shorter than the limit has already left the loop.
        f.beforeSeq = page->entries.constLast().seq;
    }
    m_printing = false;
    setBusy(m_loading || m_checking);
    printing::ChangeRecordDocument::Header header;
    header.title = m_heading.isEmpty() ? QStringLiteral("سجل التغييرات") : m_heading;
    header.filter = filterLines();
    header.agentName = m_context.ownName;
    header.agencyNumber = m_agencyNumber;
    m_document = std::make_shared<printing::ChangeRecordDocument>(header, lines);
    // The document is kept in m_document on both paths. Without a dialog, the screen is asked for
    // a path, and savePdf() later writes this same document.
    if (!toFile && printing::canShowPrintDialog()) {
        try {
            printing::printWithDialog(*m_document);
        } catch (const printing::PrintError &e) {
            messageBar()->failure(QStringLiteral("تعذّرت الطباعة: ") + e.message());
        }
        Q_EMIT documentReady();
        co_return;
    }
    Q_EMIT documentReady();
    Q_EMIT saveRequested(sbui::documentsPath(m_document->jobName()));
}

// Writes the document of the last print run. Nothing happens when none was made yet or no file
// comes out of the chosen path.
void ChangeLogViewModel::savePdf(const QString &path)
{
    const QString file = sbui::chosenPdf(path);
    if (!m_document || file.isEmpty())
        return;
    try {
        printing::savePdf(*m_document, file);
        messageBar()->success(QStringLiteral("تم حفظ السجل في الملف: ") + QDir::toNativeSeparators(file));
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + e.message());
    }
}
