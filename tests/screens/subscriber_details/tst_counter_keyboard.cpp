// The counter's whole path by keyboard, on the real screens against the built-in
// backend: the card number typed into the families list's search field, Enter
// opens the family, Enter asks for the whole ration, Enter confirms; the
// family's record then holds every material, the receipt reached the print
// queue chosen as the receipt printer (a CUPS queue of the test's own that
// writes PDF files, read back), and back on the list (Escape) the search
// field holds the card. Every key is counted; the path takes no click.

#include "Backend.h"
#include "PrintQueue.h"
#include "UiWindow.h"
#include "presentation/screens/subscriber_details/ReceiptPrinter.h"
#include "providers/MessageBar.h"
#include "services/AppSettings.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A job passes through the print system's filters and the PDF printer's
// renderer, which take a while on a busy machine.
constexpr int kPrintedWithin = 90000;

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestCounterKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    int keys = 0;
    QString size; // of the window, in the screenshots' names
    QTemporaryDir choices;
    // The family's name, apart from that of the run on the other screen at
    // the same time: both runs' queues write to the same folder, and cups-pdf
    // names a file after the start of the job's name (the receipt's, which
    // starts with the family's).
    QString familyName;
    QString lastFamily; // the family and ration the path served
    QString lastRation;

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    bool dialogOpen(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("opened").toBool())
                return true;
        return false;
    }

    // Still drawn, its closing included.
    bool dialogShown(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("visible").toBool())
                return true;
        return false;
    }

    // One key, as the agent's keyboard sends it, counted.
    void key(Qt::Key k)
    {
        QTest::keyClick(window, k);
        ++keys;
    }

    void type(const QString &text)
    {
        for (QChar c : text) {
            QTest::keyClick(window, c.toLatin1());
            ++keys;
        }
    }

    QString addRation(const QString &familyId)
    {
        sb::SupabaseClient *client = Fixture::get().client();
        const std::string agent = client->auth()->currentUserId().toStdString();
        sb::Json row = sb::Json::object();
        row["user_id"] = agent;
        row["rationNumber"] = "51";
        row["rationDate"] = "2026-12-01T00:00:00.000";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = sb::Json::parse(R"({
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
            "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1, "unit": "كغم"},
            "oil": {"name": "زيت", "adultQuota": 1, "childQuota": 1, "unit": "لتر"}})");
        row["subscribers_snapshot"] = sb::Json::array({{{"id", familyId.toStdString()},
                                                        {"user_id", agent},
                                                        {"headOfHouseholdName", "كاظم الشباك"},
                                                        {"rationCardNumber", "58213"},
                                                        {"familyMembers", sb::Json::array({"أ", "ب", "ج"})},
                                                        {"status", "active"}}});
        const sb::Json out =
            QCoro::waitFor(client->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    QStringList deliveredKeys(const QString &familyId, const QString &rationId)
    {
        sb::Query q = Fixture::get().client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("deliveredItems"))
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .eq(QStringLiteral("ration_id"), rationId.toStdString());
        const sb::Json rows = QCoro::waitFor(q.get());
        QStringList out;
        if (!rows.empty())
            for (auto it = rows.at(0).at("deliveredItems").begin();
                 it != rows.at(0).at("deliveredItems").end(); ++it)
                out << QString::fromStdString(it.key());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (printqueue::printer().isEmpty())
            QSKIP("no print queue of its own: run through tests/printing/with-cups-queue.sh as root");
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // The choices of this run alone: the test's own file, not the shared
        // one of the test mode's configuration folder.
        AppSettings::Values values = uitest::runSettings();
        values.choicesFile = choices.filePath(QStringLiteral("choices.ini"));
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), values);
        run->settings.setReceiptPrinter(printqueue::printer());
        run->settings.setPrintAfterDelivery(true);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The window fills the screen the test is given (1280 x 800, 1920 x 1080).
        size = QStringLiteral("%1x%2").arg(window->width()).arg(window->height());
        familyName =
            window->width() >= 1600 ? QStringLiteral("عائلة كاظم الشباك") : QStringLiteral("كاظم الشباك");
    }

    void cardEnterEnterEnter()
    {
        const QString card = QStringLiteral("58213");
        Fixture::get().addFamily({QStringLiteral("أسرة أخرى"), QStringLiteral("11111"), 2});
        const QString family = Fixture::get().addFamily({familyName, card, 6});
        const QString ration = addRation(family);
        printqueue::Watch queue;

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyRow1")), 15000);
        QQuickItem *search = find(QStringLiteral("searchField"));
        QVERIFY(search);
        // The families list puts the focus in its search field when its tab
        // shows; where it does not yet, the test puts it there (not a key of
        // the path: the field is where the agent's typing lands).
        const bool focusedByList = search->hasActiveFocus();
        if (!focusedByList)
            search->forceActiveFocus();
        QTRY_VERIFY(search->hasActiveFocus());

        type(card);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyRow0")) && !shown(QStringLiteral("familyRow1")),
                                 10000);
        QVERIFY(uitest::nextFrame(window));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(QStringLiteral("deliverAllButton")) && shown(QStringLiteral("readyRation0")), 10000);
        // The page has slid in (for the picture: Enter works while it slides).
        QTRY_VERIFY(!find(QStringLiteral("appStack"))->property("busy").toBool());
        QVERIFY(uitest::nextFrame(window));
        // Two columns from 1200 pixels on: the family beside the counter's cards.
        QQuickItem *body = find(QStringLiteral("detailsBody"));
        QVERIFY(body);
        QCOMPARE(body->property("wide").toBool(), window->width() >= 1200);
        QVERIFY(uitest::shoot(window, QStringLiteral("counter-family-") + size + QStringLiteral(".png")));

        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("deliverAllDialog")), 10000);
        QVERIFY(uitest::shoot(window, QStringLiteral("counter-confirm-") + size + QStringLiteral(".png")));
        key(Qt::Key_Return);

        QTRY_COMPARE_WITH_TIMEOUT(
            deliveredKeys(family, ration),
            (QStringList{QStringLiteral("flour"), QStringLiteral("rice"), QStringLiteral("oil")}), 10000);
        QString receipt;
        QTRY_VERIFY_WITH_TIMEOUT(!(receipt = queue.jobWith(familyName)).isEmpty(), kPrintedWithin);
        const QString text = receipttest::flat(receipttest::textOf(receipt));
        // Four persons recorded in the ration: 36 of flour.
        QVERIFY2(text.contains(QStringLiteral("36")), qPrintable(text));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("noReadyText")), 10000);
        QTRY_VERIFY(!dialogShown(QStringLiteral("deliverAllDialog")));
        QCOMPARE(run->messageBar.actionText(), QStringLiteral("تراجع"));
        QVERIFY(uitest::shoot(window, QStringLiteral("counter-delivered-") + size + QStringLiteral(".png")));

        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("SubscriberDetailsScreen")), 10000);
        QTRY_VERIFY(!find(QStringLiteral("appStack"))->property("busy").toBool());
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("counter-back-") + size + QStringLiteral(".png")));
        QCOMPARE(search->property("text").toString(), card);
        const bool selectedOnReturn = search->property("selectedText").toString() == card;

        qInfo("counter path at %s: %d keys, 0 clicks (search field focused by the list: %s; card selected "
              "on return: %s)",
              qPrintable(size), keys, focusedByList ? "yes" : "no", selectedOnReturn ? "yes" : "no");
        // The card's five digits, three Enters and the way back.
        QCOMPARE(keys, int(card.size()) + 4);
        lastFamily = family;
        lastRation = ration;
    }

    // The print button with a receipt printer chosen: the receipt goes to it
    // with no question, and the bar offers the print dialog, one click away.
    void printButtonWithPrinterChosen()
    {
        QVERIFY(!lastFamily.isEmpty());
        ReceiptPrinter printer;
        printer.setProperty("settings", QVariant::fromValue(&run->settings));
        printer.setServices(Fixture::get().services());
        printer.setMessageBar(&run->messageBar);
        QSignalSpy printed(&printer, &ReceiptPrinter::printed);
        QSignalSpy asked(&printer, &ReceiptPrinter::saveRequested);
        printqueue::Watch queue;
        printer.print(lastFamily, lastRation);
        QTRY_COMPARE_WITH_TIMEOUT(printed.count(), 1, 10000);
        QCOMPARE(printed.at(0).at(0).toString(), printqueue::printer());
        QTRY_VERIFY_WITH_TIMEOUT(!queue.jobWith(familyName).isEmpty(), kPrintedWithin);
        // Offered, not pressed: this run's print dialog is a real, modal one.
        QCOMPARE(run->messageBar.actionText(), QStringLiteral("نافذة الطباعة"));
        QCOMPARE(asked.count(), 0);
    }
};

QTEST_MAIN(TestCounterKeyboard)
#include "tst_counter_keyboard.moc"
