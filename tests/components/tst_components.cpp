// The shared pieces every screen relies on: settings, fonts, the message bar,
// the yes/no dialog and opening screens with a result.

#include "providers/MessageBar.h"
#include "services/AppSettings.h"
#include "services/Services.h"
#include "support/UiWindow.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Each test function runs against a fresh engine that loads a small QML window from a string, and
// C++ drives that window by calling its root functions by name. Callbacks in the window append
// strings to outcomes, which the tests read back to check the value, order and number of answers.
// The message bar is driven straight from C++ through run, and the window shows the effect. Data
// functions supply the rows, and init() and cleanup() rebuild everything around each row, so no
// row sees another's state. The settings and font tests do not use the window, though it is built
// for them too.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Env = QList<QPair<QString, QString>>;
// Lets Env be a test data column, which travels in a QVariant. The alias is needed because the
// comma inside QPair would split the macro's argument.
Q_DECLARE_METATYPE(Env)

// A window as the application root has it: a stack above a first page, the
// message bar, and a few functions to drive the shared pieces from the test.
static const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
import Sunbulon

ApplicationWindow {
    id: win
    width: 420; height: 780; visible: true
    property var outcomes: []
    property Component page: Page {}
    property Component dialog: ConfirmDialog { title: "حذف"; message: "هل أنت متأكد؟" }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Page { objectName: "firstPage" }
        Component.onCompleted: AppNavigator.stack = stack
    }
    MessageBarView { objectName: "messageBar"; anchors.bottom: parent.bottom; width: parent.width }

    function record(what) { outcomes = outcomes.concat([String(what)]) }
    function open(name) {
        return AppNavigator.push(page, { objectName: name }, function (result) { record(name + ":" + result) })
    }
    function close(item, result) { AppNavigator.close(item, result) }
    function back() { AppNavigator.back() }
    function depth() { return stack.depth }
    function makeDialog() {
        const d = dialog.createObject(win)
        d.answered.connect(function (yes) { record(yes) })
        return d
    }
}
)";

class TestComponents : public QObject
{
    Q_OBJECT

private:
    // No backend: the harness reaches none.
    Services offline{nullptr};
    // Declared before engine, so that even without cleanup() the engine is destroyed first and
    // these objects after it.
    std::unique_ptr<uitest::RunObjects> run;
    // Borrowed from run: valid only between init() and cleanup().
    MessageBar *bar = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // A root object of engine, which owns it; use it only while the engine lives.
    QQuickWindow *window = nullptr;

    // The harness turns each result into text before storing it, so true reads back as "true" and
    // a missing result as "undefined".
    QStringList outcomes() const { return window->property("outcomes").toStringList(); }
    // Calls a function of the harness with as many arguments as are not null, because invokeMethod
    // finds an untyped QML function by its argument count and takes everything as QVariant. A null
    // value therefore cannot be passed on purpose: a null b drops the second argument. False is
    // not null and gets through.
    QVariant call(const char *function, const QVariant &a = {}, const QVariant &b = {})
    {
        QVariant result;
        if (!b.isNull())
            QMetaObject::invokeMethod(window, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        else if (!a.isNull())
            QMetaObject::invokeMethod(window, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(window, function, Q_RETURN_ARG(QVariant, result));
        return result;
    }
    // Null when the harness function returns no object, so callers that need the screen check it
    // first.
    QObject *open(const QString &name) { return call("open", name).value<QObject *>(); }

private Q_SLOTS:
    void initTestCase() { uitest::setUpOnce(); }

    // Runs before every data row as well as every plain test, so outcomes starts empty each time.
    // A failed check here keeps the test function from running.
    void init()
    {
        run = std::make_unique<uitest::RunObjects>(&offline);
        bar = &run->messageBar;
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->loadData(kHarness);
        // loadData returns nothing to test; QML that fails to load shows up only as an empty list,
        // on which constFirst() must not be called.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        // The QML goes first, while the objects it shows still exist; run is released last.
        engine.reset();
        bar = nullptr;
        run.reset();
    }

    void settingsFromFileAndEnvironment_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Env>("env");
        QTest::addColumn<QStringList>("expected"); // url, key, number, whatsapp, notice, email, dataDir

        const QString full =
            QStringLiteral("[backend]\nurl=https://p.example.co\nanonKey=key-from-file\n"
                           "[support]\nnumber=9647700000000\nwhatsappUrl=https://wa.example/\n"
                           "[signin]\nnotice=ملاحظة\n[legal]\ncontactEmail=a@example.com\n");
        // The null QString means that no file is written at all, unlike an empty string, which
        // would create an empty file.
        QTest::newRow("no file, no variables: built-in backend, WhatsApp default")
            << QString() << Env{} << QStringList{"", "", "", "https://wa.me/", "", "", ""};
        QTest::newRow("file only") << full << Env{}
                                   << QStringList{"https://p.example.co",
                                                  "key-from-file",
                                                  "9647700000000",
                                                  "https://wa.example/",
                                                  "ملاحظة",
                                                  "a@example.com",
                                                  ""};
        QTest::newRow("variables win over the file")
            << full
            << Env{{"SUNBULON_BACKEND_URL", "http://127.0.0.1:9"},
                   {"SUNBULON_ANON_KEY", "k2"},
                   {"SUNBULON_SUPPORT_NUMBER", "1"},
                   {"SUNBULON_WHATSAPP_URL", "https://w/"},
                   {"SUNBULON_SIGNIN_NOTICE", "n"},
                   {"SUNBULON_CONTACT_EMAIL", "e@x"},
                   {"SUNBULON_DATA_DIR", "/d"}}
            << QStringList{"http://127.0.0.1:9", "k2", "1", "https://w/", "n", "e@x", "/d"};
        // A variable that is set but empty still overrides the file, so the address comes out
        // empty, while the key, which has no variable here, keeps the file's value.
        QTest::newRow("an empty variable empties the file's address: built-in backend")
            << full << Env{{"SUNBULON_BACKEND_URL", ""}}
            << QStringList{
                   "", "key-from-file", "9647700000000", "https://wa.example/", "ملاحظة", "a@example.com",
                   ""};
        QTest::newRow("blank address counts as empty")
            << QStringLiteral("[backend]\nurl=\"   \"\n") << Env{}
            << QStringList{"", "", "", "https://wa.me/", "", "", ""};
    }
    // Both sources are handed to read(), a temporary path and an environment built here, so the
    // settings of the machine running the test cannot change the result.
    void settingsFromFileAndEnvironment()
    {
        QFETCH(QString, file);
        QFETCH(Env, env);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sunbulon.conf"));
        // For the null row the path stays without a file. In the others, f closes at the end of
        // this block, which puts the text on disk before read() opens it.
        if (!file.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toUtf8());
        }
        // Starts empty and does not inherit the process's variables.
        QProcessEnvironment environment;
        for (const auto &[name, value] : env)
            environment.insert(name, value);
        const AppSettings::Values v = AppSettings::read(path, environment);
        // The list follows the order noted beside the "expected" column. The extra parentheses
        // keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE((QStringList{v.backendUrl, v.anonKey, v.supportNumber, v.whatsappUrl, v.signinNotice,
                              v.contactEmail, v.dataDir}),
                 expected);
    }

    // "Exo2" is the interface's family; its Arabic letters come from Cairo.
    void arabicFallsBackToCairo_data()
    {
        QTest::addColumn<bool>("applicationFont");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::newRow("application font, latin")
            << true << QStringLiteral("Sunbulon") << QStringLiteral("Exo 2");
        QTest::newRow("application font, arabic")
            << true << QStringLiteral("سنبلون") << QStringLiteral("Cairo");
        QTest::newRow("\"Exo2\" as QML names it, latin")
            << false << QStringLiteral("Sunbulon") << QStringLiteral("Exo 2");
        QTest::newRow("\"Exo2\" as QML names it, arabic")
            << false << QStringLiteral("سنبلون") << QStringLiteral("Cairo");
    }
    // Lays the text out and asks which physical font supplied the glyphs, since the QFont itself
    // would only repeat the family requested.
    void arabicFallsBackToCairo()
    {
        QFETCH(bool, applicationFont);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QVERIFY(sbui::loadFonts());
        QTextLayout layout(text, applicationFont ? QGuiApplication::font() : QFont(QStringLiteral("Exo2")));
        // Glyph runs exist only once a line has been laid out.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        // Without this check, an empty list would skip the loop and the test would pass having
        // compared nothing.
        QVERIFY(!runs.isEmpty());
        // Text drawn from two fonts gives separate runs, so a single letter from the wrong family
        // fails the row.
        for (const QGlyphRun &run : runs)
            QCOMPARE(run.rawFont().familyName().toLower(), family.toLower());
    }

    void newBarReplacesTheCurrentOne()
    {
        auto *view = uitest::find(window->contentItem(), QStringLiteral("messageBar"));
        QVERIFY(view);
        bar->failure(QStringLiteral("حدث خطأ: x"));
        // Taken while the first message is up, so that it names that message after the second has
        // replaced it.
        const int first = bar->serial();
        // The long duration keeps this message from expiring by itself, leaving hide() below as
        // what ends it.
        bar->success(QStringLiteral("تم الحفظ"), 60000);
        QCOMPARE(bar->text(), QStringLiteral("تم الحفظ"));
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(bar->duration(), 60000);
        // The replaced bar's time running out leaves the new one.
        bar->expire(first);
        QVERIFY(bar->shown());
        QVERIFY(view->isVisible());
        bar->hide();
        QVERIFY(!bar->shown());
        // The bar's own state changes at once, but the view is given time to disappear.
        QTRY_VERIFY(!view->isVisible());
    }

    void barGoesAwayWhenItsTimeIsUp()
    {
        auto *view = uitest::find(window->contentItem(), QStringLiteral("messageBar"));
        bar->notice(QStringLiteral("جاري إنشاء الحصة..."), 50);
        QVERIFY(view->isVisible());
        QTRY_VERIFY(!bar->shown());
        QVERIFY(!view->isVisible());
        // Called without a duration, so the default applies and not the 50 of the notice before
        // it.
        bar->warning(QStringLiteral("لم يتم تغيير شيء"));
        QCOMPARE(bar->duration(), MessageBar::DefaultDuration);
    }

    void barColourFollowsItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("colour");
        QTest::newRow("failure: red") << int(MessageBar::Failure) << QStringLiteral("#d32f2f");
        QTest::newRow("success: green") << int(MessageBar::Success) << QStringLiteral("#2e7d32");
        QTest::newRow("warning: orange") << int(MessageBar::Warning) << QStringLiteral("#ef6c00");
        QTest::newRow("notice: default") << int(MessageBar::Notice) << QStringLiteral("#323836");
    }
    void barColourFollowsItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, colour);
        bar->show(QStringLiteral("نص"), MessageBar::Kind(kind));
        auto *view = uitest::find(window->contentItem(), QStringLiteral("messageBar"));
        // QColor::name() gives lower-case #rrggbb without alpha, so the colours in the table must
        // be written that way.
        QCOMPARE(view->property("color").value<QColor>().name(), colour);
    }

    // Whatever ends the dialog, the answer comes once; only "yes" is yes.
    void confirmAnswersOnce_data()
    {
        // Holds the name of the dialog method to invoke, except "escape", which is sent as a key
        // press.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("yes") << QStringLiteral("accept") << QStringList{"true"};
        QTest::newRow("no") << QStringLiteral("reject") << QStringList{"false"};
        QTest::newRow("closed without answering") << QStringLiteral("close") << QStringList{"false"};
        QTest::newRow("escape") << QStringLiteral("escape") << QStringList{"false"};
    }
    void confirmAnswersOnce()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, answers);
        auto *dialog = call("makeDialog").value<QObject *>();
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        // Waits until the dialog is fully open, so that the answer does not arrive during its
        // opening.
        QTRY_VERIFY(dialog->property("opened").toBool());
        if (how == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QMetaObject::invokeMethod(dialog, how.toLatin1().constData());
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Leaves time for a second answer to arrive; the whole list is compared next, so ["false",
        // "false"] would fail.
        QTest::qWait(50);
        QCOMPARE(outcomes(), answers);
    }

    void pushedScreenHandsBackItsResult()
    {
        QObject *form = open(QStringLiteral("form"));
        QVERIFY(form);
        // The first page counts, so one pushed screen makes a depth of 2.
        QCOMPARE(call("depth").toInt(), 2);
        call("close", QVariant::fromValue(form), true);
        QTRY_COMPARE(call("depth").toInt(), 1);
        QCOMPARE(outcomes(), QStringList{"form:true"});

        open(QStringLiteral("details"));
        call("back");
        QTRY_COMPARE(call("depth").toInt(), 1);
        // The outcomes accumulate within one test, so the form's entry is still first. Going back
        // carries no result, which the callback records as "undefined".
        QCOMPARE(outcomes(), (QStringList{"form:true", "details:undefined"}));
        // Nothing to close on the first page.
        call("back");
        QCOMPARE(call("depth").toInt(), 1);
    }

    // Closing a screen closes those above it too; each hears once.
    void closingALowerScreenClosesThoseAbove()
    {
        QObject *lower = open(QStringLiteral("lower"));
        open(QStringLiteral("upper"));
        QCOMPARE(call("depth").toInt(), 3);
        call("close", QVariant::fromValue(lower), QStringLiteral("done"));
        QTRY_COMPARE(call("depth").toInt(), 1);
        // The upper screen reports first. The result "done" belongs only to the screen named in
        // the call, so the one above it gets "undefined".
        QCOMPARE(outcomes(), (QStringList{"upper:undefined", "lower:done"}));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
