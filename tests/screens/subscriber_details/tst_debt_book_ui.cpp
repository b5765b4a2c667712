// A family's debt book on its real page against the real local backend: the
// opening entry of a family added with a debt, a payment and a new debt
// from the book's dialog (the debt card's field follows), the debt card's
// own save recorded as the difference, and the statement saved as a PDF and
// read back. The book's entries always sum to the family's debt.

// A plain GUI application: the statement then goes to a file, which the test
// reads back.
#undef QT_WIDGETS_LIB

#include "Backend.h"
#include "ReceiptPdf.h"
#include "UiWindow.h"
#include "qmlsingletons.h"
#include "services/FamilyNotices.h"
#include "services/SubscriberService.h"

#include <QDesktopServices>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

// Opens one family's details page directly through a small QML helper, then changes its debt in
// different ways and compares the page with the entries stored in the backend after each change.
// The balance runs through the whole test: 2500 at the start, 1500 after a payment of 1000, 1750
// after a debt of 250, and 3000 after the debt card is saved. Every later figure, in the reminder
// and in the statement too, depends on the steps before it, so they cannot be reordered or dropped
// one at a time.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

// What the desktop was asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In order of arrival, so the test can check both that exactly one address was opened and what
    // it held.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, given as a string in the test, so it must remain a
    // slot called `open` that takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

// The run's objects, engine and helper are kept for the whole class and released in a fixed order
// by cleanupTestCase(). Both classes here have Q_OBJECT in a source file, hence the moc include at
// the end.
class TestDebtBookUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // A QML object created in `engine`, so it must be deleted before the engine is.
    std::unique_ptr<QObject> opener;
    // Belongs to the engine and must not be used once that is reset.
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    // Null for a hidden item as well as for a missing one.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // Searches the window's QObject children, because a popup is not an item of the page's visual
    // tree. With several of one name the last found is used, and null means none.
    QObject *popup(const QString &name) const
    {
        QObject *found = nullptr;
        for (QObject *o : window->findChildren<QObject *>(name))
            found = o;
        return found;
    }
    // True only when the opening animation has finished.
    bool dialogOpen(const QString &name) const
    {
        QObject *d = popup(name);
        return d && d->property("opened").toBool();
    }
    // Goes by `visible`, which stays true during the closing animation; a dialog that does not
    // exist counts as closed.
    bool dialogClosed(const QString &name) const
    {
        QObject *d = popup(name);
        return !d || !d->property("visible").toBool();
    }
    // A field or button inside a dialog (popups keep their items beside the window's).
    QQuickItem *inDialog(const QString &dialog, const QString &name) const
    {
        QObject *d = popup(dialog);
        QQuickItem *content = d ? d->property("contentItem").value<QQuickItem *>() : nullptr;
        // Starts one level above the content item: a dialog's footer, with its buttons, is a
        // sibling of the content and would not be found from inside it.
        QQuickItem *root = content ? content->parentItem() : nullptr;
        return root ? uitest::find<QQuickItem>(root, name) : nullptr;
    }
    void reveal(QQuickItem *item)
    {
        QQuickItem *body = find(QStringLiteral("detailsBody"));
        if (!body || !item)
            return;
        auto *content = body->property("contentItem").value<QQuickItem *>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal maxY = std::max(0.0, body->property("contentHeight").toReal() - body->height());
        // Leaves 60 pixels above the item, within the scroll range. With a view of 700 and content
        // of 1500 the limit is 800: an item at 1000 asks for 940 and gets 800, one at 30 asks for
        // -30 and gets 0.
        body->setProperty("contentY", std::clamp(y - 60, 0.0, maxY));
        QCoreApplication::processEvents();
    }
    // The page takes no tap while it loads (its body is covered).
    bool pageIdle() const
    {
        // Idle needs both: the view model has finished loading and the page stack has finished
        // sliding. A page or stack that is missing counts as not idle, so this can be polled
        // early.
        QQuickItem *page = find(QStringLiteral("SubscriberDetailsScreen"));
        auto *details = page ? page->property("viewModel").value<QObject *>() : nullptr;
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return details && !details->property("isLoading").toBool() && stack &&
               !stack->property("busy").toBool();
    }
    bool tapShown(const QString &name)
    {
        QQuickItem *item = shown(name);
        // Each save can make the page load again, so the tap waits up to 20 seconds for it to be
        // idle.
        if (!item || !QTest::qWaitFor([this] { return pageIdle(); }, 20000))
            return false;
        reveal(item);
        return uitest::nextFrame(window) && uitest::tap(item);
    }
    int entriesShown() const
    {
        QQuickItem *r = find(QStringLiteral("debtEntries"));
        // -1 tells a list that is not there from one that is empty.
        return r ? r->property("count").toInt() : -1;
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    // The family's entries as the backend keeps them, newest first, as
    // "kind amount balance", and whether they sum to its debt.
    QStringList book(const QString &family, bool *whole = nullptr) const
    {
        // Asks the backend directly, so the result does not depend on what the page shows.
        sb::Query q = Fixture::get().client()->from(QStringLiteral("debt_entries"));
        q.select()
            .eq(QStringLiteral("subscriber_id"), family.toStdString())
            .order(QStringLiteral("created_at"), false);
        const sb::Json rows = QCoro::waitFor(q.get());
        QStringList out;
        double sum = 0;
        for (const sb::Json &r : rows) {
            const double amount = r.at("amount").get<double>();
            const std::string kind = r.at("kind").get<std::string>();
            // Amounts are stored without a sign, and the kind gives the direction: payments are
            // taken off, all other kinds added. Opening 2500 and payment 1000 sum to 1500.
            sum += kind == "payment" ? -amount : amount;
            // Numbers get Qt's default format of six significant digits, so 2500.0 becomes "2500".
            // From a million on it would switch to exponents, so expected strings need amounts
            // below that.
            out << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromStdString(kind))
                       .arg(amount)
                       .arg(r.at("balance_after").get<double>());
        }
        // The sum is compared with the debt stored on the family itself, with a small tolerance
        // because these are doubles.
        if (whole)
            *whole = qAbs(sum - Fixture::get().family(family).at("debt_amount").get<double>()) < 1e-9;
        return out;
    }

    // Stops after tapping save and does not wait for the dialog to close, so it serves refused
    // entries as well as accepted ones. A QVERIFY that fails in here ends only this helper; the
    // caller carries on.
    void writeEntry(const QString &dialogButton, const QString &amount, const QString &date,
                    const QString &note)
    {
        QVERIFY(tapShown(dialogButton));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("debtEntryDialog")), 20000);
        QQuickItem *amountField =
            inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryAmount"));
        QVERIFY(amountField);
        amountField->setProperty("text", amount);
        // An empty date leaves the one the dialog opened with.
        if (!date.isEmpty())
            inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryDate"))
                ->setProperty("text", date);
        inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryNote"))
            ->setProperty("text", note);
        QVERIFY(uitest::tap(inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntrySave"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 820);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQmlComponent helper(engine.get());
        // The page is pushed through the application's own navigator, which is reached from QML,
        // so a tiny object with an open() function is compiled here and called from C++. This
        // skips the families list.
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                function open(family) {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/subscriber_details/SubscriberDetailsScreen.qml"),
                                      { subscriber: family }, null)
                }
            })",
                       QUrl());
        opener.reset(helper.create());
        // A mistake in the inline QML leaves `opener` null, and the component's errors are then
        // printed.
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    // The helper goes before the engine that made it, and the engine before the run objects its
    // QML uses.
    void cleanupTestCase()
    {
        opener.reset();
        engine.reset();
        run.reset();
    }

    void paymentsAndDebtsFromTheFamilyPage()
    {
        // The last value is the starting debt; adding the family with it is what creates the
        // opening entry expected below.
        const QString family = Fixture::get().addFamily(
            {QStringLiteral("حسن كاظم"), QStringLiteral("4401"), 3, QStringLiteral("active"), 2500});
        const Subscriber subscriber =
            QCoro::waitFor(Fixture::get().services()->subscribers()->familyById(family));
        // Functions written in QML take their arguments as QVariant, hence the wrapping of the
        // subscriber and the matching Q_ARG type.
        QVERIFY(QMetaObject::invokeMethod(opener.get(), "open",
                                          Q_ARG(QVariant, QVariant::fromValue(subscriber))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("debtBookCard")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(entriesShown(), 1, 20000);
        QCOMPARE(text(QStringLiteral("debtBookBalance")), QStringLiteral("المتبقي: ٢٬٥٠٠ د.ع"));

        // A payment: the balance, the book and the debt card's field follow.
        writeEntry(QStringLiteral("debtPaymentButton"), QStringLiteral("1000"), {}, QStringLiteral("نقداً"));
        QTRY_COMPARE_WITH_TIMEOUT(entriesShown(), 2, 20000);
        QTRY_VERIFY(dialogClosed(QStringLiteral("debtEntryDialog")));
        QCOMPARE(text(QStringLiteral("debtBookBalance")), QStringLiteral("المتبقي: ١٬٥٠٠ د.ع"));
        // The editable field holds plain digits with a decimal, unlike the balance line with its
        // Arabic digits and thousands separator.
        QCOMPARE(text(QStringLiteral("debtAmountField")), QStringLiteral("1500.0"));
        QVERIFY(run->messageBar.text().startsWith(QStringLiteral("تم تسجيل التسديد")));
        bool whole = false;
        // Each row is kind, amount and the balance after it: 2500 less 1000 leaves 1500.
        QCOMPARE(book(family, &whole), (QStringList{"payment 1000 1500", "opening 2500 2500"}));
        QVERIFY(whole);

        // A new debt typed in Arabic digits, backdated; nothing is an amount
        // and is refused in the dialog.
        writeEntry(QStringLiteral("debtChargeButton"), QStringLiteral("0"), {}, {});
        QTRY_COMPARE_WITH_TIMEOUT(
            inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryError"))
                ->property("text")
                .toString(),
            QStringLiteral("أدخل مبلغاً أكبر من صفر"), 20000);
        // The refused entry keeps the dialog open, and the next lines correct that same dialog
        // instead of opening a new one.
        QVERIFY(dialogOpen(QStringLiteral("debtEntryDialog")));
        inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryAmount"))
            ->setProperty("text", QStringLiteral("٢٥٠"));
        inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntryDate"))
            ->setProperty("text", QStringLiteral("2026/12/20"));
        QVERIFY(uitest::tap(inDialog(QStringLiteral("debtEntryDialog"), QStringLiteral("debtEntrySave"))));
        // Three and not four: the refused zero left no entry behind.
        QTRY_COMPARE_WITH_TIMEOUT(entriesShown(), 3, 20000);
        QTRY_VERIFY(dialogClosed(QStringLiteral("debtEntryDialog")));
        QCOMPARE(text(QStringLiteral("debtBookBalance")), QStringLiteral("المتبقي: ١٬٧٥٠ د.ع"));
        // Typed as Arabic digits, stored as the number 250, so 1500 becomes 1750.
        QCOMPARE(book(family).first(), QStringLiteral("charge 250 1750"));
        QCOMPARE(text(QStringLiteral("debtEntryDate0")), QStringLiteral("٢٠٢٦/١٢/٢٠"));

        // The debt card's own save is the difference against what is stored.
        QQuickItem *page = find(QStringLiteral("SubscriberDetailsScreen"));
        QVERIFY(page);
        auto *details = page->property("viewModel").value<QObject *>();
        QVERIFY(details);
        // Set on the view model, not typed into the field; the save button then works from this
        // value.
        details->setProperty("debtAmountText", QStringLiteral("3000"));
        QVERIFY(tapShown(QStringLiteral("debtSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(entriesShown(), 4, 20000);
        QTRY_COMPARE(text(QStringLiteral("debtBookBalance")), QStringLiteral("المتبقي: ٣٬٠٠٠ د.ع"));
        // 3000 against the stored 1750 is recorded as a charge of 1250, so the book still sums to
        // the debt.
        QCOMPARE(book(family, &whole).first(), QStringLiteral("charge 1250 3000"));
        QVERIFY(whole);

        // The reminder tells what the family owes now, not what it owed
        // when its page was opened.
        UrlCatcher catcher;
        // From here on, https addresses opened through QDesktopServices reach the catcher instead
        // of a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const notices::HandlerQuery kept = notices::handlerQuery();
        // Makes the application see a handler for https whatever the machine has installed. The
        // previous query is kept for putting back.
        notices::handlerQuery() = [](const QString &scheme) { return scheme == QLatin1String("https"); };
        // Both replacements are global, so they are undone on every way out, including the early
        // return of a failed QVERIFY. The guard is declared after `catcher` and so runs while that
        // still exists.
        const auto restore = qScopeGuard([&] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            notices::handlerQuery() = kept;
        });
        QVERIFY(tapShown(QStringLiteral("debtReminderButton")));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, 20000);
        // The message travels percent-encoded in the address's `text` parameter and has to be
        // decoded before Arabic words can be found in it.
        const QString sent =
            QUrlQuery(catcher.opened.at(0)).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        QVERIFY2(sent.contains(QStringLiteral("٣٬٠٠٠ د.ع")), qPrintable(sent));
        QVERIFY2(sent.contains(QStringLiteral("حسن كاظم")), qPrintable(sent));

        // The message bar must be gone before the picture is taken.
        QTRY_VERIFY_WITH_TIMEOUT(!run->messageBar.shown(), 20000);
        reveal(find(QStringLiteral("debtBookCard")));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("debt-book.png")));

        // The statement of the whole book, saved and read back.
        QVERIFY(tapShown(QStringLiteral("debtStatementButton")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("debtStatementDialog")), 20000);
        QVERIFY(uitest::shoot(window, QStringLiteral("debt-statement-dialog.png")));
        QVERIFY(
            uitest::tap(inDialog(QStringLiteral("debtStatementDialog"), QStringLiteral("statementSave"))));
        // Two dialogs in a row: the first is for the statement, and its save button leads to this
        // one, which asks for the file's path.
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("debtStatementSaveDialog")), 20000);
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("كشف.pdf"));
        inDialog(QStringLiteral("debtStatementSaveDialog"), QStringLiteral("debtStatementSavePath"))
            ->setProperty("text", target);
        QVERIFY(uitest::tap(
            inDialog(QStringLiteral("debtStatementSaveDialog"), QStringLiteral("debtStatementSaveConfirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 20000);
        const QString flat = receipttest::flat(receipttest::textOf(target));
        // The closing balance and the payment's note show that the statement covers the book's
        // entries and not just its title. Both sides go through flat(), so they are compared in
        // the same form.
        for (const char *wanted : {"كشف حساب الدين", "الرصيد في نهاية المدة", "٣٬٠٠٠", "نقدا"})
            QVERIFY2(flat.contains(receipttest::flat(QString::fromUtf8(wanted))), wanted);
    }
};

// Gives a QGuiApplication here, because QT_WIDGETS_LIB is undefined before the QTest header is
// included.
QTEST_MAIN(TestDebtBookUi)
#include "tst_debt_book_ui.moc"
