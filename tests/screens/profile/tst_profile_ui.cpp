// The agent's profile screen as he uses it: opened above the tabs, loaded from
// his row, checked, saved and closed, on the real QML and the built-in backend.

#include "ItemsFixture.h"
#include "providers/MessageBar.h"
#include "services/ProfileService.h"
#include "support/UiWindow.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the profile screen in a real window against a test server and checks both what is shown
// and the row that is stored. The import links the statically built QML module, whose types the
// loaded QML needs. One signed-in agent, one engine and one open screen are shared by the whole
// run, and Qt Test calls the slots in declaration order, so most tests start from the screen and
// the row their predecessor left. A test pushes the screen through a small QML helper, sets field
// texts, taps buttons, then compares the fields, the message bar, the helper's outcome and the row
// read back from the server.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

// A visible text item (label, title) anywhere under `item` showing exactly `text`.
bool visibleText(QQuickItem *item, const QString &text)
{
    // isVisible() is already false for an item under a hidden parent, so a hidden branch can be
    // dropped here without looking at its children.
    if (!item || !item->isVisible())
        return false;
    // The class is matched by name because its header is private to Qt Quick. Labels derive from
    // it and text inputs do not, so text typed into a field is never taken for a message.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return true;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (visibleText(child, text))
            return true;
    return false;
}

// The order matters: texts() reports the fields in this order, and the expected lists and the fill
// values in the tests are matched to it by position, with the address last.
const QStringList fieldNames{QStringLiteral("fullNameField"), QStringLiteral("phoneNumberField"),
                             QStringLiteral("agencyNumberField"), QStringLiteral("addressField")};

} // namespace

// Members are destroyed in reverse order of declaration, so the client goes before the backend it
// talks to. The engine owns the window and the run objects own the bar, which is why both are held
// as plain pointers.
class TestProfileUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<itemstest::Backend> backend;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<uitest::RunObjects> run;
    MessageBar *bar = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QObject> opener;
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const { return uitest::find(window->contentItem(), name); }
    // Null when the stack is not found or has no current item.
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // The screen on top once the stack's transition has ended (taps land where they aim).
    QString topName() const
    {
        // An empty name stands for "not settled yet". It equals no screen's name, so a QTRY
        // comparison keeps polling through a push or pop.
        auto *stack = find(QStringLiteral("appStack"));
        if (!stack || stack->property("busy").toBool() || !top())
            return QString();
        return top()->objectName();
    }
    // Searches only the top screen, so an item of the same name on a screen further down the stack
    // is not picked up.
    QQuickItem *field(const QString &name) const { return uitest::find(top(), name); }
    QStringList texts() const
    {
        QStringList out;
        for (const QString &name : fieldNames) {
            QQuickItem *input = field(name);
            // A missing field yields a marker such as "<no addressField>" instead of an empty
            // string, so it cannot pass for an empty field and the failure output names it.
            out << (input ? input->property("text").toString() : QStringLiteral("<no %1>").arg(name));
        }
        return out;
    }
    // The form is shown once its load or save has answered.
    bool formShown() const
    {
        QQuickItem *save = field(QStringLiteral("saveProfileButton"));
        return topName() == QStringLiteral("ProfileScreen") && save && save->isVisible();
    }
    // Reads the signed-in agent's row from the server, so a check does not rely on what the screen
    // shows. waitFor runs an event loop until the reply is in, so pending screen work may also
    // proceed during the call.
    sb::Json storedRow() const
    {
        const QString id = client->auth()->currentUserId();
        return QCoro::waitFor(client->from(QStringLiteral("profiles"))
                                  .select()
                                  .eq(QStringLiteral("id"), id.toStdString())
                                  .single());
    }

    // Pushes the screen as the home screen's profile card will, and waits for its load.
    void openProfile()
    {
        QQuickItem *before = top();
        // A function declared in QML can be called by name through the meta-object system. The
        // current top item is remembered first, so the wait below cannot be met by a screen that
        // was already open.
        QMetaObject::invokeMethod(opener.get(), "open");
        // A failed check here returns from this helper only, and the calling test runs on to its
        // next line.
        QTRY_VERIFY_WITH_TIMEOUT(top() != before && formShown(), 10000);
    }

    // With SUNBULON_SCREENSHOT_DIR set, saves the window there as `file`.
    void shoot(const QString &file) const
    {
        if (uitest::screenshotDir().isEmpty())
            return;
        QTRY_VERIFY(!topName().isEmpty()); // the stack stands still
        QVERIFY(uitest::shoot(window, file));
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        backend = std::make_unique<itemstest::Backend>();
        client = std::make_unique<sb::SupabaseClient>(itemstest::optionsFor(*backend->server));
        // Starting the client and signing up come before the QML is loaded, so the window comes up
        // with a session and reaches MainScreen. storedRow() needs the same session for the user
        // id.
        QCoro::waitFor(client->start());
        QCoro::waitFor(client->auth()->signUp(QStringLiteral("agent-profile@example.com"),
                                              QStringLiteral("secret-pass-1")));

        // Created before the engine and released after it, so these objects outlive the QML that
        // runs in between.
        run = std::make_unique<uitest::RunObjects>(itemstest::servicesOf(client.get()));
        bar = &run->messageBar;
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(find(QStringLiteral("MainScreen")));

        // The helper pushes the screen from QML so that the close callback can be observed. Its
        // outcome goes from "open" to "closed:" plus the result. Each open() overwrites the
        // previous outcome, so an old close cannot satisfy a later wait.
        QQmlComponent helper(engine.get());
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                property string outcome: ""
                function open() {
                    outcome = "open"
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/profile/ProfileScreen.qml"), {},
                                      function (result) { outcome = "closed:" + result })
                }
            })",
                       QUrl());
        // create() hands the object to the caller. It stays alive after the local component is
        // gone, but still depends on the engine.
        opener.reset(helper.create());
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    void cleanupTestCase()
    {
        // The helper object goes before the engine that made it, and the bar pointer is cleared
        // before its owner is released.
        opener.reset();
        engine.reset();
        bar = nullptr;
        run.reset();
    }

    // A new agent's row has every column null: four empty fields, no message.
    void newAgentLoadsEmptyFields()
    {
        openProfile();
        QCOMPARE(top()->property("title").toString(), QStringLiteral("تعديل الملف الشخصي"));
        QVERIFY(visibleText(top(), QStringLiteral("بيانات الوكيل")));
        // A null QString compares equal to an empty one, so this holds for four fields that exist
        // and have no text.
        QCOMPARE(texts(), QStringList(4, QString()));
        QVERIFY(!bar->shown());
    }

    // A field empty after trimming stops the save with its own message: the
    // screen stays, nothing is busy (no request started) and the row is untouched.
    void emptyFieldStopsTheSave_data()
    {
        // Each row blanks one field and names the message expected for it. The rows reuse the
        // screen left open by the test before.
        QTest::addColumn<QString>("blank");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << QStringLiteral("fullNameField") << QStringLiteral("الرجاء إدخال الاسم");
        QTest::newRow("phone") << QStringLiteral("phoneNumberField")
                               << QStringLiteral("الرجاء إدخال رقم الهاتف");
        QTest::newRow("agency number")
            << QStringLiteral("agencyNumberField") << QStringLiteral("الرجاء إدخال رقم الوكالة");
        QTest::newRow("address") << QStringLiteral("addressField") << QStringLiteral("الرجاء إدخال العنوان");
    }
    void emptyFieldStopsTheSave()
    {
        QFETCH(QString, blank);
        QFETCH(QString, message);
        QVERIFY(formShown());
        const QStringList filled{QStringLiteral("علي حسن"), QStringLiteral("07701234567"),
                                 QStringLiteral("55"), QStringLiteral("بغداد - الكرخ")};
        // Every field is set again for each row, so the previous row's blank does not linger. For
        // "phone", the phone field gets three spaces while the name, agency number and address get
        // their filled values.
        for (qsizetype i = 0; i < fieldNames.size(); ++i)
            field(fieldNames[i])
                ->setProperty("text", fieldNames[i] == blank ? QStringLiteral("   ") : filled[i]);
        QVERIFY(uitest::tap(field(QStringLiteral("saveProfileButton"))));
        // Checked without waiting, so the message has to appear as a direct result of the tap.
        QVERIFY(visibleText(top(), message));
        const QStringList all{QStringLiteral("الرجاء إدخال الاسم"), QStringLiteral("الرجاء إدخال رقم الهاتف"),
                              QStringLiteral("الرجاء إدخال رقم الوكالة"),
                              QStringLiteral("الرجاء إدخال العنوان")};
        // Exactly one of the four messages may be visible. This also catches a message left over
        // from the previous row.
        for (const QString &other : all)
            QCOMPARE(visibleText(top(), other), other == message);
        QVERIFY(formShown());
        QVERIFY(storedRow().at("full_name").is_null());
    }

    // Blanks around the texts are not stored; the screen closes and the bar says so in green.
    void saveStoresTrimmedAndCloses()
    {
        QVERIFY(formShown());
        field(QStringLiteral("fullNameField"))->setProperty("text", QStringLiteral("  علي حسن الربيعي  "));
        field(QStringLiteral("phoneNumberField"))->setProperty("text", QStringLiteral("07701234567 "));
        field(QStringLiteral("agencyNumberField"))->setProperty("text", QStringLiteral(" 1042"));
        field(QStringLiteral("addressField"))->setProperty("text", QStringLiteral("بغداد - الكرخ"));
        QVERIFY(uitest::tap(field(QStringLiteral("saveProfileButton"))));

        // The callback receives no result, and joining undefined to a string in JavaScript gives
        // "closed:undefined".
        QTRY_COMPARE_WITH_TIMEOUT(opener->property("outcome").toString(), QStringLiteral("closed:undefined"),
                                  10000);
        // With the profile screen gone, AuthGate is the stack's top item. MainScreen is therefore
        // looked up in the whole window.
        QTRY_COMPARE(topName(), QStringLiteral("AuthGate"));
        QVERIFY(find(QStringLiteral("MainScreen"))->isVisible());
        QVERIFY(bar->shown());
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(bar->text(), QStringLiteral("تم حفظ الملف الشخصي بنجاح!"));
        QCOMPARE(bar->duration(), 4000);
        // The bar's state is compared first. Its text in the window is polled for, as it may take
        // a moment to be drawn.
        QTRY_VERIFY(visibleText(window->contentItem(), QStringLiteral("تم حفظ الملف الشخصي بنجاح!")));

        const sb::Json row = storedRow();
        QCOMPARE(QString::fromStdString(row.at("full_name").get<std::string>()),
                 QStringLiteral("علي حسن الربيعي"));
        QCOMPARE(QString::fromStdString(row.at("phone_number").get<std::string>()),
                 QStringLiteral("07701234567"));
        QCOMPARE(QString::fromStdString(row.at("agency_number").get<std::string>()), QStringLiteral("1042"));
        QCOMPARE(QString::fromStdString(row.at("address").get<std::string>()),
                 QStringLiteral("بغداد - الكرخ"));
    }

    // Opened again, the screen shows what was stored.
    void reopenShowsTheStoredProfile()
    {
        // The success message of the save before may still be up. Hiding it makes the later check
        // speak for this load alone.
        bar->hide();
        openProfile();
        QCOMPARE(texts(), (QStringList{QStringLiteral("علي حسن الربيعي"), QStringLiteral("07701234567"),
                                       QStringLiteral("1042"), QStringLiteral("بغداد - الكرخ")}));
        QVERIFY(!bar->shown());
        shoot(QStringLiteral("profile.png"));
    }

    // Closed while its save is on the way, the screen shows nothing when the
    // answer comes, though the save itself lands.
    void closedDuringTheSaveShowsNothing()
    {
        QVERIFY(formShown());
        // A QPointer turns null when its object is deleted, which is how the test learns that the
        // closed screen is really gone.
        QPointer<QQuickItem> screen = top();
        field(QStringLiteral("phoneNumberField"))->setProperty("text", QStringLiteral("07809876543"));
        // The spy is attached before the tap so that the signal cannot be missed.
        QSignalSpy written(itemstest::servicesOf(client.get())->profiles(), &ProfileService::written);
        QVERIFY(uitest::tap(field(QStringLiteral("saveProfileButton"))));
        QVERIFY(uitest::tap(field(QStringLiteral("backButton"))));
        // The bar is checked only after the save has been reported and the screen deleted, so a
        // message triggered by the answer has had its chance to show.
        QTRY_VERIFY_WITH_TIMEOUT(written.count() == 1, 10000);
        QTRY_VERIFY(!screen);
        QVERIFY(!bar->shown());
        QCOMPARE(QString::fromStdString(storedRow().at("phone_number").get<std::string>()),
                 QStringLiteral("07809876543"));
        QCOMPARE(opener->property("outcome").toString(), QStringLiteral("closed:undefined"));
        // Leaves a freshly loaded screen open, which the next test expects.
        openProfile();
    }

    // With the backend gone a save fails in red and the screen stays with what
    // was typed; a screen opened then shows the load's failure over an empty,
    // usable form. Last: the backend stays stopped.
    void failuresKeepTheScreen()
    {
        QVERIFY(formShown());
        field(QStringLiteral("addressField"))->setProperty("text", QStringLiteral("البصرة - العشار"));
        backend->server->stop();
        QVERIFY(uitest::tap(field(QStringLiteral("saveProfileButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown(), 10000);
        QCOMPARE(bar->kind(), MessageBar::Failure);
        // Only the start is compared, since the rest carries the error's own detail.
        QVERIFY2(bar->text().startsWith(QStringLiteral("خطأ في حفظ البيانات: Failed to update profile: ")),
                 qPrintable(bar->text()));
        QTRY_VERIFY(formShown());
        QCOMPARE(texts().last(), QStringLiteral("البصرة - العشار"));

        // Without this, the wait for the load's failure below would be met at once by the save's
        // message.
        bar->hide();
        QVERIFY(uitest::tap(field(QStringLiteral("backButton"))));
        QTRY_COMPARE(opener->property("outcome").toString(), QStringLiteral("closed:undefined"));
        QTRY_COMPARE(topName(), QStringLiteral("AuthGate"));
        openProfile();
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown(), 10000);
        QCOMPARE(bar->kind(), MessageBar::Failure);
        QVERIFY2(bar->text().startsWith(QStringLiteral("خطأ في جلب البيانات: Failed to fetch profile: ")),
                 qPrintable(bar->text()));
        // The values saved by earlier tests do not reappear when the load fails.
        QCOMPARE(texts(), QStringList(4, QString()));
    }
};

// Supplies main() with an application object and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestProfileUi)
#include "tst_profile_ui.moc"
