// Through the real screens: the families tab's import button, a file chosen
// in the file dialog, the preview's counts, one column's mapping changed,
// the import, and the families in the families tab.

#include "Backend.h"
#include "UiWindow.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/ProfileService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// One application window serves both tests: the setup builds the run objects, the engine and the
// window once, and each test then works the screens by looking items up by name and tapping them.
// The helpers start from the window's content item, so they work only between setup and cleanup.
// Screens and the backend answer asynchronously, so each step waits for its visible effect before
// the next one acts. The sheet imported by the first test stays in the shared backend; the second
// test only opens and leaves the import screen, so it does not depend on that.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestImportUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine as its root object, so it dangles once the engine is reset.
    QQuickWindow *window = nullptr;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }

    // Null both for an item that is absent and for one that is hidden. An item scrolled out of
    // view still counts as visible, which is why taps further down need scrollTo first.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    // An absent or hidden item gives an empty string, so comparing with a non-empty text also
    // proves that the item is shown.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QString();
    }

    // False while the stack is busy, and also while there is no stack yet, so a wait on it cannot
    // pass too early.
    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }

    // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test goes on. The same holds for scrollTo and chooseInDialog.
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

    // Scrolls the import screen so that `name` is in view.
    void scrollTo(const QString &name)
    {
        auto *page = find(QStringLiteral("importPage"));
        QQuickItem *item = find(name);
        QVERIFY(page && item);
        // Measured against the moving content rather than the page, so the position does not
        // depend on how far the page is scrolled already.
        const QPointF at =
            item->mapToItem(page->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        // Leaves 8 pixels above the item and stays within the scrollable range. With content 2000
        // high in a page of 700, an item at 1500 gives min(1492, 1300) = 1300, and one at 5 gives
        // max(0, -3) = 0. Content shorter than the page also gives 0.
        page->setProperty(
            "contentY",
            std::max(0.0, std::min(at.y() - 8, page->property("contentHeight").toReal() - page->height())));
        QVERIFY(uitest::nextFrame(window));
    }

    // The dialog is a widget, not part of the QML scene, so find cannot reach it. Hidden dialogs
    // are passed over, which lets a null result mean that it has closed.
    static QFileDialog *fileDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    // Types `file` into the open dialog's name field and presses its Open button.
    void chooseInDialog(const QString &file)
    {
        QTRY_VERIFY(fileDialog());
        QFileDialog *d = fileDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("استيراد العوائل من ملف"));
        // This is the object name inside Qt's own widget dialog; a native system dialog would have
        // no such child.
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        name->clear();
        // One key event per character, carrying its text with no key code, so any character of the
        // path can be typed whatever the keyboard layout.
        for (const QChar c : file)
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(name->text(), file);
        QPushButton *open = d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
        QVERIFY(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(!fileDialog());
    }

    QStringList listedNames() const
    {
        QStringList out;
        auto *list = find(QStringLiteral("familyList"));
        const int count = list ? list->property("count").toInt() : 0;
        for (int i = 0; i < count; ++i) {
            // A row whose item is not created yet gives an empty name in its place, so a waiting
            // comparison keeps trying instead of matching a shortened list.
            QQuickItem *row = find(QStringLiteral("familyRow%1").arg(i));
            out << (row ? row->property("name").toString() : QString());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // The first-run setup is done: its dialog would cover the home screen.
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        // A family the sheet matches by its card number, its debt different.
        Fixture::get().addFamily({QStringLiteral("سلمان داود"), QStringLiteral("9001"), 6,
                                  QStringLiteral("active"), 100, QStringLiteral("07705550001")});
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        // A QML file that fails to load leaves the list of root objects empty; load itself returns
        // nothing.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void importFromTheFamiliesTab()
    {
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(), QStringList({QStringLiteral("سلمان داود")}), 10000);
        QVERIFY(uitest::tap(shown(QStringLiteral("importListButton"))));
        QTRY_VERIFY(shown(QStringLiteral("ImportScreen")) && settled());
        QVERIFY(uitest::tap(shown(QStringLiteral("chooseFileButton"))));
        chooseInDialog(
            QStringLiteral(SUNBULON_TEST_SOURCE_DIR "/../../sheets/data/libreoffice-families.xlsx"));

        // The preview: two new, one matched whose debt would change.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("previewCard")), 20000);
        QTRY_COMPARE(textOf(QStringLiteral("kind0")), QStringLiteral("جديدة (2)"));
        QCOMPARE(textOf(QStringLiteral("kind1")), QStringLiteral("تتغير (1)"));
        QCOMPARE(textOf(QStringLiteral("kind3")), QStringLiteral("مرفوضة (0)"));
        QCOMPARE(textOf(QStringLiteral("fileNote")), QStringLiteral("libreoffice-families.xlsx"));
        shoot(QStringLiteral("import-mapping.png"));
        // The matched family, with exactly what would change.
        scrollTo(QStringLiteral("previewCard"));
        QVERIFY(uitest::tap(shown(QStringLiteral("kind1"))));
        QTRY_COMPARE(find(QStringLiteral("entriesList"))->property("count").toInt(), 1);
        QVERIFY(shown(QStringLiteral("updateSwitch"))->property("checked").toBool());
        QVERIFY(uitest::nextFrame(window));
        shoot(QStringLiteral("import-changes.png"));
        // Back to the new families: the later check for two entries relies on this choice.
        QVERIFY(uitest::tap(shown(QStringLiteral("kind0"))));

        // The debt column taken as nothing: the matched family no longer changes.
        scrollTo(QStringLiteral("mapping5"));
        QQuickItem *combo = shown(QStringLiteral("mapping5"));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("الدين"));
        QVERIFY(uitest::tap(combo));
        // The arrow keys below are meant for the list, so it must be fully open first.
        QTRY_VERIFY(combo->property("popup").value<QObject *>()->property("opened").toBool());
        // The highlight starts at the debt entry, and seven steps up must reach the entry that
        // imports nothing. A choice added between the two would call for more steps.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Return);
        // The columns are drawn again from the new mapping: the box is a new one.
        QTRY_COMPARE(find(QStringLiteral("mapping5"))->property("displayText").toString(),
                     QStringLiteral("لا يُستورد"));
        QTRY_COMPARE(textOf(QStringLiteral("kind1")), QStringLiteral("تتغير (0)"));
        QCOMPARE(textOf(QStringLiteral("kind2")), QStringLiteral("دون تغيير (1)"));

        scrollTo(QStringLiteral("previewCard"));
        QTRY_COMPARE(find(QStringLiteral("entriesList"))->property("count").toInt(), 2);
        shoot(QStringLiteral("import-preview.png"));
        scrollTo(QStringLiteral("importButton"));
        QVERIFY(uitest::tap(shown(QStringLiteral("importButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("summaryLabel")), 20000);
        // The matched family, now unchanged, is counted neither as updated nor as left.
        QCOMPARE(textOf(QStringLiteral("summaryLabel")), QStringLiteral("أضيفت 2 عائلة، وحُدّثت 0، وتُركت 0"));
        // The dashboard counts them.
        QTRY_COMPARE_WITH_TIMEOUT(run->dashboard.totalFamilies(), 3, 10000);
        scrollTo(QStringLiteral("summaryCard"));
        shoot(QStringLiteral("import-summary.png"));

        // Back on the families tab, the sheet's families are listed.
        QVERIFY(uitest::tap(shown(QStringLiteral("closeButton"))));
        // Waits until the screen is gone from the scene, not merely hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("ImportScreen")) && settled(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(),
                                  QStringList({QStringLiteral("سلمان داود"), QStringLiteral("مصطفى جواد"),
                                               QStringLiteral("هدى عباس")}),
                                  10000);
    }

    // The home screen's family card opens the same screen.
    void importFromTheHomeScreen()
    {
        run->navigation.setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("importFamiliesButton")), 10000);
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(shown(QStringLiteral("importFamiliesButton"))));
        QTRY_VERIFY(shown(QStringLiteral("ImportScreen")) && settled());
        // Searched within the import screen, so that a button of the same name elsewhere is not
        // taken.
        QQuickItem *back = uitest::find(shown(QStringLiteral("ImportScreen")), QStringLiteral("backButton"));
        QVERIFY(back && back->isVisible() && back->isEnabled());
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(back));
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("ImportScreen")) && settled(), 10000);
        QVERIFY(shown(QStringLiteral("HomeScreen")));
    }

    void cleanupTestCase()
    {
        // The engine goes first, since its QML may still use the run objects while it is torn
        // down.
        engine.reset();
        run.reset();
    }
};

// Provides a QApplication, which the widget file dialog needs.
QTEST_MAIN(TestImportUi)
#include "tst_import_ui.moc"
