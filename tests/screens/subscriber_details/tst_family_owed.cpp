// What a family is still owed across rations, against the real local backend:
// the figures of three rations handed over in part, "deliver all owed" leaving
// every ration completed as the family's page reckons it, and, on the real
// screens, a family owed from two rations served in one action with a receipt
// per ration read back from the test's own print queue; the arrears marks of
// the families list and of the open list of a later ration.

#include "Backend.h"
#include "PrintQueue.h"
#include "UiWindow.h"
#include "presentation/screens/outstanding/OutstandingListModel.h"
#include "presentation/screens/outstanding/OutstandingViewModel.h"
#include "presentation/screens/subscriber_details/FamilyOwedViewModel.h"
#include "presentation/screens/subscriber_details/SubscriberDetailsViewModel.h"
#include "providers/MessageBar.h"
#include "services/AppSettings.h"
#include "services/DeliveryService.h"
#include "services/HandoverService.h"
#include "services/RationService.h"

#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

namespace {
// A job passes through the print system's filters and the PDF printer's
// renderer, which take a while on a busy machine.
constexpr int kPrintedWithin = 90000;

const char *mayMaterials = R"({
    "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
    "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1, "unit": "كغم"},
    "oil": {"name": "زيت", "adultQuota": 1, "childQuota": 1, "unit": "لتر"}})";
const char *juneMaterials = R"({
    "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
    "sugar": {"name": "سكر", "adultQuota": 2, "childQuota": 1, "unit": "كغم"}})";
const char *julyMaterials = R"({
    "tea": {"name": "شاي", "adultQuota": 0.25, "childQuota": 0, "unit": "كغم"},
    "oil": {"name": "زيت", "adultQuota": 1, "childQuota": 1, "unit": "لتر"}})";
} // namespace

class TestFamilyOwed : public QObject
{
    Q_OBJECT

    MessageBar bar;
    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QTemporaryDir choices;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }
    QString agent() const { return client()->auth()->currentUserId(); }

    // A ration whose families snapshot holds each of `families` with its
    // persons then.
    QString addRation(const QString &number, const QString &date, const char *materials,
                      const QList<QPair<QString, int>> &families)
    {
        sb::Json snapshot = sb::Json::array();
        for (const auto &[id, persons] : families) {
            sb::Json members = sb::Json::array();
            for (const QString &m : Subscriber::membersForSize(persons))
                members.push_back(m.toStdString());
            snapshot.push_back({{"id", id.toStdString()},
                                {"user_id", agent().toStdString()},
                                {"headOfHouseholdName", "في اللقطة"},
                                {"rationCardNumber", "1"},
                                {"familyMembers", members},
                                {"status", "active"}});
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = number.toStdString();
        row["rationDate"] = (date + QStringLiteral("T00:00:00.000")).toStdString();
        row["yearMonth"] = date.left(7).toStdString();
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = sb::Json::parse(materials);
        row["subscribers_snapshot"] = snapshot;
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // The family's record of the ration as it is written: the entries first
    // stored stay where they were.
    void handOver(const QString &familyId, const QString &rationId, const char *entries)
    {
        DeliveryMerge m;
        m.subscriberId = familyId;
        m.rationId = rationId;
        m.deliveredItems = sb::Json::parse(entries);
        QCoro::waitFor(Fixture::get().services()->deliveries()->mergeDeliveries({m}));
    }

    QStringList recordKeys(const QString &familyId, const QString &rationId)
    {
        const auto record =
            QCoro::waitFor(Fixture::get().services()->deliveries()->deliveryOf(rationId, familyId));
        QStringList out;
        if (record && record->deliveredItems.is_object())
            for (auto it = record->deliveredItems.begin(); it != record->deliveredItems.end(); ++it)
                out << QString::fromStdString(it.key());
        return out;
    }

    // Each ration's number and its lines ("name amount"), as the card shows them.
    static QStringList shownLines(const QVariantList &rations)
    {
        QStringList out;
        for (const QVariant &r : rations) {
            QStringList lines;
            for (const QVariant &l : r.toMap().value(QStringLiteral("lines")).toList())
                lines << l.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                             l.toMap().value(QStringLiteral("amount")).toString();
            out << r.toMap().value(QStringLiteral("number")).toString() + QStringLiteral(": ") +
                       lines.join(QStringLiteral("، "));
        }
        return out;
    }

    static QSet<QString> asSet(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }

    std::unique_ptr<SubscriberDetailsViewModel> page(const QString &familyId)
    {
        auto vm = std::make_unique<SubscriberDetailsViewModel>();
        vm->setServices(Fixture::get().services());
        vm->setSubscriber(Subscriber::fromSupabase(Fixture::get().family(familyId)));
        vm->setMessageBar(&bar);
        QCoro::waitFor(vm->loadAllRationData());
        return vm;
    }

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    bool dialogOpen(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("opened").toBool())
                return true;
        return false;
    }
    bool dialogShown(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("visible").toBool())
                return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase() { uitest::setUpOnce(); }

    // Three rations handed over in part, recorded out of date order: the
    // card lists them oldest dated first, each material not yet handed over
    // at its quota times that month's persons; "deliver all owed" writes
    // them all at once, and the family's page then finds every ration
    // completed, the entries stored before kept first and unchanged.
    void owedAcrossThreeRationsThenDeliverAll()
    {
        Fixture::get().newAgent();
        const QString family =
            Fixture::get().addFamily({QStringLiteral("سعدية حمود"), QStringLiteral("7101"), 6});
        const QString other =
            Fixture::get().addFamily({QStringLiteral("جار لم يطلب"), QStringLiteral("7102"), 2});
        const QString june = addRation(QStringLiteral("6"), QStringLiteral("2026-06-01"), juneMaterials,
                                       {{family, 4}, {other, 2}});
        const QString may = addRation(QStringLiteral("5"), QStringLiteral("2026-05-01"), mayMaterials,
                                      {{family, 3}, {other, 2}});
        // July's snapshot misses the family: its persons are today's six.
        const QString july =
            addRation(QStringLiteral("7"), QStringLiteral("2026-07-01"), julyMaterials, {{other, 2}});
        handOver(family, may, R"({"flour": {"name": "طحين", "quotaUsed": 9, "unit": "كغم"}})");
        handOver(family, june, R"({"sugar": {"name": "سكر", "quotaUsed": 2, "unit": "كغم"}})");
        handOver(family, july, "{}");

        FamilyOwedViewModel owed;
        owed.setSubscriberId(family);
        owed.setMessageBar(&bar);
        owed.setServices(Fixture::get().services());
        QSignalSpy changed(&owed, &FamilyOwedViewModel::owedChanged);
        QVERIFY(changed.wait(20000));
        QCOMPARE(shownLines(owed.rations()),
                 (QStringList{QStringLiteral("5: رز 4.5 كغم، زيت 3 لتر"), QStringLiteral("6: طحين 36 كغم"),
                              QStringLiteral("7: شاي 1.5 كغم، زيت 6 لتر")}));
        QVERIFY(owed.shown());
        // The same rations the page offers, no more.
        auto before = page(family);
        QCOMPARE(asSet(before->readyIds()), (QSet<QString>{may, june, july}));

        // Who collected rides on every row of the one write.
        owed.setProperty("collectedBy", QVariantMap{{QStringLiteral("kind"), QStringLiteral("other")},
                                                    {QStringLiteral("name"), QStringLiteral("ابن الجيران")}});
        QSignalSpy delivered(&owed, &FamilyOwedViewModel::deliveredAll);
        QSignalSpy written(Fixture::get().services()->deliveries(), &DeliveryService::written);
        QCoro::waitFor(owed.deliverAll());
        QCOMPARE(delivered.count(), 1);
        QCOMPARE(delivered.at(0).at(0).toStringList(), (QStringList{may, june, july}));
        QCOMPARE(written.count(), 1); // one request for the three rations
        QVERIFY(owed.rations().isEmpty());
        QCOMPARE(bar.text(), QStringLiteral("تم تسليم كل المستحق بنجاح."));

        QCOMPARE(recordKeys(family, may), (QStringList{"flour", "rice", "oil"}));
        QCOMPARE(recordKeys(family, june), (QStringList{"sugar", "flour"}));
        QCOMPARE(recordKeys(family, july), (QStringList{"tea", "oil"}));
        const auto juneRecord =
            QCoro::waitFor(Fixture::get().services()->deliveries()->deliveryOf(june, family));
        QVERIFY(juneRecord);
        QCOMPARE(QString::fromStdString(juneRecord->deliveredItems.dump()),
                 QStringLiteral(R"({"sugar":{"name":"سكر","quotaUsed":2,"unit":"كغم"},)"
                                R"("flour":{"name":"طحين","quotaUsed":9,"unit":"كغم"}})"));
        auto after = page(family);
        QVERIFY(after->readyIds().isEmpty());
        QCOMPARE(asSet(after->completedIds()), (QSet<QString>{may, june, july}));
        QVERIFY(QCoro::waitFor(Fixture::get().services()->deliveries()->owedToFamily(family)).isEmpty());
        // The neighbour's rations are untouched.
        QVERIFY(recordKeys(other, may).isEmpty());

        // Nothing left: a second confirmation writes nothing and says so.
        QSignalSpy writtenAgain(Fixture::get().services()->deliveries(), &DeliveryService::written);
        QCoro::waitFor(owed.deliverAll());
        QCOMPARE(writtenAgain.count(), 0);
        QCOMPARE(bar.text(), QStringLiteral("لا توجد مواد مستحقة لهذه العائلة."));
    }

    // A family of one ration owed: the card stays hidden (the delivery cards
    // say it); a suspended family is given nothing.
    void oneRationHiddenSuspendedRefused()
    {
        Fixture::get().newAgent();
        const QString family = Fixture::get().addFamily({QStringLiteral("عائلة"), QStringLiteral("7201"), 2});
        const QString may =
            addRation(QStringLiteral("5"), QStringLiteral("2026-05-01"), mayMaterials, {{family, 2}});
        FamilyOwedViewModel owed;
        owed.setSubscriberId(family);
        owed.setMessageBar(&bar);
        owed.setServices(Fixture::get().services());
        QSignalSpy changed(&owed, &FamilyOwedViewModel::owedChanged);
        QVERIFY(changed.wait(20000));
        QCOMPARE(owed.rationCount(), 1);
        QVERIFY(!owed.shown());

        addRation(QStringLiteral("6"), QStringLiteral("2026-06-01"), juneMaterials, {{family, 2}});
        owed.reload();
        QVERIFY(changed.wait(20000));
        QVERIFY(owed.shown());
        owed.setProperty("suspended", true);
        QVERIFY(!owed.shown());
        QSignalSpy asked(&owed, &FamilyOwedViewModel::confirmRequested);
        owed.requestDeliverAll();
        QCoro::waitFor(owed.deliverAll());
        QCOMPARE(asked.count(), 0);
        QVERIFY(recordKeys(family, may).isEmpty());
    }

    // On the real screens: the families list marks the family owed from an
    // earlier ration; its page shows both rations owed; Ctrl+Enter asks,
    // Enter confirms; both rations are completed and a receipt of each
    // reached the print queue. Then the open list of the later ration marks a
    // neighbour still owed from the earlier one.
    void familyPageDeliversEverythingInOneAction()
    {
        if (printqueue::printer().isEmpty())
            QSKIP("no print queue of its own: run through tests/printing/with-cups-queue.sh as root");
        Fixture::get().newAgent();
        AppSettings::Values values = uitest::runSettings();
        values.choicesFile = choices.filePath(QStringLiteral("choices.ini"));
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), values);
        run->settings.setReceiptPrinter(printqueue::printer());
        run->settings.setPrintAfterDelivery(true);

        const QString card = QStringLiteral("63917");
        // A name of one letter: cups-pdf names a job's file after the first
        // 64 characters of its title as it writes it (each byte of an Arabic
        // letter as four), and the two receipts' titles differ only in their
        // ration numbers, past a longer name: the second would replace the
        // first.
        const QString family = Fixture::get().addFamily({QStringLiteral("س"), card, 4});
        const QString neighbour =
            Fixture::get().addFamily({QStringLiteral("جار متأخر"), QStringLiteral("63918"), 2});
        const QString may = addRation(QStringLiteral("55"), QStringLiteral("2026-05-01"), mayMaterials,
                                      {{family, 4}, {neighbour, 2}});
        const QString june = addRation(QStringLiteral("56"), QStringLiteral("2026-06-01"), juneMaterials,
                                       {{family, 4}, {neighbour, 2}});
        handOver(family, may, R"({"flour": {"name": "طحين", "quotaUsed": 9, "unit": "كغم"}})");

        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(1280, 860);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyRow1")), 20000);
        // Both families are owed from May, before the newest ration.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("arrearsMark")), 20000);
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("owed-families-list.png")));

        QQuickItem *search = find(QStringLiteral("searchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        QTRY_VERIFY(search->hasActiveFocus());
        for (QChar c : card)
            QTest::keyClick(window, c.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyRow0")) && !shown(QStringLiteral("familyRow1")),
                                 20000);
        QVERIFY(uitest::nextFrame(window));
        QTest::keyClick(window, Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("owedCard")) && shown(QStringLiteral("owedRation1")),
                                 20000);
        QTRY_VERIFY(!find(QStringLiteral("appStack"))->property("busy").toBool());
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("owed-family-page.png")));

        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        QSet<QString> printed;
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("deliverOwedDialog")), 20000);
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("owed-confirm.png")));
        // One receipt per ration, each with its materials for the four
        // persons recorded that month.
        QHash<QString, QString> receipts; // month -> the receipt's text
        const auto collect = [&] {
            for (const QString &f : printqueue::jobFiles()) {
                if (QFileInfo(f).lastModified() < started)
                    continue;
                const QString text = receipttest::textOf(f);
                const QString flat = receipttest::flat(text);
                // The extractor gives some glyphs as control characters.
                const QString recipient = receipttest::flat(QStringLiteral("المستلم: س"));
                bool ours = false;
                for (QString line : receipttest::flatLines(text))
                    ours =
                        ours || line.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))) == recipient;
                if (!ours)
                    continue;
                printed << f;
                // Told apart by their materials: not every number of a
                // receipt is read back.
                if (flat.contains(receipttest::flat(QStringLiteral("رز"))))
                    receipts.insert(QStringLiteral("may"), text);
                else if (flat.contains(receipttest::flat(QStringLiteral("سكر"))))
                    receipts.insert(QStringLiteral("june"), text);
            }
            return receipts.size() == 2;
        };
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(collect(), 2 * kPrintedWithin);

        QTRY_COMPARE_WITH_TIMEOUT(recordKeys(family, june), (QStringList{"flour", "sugar"}), 20000);
        QCOMPARE(recordKeys(family, may), (QStringList{"flour", "rice", "oil"}));
        // One hand-over per ration, by the head (the confirmation's default).
        const QList<Handover> handed =
            QCoro::waitFor(Fixture::get().services()->handovers()->handoversOfFamily(family));
        QSet<QString> handedRations;
        for (const Handover &h : handed) {
            QVERIFY(!h.takenBack && !h.viaContractor && h.kind == CollectedBy::Kind::Head);
            handedRations << h.rationId;
        }
        QCOMPARE(handedRations, (QSet<QString>{may, june}));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("owedCard")) && shown(QStringLiteral("noReadyText")),
                                 20000);
        QTRY_VERIFY(!dialogShown(QStringLiteral("deliverOwedDialog")));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("owed-delivered.png")));

        for (const QString &f : std::as_const(printed))
            QFile::remove(f);
        const QString mayReceipt = receipts.value(QStringLiteral("may")),
                      juneReceipt = receipts.value(QStringLiteral("june"));
        const QStringList mayLines = receipttest::flatLines(mayReceipt);
        const QStringList juneLines = receipttest::flatLines(juneReceipt);
        const auto hasLine = [](const QStringList &lines, const QString &name, const QString &amount) {
            for (const QString &l : lines)
                if (l.contains(receipttest::flat(name)) && l.contains(receipttest::flat(amount)))
                    return true;
            return false;
        };
        QVERIFY2(hasLine(mayLines, QStringLiteral("طحين"), QStringLiteral("36")),
                 qPrintable(mayLines.join('\n')));
        QVERIFY2(hasLine(mayLines, QStringLiteral("رز"), QStringLiteral("6")),
                 qPrintable(mayLines.join('\n')));
        QVERIFY2(hasLine(mayLines, QStringLiteral("زيت"), QStringLiteral("4")),
                 qPrintable(mayLines.join('\n')));
        QVERIFY2(hasLine(juneLines, QStringLiteral("سكر"), QStringLiteral("8")),
                 qPrintable(juneLines.join('\n')));
        QVERIFY2(!juneLines.join('\n').contains(receipttest::flat(QStringLiteral("رز"))),
                 qPrintable(juneLines.join('\n')));

        // The open list of June: the neighbour is still owed from May.
        OutstandingViewModel open;
        open.setMessageBar(&bar);
        open.setRation(
            QCoro::waitFor(Fixture::get().services()->rations()->rationsNewestFirst()).constFirst());
        QSignalSpy ended(&open, &OutstandingViewModel::loadEnded);
        open.setServices(Fixture::get().services());
        QVERIFY(ended.wait(20000));
        const OutstandingListModel *rows = open.families();
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->data(rows->index(0), OutstandingListModel::NameRole).toString(),
                 QStringLiteral("في اللقطة"));
        QCOMPARE(rows->data(rows->index(0), OutstandingListModel::ArrearsRole).toString(),
                 QStringLiteral("متأخرات: 1 من حصص سابقة"));

        engine.reset();
        run.reset();
    }

    // The open list of a ration marks each family by how many earlier
    // rations still owe it, and none for one owed only from this one.
    void arrearsInTheOpenList()
    {
        Fixture::get().newAgent();
        const QString a = Fixture::get().addFamily({QStringLiteral("أ"), QStringLiteral("7301"), 1});
        const QString b = Fixture::get().addFamily({QStringLiteral("ب"), QStringLiteral("7302"), 1});
        const QString c = Fixture::get().addFamily({QStringLiteral("ج"), QStringLiteral("7303"), 1});
        const QString april = addRation(QStringLiteral("4"), QStringLiteral("2026-04-01"), julyMaterials,
                                        {{a, 1}, {b, 1}, {c, 1}});
        const QString may = addRation(QStringLiteral("5"), QStringLiteral("2026-05-01"), mayMaterials,
                                      {{a, 1}, {b, 1}, {c, 1}});
        addRation(QStringLiteral("6"), QStringLiteral("2026-06-01"), juneMaterials, {{a, 1}, {b, 1}, {c, 1}});
        // A owes April and May; B part of May; C nothing before June.
        handOver(b, april, R"({"tea": true, "oil": true})");
        handOver(b, may, R"({"rice": true})");
        handOver(c, april, R"({"tea": true, "oil": true})");
        handOver(c, may, R"({"flour": true, "rice": true, "oil": true})");

        OutstandingViewModel open;
        open.setMessageBar(&bar);
        open.setRation(
            QCoro::waitFor(Fixture::get().services()->rations()->rationsNewestFirst()).constFirst());
        QSignalSpy ended(&open, &OutstandingViewModel::loadEnded);
        open.setServices(Fixture::get().services());
        QVERIFY(ended.wait(20000));
        const OutstandingListModel *rows = open.families();
        QCOMPARE(rows->rowCount(), 3);
        QStringList marks;
        for (int i = 0; i < 3; ++i)
            marks << rows->data(rows->index(i), OutstandingListModel::ArrearsRole).toString();
        QCOMPARE(marks, (QStringList{QStringLiteral("متأخرات: 2 من حصص سابقة"),
                                     QStringLiteral("متأخرات: 1 من حصص سابقة"), QString()}));
    }
};

QTEST_MAIN(TestFamilyOwed)
#include "tst_family_owed.moc"
