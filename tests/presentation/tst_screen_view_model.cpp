// The base every screen's view-model stands on: when its first work starts,
// and what an awaited step reports when it failed or its screen went away.

#include "presentation/ScreenViewModel.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QCoroSignal>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace {

// Fires when a test says so: the backend's answer, held until the test has
// closed the screen or not.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened(bool fail);
};

QCoro::Task<int> answer(Gate *gate, bool backendError)
{
    const bool fail = co_await qCoro(gate, &Gate::opened);
    if (fail && backendError)
        throw sb::BackendError(500, QStringLiteral("رفض الخادم"));
    if (fail)
        throw std::runtime_error("انقطع الاتصال");
    co_return 42;
}

QCoro::Task<> nothing(Gate *gate)
{
    const bool fail = co_await qCoro(gate, &Gate::opened);
    if (fail)
        throw std::runtime_error("انقطع الاتصال");
}

} // namespace

class Probe : public ScreenViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER label)

public:
    using ScreenViewModel::ScreenViewModel;

    int starts = 0;
    QString labelAtStart;
    QString label;
    QStringList outcomes;

    // Awaits one answer of `gate` and writes down how it ended, in `log`: a
    // step that ends as gone may not touch the view-model, which may be gone.
    QCoro::Task<> ask(Gate *gate, bool backendError, QStringList *log)
    {
        const auto got = co_await step(answer(gate, backendError));
        if (got.gone()) {
            *log << QStringLiteral("gone");
            co_return;
        }
        *log << (got.failed() ? QStringLiteral("failed: ") + got.error() : QString::number(*got));
    }
    QCoro::Task<> askNothing(Gate *gate)
    {
        const auto got = co_await step(nothing(gate));
        if (got.gone())
            co_return;
        outcomes << (got.failed() ? got.error() : QStringLiteral("done"));
    }

protected:
    void start() override
    {
        ++starts;
        labelAtStart = label;
    }
};

class TestScreenViewModel : public QObject
{
    Q_OBJECT

    Services services{nullptr};
    Services otherServices{nullptr};
    MessageBar bar;

private Q_SLOTS:
    void initTestCase() { qmlRegisterType<Probe>("SunbulonTest", 1, 0, "Probe"); }

    // From C++: the first work waits for both collaborators, in either order,
    // and runs again only for another set of services.
    void startsOnceBothAreSet_data()
    {
        QTest::addColumn<bool>("servicesFirst");
        QTest::newRow("services first") << true;
        QTest::newRow("message bar first") << false;
    }
    void startsOnceBothAreSet()
    {
        QFETCH(bool, servicesFirst);
        Probe probe;
        if (servicesFirst)
            probe.setServices(&services);
        else
            probe.setMessageBar(&bar);
        QCOMPARE(probe.starts, 0);
        if (servicesFirst)
            probe.setMessageBar(&bar);
        else
            probe.setServices(&services);
        QCOMPARE(probe.starts, 1);

        MessageBar otherBar;
        probe.setMessageBar(&otherBar);
        probe.setServices(&services);
        QCOMPARE(probe.starts, 1);
        probe.setServices(&otherServices);
        QCOMPARE(probe.starts, 2);
        probe.setMessageBar(&bar); // before otherBar goes
    }

    // From QML: after every property the view gives, whatever their order.
    void startsAfterQmlSetEveryProperty()
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("testServices"), &services);
        engine.rootContext()->setContextProperty(QStringLiteral("testBar"), &bar);
        QQmlComponent component(&engine);
        component.setData(
            "import SunbulonTest\nProbe { services: testServices; messageBar: testBar; label: \"بعد\" }\n",
            QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *probe = qobject_cast<Probe *>(made.get());
        QCOMPARE(probe->starts, 1);
        QCOMPARE(probe->labelAtStart, QStringLiteral("بعد"));
    }

    // A view that forgets a collaborator is refused, not given an empty one.
    void refusedWithoutItsCollaborators()
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("testBar"), &bar);
        QQmlComponent component(&engine);
        component.setData("import SunbulonTest\nProbe { messageBar: testBar }\n", QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY(!made);
        QVERIFY2(component.errorString().contains(QStringLiteral("services")),
                 qPrintable(component.errorString()));
    }

    void stepEndings_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("backendError");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("value") << false << false << false << QStringLiteral("42");
        QTest::newRow("backend's message") << true << true << false << QStringLiteral("failed: رفض الخادم");
        QTest::newRow("other failure's text")
            << true << false << false << QStringLiteral("failed: انقطع الاتصال");
        QTest::newRow("closed, then answered") << false << false << true << QStringLiteral("gone");
        QTest::newRow("closed, then failed") << true << true << true << QStringLiteral("gone");
    }
    void stepEndings()
    {
        QFETCH(bool, fail);
        QFETCH(bool, backendError);
        QFETCH(bool, closeFirst);
        QFETCH(QString, outcome);
        Probe probe;
        Gate gate;
        QStringList log;
        probe.ask(&gate, backendError, &log);
        if (closeFirst)
            probe.screenClosed();
        Q_EMIT gate.opened(fail);
        QTRY_COMPARE(log, QStringList{outcome});
    }

    void stepWithoutValue()
    {
        Probe probe;
        Gate gate;
        probe.askNothing(&gate);
        Q_EMIT gate.opened(false);
        // One answer at a time: a signal awaited by QCoro is delivered queued.
        QTRY_COMPARE(probe.outcomes.size(), 1);
        probe.askNothing(&gate);
        Q_EMIT gate.opened(true);
        QTRY_COMPARE(probe.outcomes, (QStringList{QStringLiteral("done"), QStringLiteral("انقطع الاتصال")}));
    }

    // A view-model destroyed while its step waits is never touched again.
    void destroyedWhileWaiting()
    {
        Gate gate;
        auto probe = std::make_unique<Probe>();
        QStringList log;
        QCoro::Task<> asking = probe->ask(&gate, false, &log);
        probe.reset();
        Q_EMIT gate.opened(false);
        QTRY_VERIFY(asking.isReady());
        QCOMPARE(log, QStringList{QStringLiteral("gone")});
    }

    // The navigator closes a screen: every view-model inside it hears it.
    void screenClosedReachesEveryViewModelInside()
    {
        QObject screen;
        auto *own = new Probe(&screen);
        QObject inner(&screen);
        auto *nested = new Probe(&inner);
        Probe outside;
        ScreenViewModels::screenClosed(&screen);
        QVERIFY(own->isGone());
        QVERIFY(nested->isGone());
        QVERIFY(!outside.isGone());
    }
};

QTEST_MAIN(TestScreenViewModel)
#include "tst_screen_view_model.moc"
