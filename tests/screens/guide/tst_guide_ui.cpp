// The guide for the first day through the real screens against the real
// local backend, from a new account: the setup dialog's button opens it; the
// profile is filled in its screen, a material is added while its screen is
// open, the families' step is skipped, the guide is closed and opened again
// from the home screen where it stopped, the skipped step is taken up again,
// and the first ration is recorded in its dialog, with each material's due
// quantity shown. The name given in the profile is then on a receipt. F1 and
// the title bar open the help of the screen shown.

// A plain GUI application: the receipt is written to a file and read back.
#undef QT_WIDGETS_LIB

#include "ReceiptPdf.h"
#include "data/models/Item.h"
#include "presentation/screens/guide/GuideViewModel.h"
#include "presentation/screens/record_ration/RationRecorder.h"
#include "presentation/screens/subscriber_details/ReceiptPrinter.h"
#include "providers/NavigationProvider.h"
#include "services/ItemService.h"
#include "services/RationService.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestGuideUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    QQuickItem *stack() const { return find(QStringLiteral("appStack")); }
    int depth() const { return stack()->property("depth").toInt(); }
    QString top() const
    {
        auto *item = stack()->property("currentItem").value<QQuickItem *>();
        return item && !stack()->property("busy").toBool() ? item->objectName() : QString();
    }
    GuideViewModel *guide() const
    {
        QQuickItem *screen = find(QStringLiteral("GuideScreen"));
        return screen ? screen->findChild<GuideViewModel *>() : nullptr;
    }
    bool guideAt(int step) const
    {
        return top() == QStringLiteral("GuideScreen") && guide() && !guide()->busy() &&
               guide()->currentStep() == step && !guide()->finished();
    }
    bool tapShown(const QString &name)
    {
        QQuickItem *item = shown(name);
        return item && uitest::nextFrame(window) && uitest::tap(item);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void back() { QTest::keyClick(window, Qt::Key_Escape); }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent(); // a new account: the setup dialog is due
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
    }

    void firstDay()
    {
        // The setup dialog's button opens the guide at its first step.
        QQuickItem *start = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((start = uitest::buttonWithText(uitest::overlay(window->contentItem()),
                                                                 QStringLiteral("البدء بالإعداد"))),
                                 10000);
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(start));
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(0), 10000);
        QCOMPARE(guide()->states(), QStringList(4, QStringLiteral("open")));
        // The setup dialog's closing transition over: until then it takes the taps.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("setupDialog")), 10000);
        uitest::shoot(window, QStringLiteral("guide-profile.png"));
        QVERIFY(!shown(QStringLiteral("guideImport"))); // the families' step alone has it

        // 1. The profile, in its own screen; saved, it closes and the guide moves on.
        QVERIFY(tapShown(QStringLiteral("guideAction")));
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("ProfileScreen"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("fullNameField")), 10000);
        find(QStringLiteral("fullNameField"))->setProperty("text", QStringLiteral("أبو علي الكناني"));
        find(QStringLiteral("phoneNumberField"))->setProperty("text", QStringLiteral("07701112233"));
        find(QStringLiteral("agencyNumberField"))->setProperty("text", QStringLiteral("2231"));
        find(QStringLiteral("addressField"))->setProperty("text", QStringLiteral("بغداد - الشعلة"));
        QVERIFY(tapShown(QStringLiteral("saveProfileButton")));
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(1), 10000);
        QCOMPARE(guide()->agentName(), QStringLiteral("أبو علي الكناني"));
        QCOMPARE(guide()->states().at(0), QStringLiteral("done"));
        // The quota is said to be per person.
        QVERIFY(textOf(QStringLiteral("guideStepText")).contains(QStringLiteral("حصة الفرد الواحد")));

        // 2. The materials: the screen opens; a material added meanwhile marks the step done.
        QVERIFY(tapShown(QStringLiteral("guideAction")));
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("ItemsScreen"), 10000);
        Item flour;
        flour.userId = Fixture::get().client()->auth()->currentUserId();
        flour.name = QStringLiteral("طحين");
        flour.adultQuota = 2.5;
        flour.unit = QStringLiteral("كغم");
        QCoro::waitFor(Fixture::get().services()->items()->addItem(flour));
        back();
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(2), 10000);
        QCOMPARE(guide()->itemCount(), 1);

        // 3. The families: skipped for now; the guide goes on to the ration.
        QVERIFY(tapShown(QStringLiteral("guideSkip")));
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(3), 10000);
        QCOMPARE(guide()->states(), (QStringList{QStringLiteral("done"), QStringLiteral("done"),
                                                 QStringLiteral("skipped"), QStringLiteral("open")}));

        // Closed and opened again from the home screen: it is where he stopped.
        QVERIFY(tapShown(QStringLiteral("backButton")));
        QTRY_VERIFY_WITH_TIMEOUT(depth() == 1 && top() == QStringLiteral("AuthGate"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("openGuideButton")), 10000);
        QQuickItem *open = find(QStringLiteral("openGuideButton"));
        // The button sits low on the home screen: brought into view as a finger would scroll.
        for (QQuickItem *p = open->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("QQuickFlickable")) {
                auto *content = p->property("contentItem").value<QQuickItem *>();
                const qreal y = open->mapToItem(content, QPointF(0, 0)).y();
                p->setProperty("contentY",
                               std::max(0.0, std::min(y - p->height() / 2,
                                                      p->property("contentHeight").toReal() - p->height())));
                break;
            }
        }
        QVERIFY(tapShown(QStringLiteral("openGuideButton")));
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(3), 10000);
        QCOMPARE(guide()->states().at(2), QStringLiteral("skipped"));

        // The skipped step taken up again: a family added while its form is open.
        QVERIFY(tapShown(QStringLiteral("guideStep2")));
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(2), 10000);
        // The families may come from a spreadsheet instead: the import opens from the step.
        uitest::shoot(window, QStringLiteral("guide-families.png"));
        QVERIFY(tapShown(QStringLiteral("guideImport")));
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("ImportScreen"), 10000);
        back();
        QTRY_VERIFY_WITH_TIMEOUT(top() == QStringLiteral("GuideScreen") && guideAt(2), 10000);
        QVERIFY(tapShown(QStringLiteral("guideAction")));
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("AddSubscriberScreen"), 10000);
        const QString family =
            Fixture::get().addFamily({QStringLiteral("حسن كاظم"), QStringLiteral("5501"), 4});
        back();
        QTRY_VERIFY_WITH_TIMEOUT(guideAt(3), 10000);
        QCOMPARE(guide()->states().at(2), QStringLiteral("done"));

        // 4. The first ration: what the families are due (2.5 a person × 4 persons).
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("guideDue0")), 10000);
        const QVariantMap due = guide()->dueQuantities().value(0).toMap();
        QCOMPARE(due.value(QStringLiteral("name")).toString(), QStringLiteral("طحين"));
        QCOMPARE(due.value(QStringLiteral("due")).toString(), QStringLiteral("10 كغم"));
        uitest::shoot(window, QStringLiteral("guide-ration.png"));
        auto *recorder = find(QStringLiteral("GuideScreen"))->findChild<RationRecorder *>();
        QVERIFY(recorder);
        QSignalSpy ready(recorder, &RationRecorder::formReady);
        QVERIFY(tapShown(QStringLiteral("guideAction")));
        QVERIFY(ready.wait(20000));
        // The guide's own dialog (the home screen under it has one too).
        QObject *dialog =
            find(QStringLiteral("GuideScreen"))->findChild<QObject *>(QStringLiteral("inventoryDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 10000);
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        QQuickItem *popup = content ? content->parentItem() : nullptr;
        QVERIFY(popup);
        QQuickItem *number = uitest::find<QQuickItem>(popup, QStringLiteral("rationNumberField"));
        QQuickItem *quantity = uitest::find<QQuickItem>(popup, QStringLiteral("quantityField0"));
        QQuickItem *confirm = uitest::find<QQuickItem>(popup, QStringLiteral("inventoryConfirm"));
        QVERIFY(number && quantity && confirm);
        number->setProperty("text", QStringLiteral("1"));
        quantity->setProperty("text", QStringLiteral("50"));
        uitest::shoot(window, QStringLiteral("guide-inventory.png"));
        QSignalSpy stored(recorder, &RationRecorder::finished);
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(confirm));
        QVERIFY(stored.wait(20000));
        QVERIFY2(stored.constFirst().constFirst().toBool(), qPrintable(run->messageBar.text()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("guideFinished")), 10000);
        QVERIFY(guide()->allDone());
        uitest::shoot(window, QStringLiteral("guide-finished.png"));

        // The profile's name on the family's receipt of that ration.
        const auto ration = QCoro::waitFor(Fixture::get().services()->rations()->latestRationId());
        QVERIFY(ration.has_value());
        const auto items = QCoro::waitFor(Fixture::get().services()->items()->currentItems());
        QCOMPARE(items.size(), 1);
        Fixture::get().deliver(family, *ration, {items.constFirst().id});
        QQmlComponent component(engine.get());
        component.setData("import Sunbulon\nReceiptPrinter {}\n", QUrl());
        std::unique_ptr<QObject> printer(component.createWithInitialProperties(
            {{QStringLiteral("services"), QVariant::fromValue(Fixture::get().services())},
             {QStringLiteral("messageBar"), QVariant::fromValue(&run->messageBar)}}));
        QVERIFY2(printer, qPrintable(component.errorString()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
        QSignalSpy saved(printer.get(), SIGNAL(saved(QString)));
        QMetaObject::invokeMethod(printer.get(), "saveToFile", Q_ARG(QString, family),
                                  Q_ARG(QString, *ration), Q_ARG(QString, path));
        QVERIFY2(saved.wait(20000), qPrintable(run->messageBar.text()));
        const QStringList lines = receipttest::flatLines(receipttest::textOf(path));
        QCOMPARE(lines.value(1), receipttest::flat(QStringLiteral("أبو علي الكناني")));
    }

    // F1 opens the help of the screen shown, a tab or a pushed screen; the
    // home screen's title bar has it too, with the program's version.
    void helpPages()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("guideClose")), 10000);
        QTest::keyClick(window, Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("HelpScreen"), 10000);
        QCOMPARE(find(QStringLiteral("HelpScreen"))->property("topic").toString(),
                 QStringLiteral("GuideScreen"));
        back();
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("GuideScreen"), 10000);
        QVERIFY(tapShown(QStringLiteral("guideClose")));
        QTRY_VERIFY_WITH_TIMEOUT(depth() == 1 && top() == QStringLiteral("AuthGate"), 10000);

        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("SubscribersScreen")), 10000);
        QTest::keyClick(window, Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("HelpScreen"), 10000);
        QCOMPARE(find(QStringLiteral("HelpScreen"))->property("topic").toString(),
                 QStringLiteral("SubscribersScreen"));
        QVERIFY(textOf(QStringLiteral("helpLine0")).contains(QStringLiteral("رقم البطاقة")));
        uitest::shoot(window, QStringLiteral("help-families.png"));
        back();
        QTRY_VERIFY_WITH_TIMEOUT(depth() == 1 && top() == QStringLiteral("AuthGate"), 10000);

        run->navigation.setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("helpButton")), 10000);
        QVERIFY(tapShown(QStringLiteral("helpButton")));
        QTRY_COMPARE_WITH_TIMEOUT(top(), QStringLiteral("HelpScreen"), 10000);
        QCOMPARE(textOf(QStringLiteral("aboutLine")),
                 QStringLiteral("سنبلون، الإصدار ") + QCoreApplication::applicationVersion());
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        back();
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }
};

QTEST_MAIN(TestGuideUi)
#include "tst_guide_ui.moc"
