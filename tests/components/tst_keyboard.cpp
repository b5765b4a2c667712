// The counter with a keyboard, through the real screens against the real local
// backend: a card number typed in the families search and Enter opens that
// family, Escape comes back; the family form is filled with Tab and saved with
// Enter; a dialog answers Enter with its main answer. And the desktop window:
// where it opens, and that it is remembered between runs.

#include "data/models/Subscriber.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    QQuickItem *stack() const { return find(QStringLiteral("appStack")); }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem *top() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    bool settled() const { return !stack()->property("busy").toBool(); }

    QString focusName() const
    {
        QQuickItem *f = window->activeFocusItem();
        return f ? f->objectName() : QString();
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, Qt::Key(k), modifiers);
    }

    // Typed as a keyboard would, one character at a time (Arabic too).
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Tab until the item named `name` has the keyboard; false after a round of the whole window.
    bool tabTo(const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        for (int i = 0; i < 60; ++i) {
            if (focusName() == name)
                return true;
            key(Qt::Key_Tab, modifiers);
        }
        return focusName() == name;
    }

    // The family rows a reader of the screen is told about: those the list
    // holds (shown, or kept aside for reuse) that are visible.
    QStringList visibleRows() const
    {
        QStringList out;
        auto *list = find(QStringLiteral("familyList"));
        auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return out;
        const auto children = content->childItems();
        for (QQuickItem *row : children) {
            if (row->objectName().startsWith(QStringLiteral("familyRow")) && row->isVisible())
                out << row->property("name").toString();
        }
        return out;
    }

    int listed() const
    {
        auto *list = find(QStringLiteral("familyList"));
        return list && list->isVisible() ? list->property("count").toInt() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        QFile::remove(AppSettings::windowStateFile());
        Fixture::get().newAgent();
        // Past the first-run setup, whose dialog would take the keyboard.
        sb::Query setupSeen = Fixture::get().client()->from(QStringLiteral("profiles"));
        setupSeen.eq(QStringLiteral("id"), Fixture::get().client()->auth()->currentUserId().toStdString());
        QCoro::waitFor(setupSeen.update(sb::Json{{"has_seen_setup_dialog", true}}));
        Fixture::get().addFamily({QStringLiteral("حسن عبد الله"), QStringLiteral("6101"), 4});
        Fixture::get().addFamily({QStringLiteral("كريم ناصر"), QStringLiteral("6102"), 3});
        Fixture::get().addFamily({QStringLiteral("مريم صالح"), QStringLiteral("6103"), 2});

        // The settings as a run reads them: the file of the test's folder, then the environment.
        run = std::make_unique<uitest::RunObjects>(
            Fixture::get().services(),
            AppSettings::read(AppSettings::defaultFile(), QProcessEnvironment::systemEnvironment()));
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY2(!engine->rootObjects().isEmpty(), "Main.qml did not load");
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE_WITH_TIMEOUT(listed(), 3, 10000);
        uitest::shoot(window, QStringLiteral("keyboard-start.png"));
    }

    // The counter's fastest path: Ctrl+F, the card number, Enter; Escape back.
    void cardNumberAndEnterOpensTheFamily()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("searchField"));
        // Enter with several families shown opens none.
        key(Qt::Key_Return);
        QCOMPARE(depth(), 1);

        QCOMPARE(visibleRows().size(), 3);
        typeText(QStringLiteral("6102"));
        QTRY_COMPARE(listed(), 1);
        // The rows the search put aside are not visible (nor in the accessibility tree).
        QTRY_COMPARE(visibleRows(), QStringList{QStringLiteral("كريم ناصر")});
        key(Qt::Key_Return);
        QTRY_VERIFY(depth() == 2 && settled());
        const auto family = qvariant_cast<Subscriber>(top()->property("subscriber"));
        QCOMPARE(family.headOfHouseholdName, QStringLiteral("كريم ناصر"));
        QCOMPARE(family.rationCardNumber, QStringLiteral("6102"));
        uitest::shoot(window, QStringLiteral("keyboard-family-opened.png"));

        key(Qt::Key_Escape);
        QTRY_VERIFY(depth() == 1 && settled());
        QVERIFY(shown(QStringLiteral("SubscribersScreen")));
        QCOMPARE(listed(), 1);

        // Ctrl+F again selects what was typed: the next card number replaces it.
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("searchField"));
        typeText(QStringLiteral("61"));
        QTRY_COMPARE(listed(), 3);
    }

    // Tab goes right to left through a row: the first filter is the rightmost.
    void tabFollowsTheReadingOrder()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("searchField"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("filter0"));
        const qreal first = find(QStringLiteral("filter0"))->mapToScene(QPointF()).x();
        // The next filter that can be chosen (the delivery ones wait for a ration).
        key(Qt::Key_Tab);
        QVERIFY2(focusName().startsWith(QStringLiteral("filter")) && focusName() != QStringLiteral("filter0"),
                 qPrintable(focusName()));
        QVERIFY2(window->activeFocusItem()->mapToScene(QPointF()).x() < first,
                 "the next filter is left of the first");
        // The ring is drawn inside the control the keyboard reached.
        QQuickItem *ring = find(QStringLiteral("focusRing"));
        QVERIFY(ring);
        QCOMPARE(ring->parentItem(), window->activeFocusItem());
        QVERIFY(ring->isVisible());
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("filter0"));
        uitest::shoot(window, QStringLiteral("keyboard-focus-ring.png"));
    }

    // The family form with Tab and Enter only: to the add button, Enter; the
    // fields in reading order; Enter saves and the form closes.
    void familyFormWithTabAndEnter()
    {
        QVERIFY2(tabTo(QStringLiteral("addButton")), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("AddSubscriberScreen")) && settled());

        QVERIFY2(tabTo(QStringLiteral("nameField")), qPrintable(focusName()));
        typeText(QStringLiteral("سلمان داود"));
        // A field's ring goes around it, clear of the letters at its ends.
        {
            QQuickItem *field = window->activeFocusItem();
            QQuickItem *ring = find(QStringLiteral("focusRing"));
            QVERIFY(ring && ring->isVisible() && ring->parentItem() == field);
            QVERIFY2(ring->x() < 0 && ring->y() < 0 && ring->width() > field->width() &&
                         ring->height() > field->height(),
                     "the ring lies over the field's text");
            QVERIFY(uitest::nextFrame(window));
            uitest::shoot(window, QStringLiteral("keyboard-focused-field.png"));
        }
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("phoneField"));
        typeText(QStringLiteral("07705556666"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("cardNumberField"));
        typeText(QStringLiteral("6199"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("personsField"));
        // Back and forth: Shift+Tab returns to the card number.
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("cardNumberField"));
        key(Qt::Key_Tab);
        typeText(QStringLiteral("6"));
        uitest::shoot(window, QStringLiteral("keyboard-form.png"));

        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تمت إضافة المشترك بنجاح"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AddSubscriberScreen")) && depth() == 1 && settled(),
                                 15000);

        const sb::Json rows = Fixture::get().familiesOfAgent();
        bool saved = false;
        for (const auto &row : rows) {
            if (row.value("rationCardNumber", "") == "6199") {
                saved = true;
                QCOMPARE(QString::fromStdString(row.value("headOfHouseholdName", "")),
                         QStringLiteral("سلمان داود"));
                QCOMPARE(QString::fromStdString(row.value("phone", "")), QStringLiteral("07705556666"));
                QCOMPARE(qsizetype(row.at("familyMembers").size()), Subscriber::membersForSize(6).size());
            }
        }
        QVERIFY2(saved, "the family typed in was not saved");
    }

    // A dialog's main answer on Enter, with nothing focused in it; Escape is no.
    void dialogAnswersEnter_data()
    {
        QTest::addColumn<int>("keyPressed");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void dialogAnswersEnter()
    {
        QFETCH(int, keyPressed);
        QFETCH(bool, answer);
        QQmlComponent asker(engine.get());
        asker.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                property int answers: 0
                property bool last
                function ask() {
                    AppNavigator.confirm("سؤال", "هل أنت متأكد؟", function (yes) { last = yes; answers += 1 })
                }
            })",
                      QUrl(QStringLiteral("qrc:/keyboard-test/Asker.qml")));
        std::unique_ptr<QObject> question(asker.create());
        QVERIFY2(question, qPrintable(uitest::describe(asker.errors())));
        QMetaObject::invokeMethod(question.get(), "ask");
        QTRY_VERIFY([&] {
            const auto objects = window->contentItem()->findChildren<QObject *>();
            for (QObject *o : objects)
                if (o->inherits("QQuickDialog") && o->property("opened").toBool())
                    return true;
            return false;
        }());
        key(keyPressed);
        QTRY_COMPARE(question->property("answers").toInt(), 1);
        QCOMPARE(question->property("last").toBool(), answer);
        QCOMPARE(depth(), 1);
    }

    // After a dialog over a pushed screen has closed, the keyboard is the
    // screen's again: Tab moves through it and Escape goes back.
    void escapeAndTabAfterADialog()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("searchField"));
        typeText(QStringLiteral("6101"));
        QTRY_COMPARE(listed(), 1);
        key(Qt::Key_Return);
        QTRY_VERIFY(depth() == 2 && settled());

        QQmlComponent asker(engine.get());
        asker.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                property int answers: 0
                function ask() { AppNavigator.confirm("سؤال", "هل أنت متأكد؟", function (yes) { answers += 1 }) }
            })",
                      QUrl(QStringLiteral("qrc:/keyboard-test/Asker2.qml")));
        std::unique_ptr<QObject> question(asker.create());
        QVERIFY2(question, qPrintable(uitest::describe(asker.errors())));
        QMetaObject::invokeMethod(question.get(), "ask");
        const auto dialogOpen = [&] {
            const auto objects = window->contentItem()->findChildren<QObject *>();
            for (QObject *o : objects)
                if (o->inherits("QQuickPopup") && o->property("visible").toBool())
                    return true;
            return false;
        };
        QTRY_VERIFY(dialogOpen());
        // Answered with the mouse, as most agents do.
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(
            uitest::buttonWithText(uitest::overlay(window->contentItem()), QStringLiteral("لا"))));
        QTRY_COMPARE(question->property("answers").toInt(), 1);
        QTRY_VERIFY(!dialogOpen());
        QCOMPARE(depth(), 2);

        // Tab reaches the page's controls again.
        QQuickItem *before = window->activeFocusItem();
        key(Qt::Key_Tab);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem() != before &&
                    window->activeFocusItem() != window->contentItem());
        key(Qt::Key_Escape);
        QTRY_VERIFY(depth() == 1 && settled());
    }

    // Enter in a dialog's one-line field gives the main answer; a multi-line
    // field keeps Enter for its new line.
    void dialogFieldEnter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("accepted");
        QTest::newRow("one-line field") << QStringLiteral("lineField") << 1;
        QTest::newRow("multi-line field") << QStringLiteral("notesField") << 0;
    }
    void dialogFieldEnter()
    {
        QFETCH(QString, field);
        QFETCH(int, accepted);
        QQmlComponent form(engine.get());
        form.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Dialog {
                property int accepts: 0
                modal: true
                standardButtons: Dialog.Cancel | Dialog.Ok
                onAccepted: accepts += 1
                Column {
                    TextField { objectName: "lineField"; focus: true }
                    TextArea { objectName: "notesField" }
                }
            })",
                     QUrl(QStringLiteral("qrc:/keyboard-test/Form.qml")));
        std::unique_ptr<QObject> dialog(form.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
        QVERIFY2(dialog, qPrintable(uitest::describe(form.errors())));
        // Owned as a screen owns the dialogs it declares.
        dialog->setParent(window->contentItem());
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *input = uitest::find<QQuickItem>(window->contentItem(), field);
        QVERIFY(input);
        input->forceActiveFocus();
        QTRY_COMPARE(focusName(), field);
        typeText(QStringLiteral("١٢"));
        key(Qt::Key_Return);
        if (accepted) {
            QTRY_COMPARE(dialog->property("accepts").toInt(), accepted);
        } else {
            // The new line in the field is the proof that Enter was taken there.
            QTRY_VERIFY(input->property("text").toString().contains(QLatin1Char('\n')));
            QCOMPARE(dialog->property("accepts").toInt(), 0);
            QMetaObject::invokeMethod(dialog.get(), "close");
        }
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // Where the window opens: where it was left while that lies on a screen,
    // else 1280 x 800 fitted to the primary screen and centred on it.
    void windowPlacement_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect laptop(0, 0, 1366, 728);
        const QRect small(0, 0, 1024, 600);
        const QRect right(1366, 0, 1920, 1050);
        QTest::newRow("first run, wide screen")
            << QRect() << QList<QRect>{QRect(0, 0, 1920, 1050)} << QRect(320, 125, 1280, 800);
        QTest::newRow("first run, laptop") << QRect() << QList<QRect>{laptop} << QRect(43, 0, 1280, 728);
        QTest::newRow("first run, small screen") << QRect() << QList<QRect>{small} << small;
        QTest::newRow("left where it was")
            << QRect(100, 50, 900, 600) << QList<QRect>{laptop} << QRect(100, 50, 900, 600);
        QTest::newRow("on the second screen")
            << QRect(1500, 100, 1000, 700) << QList<QRect>{laptop, right} << QRect(1500, 100, 1000, 700);
        QTest::newRow("second screen unplugged")
            << QRect(1500, 100, 1000, 700) << QList<QRect>{laptop} << QRect(43, 0, 1280, 728);
        QTest::newRow("larger than the screen now")
            << QRect(10, 10, 1600, 1000) << QList<QRect>{laptop} << QRect(0, 0, 1366, 728);
        QTest::newRow("hanging over the edge")
            << QRect(700, 500, 800, 400) << QList<QRect>{laptop} << QRect(566, 328, 800, 400);
    }
    void windowPlacement()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(AppSettings::placeWindow(saved, screens), expected);
    }

    // Closing the window keeps its place for the next run; a maximised window
    // keeps the size it had before.
    void windowRemembered()
    {
        QFile::remove(AppSettings::windowStateFile());
        AppSettings *settings = &run->settings;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect first = settings->windowStart();
        QCOMPARE(first.size(), AppSettings::defaultWindowSize.boundedTo(available.size()));
        QCOMPARE(first.center(), available.center());

        const QRect moved(available.x() + 20, available.y() + 30, available.width() / 2,
                          available.height() / 2);
        window->setGeometry(moved);
        QTRY_COMPARE(window->geometry(), moved);
        window->close();
        QCOMPARE(settings->windowStart(), moved);
        QVERIFY(!settings->windowWasMaximized());

        settings->saveWindowGeometry(available, true);
        QCOMPARE(settings->windowStart(), moved);
        QVERIFY(settings->windowWasMaximized());
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
