// The archive tab on the real main window against the real local backend:
// the month chosen in the picker (opened with the mouse, worked with the
// keyboard), the ration chosen in its drop-down, a delivered and a not
// delivered family, a search by card number, and one family's details.

#include "HistoryFixture.h"
#include "UiWindow.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestHistoryUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    template <typename T = QQuickItem> T *find(const QString &name, QObject *under = nullptr) const
    {
        return uitest::find<T>(under ? under : window->contentItem(), name);
    }

    QQuickItem *shown(const QString &name, QObject *under = nullptr) const
    {
        QQuickItem *item = find(name, under);
        return item && item->isVisible() ? item : nullptr;
    }

    QString textOf(const QString &name, QObject *under = nullptr) const
    {
        QQuickItem *item =
            under && !qobject_cast<QQuickItem *>(under) ? inPopup(name, under) : find(name, under);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // An item of a popup: in its content, its header or its footer.
    QQuickItem *inPopup(const QString &name, QObject *popupObject) const
    {
        for (const char *part : {"contentItem", "header", "footer"})
            if (QQuickItem *item = uitest::find(popupObject->property(part).value<QQuickItem *>(), name))
                return item;
        return nullptr;
    }

    // A popup's items live in the window's overlay; the popup object beside its screen.
    QObject *popup(const QString &name) const
    {
        return uitest::find<QObject>(engine->rootObjects().constFirst(), name);
    }

    bool popupShown(const QString &name) const
    {
        QObject *p = popup(name);
        return p && p->property("opened").toBool();
    }

    // The window laid out and drawn, so that a tap lands where the item is drawn.
    void drawn() const
    {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(swapped.wait(10000));
    }

    // Keys typed one by one into the item with the focus.
    void typeText(const char *text) const
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window, *c);
    }

    // Closed to the end of its closing transition (until then it still takes the clicks).
    bool popupGone(const QString &name) const
    {
        QObject *p = popup(name);
        return p && !p->property("visible").toBool();
    }

    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        run->navigation.setIndex(0);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void monthRationSearchAndDetails()
    {
        const Subscriber hussein =
            historytest::addFamily(QStringLiteral("حسين جبار"), QStringLiteral("5501"), 3);
        const Subscriber zainab =
            historytest::addFamily(QStringLiteral("زينب عباس"), QStringLiteral("5502"), 5);
        const sb::Json items = records::parseJson(
            R"({"flour":{"name":"طحين","adultQuota":9,"unit":"كغم"},"sugar":{"name":"سكر","adultQuota":2.5,"unit":"كغم"}})");
        historytest::addRation(QStringLiteral("11"), QStringLiteral("2024-05-02T09:00:00"), {});
        const QString ration = historytest::addRation(
            QStringLiteral("12"), QStringLiteral("2024-05-18T09:00:00"), {zainab, hussein}, items);
        const QString husseinDate = historytest::arabicDate(historytest::deliver(hussein.id, ration));

        run->navigation.setIndex(3);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("HistoryScreen")), 20000);
        QCOMPARE(textOf(QStringLiteral("resultsMessage")), QStringLiteral("الرجاء اختيار شهر وسنة للبدء."));
        QVERIFY(!shown(QStringLiteral("rationBox")));
        QQuickItem *monthButton = shown(QStringLiteral("monthButton"));
        QVERIFY(monthButton);
        drawn();
        QCOMPARE(monthButton->property("text").toString(), QStringLiteral("1. اختر الشهر والسنة"));

        // The picker opens on the present month; closed without a choice, nothing changes.
        QVERIFY(uitest::tap(monthButton));
        QTRY_VERIFY(popupShown(QStringLiteral("monthPicker")));
        QObject *picker = popup(QStringLiteral("monthPicker"));
        QCOMPARE(picker->property("year").toInt(), QDate::currentDate().year());
        QCOMPARE(picker->property("month").toInt(), QDate::currentDate().month());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(popupGone(QStringLiteral("monthPicker")));
        QCOMPARE(monthButton->property("text").toString(), QStringLiteral("1. اختر الشهر والسنة"));

        // Back a year at a time with Page Up, then to May with the arrows.
        QVERIFY(uitest::tap(monthButton));
        QTRY_VERIFY(popupShown(QStringLiteral("monthPicker")));
        for (int y = QDate::currentDate().year(); y > 2024; --y)
            QTest::keyClick(window, Qt::Key_PageUp);
        QCOMPARE(textOf(QStringLiteral("pickerYear"), picker), QStringLiteral("٢٠٢٤"));
        QVERIFY(picker->property("mirrored").toBool());
        for (int m = picker->property("month").toInt(); m - 3 >= 5; m -= 3)
            QTest::keyClick(window, Qt::Key_Up);
        // Right to left: the right arrow goes back a month, the left one forward.
        for (int steps = picker->property("month").toInt() - 5; steps > 0; --steps)
            QTest::keyClick(window, Qt::Key_Right);
        for (int steps = 5 - picker->property("month").toInt(); steps > 0; --steps)
            QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(picker->property("month").toInt(), 5);
        shoot(QStringLiteral("history-picker.png"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(popupGone(QStringLiteral("monthPicker")));
        QCOMPARE(monthButton->property("text").toString(), QStringLiteral("أيار ٢٠٢٤"));

        // The month's rations, newest first, and the hint until one is chosen.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationBox")), 20000);
        QQuickItem *box = find(QStringLiteral("rationBox"));
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("2. اختر رقم الحصة"));
        QCOMPARE(textOf(QStringLiteral("resultsMessage")),
                 QStringLiteral("الرجاء اختيار رقم الحصة لعرض التقرير."));
        QVERIFY(uitest::tap(box));
        QTRY_VERIFY(shown(QStringLiteral("rationOption1")));
        QCOMPARE(textOf(QStringLiteral("rationOption0")), QStringLiteral("حصة رقم: 12 - بتاريخ 2024/05/18"));
        QCOMPARE(textOf(QStringLiteral("rationOption1")), QStringLiteral("حصة رقم: 11 - بتاريخ 2024/05/02"));
        QVERIFY(uitest::tap(shown(QStringLiteral("rationOption0"))));
        QTRY_COMPARE(box->property("displayText").toString(),
                     QStringLiteral("حصة رقم: 12 - بتاريخ 2024/05/18"));

        // A delivered and a not delivered family, by name.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("resultList")), 20000);
        QQuickItem *list = find(QStringLiteral("resultList"));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QTRY_VERIFY(shown(QStringLiteral("resultRow1")));
        QQuickItem *first = find(QStringLiteral("resultRow0"));
        QQuickItem *second = find(QStringLiteral("resultRow1"));
        QCOMPARE(textOf(QStringLiteral("resultName"), first), QStringLiteral("حسين جبار"));
        QCOMPARE(textOf(QStringLiteral("resultStatus"), first),
                 QStringLiteral("تم التسليم بتاريخ: ") + husseinDate);
        QCOMPARE(textOf(QStringLiteral("resultName"), second), QStringLiteral("زينب عباس"));
        QCOMPARE(textOf(QStringLiteral("resultStatus"), second), QStringLiteral("لم يستلم"));
        QVERIFY(!shown(QStringLiteral("resultsMessage")));
        QTRY_VERIFY(!box->property("popup").value<QObject *>()->property("visible").toBool());
        shoot(QStringLiteral("history-results.png"));

        // A search by card number, typed into the field.
        QQuickItem *search = shown(QStringLiteral("searchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        typeText("5502");
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTRY_COMPARE(textOf(QStringLiteral("resultName"), find(QStringLiteral("resultRow0"))),
                     QStringLiteral("زينب عباس"));

        // Her details: not received, and what five persons were entitled to.
        QVERIFY(uitest::tap(find(QStringLiteral("resultRow0"))));
        QTRY_VERIFY(popupShown(QStringLiteral("detailsDialog")));
        QObject *details = popup(QStringLiteral("detailsDialog"));
        QCOMPARE(details->property("title").toString(), QStringLiteral("تفاصيل: زينب عباس"));
        QCOMPARE(textOf(QStringLiteral("detailsRation"), details), QStringLiteral("الحصة: رقم 12"));
        QCOMPARE(textOf(QStringLiteral("detailsStatus"), details), QStringLiteral("الحالة: لم يستلم"));
        QCOMPARE(textOf(QStringLiteral("detailsItem0"), details), QStringLiteral("• طحين: 45.0 كغم"));
        QCOMPARE(textOf(QStringLiteral("detailsItem1"), details), QStringLiteral("• سكر: 12.5 كغم"));
        shoot(QStringLiteral("history-details.png"));
        QVERIFY(uitest::tap(inPopup(QStringLiteral("detailsClose"), details)));
        QTRY_VERIFY(popupGone(QStringLiteral("detailsDialog")));

        // Nothing left by the search.
        search->forceActiveFocus();
        typeText("9");
        QTRY_COMPARE(textOf(QStringLiteral("resultsMessage")), QStringLiteral("لا توجد نتائج بحث مطابقة."));
        QVERIFY(shown(QStringLiteral("resultsMessage")));
        QVERIFY(!shown(QStringLiteral("resultList")));
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TestHistoryUi)
#include "tst_history_ui.moc"
