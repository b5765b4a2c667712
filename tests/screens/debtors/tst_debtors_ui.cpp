// The families who owe on the real screen against the real local backend,
// opened from the home screen's families card: the largest debt first, only
// families that owe and are not archived, their total; a payment made
// meanwhile moves the list; the list goes to a spreadsheet; a tap opens the
// family's page.

#include "Backend.h"
#include "UiWindow.h"
#include "qmlsingletons.h"
#include "services/DebtService.h"
#include "services/ProfileService.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestDebtorsUi : public QObject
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
    bool settled() const
    {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    QObject *model() const
    {
        return uitest::find<QObject>(window->contentItem(), QStringLiteral("debtorsModel"));
    }
    // The rows as "name amount", top to bottom.
    QStringList rows() const
    {
        QStringList out;
        if (QObject *m = model())
            for (const QVariant &v : m->property("rows").toList())
                out << v.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                           v.toMap().value(QStringLiteral("amountText")).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // The first-run setup done (its dialog would cover the screen), on the home tab.
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        run->navigation.setIndex(0);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 820);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }

    void theFamiliesWhoOweLargestFirst()
    {
        using F = support::Family;
        Fixture &b = Fixture::get();
        b.addFamily(F{QStringLiteral("علي حسين"), QStringLiteral("11"), 1, QStringLiteral("active"), 500});
        const QString largest = b.addFamily(
            F{QStringLiteral("زينب كريم"), QStringLiteral("12"), 1, QStringLiteral("active"), 12000});
        b.addFamily(
            F{QStringLiteral("مريم جاسم"), QStringLiteral("13"), 1, QStringLiteral("suspended"), 3000.5});
        b.addFamily(F{QStringLiteral("كاظم عباس"), QStringLiteral("14"), 1, QStringLiteral("active"), 0});
        b.addFamily(F{QStringLiteral("سعاد فاضل"), QStringLiteral("15"), 1, QStringLiteral("active"), -250});
        b.addFamily(F{QStringLiteral("مؤرشف"), QStringLiteral("16"), 1, QStringLiteral("inactive"), 9999});

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("openDebtorsButton")) && settled(), 20000);
        // The families card, scrolled into view as a finger would.
        QQuickItem *scroll = find(QStringLiteral("homeScroll"));
        QQuickItem *open = shown(QStringLiteral("openDebtorsButton"));
        const qreal y =
            open->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
        scroll->setProperty("contentY", std::clamp(y - 100, 0.0,
                                                   std::max(0.0, scroll->property("contentHeight").toReal() -
                                                                     scroll->height())));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(open));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("DebtorsScreen")) && settled(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            rows(),
            (QStringList{QStringLiteral("زينب كريم ١٢٬٠٠٠ د.ع"), QStringLiteral("مريم جاسم ٣٬٠٠٠٫٥ د.ع"),
                         QStringLiteral("علي حسين ٥٠٠ د.ع")}),
            20000);
        QCOMPARE(find(QStringLiteral("debtorsTotalText"))->property("text").toString(),
                 QStringLiteral("المجموع: ١٥٬٥٠٠٫٥ د.ع"));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("debtors.png")));

        // A payment made meanwhile (on this computer): the list follows.
        const QString balance = QStringLiteral("زينب كريم ٢٬٠٠٠ د.ع");
        QCoro::waitFor(b.services()->debts()->addEntry(largest, true, 10000, QDate(), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(rows().value(1), balance, 20000);
        QCOMPARE(find(QStringLiteral("debtorsTotalText"))->property("text").toString(),
                 QStringLiteral("المجموع: ٥٬٥٠٠٫٥ د.ع"));

        // The list as a spreadsheet.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("المديونون.csv"));
        QSignalSpy finished(model(), SIGNAL(exportFinished(bool, QString)));
        QVERIFY(QMetaObject::invokeMethod(model(), "exportTo", Q_ARG(QString, file)));
        // A small file may be written before the call returns: the answer
        // can come inside it.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QVERIFY(finished.at(0).at(0).toBool());
        QFile csv(finished.at(0).at(1).toString());
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(csv.readAll());
        QVERIFY2(written.indexOf(QStringLiteral("مريم جاسم")) < written.indexOf(QStringLiteral("زينب كريم")),
                 qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("المجموع")), qPrintable(written));

        // A tap opens the family's page (the list in its new order).
        QTRY_VERIFY(find(QStringLiteral("debtorsList")) && find(QStringLiteral("debtorRow")));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(find(QStringLiteral("debtorRow"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")) && settled(), 20000);
        // The first row is now the suspended family's: its page shows the notice alone.
        QCOMPARE(find(QStringLiteral("detailsTitle"))->property("text").toString(),
                 QStringLiteral("مريم جاسم"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("suspendedNotice")), 20000);
    }
};

QTEST_MAIN(TestDebtorsUi)
#include "tst_debtors_ui.moc"
