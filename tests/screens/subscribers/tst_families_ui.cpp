// Through the real screens: add two families with the form, see them in name
// order, search one, remove it.

#include "Backend.h"
#include "UiWindow.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestFamiliesUi : public QObject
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

    // Screenshots for a person to look at, when asked for.
    void snapshot(const char *name)
    {
        const QByteArray dir = qgetenv("SUNBULON_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                                      QStringLiteral(".png"));
    }

    // Pushes and pops slide: wait until the stack stands still before tapping.
    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }

    // Scrolls the form to its buttons, as a finger would before tapping them.
    void scrollFormDown()
    {
        QQuickItem *scroll = find(QStringLiteral("formScroll"));
        if (scroll)
            scroll->setProperty("contentY",
                                std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
        QTest::qWait(50);
    }

    void type(const QString &field, const QString &text)
    {
        QQuickItem *input = find(field);
        QVERIFY2(input, qPrintable(field));
        input->setProperty("text", text);
    }

    // Digits typed on the keyboard, into whatever has the focus.
    void typeKeys(const QString &digits)
    {
        for (const QChar c : digits)
            QTest::keyClick(window, c.toLatin1());
    }

    QStringList listedNames() const
    {
        QStringList out;
        auto *list = find(QStringLiteral("familyList"));
        if (!list)
            return out;
        const int count = list->property("count").toInt();
        for (int i = 0; i < count; ++i) {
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
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void addSearchRemove()
    {
        // The families tab opens on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("listMessage")), 10000);
        QCOMPARE(find(QStringLiteral("listMessage"))->property("text").toString(),
                 QStringLiteral("لا يوجد مشتركين مطابقين للفلتر"));

        // Two families through the form: the first with "save and add another".
        QVERIFY(uitest::tap(find(QStringLiteral("addButton"))));
        QTRY_VERIFY(shown(QStringLiteral("AddSubscriberScreen")));
        QTRY_VERIFY(shown(QStringLiteral("saveAndAddButton")) && settled());
        type(QStringLiteral("nameField"), QStringLiteral("ياسر كاظم"));
        type(QStringLiteral("phoneField"), QStringLiteral("07701112222"));
        type(QStringLiteral("cardNumberField"), QStringLiteral("5501"));
        type(QStringLiteral("personsField"), QStringLiteral("5"));
        snapshot("families-form");
        // A check failing first: its message under the field, nothing saved.
        type(QStringLiteral("personsField"), QStringLiteral("0"));
        scrollFormDown();
        QVERIFY(uitest::tap(find(QStringLiteral("saveAndAddButton"))));
        QTRY_VERIFY(shown(QStringLiteral("personsFieldError")));
        QCOMPARE(find(QStringLiteral("personsFieldError"))->property("text").toString(),
                 QStringLiteral("يجب أن يكون العدد 1 على الأقل"));
        snapshot("families-form-check");
        type(QStringLiteral("personsField"), QStringLiteral("5"));
        scrollFormDown();
        QVERIFY(uitest::tap(find(QStringLiteral("saveAndAddButton"))));
        QTRY_VERIFY(!shown(QStringLiteral("personsFieldError")));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تمت إضافة المشترك بنجاح"), 10000);
        QTRY_COMPARE(find(QStringLiteral("nameField"))->property("text").toString(), QString());

        type(QStringLiteral("nameField"), QStringLiteral("باسم جواد"));
        type(QStringLiteral("phoneField"), QStringLiteral("07703334444"));
        type(QStringLiteral("cardNumberField"), QStringLiteral("5502"));
        type(QStringLiteral("personsField"), QStringLiteral("2"));
        QTRY_VERIFY(shown(QStringLiteral("saveButton")));
        scrollFormDown();
        QVERIFY(uitest::tap(find(QStringLiteral("saveButton"))));
        QTRY_VERIFY(shown(QStringLiteral("saveBusy")));
        // The form closes once its success bar has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AddSubscriberScreen")) && settled(), 15000);
        QVERIFY(!run->messageBar.shown());

        // Both, in name order.
        QTRY_COMPARE_WITH_TIMEOUT(
            listedNames(), (QStringList{QStringLiteral("باسم جواد"), QStringLiteral("ياسر كاظم")}), 10000);
        snapshot("families-list");
        const QStringList costly = uitest::softwareCostlyItems(window->contentItem());
        QVERIFY2(costly.isEmpty(), qPrintable(costly.join(QStringLiteral(", "))));

        // Search one by its card number.
        type(QStringLiteral("searchField"), QStringLiteral("5501"));
        QTRY_COMPARE(listedNames(), QStringList{QStringLiteral("ياسر كاظم")});

        // Remove it: the home screen's delete entry sets the mode; tap, confirm.
        run->navigation.setActionAndNavigate(NavigationProvider::SubscriberAction::Delete);
        QTRY_VERIFY(shown(QStringLiteral("familyRow0")));
        QVERIFY(uitest::tap(find(QStringLiteral("familyRow0"))));
        QTRY_VERIFY(
            window->contentItem() &&
            uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("deleteConfirm")) &&
            uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("deleteConfirm"))->isVisible());
        QTest::qWait(400); // the dialog's opening transition
        snapshot("families-delete");
        QVERIFY(
            uitest::tap(uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("deleteConfirm"))));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم حذف المشترك بنجاح (مؤرشف)"),
                                  10000);
        QCOMPARE(run->navigation.pendingAction(), NavigationProvider::SubscriberAction::View);
        QTRY_VERIFY(shown(QStringLiteral("listMessage")));
        QCOMPARE(find(QStringLiteral("listMessage"))->property("text").toString(),
                 QStringLiteral("لا توجد نتائج بحث مطابقة"));

        type(QStringLiteral("searchField"), QString());
        QTRY_COMPARE(listedNames(), QStringList{QStringLiteral("باسم جواد")});
        snapshot("families-after-removal");

        // In view mode a tap opens the family's page (once the dialog has gone).
        QTRY_VERIFY(
            !uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("deleteConfirm")) ||
            !uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("deleteConfirm"))->isVisible());
        QVERIFY(uitest::tap(find(QStringLiteral("familyRow0"))));
        QTRY_VERIFY(shown(QStringLiteral("SubscriberDetailsScreen")) && settled());
        snapshot("families-page");
        QVERIFY(uitest::tap(find(QStringLiteral("backButton"))));
        QTRY_VERIFY(!find(QStringLiteral("SubscriberDetailsScreen")) && settled());

        // A suspended family is marked; the list follows writes made elsewhere.
        Fixture::get().addFamily(
            {QStringLiteral("سعدية موقوفة"), QStringLiteral("7001"), 3, QStringLiteral("suspended"), 2500});
        Fixture::get().addFamily(
            {QStringLiteral("جميل مدين"), QStringLiteral("7002"), 4, QStringLiteral("active"), 1000});
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(),
                                  (QStringList{QStringLiteral("باسم جواد"), QStringLiteral("جميل مدين"),
                                               QStringLiteral("سعدية موقوفة")}),
                                  10000);
        QQuickItem *suspendedRow = find(QStringLiteral("familyRow2"));
        QVERIFY(suspendedRow->property("suspended").toBool());
        QVERIFY(uitest::find(suspendedRow, QStringLiteral("suspendedMark"))->isVisible());
        QVERIFY(
            !uitest::find(find(QStringLiteral("familyRow1")), QStringLiteral("suspendedMark"))->isVisible());
        snapshot("families-states");

        // Saving the list as a file: the file dialog offers the title as the
        // name, in a folder that need not exist yet; the file is a PDF.
        QVERIFY(uitest::tap(find(QStringLiteral("saveListButton"))));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = saveDialog()));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("قائمة العوائل الإجمالية.pdf"));
        QVERIFY(QDir(dialog->directory()).exists());
        if (!uitest::screenshotDir().isEmpty())
            QVERIFY(
                dialog->grab().save(uitest::screenshotDir() + QStringLiteral("/families-save-dialog.png")));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("جديد/عوائل.pdf"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        name->setFocus();
        name->setText(target);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        QTRY_VERIFY(!saveDialog());
        QTRY_VERIFY(QFile::exists(target));
        // The keyboard is the window's again (Escape, Tab, Enter reach it).
        QTRY_COMPARE(QGuiApplication::focusWindow(), window);
        QFile pdf(target);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        QCOMPARE(run->messageBar.kind(), MessageBar::Success);
    }

    // A new family with a card number one of the agent's families has (typed
    // in Arabic-Indic digits): the question names that family; going back
    // saves nothing, "فتح العائلة" opens it, "حفظ رغم ذلك" adds the second one.
    void duplicateCardAsksFirst()
    {
        QTRY_VERIFY_WITH_TIMEOUT(listedNames().contains(QStringLiteral("جميل مدين")), 10000);
        const auto families = [] { return Fixture::get().familiesOfAgent().size(); };
        const size_t before = families();
        const auto openForm = [&] {
            QVERIFY(uitest::tap(find(QStringLiteral("addButton"))));
            QTRY_VERIFY(shown(QStringLiteral("AddSubscriberScreen")));
            QTRY_VERIFY(shown(QStringLiteral("saveButton")) && settled());
            type(QStringLiteral("nameField"), QStringLiteral("جميل مدين الثاني"));
            type(QStringLiteral("phoneField"), QStringLiteral("07705556666"));
            type(QStringLiteral("cardNumberField"), QStringLiteral("٧٠٠٢"));
            type(QStringLiteral("personsField"), QStringLiteral("3"));
            scrollFormDown();
        };
        const auto dialogShown = [&] {
            QObject *d = uitest::find<QObject>(window->contentItem(), QStringLiteral("duplicateCardDialog"));
            return d && d->property("opened").toBool();
        };
        const auto answer = [&](const QString &text) {
            QVERIFY(uitest::nextFrame(window));
            QVERIFY(uitest::tap(uitest::buttonWithText(uitest::overlay(window->contentItem()), text)));
        };

        openForm();
        QVERIFY(uitest::tap(find(QStringLiteral("saveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        const QString question =
            uitest::find<QObject>(window->contentItem(), QStringLiteral("duplicateCardDialog"))
                ->property("message")
                .toString();
        QVERIFY2(question.contains(QStringLiteral("7002")) &&
                     question.contains(QStringLiteral("جميل مدين")) &&
                     question.contains(QStringLiteral("(4 أفراد)")),
                 qPrintable(question));
        QVERIFY(uitest::nextFrame(window));
        snapshot("families-warning-duplicate-card");
        answer(QStringLiteral("رجوع"));
        // Gone, its exit transition over (until then it takes the taps).
        QTRY_VERIFY(!uitest::find<QObject>(window->contentItem(), QStringLiteral("duplicateCardDialog"))
                         ->property("visible")
                         .toBool());
        QVERIFY(shown(QStringLiteral("AddSubscriberScreen")));
        QCOMPARE(families(), before);

        // Open the family that has the number: the form gives way to its page.
        QVERIFY(uitest::tap(find(QStringLiteral("saveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        answer(QStringLiteral("فتح العائلة"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")) && settled(), 10000);
        QVERIFY(!find(QStringLiteral("AddSubscriberScreen")));
        QCOMPARE(
            qvariant_cast<Subscriber>(find(QStringLiteral("SubscriberDetailsScreen"))->property("subscriber"))
                .rationCardNumber,
            QStringLiteral("7002"));
        QCOMPARE(families(), before);
        QVERIFY(uitest::tap(find(QStringLiteral("backButton"))));
        QTRY_VERIFY(!find(QStringLiteral("SubscriberDetailsScreen")) && settled());

        // Saved all the same: a second family on the card.
        openForm();
        QVERIFY(uitest::tap(find(QStringLiteral("saveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        answer(QStringLiteral("حفظ رغم ذلك"));
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AddSubscriberScreen")) && settled(), 15000);
        QCOMPARE(families(), before + 1);
    }

    // The counter by keyboard alone: the search field has the focus when the
    // tab shows and, back from a family, holds its text selected; Up and Down
    // move through several results and Enter opens the highlighted one (one
    // result: Enter opens it); the clear button empties the field; Tab
    // reaches the rows (after the filters), where Down and Enter open a family.
    void keyboardDrivesTheList()
    {
        run->navigation.setIndex(NavigationProvider::HomeTab);
        Fixture::get().newAgent();
        Fixture::get().addFamily({QStringLiteral("علي حسن"), QStringLiteral("8101"), 2});
        Fixture::get().addFamily({QStringLiteral("علي كريم"), QStringLiteral("8102"), 3});
        Fixture::get().addFamily({QStringLiteral("زينب عباس"), QStringLiteral("9001"), 4});
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        const QStringList all{QStringLiteral("زينب عباس"), QStringLiteral("علي حسن"),
                              QStringLiteral("علي كريم")};
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(), all, 10000);
        QQuickItem *search = find(QStringLiteral("searchField"));
        QTRY_COMPARE(window->activeFocusItem(), search);

        QObject *model = find<QObject>(QStringLiteral("familiesModel"));
        QVERIFY(model);
        QSignalSpy opened(model, SIGNAL(detailsRequested(QVariant)));
        const auto openedName = [&] {
            return opened.isEmpty() ? QString()
                                    : opened.takeFirst().at(0).value<Subscriber>().headOfHouseholdName;
        };
        const auto highlighted = [&](int row) {
            QQuickItem *item = find(QStringLiteral("familyRow%1").arg(row));
            return item && item->property("highlighted").toBool();
        };
        const auto backToList = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")) && settled(), 10000);
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("SubscriberDetailsScreen")) && settled(), 10000);
            QTRY_COMPARE(window->activeFocusItem(), search);
        };

        // Two results: Enter alone opens nothing; Down, Down, Up, Down reach
        // the second and Enter opens it.
        typeKeys(QStringLiteral("810"));
        QTRY_COMPARE(listedNames(), (QStringList{QStringLiteral("علي حسن"), QStringLiteral("علي كريم")}));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(opened.count(), 0);
        QVERIFY(!highlighted(0) && !highlighted(1));
        QTest::keyClick(window, Qt::Key_Down);
        QVERIFY(highlighted(0));
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down); // stays on the last
        QVERIFY(highlighted(1) && !highlighted(0));
        QTest::keyClick(window, Qt::Key_Up);
        QVERIFY(highlighted(0));
        QTest::keyClick(window, Qt::Key_Down);
        uitest::nextFrame(window);
        snapshot("families-keyboard-highlight");
        QCOMPARE(window->activeFocusItem(), search); // the field keeps the focus throughout
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(openedName(), QStringLiteral("علي كريم"));
        backToList();
        QCOMPARE(search->property("selectedText").toString(), QStringLiteral("810"));

        // The next card typed replaces the selected text; its one result opens
        // with Enter. Typed this fast, four characters and Enter are also what
        // a card scanner sends, which opens the same family by itself: either
        // way that family's page is the one shown, once.
        typeKeys(QStringLiteral("9001"));
        QCOMPARE(search->property("text").toString(), QStringLiteral("9001"));
        QTRY_COMPARE(listedNames(), QStringList{QStringLiteral("زينب عباس")});
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")), 10000);
        QCOMPARE(
            qvariant_cast<Subscriber>(find(QStringLiteral("SubscriberDetailsScreen"))->property("subscriber"))
                .headOfHouseholdName,
            QStringLiteral("زينب عباس"));
        opened.clear();
        backToList();

        // The clear button empties the field and leaves the focus in it.
        QQuickItem *clear = shown(QStringLiteral("clearSearchButton"));
        QVERIFY(clear);
        QCOMPARE(clear->property("text").toString(), QStringLiteral("مسح البحث"));
        QVERIFY(uitest::tap(clear));
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(!shown(QStringLiteral("clearSearchButton")));
        QTRY_COMPARE(listedNames(), all);
        QCOMPARE(window->activeFocusItem(), search);

        // Tab reaches the rows, after the filters: the first is highlighted,
        // Down, Enter opens the second.
        QQuickItem *list = find(QStringLiteral("familyList"));
        for (int tabs = 0; tabs < 8 && !list->hasActiveFocus(); ++tabs)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        QVERIFY(highlighted(0));
        QTest::keyClick(window, Qt::Key_Down);
        QVERIFY(highlighted(1));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(openedName(), QStringLiteral("علي حسن"));
        backToList();

        // Shown anew, the tab puts the focus in its (empty) field again.
        run->navigation.setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY(!find(QStringLiteral("SubscribersScreen")));
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_VERIFY(find(QStringLiteral("searchField")));
        search = find(QStringLiteral("searchField"));
        QTRY_COMPARE(window->activeFocusItem(), search);
        QCOMPARE(search->property("text").toString(), QString());
    }

    // A wide window lists the families as a table: persons, phone, debt and
    // the latest ration's state beside each name, the state following a
    // delivery made on another computer; a narrow one keeps its single column.
    void wideWindowShowsColumns()
    {
        run->navigation.setIndex(NavigationProvider::HomeTab);
        Fixture &fx = Fixture::get();
        fx.newAgent();
        const QString full = fx.addFamily({QStringLiteral("أحمد جاسم"), QStringLiteral("6101"), 4,
                                           QStringLiteral("active"), 0, QStringLiteral("07801234567")});
        const QString partial =
            fx.addFamily({QStringLiteral("بشرى علي"), QStringLiteral("6102"), 2, QStringLiteral("active"),
                          12500, QStringLiteral("07712345678")});
        const QString none = fx.addFamily({QStringLiteral("تحسين كامل"), QStringLiteral("6103"), 6,
                                           QStringLiteral("suspended"), 0, QStringLiteral("07509876543")});
        const QString ration = fx.addRation({QStringLiteral("flour"), QStringLiteral("rice")});
        fx.deliver(full, ration, {QStringLiteral("flour"), QStringLiteral("rice")});
        fx.deliver(partial, ration, {QStringLiteral("rice")});

        run->messageBar.hide(); // the bar of an earlier step would cover the list
        // A window restored maximized keeps the screen's size: sized by hand, it is a normal one.
        window->showNormal();
        window->resize(1280, 800);
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        QTRY_COMPARE_WITH_TIMEOUT(listedNames().size(), 3, 10000);
        QTRY_VERIFY(shown(QStringLiteral("familyColumnsHeader")));
        const auto cell = [&](int row, const char *column) {
            QQuickItem *r = find(QStringLiteral("familyRow%1").arg(row));
            QQuickItem *c = r ? uitest::find(r, QString::fromLatin1(column)) : nullptr;
            return c && c->isVisible() ? c->property("text").toString() : QStringLiteral("<hidden>");
        };
        // In name order: أحمد, بشرى, تحسين.
        QTRY_COMPARE_WITH_TIMEOUT(cell(0, "stateColumn"), QStringLiteral("مستلم"), 10000);
        QCOMPARE(cell(1, "stateColumn"), QStringLiteral("مستلم جزئياً"));
        QCOMPARE(cell(2, "stateColumn"), QStringLiteral("لم يستلم"));
        QCOMPARE(cell(0, "personsColumn"), QStringLiteral("4"));
        QCOMPARE(cell(1, "phoneColumn"), QStringLiteral("\u200E07712345678"));
        QCOMPARE(cell(1, "debtColumn"), QStringLiteral("\u200E12500 د.ع"));
        QCOMPARE(cell(0, "debtColumn"), QStringLiteral("—"));
        QVERIFY(uitest::nextFrame(window));
        snapshot("families-wide-1280x800");

        // Another computer hands the suspended family one material.
        std::unique_ptr<sb::SupabaseClient> second = fx.secondClient(fx.email());
        support::deliver(*second, none, ration, {QStringLiteral("flour")});
        QTRY_COMPARE_WITH_TIMEOUT(cell(2, "stateColumn"), QStringLiteral("مستلم جزئياً"), 10000);

        window->resize(1920, 1080);
        QTRY_COMPARE(find(QStringLiteral("SubscribersScreen"))->width(), 1920.0);
        QVERIFY(uitest::nextFrame(window));
        snapshot("families-wide-1920x1080");

        window->resize(800, 780);
        QTRY_VERIFY(!shown(QStringLiteral("familyColumnsHeader")));
        QCOMPARE(cell(0, "stateColumn"), QStringLiteral("<hidden>"));
        QCOMPARE(cell(0, "phoneColumn"), QStringLiteral("<hidden>"));
        QVERIFY(shown(QStringLiteral("familyRow0")));
    }

    void cleanupTestCase() { engine.reset(); }

private:
    static QFileDialog *saveDialog()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
};

QTEST_MAIN(TestFamiliesUi)
#include "tst_families_ui.moc"
