// A card scanner at the counter, through the real screens against the real
// local backend: a card typed at a scanner's speed and ended by Enter opens
// its family from the home tab and from the families tab, an unknown card
// says so; the same card typed at a person's speed opens nothing, and a
// scanner read into a form's field stays the form's. The cards printed from a
// family's page and from the families list carry codes that read back as
// their card numbers.

// A plain GUI application, as on a computer without the print dialog's
// widgets: the cards are then written to a file, which the test reads back.
#undef QT_WIDGETS_LIB

#include "data/models/Subscriber.h"
#include "presentation/FamilyCardPrinter.h"
#include "presentation/screens/main_screen/CardScannerViewModel.h"
#include "printing/FamilyCardsDocument.h"
#include "providers/NavigationProvider.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <qpa/qwindowsysteminterface.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestScanner : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QTemporaryDir cards;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }
    QQuickItem *stack() const { return find(QStringLiteral("appStack")); }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem *top() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    bool settled() const { return !stack()->property("busy").toBool(); }
    CardScannerViewModel *scanner() const
    {
        auto *main = find(QStringLiteral("MainScreen"));
        return main ? main->findChild<CardScannerViewModel *>() : nullptr;
    }
    QString openFamily() const
    {
        QQuickItem *page = top();
        if (depth() != 2 || !settled() || page->objectName() != QStringLiteral("SubscriberDetailsScreen"))
            return QString();
        return page->property("subscriber").value<Subscriber>().headOfHouseholdName;
    }

    // Keys as the window system hands them over, each stamped with when it
    // was pressed: a scanner's a few milliseconds apart, a person's a good
    // part of a second. The stamps, not the test's own pace, tell one from the
    // other, so a busy test machine never turns a scan into typing.
    ulong clock = 1'000'000'000;
    void type(const QString &text, int gapMs)
    {
        const auto press = [&](int code, const QString &key) {
            clock += ulong(gapMs);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, clock, QEvent::KeyPress, code, Qt::NoModifier, key);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, clock + 1, QEvent::KeyRelease, code, Qt::NoModifier, key);
            QCoreApplication::processEvents();
        };
        for (const QChar c : text)
            press(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(Qt::Key_unknown), QString(c));
        press(Qt::Key_Return, QStringLiteral("\r"));
    }
    void scan(const QString &text) { type(text, 6); }

    void back()
    {
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(depth() == 1 && settled(), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // Past the first-run setup, whose dialog would take the keyboard.
        sb::Query setupSeen = Fixture::get().client()->from(QStringLiteral("profiles"));
        setupSeen.eq(QStringLiteral("id"), Fixture::get().client()->auth()->currentUserId().toStdString());
        QCoro::waitFor(setupSeen.update(sb::Json{{"has_seen_setup_dialog", true}}));
        Fixture::get().addFamily({QStringLiteral("حسن عبد الله"), QStringLiteral("720145"), 4});
        Fixture::get().addFamily({QStringLiteral("كريم ناصر"), QStringLiteral("720146"), 3});
        Fixture::get().addFamily({QStringLiteral("مريم صالح"), QStringLiteral("720147"), 2});

        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        run->navigation.setIndex(NavigationProvider::HomeTab);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY2(!engine->rootObjects().isEmpty(), "Main.qml did not load");
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY_WITH_TIMEOUT(scanner() && find(QStringLiteral("HomeScreen")), 10000);
    }

    // From the home tab, with nothing focused that takes text.
    void scanOnTheHomeTabOpensTheFamily()
    {
        QCOMPARE(depth(), 1);
        scan(QStringLiteral("720146"));
        QTRY_COMPARE_WITH_TIMEOUT(openFamily(), QStringLiteral("كريم ناصر"), 10000);
        uitest::shoot(window, QStringLiteral("scanner-opened.png"));
        back();
    }

    // From the families tab, the search field holding the keyboard: the card
    // shows in the search and the family opens once, not twice.
    void scanOnTheFamiliesTabOpensTheFamilyOnce()
    {
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("familyList")) &&
                                     find(QStringLiteral("familyList"))->property("count").toInt() == 3,
                                 10000);
        auto *search = find(QStringLiteral("searchField"));
        search->forceActiveFocus();
        QSignalSpy scanned(scanner(), &CardScannerViewModel::familyFound);
        scan(QStringLiteral("720147"));
        QTRY_COMPARE_WITH_TIMEOUT(openFamily(), QStringLiteral("مريم صالح"), 10000);
        QCOMPARE(depth(), 2);
        QCOMPARE(scanned.count(), 1);
        back();
        search->setProperty("text", QString());
    }

    // Arabic-Indic digits, as a keyboard set to Arabic types them, are the same card.
    void cardNumbersAreReadAsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("card");
        QTest::newRow("latin") << QStringLiteral(" 720145 ") << QStringLiteral("720145");
        QTest::newRow("arabic-indic") << QStringLiteral("٧٢٠١٤٥") << QStringLiteral("720145");
        QTest::newRow("eastern") << QStringLiteral("۷۲۰۱۴۵") << QStringLiteral("720145");
        QTest::newRow("letters kept") << QStringLiteral("AB-12") << QStringLiteral("AB-12");
    }
    void cardNumbersAreReadAsStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, card);
        QCOMPARE(CardScannerViewModel::cardNumberOf(typed), card);
    }

    void unknownCardIsTold()
    {
        run->navigation.setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("HomeScreen")) && scanner(), 10000);
        scan(QStringLiteral("999001"));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(),
                                  QStringLiteral("لا توجد عائلة تحمل البطاقة رقم 999001"), 10000);
        QCOMPARE(depth(), 1);
        run->messageBar.hide();
    }

    // A person typing the same card, or fewer characters than a card at a
    // scanner's speed: the Enter is not taken for a scan (the decision is made
    // as the key arrives), and a scan after it is the only one answered.
    void personTypingIsNoScan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("a person's speed") << QStringLiteral("720145") << 150;
        QTest::newRow("three characters") << QStringLiteral("720") << 6;
        QTest::newRow("a fast typist") << QStringLiteral("720145") << 60;
    }
    void personTypingIsNoScan()
    {
        QFETCH(QString, text);
        QFETCH(int, gapMs);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("HomeScreen")) && scanner(), 10000);
        QSignalSpy found(scanner(), &CardScannerViewModel::familyFound);
        QSignalSpy messages(&run->messageBar, &MessageBar::changed);
        type(text, gapMs);
        QCOMPARE(depth(), 1);
        scan(QStringLiteral("999002"));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(),
                                  QStringLiteral("لا توجد عائلة تحمل البطاقة رقم 999002"), 10000);
        QCOMPARE(found.count(), 0);
        QCOMPARE(depth(), 1);
        run->messageBar.hide();
    }

    // A pushed form has the keyboard: the scanner's characters fill its field
    // and its Enter is the form's.
    void formFieldKeepsTheScan()
    {
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        auto *add = find(QStringLiteral("addButton"));
        QTRY_VERIFY_WITH_TIMEOUT(add && add->isVisible(), 10000);
        QVERIFY(uitest::tap(add));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("AddSubscriberScreen")) && depth() == 2 && settled(),
                                 10000);
        auto *card = find(QStringLiteral("cardNumberField"));
        QVERIFY(card);
        card->forceActiveFocus();
        QTRY_VERIFY_WITH_TIMEOUT(card->hasActiveFocus(), 10000);
        scan(QStringLiteral("720145"));
        QCOMPARE(card->property("text").toString(), QStringLiteral("720145"));
        QVERIFY(top()->objectName() == QStringLiteral("AddSubscriberScreen"));
        back();
    }

    // The QR codes an independent reader finds on card `index` of the first
    // sheet of `pdf`, cut out of the sheet rendered at 150 dpi.
    QStringList codesOnCard(const QString &pdf, int index)
    {
        const QString stem = cards.filePath(QStringLiteral("sheet"));
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
                      QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), pdf, stem});
        render.waitForFinished(60000);
        const QRectF points = printing::FamilyCardsDocument::cardRect(index);
        const double scale = 150 / 72.0;
        const QString card = stem + QStringLiteral("-card.png");
        QImage(stem + QStringLiteral(".png"))
            .copy(QRectF(points.topLeft() * scale, points.size() * scale).toRect())
            .save(card);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), card});
        zbar.waitForFinished(60000);
        return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The file `fileName` the printer of the screen `screenName` wrote, once
    // the message bar says it did; empty when it did not.
    QString printedBy(const QString &screenName, const QString &button, const QString &fileName)
    {
        QQuickItem *screen = find(screenName);
        const auto printers =
            screen ? screen->findChildren<FamilyCardPrinter *>() : QList<FamilyCardPrinter *>();
        for (FamilyCardPrinter *printer : printers)
            printer->setProperty("saveFolder", cards.path());
        run->messageBar.hide();
        const QString path = QDir(cards.path()).filePath(fileName);
        QFile::remove(path);
        QQuickItem *tapped = find(button);
        // A drawn frame first: a tab made just now has its title bar placed by then.
        if (printers.isEmpty() || !tapped || !uitest::nextFrame(window) || !uitest::tap(tapped))
            return QString();
        const QString told = QStringLiteral("تم حفظ البطاقات في الملف: ") + QDir::toNativeSeparators(path);
        if (!QTest::qWaitFor([&] { return run->messageBar.text() == told; }, 20000)) {
            qWarning("no cards written: %s", qPrintable(run->messageBar.text()));
            return QString();
        }
        return path;
    }

    // The card printed from the family's page scans back as its number, and
    // the cards of the families list, one for each family shown, as theirs.
    void printedCardsScanBack()
    {
        QVERIFY(cards.isValid());
        run->navigation.setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("HomeScreen")) && scanner(), 10000);
        scan(QStringLiteral("720146"));
        QTRY_COMPARE_WITH_TIMEOUT(openFamily(), QStringLiteral("كريم ناصر"), 10000);
        const QString one =
            printedBy(QStringLiteral("SubscriberDetailsScreen"), QStringLiteral("printCardButton"),
                      QStringLiteral("بطاقة-كريم ناصر.pdf"));
        QVERIFY(!one.isEmpty());
        QCOMPARE(QFileInfo(one).fileName(), QStringLiteral("بطاقة-كريم ناصر.pdf"));
        QCOMPARE(codesOnCard(one, 0), QStringList{QStringLiteral("720146")});
        back();

        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("familyList")) &&
                                     find(QStringLiteral("familyList"))->property("count").toInt() == 3,
                                 10000);
        uitest::shoot(window, QStringLiteral("scanner-families-tab.png"));
        const QString all = printedBy(QStringLiteral("SubscribersScreen"), QStringLiteral("printCardsButton"),
                                      QStringLiteral("بطاقات العوائل.pdf"));
        QVERIFY(!all.isEmpty());
        // The list's order: by name.
        const QStringList inOrder{QStringLiteral("720145"), QStringLiteral("720146"),
                                  QStringLiteral("720147")};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(codesOnCard(all, i), QStringList{inOrder.at(i)});
        QCOMPARE(codesOnCard(all, 3), QStringList());
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }
};

QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
