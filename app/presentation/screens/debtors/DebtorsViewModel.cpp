/*
 * Shows the families that owe money, with their total, and exports them as a sheet. Writes to
 * subscribers or debts trigger load(), which starts reload() or, while one runs, asks it for
 * another round. m_families is the source of the display rows, the total and the exported table,
 * so after a read all three agree.
 */
#include "presentation/screens/debtors/DebtorsViewModel.h"

#include "data/MoneyText.h"
#include "services/DebtService.h"
#include "services/SubscriberService.h"
#include "sheets/ExportFile.h"

DebtorsViewModel::DebtorsViewModel(QObject *parent) : ExportingViewModel(parent) {}

void DebtorsViewModel::start()
{
    // The casts give both services one pointer type, without which the braced list cannot be
    // deduced. UniqueConnection keeps a repeated start() from reloading twice per write.
    for (TableService *written : {static_cast<TableService *>(services()->subscribers()),
                                  static_cast<TableService *>(services()->debts())})
        connect(written, &TableService::written, this, &DebtorsViewModel::load, Qt::UniqueConnection);
    load();
}

double DebtorsViewModel::total() const
{
    double sum = 0;
    for (const Subscriber &s : m_families)
        sum += s.debtAmount;
    return sum;
}

QString DebtorsViewModel::totalText() const
{
    return money::withCurrency(total());
}

void DebtorsViewModel::load()
{
    if (!services())
        return;
    if (busy()) {
        // Several writes during one read set the same flag, so three of them cause one further
        // read, not three.
        m_again = true;
        return;
    }
    reload();
}

QCoro::Task<> DebtorsViewModel::reload()
{
    setBusy(true);
    do {
        // Cleared before the read begins; cleared afterwards, it would lose a write that arrived
        // while waiting.
        m_again = false;
        const auto read = co_await step(services()->subscribers()->debtors());
        if (read.gone())
            co_return;
        // The families and rows of the last good read stay in place.
        if (read.failed()) {
            messageBar()->failure(QStringLiteral("تعذّر جلب قائمة المديونين: ") + read.error());
            break;
        }
        m_families = *read;
        m_rows.clear();
        for (const Subscriber &s : m_families)
            m_rows.append(QVariantMap{
                {QStringLiteral("subscriber"), QVariant::fromValue(s)},
                {QStringLiteral("name"), s.headOfHouseholdName},
                {QStringLiteral("card"), s.rationCardNumber},
                {QStringLiteral("phone"), s.phone},
                {QStringLiteral("amountText"), money::withCurrency(s.debtAmount)},
            });
        m_loaded = true;
        Q_EMIT rowsChanged();
    } while (m_again);
    setBusy(false);
}

sheets::Table DebtorsViewModel::table() const
{
    sheets::Table t;
    t.sheetName = QStringLiteral("المديونون");
    t.columns = {{QStringLiteral("اسم رب الأسرة"), sheets::Kind::Text},
                 {QStringLiteral("رقم البطاقة"), sheets::Kind::Text},
                 {QStringLiteral("الهاتف"), sheets::Kind::Text},
                 {QStringLiteral("الدين (د.ع)"), sheets::Kind::Money}};
    // Debts go in as numbers, not as the formatted text of the rows, to match the Money column.
    for (const Subscriber &s : m_families)
        t.rows.append({s.headOfHouseholdName, s.rationCardNumber, s.phone, s.debtAmount});
    // Four cells for four columns; the two empty ones keep the sum under the debt column.
    t.totals = QVariantList{QStringLiteral("المجموع"), QVariant(), QVariant(), total()};
    return t;
}

void DebtorsViewModel::askExport()
{
    // The table is built before the path is asked for and copied into the callback, so a reload
    // while the file window is open does not change what is saved.
    const sheets::Table sheet = table();
    if (!sheets::askSavePath(this, QStringLiteral("تصدير قائمة المديونين"), QStringLiteral("المديونون"),
                             [this, sheet](const QString &path) { writeSheet(sheet, path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

void DebtorsViewModel::exportTo(const QString &path)
{
    // Without a question in between, the table is taken from the families held at this moment.
    writeSheet(table(), path);
}
