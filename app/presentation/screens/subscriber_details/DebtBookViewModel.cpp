/*
 * Keeps one family and its debt entries in memory, turns them into text rows for the page, and
 * writes new entries or builds a printable statement through the services. load() starts reload(),
 * which replaces the family and the book together. addEntry() and printStatement() check the typed
 * text first and then hand over to the coroutines write() and makeStatement(), which hold busy
 * while they wait for the services. Each coroutine stops when step() reports gone, before it
 * touches a member. A statement meant for a file takes two calls: printStatement() builds it and
 * asks for a path, then savePdf() writes it.
 */
#include "presentation/screens/subscriber_details/DebtBookViewModel.h"

#include "FamilyRations.h"
#include "data/MoneyText.h"
#include "data/TypedNumber.h"
#include "data/models/Profile.h"
#include "presentation/SaveFileDialog.h"
#include "printing/ReceiptDocument.h"
#include "services/DebtService.h"
#include "services/ProfileService.h"
#include "services/SubscriberService.h"

#include <QDir>
#include <QLocale>

using printing::DebtStatementData;
using printing::DebtStatementDocument;

namespace {

// Iraq is three hours ahead of UTC all year, so the day comes from UTC plus a fixed shift and does
// not depend on the computer's time zone: 22:30 UTC on 1 March is already 2 March here.
QDate todayInIraq()
{
    return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date();
}

} // namespace

DebtBookViewModel::DebtBookViewModel(QObject *parent) : ScreenViewModel(parent) {}

void DebtBookViewModel::setSubscriber(const QVariant &subscriber)
{
    // A variant that holds something else leaves the current family in place and sends no signal.
    if (!subscriber.canConvert<Subscriber>())
        return;
    m_family = subscriber.value<Subscriber>();
    Q_EMIT familyChanged();
}

QString DebtBookViewModel::balanceText() const
{
    return money::withCurrency(m_family.debtAmount);
}

QString DebtBookViewModel::balanceFieldText() const
{
    return familyrations::debtText(m_family.debtAmount);
}

QString DebtBookViewModel::todayText() const
{
    return todayInIraq().toString(QStringLiteral("yyyy/MM/dd"));
}

QString DebtBookViewModel::firstDateText() const
{
    // Starting from today gives an empty book a valid period of one day, and an entry dated after
    // today cannot move the start forward.
    QDate first = todayInIraq();
    for (const DebtEntry &e : m_book)
        first = std::min(first, e.date);
    return first.toString(QStringLiteral("yyyy/MM/dd"));
}

QDate DebtBookViewModel::readDate(const QString &text)
{
    // Digits and separators are brought to one form so that a single pattern is enough: ٢٠٢٧/٠١/١٥
    // becomes 2027-01-15. Text that does not fit gives an invalid date, which the callers must
    // test.
    QString t = typed::westernDigits(text.trimmed());
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QDate::fromString(t, QStringLiteral("yyyy-M-d"));
}

void DebtBookViewModel::start()
{
    // A save of the debt card (or an import) writes an entry: the book follows.
    connect(services()->subscribers(), &TableService::written, this, &DebtBookViewModel::load,
            Qt::UniqueConnection);
    load();
}

void DebtBookViewModel::load()
{
    if (!services() || m_family.id.isEmpty())
        return;
    // One read runs at a time. Calls that arrive meanwhile just set a flag, so three of them
    // during one read cost one more pass, not three.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    reload();
}

QCoro::Task<> DebtBookViewModel::reload()
{
    m_reloading = true;
    do {
        // Cleared before the reads start: a load() that comes in while they are awaited sets it
        // again, and the loop condition sees it.
        m_reloadAgain = false;
        const QString familyId = m_family.id;
        auto bookRead = services()->debts()->entriesOf(familyId);
        auto familyRead = services()->subscribers()->familyById(familyId);
        auto both = bothOf(std::move(bookRead), std::move(familyRead));
        const auto read = co_await step(std::move(both));
        if (read.gone())
            co_return;
        if (read.failed()) {
            messageBar()->failure(QStringLiteral("تعذّر جلب سجل الديون: ") + read.error());
            // Leaving by break rather than co_return reaches the line that clears m_reloading;
            // otherwise later calls of load() would set the flag and read nothing.
            break;
        }
        m_family = read->second;
        Q_EMIT familyChanged();
        show(read->first);
    } while (m_reloadAgain);
    m_reloading = false;
}

void DebtBookViewModel::show(const QList<DebtEntry> &book)
{
    // The entries stay beside the rows because firstDateText() needs real dates. Both, and
    // m_loaded, are set before entriesChanged(), since QML reads them again on that signal.
    m_book = book;
    m_rows.clear();
    for (const DebtEntry &e : book) {
        m_rows.append(QVariantMap{
            {QStringLiteral("kind"), int(e.kind)},
            {QStringLiteral("kindText"), DebtStatementDocument::kindText(e.kind)},
            {QStringLiteral("amountText"), money::text(e.amount)},
            {QStringLiteral("balanceText"), money::text(e.balanceAfter)},
            {QStringLiteral("dateText"), DebtStatementDocument::dateText(e.date)},
            {QStringLiteral("note"), e.note},
        });
    }
    m_loaded = true;
    Q_EMIT entriesChanged();
}

void DebtBookViewModel::setEntryError(const QString &error)
{
    if (m_entryError == error)
        return;
    m_entryError = error;
    Q_EMIT entryErrorChanged();
}

void DebtBookViewModel::clearEntryError()
{
    setEntryError({});
}

void DebtBookViewModel::addEntry(bool payment, const QString &amountText, const QString &dateText,
                                 const QString &note)
{
    if (busy())
        return;
    const typed::NumberReading amount = typed::readNumber(amountText);
    // ok() is tested first, so the value is dereferenced just for a number that was read. A number
    // such as 0 or -5 gets the message about zero, as does a failed reading that names no problem;
    // other failures bring their own message.
    if (!amount.ok() || *amount.value <= 0) {
        setEntryError(amount.ok() || amount.problem == typed::NumberProblem::None
                          ? QStringLiteral("أدخل مبلغاً أكبر من صفر")
                          : amount.message());
        return;
    }
    QDate date = todayInIraq();
    if (!dateText.trimmed().isEmpty()) {
        date = readDate(dateText);
        if (!date.isValid()) {
            setEntryError(QStringLiteral("اكتب التاريخ بالشكل ٢٠٢٧/٠١/١٥"));
            return;
        }
    }
    setEntryError({});
    write(payment, *amount.value, date, note);
}

// The note is taken by value because the coroutine can go on after addEntry() has returned, when a
// reference to the caller's text may no longer hold.
QCoro::Task<> DebtBookViewModel::write(bool payment, double amount, QDate date, QString note)
{
    setBusy(true);
    const QString familyId = m_family.id;
    auto task = services()->debts()->addEntry(familyId, payment, amount, date, note);
    const auto written = co_await step(std::move(task));
    if (written.gone())
        co_return;
    setBusy(false);
    if (written.failed()) {
        setEntryError(QStringLiteral("حدث خطأ: ") + written.error());
        co_return;
    }
    messageBar()->success(payment
                              ? QStringLiteral("تم تسجيل التسديد. المتبقي: ") + money::withCurrency(*written)
                              : QStringLiteral("تم تسجيل الدين. المتبقي: ") + money::withCurrency(*written),
                          4000);
    // The write answers with the remaining balance, so the page can show it at once; load() then
    // brings the new row and the stored family.
    m_family.debtAmount = *written;
    Q_EMIT familyChanged();
    Q_EMIT entryAdded();
    load();
}

void DebtBookViewModel::printStatement(const QString &fromText, const QString &toText, bool roll, bool toFile)
{
    if (busy())
        return;
    const QDate from = readDate(fromText), to = readDate(toText);
    // The same day at both ends passes, as a period of one day.
    if (!from.isValid() || !to.isValid() || to < from) {
        messageBar()->warning(QStringLiteral("اختر مدة صحيحة: تاريخ البداية ثم تاريخ النهاية."));
        return;
    }
    makeStatement(from, to, roll, toFile);
}

QCoro::Task<> DebtBookViewModel::makeStatement(QDate from, QDate to, bool roll, bool toFile)
{
    setBusy(true);
    const QString familyId = m_family.id;
    // The book is read afresh rather than taken from m_book, so the statement does not depend on
    // when the page last loaded.
    auto bookRead = services()->debts()->entriesOf(familyId);
    auto profileRead = services()->profiles()->getProfile();
    auto both = bothOf(std::move(bookRead), std::move(profileRead));
    const auto read = co_await step(std::move(both));
    if (read.gone())
        co_return;
    setBusy(false);
    if (read.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + read.error());
        co_return;
    }
    DebtStatementData data = DebtStatementData::period(read->first, from, to);
    data.agentName = printing::ReceiptData::agentNameOr(read->second.fullName);
    data.familyName = m_family.headOfHouseholdName;
    data.cardNumber = m_family.rationCardNumber;
    data.printedOn = todayInIraq();
    try {
        // Building the document can throw; the assignment then does not happen and m_statement
        // keeps the earlier document, if there was one.
        m_statement = std::make_shared<DebtStatementDocument>(std::move(data),
                                                              roll ? DebtStatementDocument::Format::Roll80
                                                                   : DebtStatementDocument::Format::A4);
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + e.message());
        co_return;
    }
    if (!toFile && printing::canShowPrintDialog()) {
        try {
            printing::printWithDialog(*m_statement);
        } catch (const printing::PrintError &e) {
            messageBar()->failure(QStringLiteral("تعذّرت الطباعة: ") + e.message());
        }
        Q_EMIT statementReady();
        co_return;
    }
    Q_EMIT statementReady();
    // The document waits in m_statement until savePdf() is called with the chosen path.
    Q_EMIT saveRequested(sbui::documentsPath(m_statement->jobName()));
}

void DebtBookViewModel::savePdf(const QString &path)
{
    const QString file = sbui::chosenPdf(path);
    if (!m_statement || file.isEmpty())
        return;
    try {
        printing::savePdf(*m_statement, file);
        messageBar()->success(QStringLiteral("تم حفظ الكشف في الملف: ") + QDir::toNativeSeparators(file));
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + e.message());
    }
}
