// A ration's details opened while the backend is down: without its materials
// the screen says so and offers no correction, so nothing can write an empty
// map over the quantities received.

#include "Backend.h"
#include "UiWindow.h"
#include "presentation/screens/rations/RationDetailsViewModel.h"
#include "providers/MessageBar.h"
#include "qmlsingletons.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs the real QML application against a private backend and cuts that backend off between two
// screens. A ration row is written and read back, the list is opened, the server is stopped, and
// the card is tapped so that the details load fails. The view model and the screen items are then
// checked, the server is started again, and a forced save must leave the stored row unchanged. A
// last load shows the recovery. The steps share one window and one row, so their order matters.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

class TestRationDetailsOffline : public QObject
{
    Q_OBJECT

    // A backend of this test's own: it is stopped and started again.
    std::unique_ptr<support::Backend> backend;
    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QObject> opener;
    // Not owned: it is the engine's root object and is destroyed with the engine.
    QQuickWindow *window = nullptr;

    // Gives null for a missing item as well as for a hidden one, so a negated check accepts
    // either.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = uitest::find<QQuickItem>(window->contentItem(), name);
        return item && item->isVisible() ? item : nullptr;
    }

    QQuickItem *top() const
    {
        auto *stack = uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    // Reads the row through the client, past the view model. It needs the server up, hence the
    // calls before the stop and after the restart.
    sb::Json storedQuantities(const QString &rationId) const
    {
        sb::Query q = backend->client()->from(QStringLiteral("rations"));
        q.select(QStringLiteral("itemQuantities")).eq(QStringLiteral("id"), rationId.toStdString());
        return QCoro::waitFor(q.single()).at("itemQuantities");
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        backend = std::make_unique<support::Backend>(support::Backend::Own);
        backend->newAgent();
        run = std::make_unique<uitest::RunObjects>(backend->services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // AppNavigator is reached from QML, so a small object with an open() function is built
        // here and invoked by name from the test.
        QQmlComponent helper(engine.get());
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                function open() {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/rations/RationsRecordScreen.qml"), {}, null)
                }
            })",
                       QUrl());
        opener.reset(helper.create());
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    void cleanupTestCase()
    {
        // Users go before what they use: the helper object, then the engine with its window, then
        // the run objects built on the backend's services, and the backend last.
        opener.reset();
        engine.reset();
        run.reset();
        backend.reset();
    }

    void noCorrectionWithoutMaterials()
    {
        support::RationRow row;
        row.items = sb::Json::parse(R"({"rice": {"name": "رز", "adultQuota": 2, "unit": "كغم"},
                                        "flour": {"name": "طحين", "adultQuota": 9, "unit": "كغم"}})");
        row.quantities = sb::Json::parse(R"({"rice": 50, "flour": 90})");
        const QString id = QString::fromStdString(backend->addRationRow(row));
        const sb::Json quantities = storedQuantities(id);
        // Fixes the starting point: the comparison after the forced save means something only if
        // the row was stored as given.
        QVERIFY(quantities == row.quantities);

        QMetaObject::invokeMethod(opener.get(), "open");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        // The stack's push transition over: until then the card takes no tap.
        QTRY_VERIFY(!uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("appStack"))
                         ->property("busy")
                         .toBool());
        QVERIFY(uitest::nextFrame(window));

        // The backend goes away between the list and the details.
        backend->server().stop();
        QVERIFY(uitest::tap(shown(QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        RationDetailsViewModel *details = nullptr;
        // The assignment sits inside the retried condition, so the search repeats until the view
        // model exists, and the pointer is then kept for the rest of the test.
        QTRY_VERIFY_WITH_TIMEOUT((details = uitest::find<RationDetailsViewModel>(
                                      window->contentItem(), QStringLiteral("rationDetails"))),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 30000);
        QVERIFY(!details->materialsRead());
        QVERIFY(!details->materialsFailure().isEmpty());
        QTRY_VERIFY(shown(QStringLiteral("materialsFailureCard")));
        QCOMPARE(run->messageBar.kind(), MessageBar::Failure);
        // Only the opening words are compared; the error text after the colon is left open.
        QVERIFY(run->messageBar.text().startsWith(QStringLiteral("حدث خطأ في عرض التفاصيل: ")));

        // No correction is offered: the button is off, the form has no field,
        // and a save asked for all the same writes nothing.
        QQuickItem *edit = shown(QStringLiteral("editQuantitiesButton"));
        QVERIFY(edit);
        QVERIFY(!edit->isEnabled());
        QVERIFY(details->correctionFields().isEmpty());
        QVERIFY(uitest::shoot(window, QStringLiteral("ration-details-no-materials.png")));
        // The server must be up before the save is forced. With it down a write would fail anyway,
        // and unchanged quantities would prove nothing.
        backend->server().start();
        details->saveCorrection({});
        QVERIFY(run->messageBar.text() != QStringLiteral("جاري حفظ التعديلات..."));
        QVERIFY(storedQuantities(id) == quantities);
        QVERIFY(!uitest::find<QObject>(window->contentItem(), QStringLiteral("rationCorrectionDialog")));

        // With the backend back, a refresh reads the materials and the
        // correction is offered again.
        details->load();
        QTRY_VERIFY_WITH_TIMEOUT(details->materialsRead(), 20000);
        QTRY_VERIFY(!details->isLoading());
        QVERIFY(edit->isEnabled());
        QVERIFY(!shown(QStringLiteral("materialsFailureCard")));
        // One field for each material of the row, rice and flour, where the failed load gave none.
        QCOMPARE(details->correctionFields().size(), 2);
    }
};

QTEST_MAIN(TestRationDetailsOffline)
#include "tst_ration_details_offline.moc"
