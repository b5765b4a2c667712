// The change record on the real screens against the real local backend: a
// family's debt changed on its page, then its history opened from there
// showing the change before → after; the whole record from the home screen,
// read further as the agent scrolls, searched by a family's name, narrowed
// to days picked on the calendar, and saved to PDF, read back with pdftotext.
// A plain GUI application: printing offers to save the file.
#undef QT_WIDGETS_LIB
#include "Backend.h"
#include "ReceiptPdf.h"
#include "UiWindow.h"
#include "presentation/screens/change_log/ChangeLogViewModel.h"
#include "qmlsingletons.h"
#include "services/ProfileService.h"

#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives one main window through three scenarios that Qt Test runs in the order the slots are
// declared, over one engine, one window and one shared backend fixture. Each scenario prepares its
// data through the fixture, reaches a screen by tapping, then checks both the view model's lines
// and what the items display. The slots lean on each other: the first two go back to the bottom
// screen when done, and the last reads the ration and hand-over that the second one recorded.
// Items are looked up again by object name as they are needed, and because loading and transitions
// are asynchronous, checks wait for a condition with a timeout.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestChangeLogUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after run, so default destruction also takes the engine down first, in the order
    // cleanupTestCase() uses.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned: this is the engine's root object and dangles once the engine is reset.
    QQuickWindow *window = nullptr;

    // Searches the whole window, so a name can also match an item of a screen kept beneath the
    // current one on the stack. Names that several screens use, such as backButton, are therefore
    // looked up from top() instead.
    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // Null until the stack exists and has a current item, so conditions that are polled test it
    // before reading from it.
    QQuickItem *top() const
    {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // The stack is busy while a push or pop is animating. Its current item has already changed by
    // then, so a screen's name alone does not tell that its items have come to rest and can be
    // tapped.
    bool settled() const
    {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    bool onTop(const char *screen) const
    {
        return top() && top()->objectName() == QLatin1String(screen) && settled();
    }
    // Null while a screen without this model is on top. The tests dereference the result directly,
    // which holds only after they have waited for onTop("ChangeLogScreen").
    ChangeLogViewModel *record() const
    {
        return top() ? uitest::find<ChangeLogViewModel>(top(), QStringLiteral("changeLogModel")) : nullptr;
    }
    // Entries loaded into the list, not rows in view. A missing list gives -1, so waiting for 0
    // entries cannot succeed merely because the screen has no list yet.
    int shownEntries() const
    {
        QQuickItem *list = top() ? uitest::find<QQuickItem>(top(), QStringLiteral("entryList")) : nullptr;
        return list ? list->property("count").toInt() : -1;
    }
    // Read from the model rather than the rows, since a list view creates items only around its
    // visible part. The order is that of the lines, newest first.
    QStringList titles() const
    {
        QStringList out;
        if (ChangeLogViewModel *vm = record())
            for (const changewords::ChangeLine &l : vm->entries()->lines())
                out << l.title;
        return out;
    }
    // Dialogs are searched as plain objects under the window because a popup is not itself a
    // visual item. "opened" turns true only when the opening transition has ended, so keys sent
    // afterwards reach a dialog that is ready.
    bool dialogOpen(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("opened").toBool())
                return true;
        return false;
    }
    // Not the opposite of dialogOpen(): while a dialog is closing, "opened" is already false but
    // "visible" is still true, and both methods return false. With no dialog of that name the
    // answer is true.
    bool dialogGone(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("visible").toBool())
                return false;
        return true;
    }
    // Scrolls the family page so that `item` is inside the window.
    void reveal(QQuickItem *item)
    {
        QQuickItem *body = find(QStringLiteral("detailsBody"));
        if (!body || !item)
            return;
        auto *content = body->property("contentItem").value<QQuickItem *>();
        // Measured inside the scrolled content, so the result does not depend on how far the page
        // is scrolled at the moment.
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        // The floor of 0 covers content shorter than the page, where a negative upper bound would
        // make the clamp below undefined.
        const qreal maxY = std::max(0.0, body->property("contentHeight").toReal() - body->height());
        // Puts the item a third of the way down where possible. With a page 600 high and content
        // 1500 high, maxY is 900: an item at 1000 gives 1000 - 200 = 800, while one at 100 gives
        // -100 and is held at 0.
        body->setProperty("contentY", std::clamp(y - body->height() / 3, 0.0, maxY));
        QCoreApplication::processEvents();
    }
    // Returns false while the list or the family's row is not there yet, which lets the caller
    // repeat the call until the row has loaded.
    bool openFamily(const QString &name)
    {
        QQuickItem *list = find(QStringLiteral("familyList"));
        if (!list)
            return false;
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            // A row that is counted may have no item yet, so a null is skipped and not taken for
            // the end of the list.
            QQuickItem *row = find(QStringLiteral("familyRow%1").arg(i));
            if (row && row->property("name").toString() == name)
                return uitest::tap(row);
        }
        return false;
    }
    // Keys typed one by one into the item with the focus, no Enter after them.
    void typeText(const QString &text) const
    {
        // The character travels as the event's text; the key code is filled in only for digits, so
        // '7' gives Key_0 + 7 = Key_7 and an Arabic letter gives Key_unknown. Sending to the
        // window lets it pass the key on to whichever item has the focus, so callers wait for the
        // focus first.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window,
                                c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }
    // Picks a day on the calendar the button opens: `back` days before today.
    bool pickDay(const QString &button, int back)
    {
        if (!uitest::tap(uitest::find<QQuickItem>(top(), button)))
            return false;
        // The QTRY macros leave a function with a bare return, which a bool method cannot do, so
        // the wait is qWaitFor and a timeout comes back as false for the caller's QVERIFY.
        if (!QTest::qWaitFor([&] { return dialogOpen(QStringLiteral("datePickerDialog")); }, 20000))
            return false;
        // Right to left: the right arrow is the day before.
        for (int i = 0; i < back; ++i)
            QTest::keyClick(window, Qt::Key_Right);
        // Accepts the highlighted day. With back = 0 no arrow is sent and the day the calendar
        // opened on is taken, which the callers expect to be today.
        QTest::keyClick(window, Qt::Key_Return);
        return QTest::qWaitFor([&] { return dialogGone(QStringLiteral("datePickerDialog")); }, 20000);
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
        // A failed load does not throw, it leaves the list of root objects empty; without this
        // check constFirst() would read from an empty list.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 820);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // The engine goes first, so the QML objects are destroyed while the objects in run still
    // exist.
    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }

    // The debt changed on the family's page; its history, opened from the
    // page, shows the debt book's entry of it, the change with the amount
    // before and after, then the family's addition.
    void aFamilysHistoryShowsItsChange()
    {
        Fixture::get().addFamily({QStringLiteral("سلمى جواد"), QStringLiteral("4401"), 3});
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("familyRow0")) && settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(openFamily(QStringLiteral("سلمى جواد")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(onTop("SubscriberDetailsScreen"), 20000);

        QQuickItem *amount = find(QStringLiteral("debtAmountField"));
        QVERIFY(amount);
        reveal(amount);
        QVERIFY(uitest::tap(amount));
        QTRY_VERIFY(amount->hasActiveFocus());
        // Selects what the field holds, so that the typed digits replace it instead of being added
        // to it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("750"));
        QTRY_COMPARE(amount->property("text").toString(), QStringLiteral("750"));
        QQuickItem *save = find(QStringLiteral("debtSaveButton"));
        reveal(save);
        QVERIFY(uitest::tap(save));
        // The message marks the save as finished. Opening the history before it could load a
        // record without the change.
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم حفظ معلومات الدين بنجاح."),
                                  20000);

        QQuickItem *history = find(QStringLiteral("changeHistoryButton"));
        QVERIFY(history);
        reveal(history);
        // Lets a frame be drawn after the scroll, so the tap lands where the button now is.
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(history));
        QTRY_VERIFY_WITH_TIMEOUT(onTop("ChangeLogScreen"), 20000);
        // One entry comes from adding the family and two from the single save. Newest first, this
        // puts the family's own change at index 1, which the checks below rely on.
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 3, 20000);
        QCOMPARE(top()->property("title").toString(), QStringLiteral("سجل تغييرات العائلة: سلمى جواد"));
        // Gathered before the comparison only so that a failure message can show the recorded
        // fields beside the titles.
        QStringList changed;
        for (const changewords::FieldChange &f : record()->entries()->lines().at(1).fields)
            changed << f.name + u'|' + f.before + u'|' + f.after;
        QVERIFY2(titles() ==
                     (QStringList{QStringLiteral("قيد في دفتر الدين"), QStringLiteral("عُدّل دين العائلة"),
                                  QStringLiteral("أُضيفت العائلة")}),
                 qPrintable(titles().join(u',') + " / " + changed.join(u',')));
        // The change as the row reads it: the amount before, an arrow, the amount after.
        QTRY_VERIFY(shown(QStringLiteral("entryRow1")));
        QQuickItem *row = find(QStringLiteral("entryRow1"));
        QCOMPARE(uitest::find<QQuickItem>(row, QStringLiteral("entryTitle"))->property("text").toString(),
                 QStringLiteral("عُدّل دين العائلة"));
        QCOMPARE(uitest::find<QQuickItem>(row, QStringLiteral("entryAbout"))->property("text").toString(),
                 QStringLiteral("العائلة: سلمى جواد (البطاقة 4401)"));
        QQuickItem *field = uitest::find<QQuickItem>(row, QStringLiteral("entryField0"));
        QVERIFY(field);
        // Saving the debt must record that field alone; the check also makes the at(0) below
        // valid.
        QCOMPARE(record()->entries()->lines().at(1).fields.size(), 1);
        const changewords::FieldChange debt = record()->entries()->lines().at(1).fields.at(0);
        // U+200E is an invisible left-to-right mark that the model puts before each amount for
        // display within right-to-left text. It is part of the string and has to be in the
        // expected value.
        QCOMPARE(debt.name + u'|' + debt.before + u'|' + debt.after,
                 QStringLiteral("الدين|\u200E0 د.ع|\u200E750 د.ع"));
        // Shown as "الدين: 0 د.ع ← 750 د.ع", the amount before greyed.
        const QString shownText = field->property("text").toString();
        // The order of first matches is what counts. "0 د.ع" also occurs inside "750 د.ع", so if
        // the earlier amount were not shown, its first match would lie after the arrow and the
        // check would fail. A missing arrow or later amount gives -1 and fails as well.
        QVERIFY2(shownText.indexOf(QStringLiteral("0 د.ع")) < shownText.indexOf(QStringLiteral("←")) &&
                     shownText.indexOf(QStringLiteral("←")) < shownText.indexOf(QStringLiteral("750 د.ع")),
                 qPrintable(shownText));
        QVERIFY(uitest::find<QQuickItem>(row, QStringLiteral("entryWho"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("بواسطة: ")));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-family.png")));

        // Two steps back, from the history to the family and from there to the screen beneath,
        // where the next scenario finds the tabs.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(onTop("SubscriberDetailsScreen"), 20000);
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            top() && top()->objectName() != QLatin1String("SubscriberDetailsScreen") && settled(), 20000);
    }

    // The whole record from the home screen: a page, then the next as the
    // agent scrolls to its end; searched by a family's name; the days picked
    // on the calendar; the chain checked; and what it shows saved to PDF.
    void theWholeRecord()
    {
        // A new agent starts with a record of his own, so the family and debt entries of the
        // previous scenario do not enter the exact counts below.
        Fixture::get().newAgent();
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        run->messageBar.hide();
        // Added first, so his addition is the oldest entry and must come last once the whole
        // record is loaded. The id is kept for the hand-over.
        const QString kareem =
            Fixture::get().addFamily({QStringLiteral("كريم ناصر"), QStringLiteral("5501"), 2});
        Fixture::get().addFamily({QStringLiteral("مريم صالح"), QStringLiteral("5502"), 4});
        // Fillers that push the record past one page. Their cards run from 6001 to 6050 and their
        // names are numbered, so none of them matches the names and the card searched for later.
        for (int i = 1; i <= 50; ++i)
            Fixture::get().addFamily({QStringLiteral("عائلة %1").arg(i), QString::number(6000 + i), 1});
        // Recorded after the families and before the hand-over, which fixes the top three entries:
        // hand-over, ration, last family added.
        const QString ration = Fixture::get().addRation({QStringLiteral("rice")});
        Fixture::get().deliver(kareem, ration, {QStringLiteral("rice")});

        QVERIFY(uitest::tap(find(QStringLiteral("tab0"))));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("openChangeLogButton")), 20000);
        QQuickItem *homeScroll = find(QStringLiteral("homeScroll"));
        homeScroll->setProperty(
            "contentY", std::max(0.0, homeScroll->property("contentHeight").toReal() - homeScroll->height()));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-home.png")));
        QVERIFY(uitest::tap(find(QStringLiteral("openChangeLogButton"))));
        QTRY_VERIFY2_WITH_TIMEOUT(onTop("ChangeLogScreen"),
                                  qPrintable(top() ? top()->objectName() : QString()), 20000);
        QCOMPARE(top()->property("title").toString(), QStringLiteral("سجل التغييرات"));

        // 52 families, a ration and a hand-over: a page of 50, then the rest.
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 50, 20000);
        QCOMPARE(titles().mid(0, 3), (QStringList{QStringLiteral("سُلّمت مواد"), QStringLiteral("سُجّلت حصة"),
                                                  QStringLiteral("أُضيفت العائلة")}));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-whole.png")));
        QQuickItem *list = uitest::find<QQuickItem>(top(), QStringLiteral("entryList"));
        // Called by name because the list is known here only as a plain item. Reaching the end
        // makes the screen load the next page: 2 + 50 families, a ration and a hand-over are 54
        // entries, so 4 follow the first 50.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 54, 20000);
        QCOMPARE(titles().constLast(), QStringLiteral("أُضيفت العائلة"));
        QCOMPARE(record()->entries()->lines().constLast().about,
                 QStringLiteral("العائلة: كريم ناصر (البطاقة 5501)"));
        // Moves the view away from the end, where further entries are loaded, since later checks
        // expect exactly the first page of 50.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");

        // A family by its name: its own entry alone.
        QQuickItem *search = uitest::find<QQuickItem>(top(), QStringLiteral("searchField"));
        QVERIFY(uitest::tap(search));
        QTRY_VERIFY(search->hasActiveFocus());
        typeText(QStringLiteral("مريم"));
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 1, 20000);
        QCOMPARE(record()->entries()->lines().at(0).about,
                 QStringLiteral("العائلة: مريم صالح (البطاقة 5502)"));
        // And by a card: Kareem's addition and his hand-over.
        search->setProperty("text", QStringLiteral("5501"));
        // Titles are compared instead of a count, which also proves that the hand-over is found
        // through the family's card and that the newer entry stays first.
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(), (QStringList{QStringLiteral("سُلّمت مواد"), QStringLiteral("أُضيفت العائلة")}), 20000);
        // Clearing the search starts again from the first page, hence 50 and not the 54 reached by
        // scrolling.
        search->setProperty("text", QString());
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 50, 20000);

        // Days picked on the calendar: from today on, everything; until
        // yesterday as well, nothing; the days cleared, everything again.
        QVERIFY(pickDay(QStringLiteral("fromButton"), 0));
        QCOMPARE(record()->fromDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // The count was already 50 before the day was picked, so it alone could be met by the old
        // list; the end of loading is awaited as well.
        QTRY_VERIFY_WITH_TIMEOUT(!record()->isLoading() && shownEntries() == 50, 20000);
        // The first day is still today, so ending yesterday leaves a range that contains no day.
        QVERIFY(pickDay(QStringLiteral("untilButton"), 1));
        QCOMPARE(record()->untilDate(),
                 QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 0, 20000);
        QTRY_VERIFY(shown(QStringLiteral("emptyLabel")));
        QCOMPARE(find(QStringLiteral("emptyLabel"))->property("text").toString(),
                 QStringLiteral("لا توجد تغييرات تطابق البحث."));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-no-days.png")));
        // One tap drops both days, and the first page of the unfiltered record comes back.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("clearDatesButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 50, 20000);

        // The chain checked on demand.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("checkButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("chainLabel"))->property("text").toString(),
                                  QStringLiteral("السجل سليم"), 20000);

        // Kareem's entries to PDF: the filter's entries, all of them.
        search->setProperty("text", QStringLiteral("كريم"));
        // Waits until the filter has taken effect before the PDF is requested, as the document is
        // made from the entries the filter selects.
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), 2, 20000);
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("pdfButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("saveDialog")), 20000);
        // Deleted with everything in it when this method ends, so the file is read, and copied if
        // wanted, before then.
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("record.pdf"));
        QQuickItem *savePath = window->findChild<QQuickItem *>(QStringLiteral("savePath"));
        QVERIFY(savePath);
        // The offered name is checked first, because the next line replaces it with the temporary
        // path.
        QVERIFY(savePath->property("text").toString().endsWith(QStringLiteral("سجل التغييرات.pdf")));
        savePath->setProperty("text", path);
        QVERIFY(uitest::tap(window->findChild<QQuickItem *>(QStringLiteral("saveConfirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(run->messageBar.text().startsWith(QStringLiteral("تم حفظ السجل في الملف")),
                                 20000);
        QCOMPARE(record()->lastDocument()->lines().size(), 2);
        // Kept beside the screenshots, to be looked at.
        if (!uitest::screenshotDir().isEmpty())
            QFile::copy(path, uitest::screenshotDir() + QStringLiteral("/change-log-record.pdf"));
        // The wanted texts go through the same flat(), so both sides are compared in the same
        // form.
        const QString text = receipttest::flat(receipttest::textOf(path));
        for (const QString &wanted :
             {QStringLiteral("سجل التغييرات"), QStringLiteral("البحث \"كريم\""), QStringLiteral("سُلّمت مواد"),
              QStringLiteral("أُضيفت العائلة"), QStringLiteral("كريم ناصر"), QStringLiteral("اسم رب الأسرة"),
              QStringLiteral("رقم البطاقة"), QStringLiteral("المواد المسلّمة"), QStringLiteral("صفحة 1 من 1")})
            QVERIFY2(text.contains(receipttest::flat(wanted)), qPrintable(wanted + " in " + text));
        // Maryam is in the record but not in the search; her absence shows that the filter reached
        // the document and not just the list.
        QVERIFY2(!text.contains(receipttest::flat(QStringLiteral("مريم"))), qPrintable(text));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-search.png")));
        // The save dialog's closing transition over (until then it takes the clicks).
        QTRY_VERIFY_WITH_TIMEOUT(dialogGone(QStringLiteral("saveDialog")), 20000);
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        // Ends on the bottom screen with the transition over, so the next scenario can tap a tab
        // at once.
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("AuthGate") && settled(),
                                 20000);
    }

    // A ration's history from its details: its recording and the hand-over
    // of its materials, no family's own change.
    void aRationsHistory()
    {
        // Adds no data of its own: the agent, the ration and its hand-over are those left by
        // theWholeRecord(), so that one has to run first.
        QVERIFY(uitest::tap(find(QStringLiteral("tab0"))));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("openRationsButton")), 20000);
        QQuickItem *homeScroll = find(QStringLiteral("homeScroll"));
        homeScroll->setProperty(
            "contentY", std::max(0.0, homeScroll->property("contentHeight").toReal() - homeScroll->height()));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(find(QStringLiteral("openRationsButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(onTop("RationsRecordScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        QVERIFY(uitest::tap(shown(QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(onTop("RationDetailsScreen"), 20000);
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("rationHistoryButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(onTop("ChangeLogScreen"), 20000);
        // Only the start is compared, as the ration's number was chosen by the fixture and is not
        // known here.
        QVERIFY(top()->property("title").toString().startsWith(QStringLiteral("سجل تغييرات الحصة رقم ")));
        // An exact list, so one of the 52 family additions slipping in would fail it too.
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(), (QStringList{QStringLiteral("سُلّمت مواد"), QStringLiteral("سُجّلت حصة")}), 20000);
        // Holds both when the row is hidden and when it does not exist, since shown() returns null
        // in either case.
        QVERIFY(!shown(QStringLiteral("filterRow")));
        QVERIFY(uitest::shoot(window, QStringLiteral("change-log-ration.png")));
    }
};

// With QT_WIDGETS_LIB undefined at the top, before QTest is included, this macro creates a
// QGuiApplication instead of a QApplication.
QTEST_MAIN(TestChangeLogUi)
#include "tst_change_log_ui.moc"
