// Recording a received ration through the real home screen and its recording
// flow against the real local backend: the stored row and its snapshots, the
// form's checks, the calendar's bounds, and the agent without materials.

#include "Backend.h"
#include "UiWindow.h"
#include "presentation/screens/record_ration/RationRecorder.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/ItemService.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>

// Plays the agent at the screen: a hosted QML window is tapped, typed into and read back, and the
// row that results is fetched from the backend and compared with what was entered. The engine, the
// window and the run objects are built once and shared, while the tests that need the window sign
// in a new agent first, so each begins without materials, families or rations of its own. From
// there a test seeds data, opens the form, fills it, and either lets confirmAndStore press through
// to the stored row or presses the buttons itself to see a refusal or a question. Work finishes
// asynchronously, so signal spies are set up before the action they watch and visible results are
// polled with a time limit.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

namespace {

// A page holding the recording flow as the home screen holds it, and the
// title the home screen gives its statistics card.
const QByteArray hostQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sunbulon

ApplicationWindow {
    width: 420
    height: 780
    visible: true
    Material.theme: Material.Dark
    Material.primary: Material.Teal
    Material.accent: Material.Teal
    Material.background: AppStyle.background
    font.family: AppStyle.fontFamily
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Page {
        anchors.fill: parent
        Label {
            objectName: "statsTitle"
            text: DashboardProvider.latestRation ? "متابعة توزيع الحصة رقم " + DashboardProvider.latestRation.rationNumber
                                                 : "الإحصائيات العامة"
        }
        RecordRationFlow { objectName: "recordRation" }
    }
}
)";
} // namespace

// Holds the one window the tests share, together with the helpers they are written in. The helpers
// dereference window and run without checks, so they work only between initTestCase and
// cleanupTestCase.
class TestRecordRation : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after run and before host, so that even without cleanupTestCase members are
    // destroyed in the order host, engine, run.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owns the root object made from hostQml; it has to go before the engine that created it.
    std::unique_ptr<QObject> host;
    // The same object as host, seen as a window. It is not owned, is null until initTestCase has
    // cast it, and must not be used once host is reset.
    QQuickWindow *window = nullptr;

    // Searches below the window's content item by name and gives null when nothing matches, so
    // callers either test the result or go through shown or textOf.
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }

    // Null stands for both "does not exist" and "exists but is hidden", so !shown(...) holds in
    // either case. isVisible is the effective visibility: an item inside a hidden parent counts as
    // hidden too.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    // Reads hidden items as well, so it says nothing about visibility. A missing item yields a
    // marker with its name, which makes a comparison fail with a readable message instead of
    // dereferencing null.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    QObject *flow() const { return find(QStringLiteral("recordRation")); }
    // Looked up anew at each call through the flow's "recorder" property. The flow itself is not
    // checked for null, so the host page must have been created.
    RationRecorder *recorder() const { return flow()->property("recorder").value<RationRecorder *>(); }
    MessageBar *bar() const { return &run->messageBar; }

    // A popup is a QObject and not an item, hence the search by QObject. Its "opened" is true only
    // while no enter or exit transition runs: it turns false as soon as closing begins, when the
    // contents can still be visible. Tests waiting for a popup to be gone therefore check shown as
    // well.
    bool opened(const QString &popupName) const
    {
        QObject *popup = uitest::find<QObject>(window->contentItem(), popupName);
        return popup && popup->property("opened").toBool();
    }

    // QVERIFY needs a void function and returns only from this one: a failed screenshot marks the
    // test as failed, but the caller carries on.
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

    // Stores a material for the agent signed in at the moment, so it belongs after freshAgent. The
    // child quota is half the adult one, for example 0.75 for 1.5. waitFor blocks until the
    // backend call has completed, so the form opened next can count on it.
    void addItem(const QString &name, double adultQuota, const QString &unit)
    {
        Item item;
        item.userId = Fixture::get().client()->auth()->currentUserId();
        item.name = name;
        item.adultQuota = adultQuota;
        item.childQuota = adultQuota / 2;
        item.unit = unit;
        QCoro::waitFor(Fixture::get().services()->items()->addItem(item));
    }

    // A fresh agent whose figures are loaded and whose home screen shows them.
    void freshAgent()
    {
        // The new agent comes first, because the dashboard loads its figures for whoever is signed
        // in; the other way round it would keep those of the previous test's agent.
        Fixture::get().newAgent();
        QCoro::waitFor(run->dashboard.loadDashboardStats());
    }

    // Starts the flow and waits for its form.
    void openForm()
    {
        // The form of an earlier test may still be on its way out.
        QTRY_VERIFY(!shown(QStringLiteral("rationNumberField")));
        // The spy must exist before start is invoked, or an early signal would be missed.
        QSignalSpy ready(recorder(), &RationRecorder::formReady);
        // The call goes by name into QML; it returns false when the flow has no such function.
        QVERIFY(QMetaObject::invokeMethod(flow(), "start"));
        // wait counts only signals emitted from here on, so this relies on formReady coming after
        // start has returned.
        QVERIFY(ready.wait(20000));
        // The signal says that the form's data is ready, not that the dialog is up. Tapping has to
        // wait until its opening transition has ended.
        QTRY_VERIFY(opened(QStringLiteral("inventoryDialog")));
    }

    // Sets the text properties directly, without key events. quantities.at(i) goes into the field
    // of material i, so the list must follow the order of recorder()->materials(). It stops with
    // false at the first missing field, leaving the ones before it filled.
    bool fillForm(const QString &number, const QStringList &quantities)
    {
        QQuickItem *numberField = find(QStringLiteral("rationNumberField"));
        if (!numberField)
            return false;
        numberField->setProperty("text", number);
        for (int i = 0; i < quantities.size(); ++i) {
            QQuickItem *field = find(QStringLiteral("quantityField%1").arg(i));
            if (!field)
                return false;
            field->setProperty("text", quantities.at(i));
        }
        return true;
    }

    // The question asked before storing, when one was (confirmAndStore).
    QString lastWarning;

    // Answers the open warning with the button `text`.
    bool answerWarning(const QString &text)
    {
        // Gives the window one more frame before looking for the button; without one the answer
        // counts as failed.
        if (!uitest::nextFrame(window))
            return false;
        // Popups live in the window's overlay and not in the page, so the button is looked up
        // there, by its label.
        return uitest::tap(uitest::buttonWithText(uitest::overlay(window->contentItem()), text));
    }

    // Presses "تأكيد" and waits for the stored ration's success; its row. A
    // warning on the way is answered "تسجيل رغم ذلك" and kept in lastWarning.
    sb::Json confirmAndStore()
    {
        // Cleared at each call, so that an empty lastWarning afterwards means that this recording
        // raised no question.
        lastWarning.clear();
        QQuickItem *confirm = shown(QStringLiteral("inventoryConfirm"));
        // The label is compared too, so a button that is visible but reads something else is not
        // pressed.
        if (!confirm || confirm->property("text").toString() != QStringLiteral("تأكيد")) {
            qWarning("no confirm button");
            return {};
        }
        // Both spies are in place before the tap, since either signal may be the first answer to
        // it. A refused form emits neither within the time limit and ends in the "not stored"
        // branch below.
        QSignalSpy finished(recorder(), &RationRecorder::finished);
        QSignalSpy warned(recorder(), &RationRecorder::warningRaised);
        uitest::tap(confirm);
        (void)QTest::qWaitFor([&] { return finished.count() > 0 || warned.count() > 0; }, 20000);
        if (warned.count() > 0) {
            // Taken before the question is answered, while the recorder still holds its text.
            lastWarning = recorder()->warning();
            // The signal comes before the dialog has finished opening, and its button is tapped
            // only after that.
            if (!QTest::qWaitFor([&] { return opened(QStringLiteral("recordWarningDialog")); }, 5000))
                return {};
            shoot(QStringLiteral("record-ration-warning.png"));
            if (!answerWarning(QStringLiteral("تسجيل رغم ذلك")))
                return {};
        }
        // When no question was asked, finished has usually been caught already, and waiting for
        // another would run into the time limit; hence the isEmpty check first. After an answered
        // warning it is still to come. The signal's first argument tells whether storing
        // succeeded.
        if ((finished.isEmpty() && !finished.wait(20000)) || !finished.constFirst().constFirst().toBool()) {
            // The message bar and the first quantity's error are the likeliest places to show why
            // nothing was stored.
            qWarning("not stored: %s / %s", qPrintable(bar()->text()),
                     qPrintable(textOf(QStringLiteral("quantityError0"))));
            // An empty Json is not an object, which is what the callers test with is_object()
            // before they read any key.
            return {};
        }
        // The row is read back by the id the recorder reports, so the tests compare what the
        // backend holds and not what the application meant to send.
        sb::Query q = Fixture::get().client()->from(QStringLiteral("rations"));
        q.select().eq(QStringLiteral("id"), recorder()->lastRecordedId().toStdString());
        return QCoro::waitFor(q.single());
    }

    // Sorted, so that a comparison does not depend on the order of keys in the object. The order
    // is by character code, capitals before small letters: "itemQuantities" comes before
    // "items_snapshot", and expected lists must be written that way.
    static QStringList keysOf(const sb::Json &object)
    {
        QStringList keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys << QString::fromStdString(it.key());
        keys.sort();
        return keys;
    }

    // Counts the signed-in agent's rations on the backend itself, so rows left by earlier tests'
    // agents do not matter. Only the id is fetched, as the number of rows is all that is needed.
    int rationCount() const
    {
        sb::Query q = Fixture::get().client()->from(QStringLiteral("rations"));
        q.select(QStringLiteral("id"))
            .eq(QStringLiteral("user_id"), Fixture::get().client()->auth()->currentUserId().toStdString());
        return int(QCoro::waitFor(q.get()).size());
    }

private Q_SLOTS:
    // The order matters: an agent is signed in before the run objects are made from the services,
    // and those exist before the QML that shows their data is created.
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        QQmlComponent component(engine.get());
        // The URL is only a name for the inline text; QML errors are reported under it.
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/record_ration_host.qml")));
        host.reset(component.create());
        // create returns null when the QML does not load; the component's errors then become the
        // failure message.
        QVERIFY2(host, qPrintable(uitest::describe(component.errors())));
        window = qobject_cast<QQuickWindow *>(host.get());
        QVERIFY(window);
        // Taps, key presses and screenshots need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // Tears down in the reverse order of creation: the QML objects first, then their engine, and
    // last the providers they were bound to. window dangles from here on.
    void cleanupTestCase()
    {
        host.reset();
        engine.reset();
        run.reset();
    }

    // The stored date of receipt: midnight of a picked day, or the moment the
    // form opened with its milliseconds, and its microseconds when not zero.
    void rationDateText_data()
    {
        // An invalid date stands for "no day picked" and is turned into an empty optional in the
        // test body.
        QTest::addColumn<QDate>("picked"); // invalid: kept
        QTest::addColumn<QDateTime>("openedAt");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("yearMonth");
        const QDateTime opened(QDate(2024, 5, 31), QTime(23, 59, 7, 250));
        // A picked day overrides everything about the opening moment: neither 23:59:07.250 nor the
        // 31 microseconds reach the text, and the month is that of the picked day.
        QTest::newRow("picked day") << QDate(2025, 3, 5) << opened << 31
                                    << QStringLiteral("2025-03-05T00:00:00.000") << QStringLiteral("2025-03");
        // With 0 microseconds the fraction stays at three digits.
        QTest::newRow("kept, milliseconds")
            << QDate() << opened << 0 << QStringLiteral("2024-05-31T23:59:07.250")
            << QStringLiteral("2024-05");
        // The microseconds are appended to the milliseconds as three more digits: 250 and 31 give
        // .250031, with 31 padded to 031.
        QTest::newRow("kept, microseconds")
            << QDate() << opened << 31 << QStringLiteral("2024-05-31T23:59:07.250031")
            << QStringLiteral("2024-05");
        // Milliseconds are written even when they are zero.
        QTest::newRow("kept, whole second")
            << QDate() << QDateTime(QDate(2026, 1, 2), QTime(8, 0)) << 0
            << QStringLiteral("2026-01-02T08:00:00.000") << QStringLiteral("2026-01");
    }
    void rationDateText()
    {
        QFETCH(QDate, picked);
        QFETCH(QDateTime, openedAt);
        QFETCH(int, micros);
        QFETCH(QString, text);
        QFETCH(QString, yearMonth);
        // A static function, so these rows need neither the window nor the backend.
        const auto date = RationRecorder::rationDate(
            picked.isValid() ? std::optional<QDate>(picked) : std::nullopt, openedAt, micros);
        QCOMPARE(date.text, text);
        QCOMPARE(date.yearMonth, yearMonth);
    }

    // A new agent has no materials, so starting the flow has to end in a warning instead of a
    // form.
    void withoutMaterialsNoForm()
    {
        freshAgent();
        QVERIFY(QMetaObject::invokeMethod(flow(), "start"));
        // The materials are looked up asynchronously, so the message is waited for. Checking for
        // the form only afterwards makes sure that the flow has already given its answer.
        QTRY_COMPARE_WITH_TIMEOUT(bar()->text(), QStringLiteral("يجب تعريف المواد أولاً"), 20000);
        QCOMPARE(bar()->kind(), MessageBar::Warning);
        QVERIFY(!shown(QStringLiteral("rationNumberField")));
    }

    // The row holds exactly its keys in their forms, families of every status
    // without their debt or contractor, and the card is titled with the new
    // number although an older ration carries a later date.
    void recordingStoresTheRowAndRetitlesTheCard()
    {
        freshAgent();
        auto &fx = Fixture::get();
        addItem(QStringLiteral("طحين"), 2, QStringLiteral("كغم"));
        addItem(QStringLiteral("زيت"), 1.5, QStringLiteral("لتر"));
        // The last number is the size of the household, its head included. The three families have
        // 3, 1 and 2 persons; the inactive one's 2 are left out of the amounts due but must still
        // appear in the snapshot.
        fx.addFamily({QStringLiteral("علي حسن"), QStringLiteral("501"), 3});
        fx.addFamily(
            {QStringLiteral("زينب كاظم"), QStringLiteral("502"), 1, QStringLiteral("suspended"), 2500});
        fx.addFamily({QStringLiteral("حيدر جاسم"), QStringLiteral("503"), 2, QStringLiteral("inactive")});
        {
            // Inserted straight into the table, past the recorder, because the form offers no day
            // after today.
            sb::Json older = sb::Json::object();
            older["user_id"] = fx.client()->auth()->currentUserId().toStdString();
            older["rationNumber"] = "99";
            older["rationDate"] = "2030-01-01T00:00:00.000";
            older["yearMonth"] = "2030-01";
            older["itemQuantities"] = sb::Json::object();
            older["items_snapshot"] = sb::Json::object();
            older["subscribers_snapshot"] = sb::Json::array();
            QCoro::waitFor(fx.client()->from(QStringLiteral("rations")).insert(older));
        }
        // The dashboard does not learn of a row inserted behind its back, so it is reloaded.
        // Seeing 99 in the title first proves that the later change to 42 comes from the
        // recording.
        QCoro::waitFor(run->dashboard.loadDashboardStats());
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("statsTitle")),
                                  QStringLiteral("متابعة توزيع الحصة رقم 99"), 20000);

        // Taken before the form opens, as the lower bound for the stored date checked further
        // down.
        const QDateTime before = QDateTime::currentDateTime();
        openForm();
        QCOMPARE(textOf(QStringLiteral("rationDateField")),
                 before.date().toString(QStringLiteral("yyyy-MM-dd")));
        const QVariantList materials = recorder()->materials();
        QCOMPARE(materials.size(), 2);
        // The order of the materials is not assumed, so the labels are sorted before they are
        // compared.
        QStringList labels;
        for (const QVariant &m : materials)
            labels << m.toMap().value(QStringLiteral("label")).toString();
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("كمية زيت المستلمة (لتر)"),
                                      QStringLiteral("كمية طحين المستلمة (كغم)")}));
        // Built by walking the materials in the recorder's order, so that flour gets -5 and oil
        // 120 whichever field each has.
        QStringList quantities;
        for (const QVariant &m : materials)
            quantities
                << (m.toMap().value(QStringLiteral("label")).toString().contains(QStringLiteral("طحين"))
                        ? QStringLiteral("-5")
                        : QStringLiteral("120"));
        // The blanks around the number must be trimmed: the row is expected to hold "42".
        QVERIFY(fillForm(QStringLiteral("  42  "), quantities));
        QTRY_VERIFY(opened(QStringLiteral("inventoryDialog")));
        // Beside each material what today's families are due of it: four
        // persons (active and suspended), at its adult quota.
        QStringList dues;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(shown(QStringLiteral("quantityDue%1").arg(i)));
            dues << textOf(QStringLiteral("quantityDue%1").arg(i));
        }
        dues.sort();
        // Flour is 2 × 4 = 8 and oil 1.5 × 4 = 6; a whole amount is shown without decimals.
        QCOMPARE(dues, (QStringList{QStringLiteral("المستحق للعوائل: 6 لتر"),
                                    QStringLiteral("المستحق للعوائل: 8 كغم")}));
        shoot(QStringLiteral("record-ration-form.png"));

        const sb::Json row = confirmAndStore();
        QVERIFY(row.is_object());
        // Flour received below what the active and suspended families are due
        // (2 × 4 persons): asked first, recorded as typed.
        QVERIFY2(
            lastWarning.contains(QStringLiteral("الكمية المستلمة من طحين أقل مما تستحقه عوائلك: المستلمة -5 "
                                                "كغم، والمستحقة 8 كغم.")),
            qPrintable(lastWarning));
        // Oil came in at 120 against 6 due, so the question must not name it.
        QVERIFY2(!lastWarning.contains(QStringLiteral("زيت")), qPrintable(lastWarning));
        QCOMPARE(bar()->text(), QStringLiteral("تم تسجيل الحصة الجديدة بنجاح."));
        QCOMPARE(bar()->kind(), MessageBar::Success);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("statsTitle")),
                                  QStringLiteral("متابعة توزيع الحصة رقم 42"), 20000);

        // The row as stored: what the application wrote, and the state of a
        // new ration, open (nothing of it written).
        sb::Json written = row;
        // Each of these keys must be present and null. They are removed from the copy, so that the
        // key list below covers the remaining ones while row stays complete.
        for (const char *state : {"closed_at", "closed_by", "reopened_at", "reopened_by", "reopen_reason"}) {
            QVERIFY2(written.contains(state) && written.at(state).is_null(), state);
            written.erase(state);
        }
        // An exact comparison: a key too many fails just like a missing one.
        QCOMPARE(keysOf(written),
                 (QStringList{"arrival_notes", "created_at", "id", "itemQuantities", "items_snapshot",
                              "rationDate", "rationNumber", "subscribers_snapshot", "user_id", "yearMonth"}));
        // No note written on arrival: none kept.
        QVERIFY(row.at("arrival_notes").is_null());
        QCOMPARE(row.at("rationNumber").get<std::string>(), "42");
        QCOMPARE(QString::fromStdString(row.at("user_id").get<std::string>()),
                 fx.client()->auth()->currentUserId());

        // Kept date: the moment the form opened, local, with its fraction.
        const QString date = QString::fromStdString(row.at("rationDate").get<std::string>());
        // Nothing may follow the fraction, so neither a Z nor an offset: the text is local time.
        // The fraction is optional, of one to six digits.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,6})?$"))
                .match(date)
                .hasMatch(),
            qPrintable(date));
        const QDateTime stored = records::parseDateTime(date).value;
        QCOMPARE(stored.timeSpec(), Qt::LocalTime);
        // The moment must lie between opening the form and now, with one millisecond of leeway at
        // the lower end.
        QVERIFY2(stored >= before.addMSecs(-1) && stored <= QDateTime::currentDateTime(), qPrintable(date));
        // The month is the first seven characters of the date, as in "2024-05", so the two cannot
        // disagree.
        QCOMPARE(QString::fromStdString(row.at("yearMonth").get<std::string>()), date.left(7));

        // Quantities: whole numbers, a negative one kept.
        const sb::Json &received = row.at("itemQuantities");
        QCOMPARE(received.size(), size_t(2));
        const sb::Json &snapshot = row.at("items_snapshot");
        QCOMPARE(snapshot.size(), size_t(2));
        // Quantities and snapshot share their keys, so each snapshot entry leads to the quantity
        // received of the same material.
        for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
            const sb::Json &entry = it.value();
            QCOMPARE(keysOf(entry), (QStringList{"adultQuota", "childQuota", "name", "unit"}));
            // Quotas must be stored as floating-point numbers even when whole, 2.0 and not 2,
            // while the quantity below must be an integer.
            QVERIFY(entry.at("adultQuota").is_number_float());
            QVERIFY(entry.at("childQuota").is_number_float());
            const sb::Json &quantity = received.at(it.key());
            QVERIFY(quantity.is_number_integer());
            // The keys are ids not known in advance, so the material is told by its name.
            if (entry.at("name") == "طحين") {
                QCOMPARE(quantity.get<qint64>(), -5);
                QCOMPARE(entry.at("adultQuota").get<double>(), 2.0);
                QCOMPARE(entry.at("unit").get<std::string>(), "كغم");
            } else {
                QCOMPARE(quantity.get<qint64>(), 120);
                QCOMPARE(entry.at("adultQuota").get<double>(), 1.5);
                QCOMPARE(entry.at("childQuota").get<double>(), 0.75);
            }
        }

        // Families of every status, in their snapshot form.
        const sb::Json &families = row.at("subscribers_snapshot");
        // Three, including the inactive family that was left out of the amounts due.
        QCOMPARE(families.size(), size_t(3));
        QStringList statuses;
        for (const sb::Json &family : families) {
            QCOMPARE(keysOf(family),
                     (QStringList{"createdAt", "familyMembers", "headOfHouseholdName", "id", "notes", "phone",
                                  "rationCardNumber", "status", "user_id"}));
            // The family's creation time is in UTC, marked by the Z, unlike the ration's own local
            // date.
            QVERIFY(
                QString::fromStdString(family.at("createdAt").get<std::string>()).endsWith(QLatin1Char('Z')));
            statuses << QString::fromStdString(family.at("status").get<std::string>());
            // A household of 3 lists 2 members, since its head is kept apart in
            // headOfHouseholdName.
            if (family.at("rationCardNumber") == "501")
                QCOMPARE(family.at("familyMembers").size(), size_t(2));
        }
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"active", "inactive", "suspended"}));
    }

    // A ration number recorded this month already, and a material received
    // below what the families are due: both named in one question; going
    // back opens the form as it was left and writes nothing.
    void warningsBeforeRecording()
    {
        freshAgent();
        auto &fx = Fixture::get();
        addItem(QStringLiteral("رز"), 2, QStringLiteral("كغم"));
        fx.addFamily({QStringLiteral("علي حسن"), QStringLiteral("601"), 3});
        // Derived from today, since the ration below has to fall in the same month as the one
        // being recorded. Its first day is never later than today.
        const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
        {
            sb::Json first = sb::Json::object();
            first["user_id"] = fx.client()->auth()->currentUserId().toStdString();
            first["rationNumber"] = "7";
            first["rationDate"] = (month + QStringLiteral("-01T00:00:00.000")).toStdString();
            first["yearMonth"] = month.toStdString();
            first["itemQuantities"] = sb::Json::object();
            first["items_snapshot"] = sb::Json::object();
            first["subscribers_snapshot"] = sb::Json::array();
            QCoro::waitFor(fx.client()->from(QStringLiteral("rations")).insert(first));
        }
        // Hides the member function of the same name and, unlike it, does not filter by user: the
        // expected 1 and 2 rest on the query returning this agent's rows alone.
        const auto rationCount = [&] {
            sb::Query q = fx.client()->from(QStringLiteral("rations"));
            q.select(QStringLiteral("id"));
            return QCoro::waitFor(q.get()).size();
        };
        QCOMPARE(rationCount(), size_t(1));

        openForm();
        // Two reasons to ask at once: number 7 is taken, and the Arabic-Indic digit is read as 4,
        // less than the 2 × 3 = 6 due to the family.
        QVERIFY(fillForm(QStringLiteral("7"), {QStringLiteral("٤")}));
        // Pressed by hand and not through confirmAndStore, which would answer the question by
        // recording anyway.
        QSignalSpy warned(recorder(), &RationRecorder::warningRaised);
        QVERIFY(uitest::tap(shown(QStringLiteral("inventoryConfirm"))));
        QVERIFY(warned.wait(20000));
        QTRY_VERIFY(opened(QStringLiteral("recordWarningDialog")));
        const QString question = recorder()->warning();
        QVERIFY2(question.contains(QStringLiteral("الحصة رقم 7 مسجّلة هذا الشهر من قبل (سُجّلت في \u2066")),
                 qPrintable(question));
        QVERIFY2(
            question.contains(QStringLiteral("الكمية المستلمة من رز أقل مما تستحقه عوائلك: المستلمة 4 كغم، "
                                             "والمستحقة 6 كغم.")),
            qPrintable(question));
        shoot(QStringLiteral("record-ration-warnings.png"));

        QVERIFY(answerWarning(QStringLiteral("رجوع للتعديل")));
        QTRY_VERIFY(opened(QStringLiteral("inventoryDialog")));
        QCOMPARE(textOf(QStringLiteral("rationNumberField")), QStringLiteral("7"));
        // The field keeps the digit as it was typed; it was not rewritten as 4.
        QCOMPARE(textOf(QStringLiteral("quantityField0")), QStringLiteral("٤"));
        // Asking and going back has left only the ration inserted above.
        QCOMPARE(rationCount(), size_t(1));

        // Corrected, it is recorded without a question.
        QVERIFY(fillForm(QStringLiteral("8"), {QStringLiteral("6")}));
        const sb::Json row = confirmAndStore();
        QVERIFY(row.is_object());
        QVERIFY2(lastWarning.isEmpty(), qPrintable(lastWarning));
        QCOMPARE(rationCount(), size_t(2));
    }

    // Fields are checked on "تأكيد" only; a refused form stays open and
    // stores nothing.
    void formChecks_data()
    {
        // A row with both error columns empty is expected to be stored; any error means a refusal,
        // and its stored columns are then not looked at.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("numberError");
        QTest::addColumn<QString>("quantityError");
        QTest::addColumn<QString>("storedNumber");
        QTest::addColumn<qint64>("storedQuantity");
        const QString invalid = QStringLiteral("رقم غير صالح");
        // Only a truly empty field counts as missing. Blanks pass the check and are trimmed
        // afterwards, which leaves an empty number in the row.
        QTest::newRow("blanks-only number is stored empty")
            << QStringLiteral("   ") << QStringLiteral("7") << QString() << QString() << QString()
            << qint64(7);
        QTest::newRow("signed quantity") << QStringLiteral("8") << QStringLiteral("-5") << QString()
                                         << QString() << QStringLiteral("8") << qint64(-5);
        QTest::newRow("no number") << QString() << QStringLiteral("7")
                                   << QStringLiteral("الرجاء إدخال رقم الحصة") << QString() << QString()
                                   << qint64(0);
        QTest::newRow("no quantity") << QStringLiteral("8") << QString() << QString()
                                     << QStringLiteral("أدخل الكمية") << QString() << qint64(0);
        // Quantities are whole numbers, so 2.5 is refused and not rounded.
        QTest::newRow("decimal") << QStringLiteral("8") << QStringLiteral("2.5") << QString() << invalid
                                 << QString() << qint64(0);
        QTest::newRow("letters") << QStringLiteral("8") << QStringLiteral("خمسة") << QString() << invalid
                                 << QString() << qint64(0);
        // Unlike the ration number, a blank here is an invalid number, with a different message
        // from that of an empty field.
        QTest::newRow("blanks quantity")
            << QStringLiteral("8") << QStringLiteral(" ") << QString() << invalid << QString() << qint64(0);
        // The number as typed on an Arabic keyboard, or with thousands.
        QTest::newRow("arabic-indic quantity") << QStringLiteral("8") << QStringLiteral("١٢٠٠") << QString()
                                               << QString() << QStringLiteral("8") << qint64(1200);
        // The comma is accepted as a thousands separator, so this is 1000 and not 1; "2,5" below
        // has no group of three digits after it and is refused.
        QTest::newRow("thousands") << QStringLiteral("8") << QStringLiteral("1,000") << QString() << QString()
                                   << QStringLiteral("8") << qint64(1000);
        QTest::newRow("decimal comma")
            << QStringLiteral("8") << QStringLiteral("2,5") << QString() << invalid << QString() << qint64(0);
        // Twenty digits, above the largest signed 64-bit value of 9223372036854775807: refused
        // instead of wrapping round.
        QTest::newRow("beyond 64 bits") << QStringLiteral("8") << QStringLiteral("99999999999999999999")
                                        << QString() << invalid << QString() << qint64(0);
    }
    void formChecks()
    {
        QFETCH(QString, number);
        QFETCH(QString, quantity);
        QFETCH(QString, numberError);
        QFETCH(QString, quantityError);
        QFETCH(QString, storedNumber);
        QFETCH(qint64, storedQuantity);

        freshAgent();
        // A single material, so its field and its error are the ones numbered 0.
        addItem(QStringLiteral("سكر"), 1, QStringLiteral("كغم"));
        openForm();
        QVERIFY(fillForm(number, {quantity}));
        const bool stores = numberError.isEmpty() && quantityError.isEmpty();
        if (stores) {
            // Should a quantity raise a question, confirmAndStore answers it, so these rows test
            // only the parsing and the storing.
            const sb::Json row = confirmAndStore();
            QVERIFY(row.is_object());
            QCOMPARE(QString::fromStdString(row.at("rationNumber").get<std::string>()), storedNumber);
            const sb::Json &received = row.at("itemQuantities");
            QCOMPARE(received.size(), size_t(1));
            // The only key is the material's id, which the test does not know, so the first entry
            // is taken.
            QVERIFY(received.begin().value().is_number_integer());
            QCOMPARE(received.begin().value().get<qint64>(), storedQuantity);
            QTRY_VERIFY(!shown(QStringLiteral("rationNumberField")));
            return;
        }
        // Nothing shows before the press.
        QVERIFY(!shown(QStringLiteral("rationNumberError")));
        QVERIFY(!shown(QStringLiteral("quantityError0")));
        QVERIFY(uitest::tap(shown(QStringLiteral("inventoryConfirm"))));
        // Read right after the tap without waiting: the check must have run within the press
        // itself. textOf also reads hidden labels, so a field without an error must have an
        // existing label with empty text.
        QCOMPARE(textOf(QStringLiteral("rationNumberError")), numberError);
        QCOMPARE(textOf(QStringLiteral("quantityError0")), quantityError);
        // The text alone would not show that the user sees the message, so visibility is compared
        // as well: each label shows exactly when its field is at fault.
        QCOMPARE(bool(shown(QStringLiteral("rationNumberError"))), !numberError.isEmpty());
        QCOMPARE(bool(shown(QStringLiteral("quantityError0"))), !quantityError.isEmpty());
        QVERIFY(shown(QStringLiteral("rationNumberField")));
        // Closes the refused form, so that the next row starts without it.
        QVERIFY(uitest::tap(shown(QStringLiteral("inventoryCancel"))));
        QTRY_VERIFY(!shown(QStringLiteral("rationNumberField")));
        // Asked of the backend after cancelling: neither the refused press nor the cancel has
        // written a row.
        QCOMPARE(rationCount(), 0);
    }

    // The calendar offers 1 January 2020 to today: months beyond are out of
    // reach, days beyond are disabled, Escape keeps the date, and a picked
    // day is stored as its midnight.
    void calendarBounds()
    {
        freshAgent();
        addItem(QStringLiteral("رز"), 3, QStringLiteral("كغم"));
        openForm();
        const QDate today = QDate::currentDate();
        // Day cells are named by their ISO date, as in "dateDay_2020-01-15"; the result is null
        // when the calendar has no such cell.
        const auto dayCell = [&](const QDate &d) {
            return find(QStringLiteral("dateDay_") + d.toString(Qt::ISODate));
        };

        QVERIFY(uitest::tap(shown(QStringLiteral("rationDateField"))));
        QTRY_VERIFY(opened(QStringLiteral("datePickerDialog")));
        // With nothing picked yet the calendar starts on the form's date, which is today.
        QCOMPARE(textOf(QStringLiteral("datePickerSelected")), today.toString(Qt::ISODate));
        QTRY_VERIFY(opened(QStringLiteral("datePickerDialog")));
        shoot(QStringLiteral("record-ration-calendar.png"));
        // The present month is the last one.
        QVERIFY(!find(QStringLiteral("dateNextMonth"))->isEnabled());
        QVERIFY(dayCell(today)->isEnabled());
        // On the last day of a month tomorrow belongs to the next one, so its cell is not looked
        // for.
        if (today.addDays(1).month() == today.month())
            QVERIFY(!dayCell(today.addDays(1))->isEnabled());
        // The keyboard must respect the same bound as the buttons: neither a month nor a day
        // forward moves the selection past today.
        QTest::keyClick(window, Qt::Key_PageDown);
        QTest::keyClick(window, Qt::Key_Left); // the next day, right to left
        QCOMPARE(textOf(QStringLiteral("datePickerSelected")), today.toString(Qt::ISODate));

        // Back to January 2020 by the keyboard, and no further.
        const int months = (today.year() - 2020) * 12 + today.month() - 1;
        // Two presses more than needed, which must have no effect at the lower bound.
        for (int i = 0; i < months + 2; ++i)
            QTest::keyClick(window, Qt::Key_PageUp);
        QCOMPARE(textOf(QStringLiteral("dateMonthTitle")), QStringLiteral("كانون الثاني 2020"));
        QVERIFY(!find(QStringLiteral("datePreviousMonth"))->isEnabled());
        // Each press goes back a week. Six make 42 days, more than January has, so the selection
        // ends on the 1st whichever day it began on, and one more day back must change nothing.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Right); // the day before
        QCOMPARE(textOf(QStringLiteral("datePickerSelected")), QStringLiteral("2020-01-01"));

        // Escape: the form keeps its date.
        QTest::keyClick(window, Qt::Key_Escape);
        // The contents must have disappeared as well as the dialog having left its opened state,
        // or the next tap could meet a calendar still closing.
        QTRY_VERIFY(!shown(QStringLiteral("dateMonthTitle")));
        QTRY_VERIFY(!opened(QStringLiteral("datePickerDialog")));
        QCOMPARE(textOf(QStringLiteral("rationDateField")), today.toString(Qt::ISODate));

        // A day picked with the keyboard: a week back, then Enter.
        QVERIFY(uitest::tap(shown(QStringLiteral("rationDateField"))));
        QTRY_VERIFY(opened(QStringLiteral("datePickerDialog")));
        // Up moves a week back from the date the form kept, today, and Return accepts it without
        // the confirm button.
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!shown(QStringLiteral("dateMonthTitle")));
        QTRY_VERIFY(!opened(QStringLiteral("datePickerDialog")));
        QCOMPARE(textOf(QStringLiteral("rationDateField")), today.addDays(-7).toString(Qt::ISODate));

        // A day picked with the mouse.
        QVERIFY(uitest::tap(shown(QStringLiteral("rationDateField"))));
        QTRY_VERIFY(opened(QStringLiteral("datePickerDialog")));
        // The calendar now opens a week before today, which may be the previous month. The count
        // then overshoots by one press, and the lower bound absorbs it.
        for (int i = 0; i < months; ++i)
            QTest::keyClick(window, Qt::Key_PageUp);
        QCOMPARE(textOf(QStringLiteral("dateMonthTitle")), QStringLiteral("كانون الثاني 2020"));
        // Tapping a day only selects it; the form takes it over with the confirm button.
        QVERIFY(uitest::tap(dayCell(QDate(2020, 1, 15))));
        QVERIFY(uitest::tap(shown(QStringLiteral("datePickerConfirm"))));
        QTRY_VERIFY(!shown(QStringLiteral("dateMonthTitle")));
        QTRY_VERIFY(!opened(QStringLiteral("datePickerDialog")));
        QCOMPARE(textOf(QStringLiteral("rationDateField")), QStringLiteral("2020-01-15"));

        QVERIFY(fillForm(QStringLiteral("3"), {QStringLiteral("10")}));
        const sb::Json row = confirmAndStore();
        QVERIFY(row.is_object());
        // The backend answers a date-time in its own form (no fraction when it is zero).
        const auto stored = records::parseDateTime(row.at("rationDate").get<std::string>());
        // The picked day comes back as midnight in local time: no part of the opening time is
        // left, and no time zone has shifted it to a neighbouring day.
        QCOMPARE(stored.value, QDateTime(QDate(2020, 1, 15), QTime(0, 0)));
        QCOMPARE(stored.value.timeSpec(), Qt::LocalTime);
        QCOMPARE(QString::fromStdString(row.at("yearMonth").get<std::string>()), QStringLiteral("2020-01"));
    }
};

// Supplies main, which runs the private slots in the order of their declaration between
// initTestCase and cleanupTestCase. The .moc include has to follow the class, because Q_OBJECT is
// used in a source file here.
QTEST_MAIN(TestRecordRation)
#include "tst_record_ration.moc"
