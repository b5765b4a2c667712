// The archive's view-model against the real local backend: which rations a
// month holds and in what order, the results area's texts in their order,
// the report of one ration (its families only, delivered or not, by name),
// the search, the details of one family, and what a failure or a late answer
// leaves behind.

#include "HistoryFixture.h"
#include "UiWindow.h"
#include "presentation/screens/history/HistoryViewModel.h"
#include "providers/MessageBar.h"
#include "services/RationService.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using Fixture = support::Backend;

namespace {

QStringList namesOf(HistoryResultModel *model)
{
    QStringList names;
    for (int i = 0; i < model->count(); ++i)
        names << model->data(model->index(i), HistoryResultModel::NameRole).toString();
    return names;
}

QStringList statusesOf(HistoryResultModel *model)
{
    QStringList out;
    for (int i = 0; i < model->count(); ++i)
        out << model->data(model->index(i), HistoryResultModel::StatusRole).toString();
    return out;
}

QString label(const char *number, const char *date)
{
    return QStringLiteral("حصة رقم: %1 - بتاريخ %2").arg(QString::fromUtf8(number), QString::fromUtf8(date));
}

const QString chooseMonthText = QStringLiteral("الرجاء اختيار شهر وسنة للبدء.");
const QString noRationsText = QStringLiteral("لا توجد حصص مسجلة في هذا الشهر.");
const QString chooseRationText = QStringLiteral("الرجاء اختيار رقم الحصة لعرض التقرير.");
const QString noResultsText = QStringLiteral("لا توجد نتائج بحث مطابقة.");

} // namespace

class TestHistoryViewModel : public QObject
{
    Q_OBJECT

    MessageBar bar;

    std::unique_ptr<HistoryViewModel> freshModel()
    {
        auto vm = std::make_unique<HistoryViewModel>();
        vm->setServices(Fixture::get().services());
        vm->setMessageBar(&bar);
        return vm;
    }

    static void settle(HistoryViewModel *vm) { QTRY_VERIFY_WITH_TIMEOUT(!vm->loading(), 20000); }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get();
    }

    // Half-open months: a ration in the last second of the 31st after its
    // first millisecond is May's; the first moment of June is not. Another
    // agent's ration of the same month is not listed.
    void rationsOfTheMonth()
    {
        Fixture &fx = Fixture::get();
        fx.newAgent();
        historytest::addRation(QStringLiteral("X"), QStringLiteral("2024-05-10T10:00:00"), {});
        fx.newAgent();
        historytest::addRation(QStringLiteral("1"), QStringLiteral("2024-05-01T00:00:00"), {});
        historytest::addRation(QStringLiteral("3"), QStringLiteral("2024-05-31T23:59:59"), {});
        historytest::addRation(QStringLiteral("2"), QStringLiteral("2024-05-15T10:00:00"), {});
        historytest::addRation(QStringLiteral("4"), QStringLiteral("2024-05-31T23:59:59.500"), {});
        historytest::addRation(QStringLiteral("A"), QStringLiteral("2024-04-30T23:59:59.999"), {});
        historytest::addRation(QStringLiteral("J"), QStringLiteral("2024-06-01T00:00:00"), {});
        historytest::addRation(QStringLiteral("F"), QStringLiteral("2024-02-29T23:59:59.500"), {});
        historytest::addRation(QStringLiteral("D"), QStringLiteral("2023-12-31T23:59:59.500"), {});
        historytest::addRation(QStringLiteral("N"), QStringLiteral("2024-01-01T00:00:00"), {});

        const struct
        {
            int year, month;
            QStringList labels;
        } months[] = {
            {2024,
             5,
             {label("4", "2024/05/31"), label("3", "2024/05/31"), label("2", "2024/05/15"),
              label("1", "2024/05/01")}},
            {2024, 4, {label("A", "2024/04/30")}},
            {2024, 6, {label("J", "2024/06/01")}},
            {2024, 2, {label("F", "2024/02/29")}},
            {2023, 12, {label("D", "2023/12/31")}},
            {2024, 1, {label("N", "2024/01/01")}},
            {2024, 3, {}},
        };
        auto vm = freshModel();
        for (const auto &m : months) {
            vm->chooseMonth(m.year, m.month);
            settle(vm.get());
            QCOMPARE(vm->rationLabels(), m.labels);
            QCOMPARE(vm->rationIndex(), -1);
            // The month's list holds light rations: no snapshot came with it.
            for (const Ration &r : vm->rations()) {
                QVERIFY(r.subscribersSnapshot.isEmpty());
                QVERIFY(!fx.services()->rations()->hasCachedSnapshots(r.id));
            }
        }
    }

    // The texts of the results area, each while the one before no longer holds.
    void emptyTextsInOrder()
    {
        Fixture::get().newAgent();
        historytest::addRation(QStringLiteral("5"), QStringLiteral("2023-07-05T08:00:00"), {});
        auto vm = freshModel();
        QSignalSpy areaChanged(vm.get(), &HistoryViewModel::areaChanged);
        QCOMPARE(vm->monthText(), QStringLiteral("1. اختر الشهر والسنة"));
        QCOMPARE(vm->emptyText(), chooseMonthText);
        QVERIFY(!vm->loading());

        vm->chooseMonth(2023, 3);
        QVERIFY(vm->loading());
        QCOMPARE(vm->emptyText(), QString()); // the progress indicator instead
        QCOMPARE(vm->monthText(), QStringLiteral("آذار ٢٠٢٣"));
        settle(vm.get());
        QCOMPARE(vm->emptyText(), noRationsText);

        vm->chooseMonth(2023, 7);
        settle(vm.get());
        QCOMPARE(vm->emptyText(), chooseRationText);
        QCOMPARE(vm->rationLabels(), QStringList{label("5", "2023/07/05")});

        // A ration whose snapshot holds no family: no result, with or without a search.
        vm->chooseRation(0);
        QVERIFY(vm->loading());
        settle(vm.get());
        QCOMPARE(vm->rationIndex(), 0);
        QCOMPARE(vm->emptyText(), noResultsText);
        QVERIFY(areaChanged.size() > 0);

        // Months outside January 2020 to the present one are not taken.
        const QDate next = QDate::currentDate().addMonths(1);
        for (const auto &[year, month] :
             {std::pair{2019, 12}, std::pair{next.year(), next.month()}, std::pair{2024, 13}}) {
            vm->chooseMonth(year, month);
            QVERIFY(!vm->loading());
            QCOMPARE(vm->monthText(), QStringLiteral("تموز ٢٠٢٣"));
            QCOMPARE(vm->rationIndex(), 0);
        }
        vm->chooseMonth(QDate::currentDate().year(), QDate::currentDate().month());
        settle(vm.get());
        QCOMPARE(vm->emptyText(), noRationsText);
    }

    // Every family of the snapshot, by name, delivered or not; a record of a
    // family outside the snapshot shows nothing. The search and the details.
    void reportOfARation()
    {
        Fixture &fx = Fixture::get();
        fx.newAgent();
        const Subscriber yasir =
            historytest::addFamily(QStringLiteral("ياسر كاظم"), QStringLiteral("7001"), 5);
        const Subscriber ahmed =
            historytest::addFamily(QStringLiteral("أحمد علي"), QStringLiteral("7002"), 1);
        const Subscriber basim =
            historytest::addFamily(QStringLiteral("باسم حسن"), QStringLiteral("7003"), 2);
        const Subscriber outsider =
            historytest::addFamily(QStringLiteral("زيد خارج"), QStringLiteral("7004"), 3);
        const sb::Json items = records::parseJson(
            R"({"rice":{"name":"رز","adultQuota":2.5,"unit":"كغم"},"oil":{"name":"زيت","adultQuota":1,"unit":"لتر"}})");
        const QString ration = historytest::addRation(
            QStringLiteral("9"), QStringLiteral("2024-05-20T09:00:00"), {yasir, ahmed, basim}, items);
        const QString yasirDate = historytest::arabicDate(historytest::deliver(yasir.id, ration));
        const QString basimDate = historytest::arabicDate(historytest::deliver(basim.id, ration));
        historytest::deliver(outsider.id, ration);

        auto vm = freshModel();
        vm->chooseMonth(2024, 5);
        settle(vm.get());
        QCOMPARE(vm->rationLabels(), QStringList{label("9", "2024/05/20")});
        QVERIFY(!fx.services()->rations()->hasCachedSnapshots(ration));
        vm->chooseRation(0);
        settle(vm.get());
        QVERIFY(fx.services()->rations()->hasCachedSnapshots(ration));
        HistoryResultModel *results = vm->results();
        QCOMPARE(namesOf(results), (QStringList{"أحمد علي", "باسم حسن", "ياسر كاظم"}));
        QCOMPARE(statusesOf(results),
                 (QStringList{QStringLiteral("لم يستلم"), QStringLiteral("تم التسليم بتاريخ: ") + basimDate,
                              QStringLiteral("تم التسليم بتاريخ: ") + yasirDate}));
        QCOMPARE(vm->emptyText(), QString());

        // Details: four members and the head at 2.5 each is 12.5.
        QSignalSpy details(vm.get(), &HistoryViewModel::detailsRequested);
        vm->showDetails(2);
        vm->showDetails(0);
        QCOMPARE(details.size(), 2);
        const QVariantMap delivered = details.at(0).at(0).toMap();
        QCOMPARE(delivered.value("title").toString(), QStringLiteral("تفاصيل: ياسر كاظم"));
        QCOMPARE(delivered.value("rationLine").toString(), QStringLiteral("الحصة: رقم 9"));
        QCOMPARE(delivered.value("delivered").toBool(), true);
        QCOMPARE(delivered.value("statusLine").toString(), QStringLiteral("تاريخ الاستلام: ") + yasirDate);
        QCOMPARE(delivered.value("itemLines").toStringList(),
                 (QStringList{QStringLiteral("• رز: 12.5 كغم"), QStringLiteral("• زيت: 5.0 لتر")}));
        const QVariantMap notDelivered = details.at(1).at(0).toMap();
        QCOMPARE(notDelivered.value("delivered").toBool(), false);
        QCOMPARE(notDelivered.value("statusLine").toString(), QStringLiteral("الحالة: لم يستلم"));
        QCOMPARE(notDelivered.value("itemLines").toStringList(),
                 (QStringList{QStringLiteral("• رز: 2.5 كغم"), QStringLiteral("• زيت: 1.0 لتر")}));

        // The search: trimmed; the name in any case and spelling, the card in any digits.
        const struct
        {
            QString typed;
            QStringList names;
        } searches[] = {
            {QStringLiteral("   "), {"أحمد علي", "باسم حسن", "ياسر كاظم"}},
            {QStringLiteral("700"), {"أحمد علي", "باسم حسن", "ياسر كاظم"}},
            {QStringLiteral("7003"), {"باسم حسن"}},
            {QStringLiteral("  ياسر "), {"ياسر كاظم"}},
            {QStringLiteral("7004"), {}},
            // As Arabic is read: the hamza of "أحمد" need not be typed, nor a
            // card number in Western digits.
            {QStringLiteral("احمد"), {"أحمد علي"}},
            {QStringLiteral("عـلي"), {"أحمد علي"}},
            {QStringLiteral("٧٠٠٣"), {"باسم حسن"}},
        };
        for (const auto &s : searches) {
            vm->setSearchText(s.typed);
            QCOMPARE(vm->searchText(), s.typed);
            QCOMPARE(namesOf(results), s.names);
            QCOMPARE(vm->emptyText(), s.names.isEmpty() ? noResultsText : QString());
        }

        // The search outlives a new choice of month and ration.
        vm->setSearchText(QStringLiteral("باسم"));
        vm->chooseMonth(2024, 5);
        QCOMPARE(results->count(), 0);
        QCOMPARE(vm->rationIndex(), -1);
        settle(vm.get());
        vm->chooseRation(0);
        settle(vm.get());
        QCOMPARE(namesOf(results), QStringList{"باسم حسن"});
        vm->showDetails(0);
        QCOMPARE(details.last().at(0).toMap().value("title").toString(), QStringLiteral("تفاصيل: باسم حسن"));
    }

    // A ration gone between the month's list and its choice: the default
    // message bar with the error, no results, the flag cleared.
    void failedReport()
    {
        Fixture &fx = Fixture::get();
        fx.newAgent();
        const QString ration =
            historytest::addRation(QStringLiteral("2"), QStringLiteral("2024-03-03T09:00:00"), {});
        auto vm = freshModel();
        vm->chooseMonth(2024, 3);
        settle(vm.get());
        QCOMPARE(vm->rationLabels().size(), 1);
        QCoro::waitFor(fx.client()
                           ->from(QStringLiteral("rations"))
                           .eq(QStringLiteral("id"), ration.toStdString())
                           .remove());
        bar.hide();
        vm->chooseRation(0);
        settle(vm.get());
        QVERIFY(bar.shown());
        QCOMPARE(bar.kind(), MessageBar::Notice);
        QVERIFY2(bar.text().startsWith(QStringLiteral("حدث خطأ: ")) && bar.text().size() > 9,
                 qPrintable(bar.text()));
        QCOMPARE(vm->results()->count(), 0);
        QCOMPARE(vm->emptyText(), noResultsText);
        // No details without a result.
        QSignalSpy details(vm.get(), &HistoryViewModel::detailsRequested);
        vm->showDetails(0);
        QCOMPARE(details.size(), 0);
    }

    // Nobody signed in: the month simply has no rations, without a message.
    void signedOut()
    {
        Fixture &fx = Fixture::get();
        QCoro::waitFor(fx.client()->auth()->signOut());
        bar.hide();
        auto vm = freshModel();
        vm->chooseMonth(2024, 5);
        QVERIFY(!vm->loading());
        QCOMPARE(vm->emptyText(), noRationsText);
        QVERIFY(!bar.shown());
    }

    // A month chosen while the previous month's rations are still on their
    // way: only the latest month's rations are kept, and so for rations.
    void lateAnswersAreDropped()
    {
        Fixture &fx = Fixture::get();
        fx.newAgent();
        const Subscriber a = historytest::addFamily(QStringLiteral("أمل"), QStringLiteral("1"));
        const Subscriber b = historytest::addFamily(QStringLiteral("بشرى"), QStringLiteral("2"));
        historytest::addRation(QStringLiteral("M"), QStringLiteral("2024-05-05T09:00:00"), {a});
        historytest::addRation(QStringLiteral("A2"), QStringLiteral("2024-04-20T09:00:00"), {b});
        historytest::addRation(QStringLiteral("A1"), QStringLiteral("2024-04-10T09:00:00"), {a, b});
        auto vm = freshModel();
        vm->chooseMonth(2024, 5);
        vm->chooseMonth(2024, 4);
        settle(vm.get());
        QCOMPARE(vm->rationLabels(), (QStringList{label("A2", "2024/04/20"), label("A1", "2024/04/10")}));
        vm->chooseRation(0);
        vm->chooseRation(1);
        settle(vm.get());
        QCOMPARE(vm->rationIndex(), 1);
        QCOMPARE(namesOf(vm->results()), (QStringList{"أمل", "بشرى"}));
    }

    // The backend gone: the month's read fails with the default message bar,
    // no ration is listed and the flag is cleared. (Last: it stops the server.)
    void monthReadFails()
    {
        Fixture &fx = Fixture::get();
        fx.newAgent();
        historytest::addRation(QStringLiteral("1"), QStringLiteral("2024-05-05T09:00:00"), {});
        auto vm = freshModel();
        bar.hide();
        fx.server().stop();
        vm->chooseMonth(2024, 5);
        settle(vm.get());
        QVERIFY(bar.shown());
        QCOMPARE(bar.kind(), MessageBar::Notice);
        QVERIFY2(bar.text().startsWith(QStringLiteral("خطأ في جلب الحصص: ")) && bar.text().size() > 18,
                 qPrintable(bar.text()));
        QVERIFY(vm->rationLabels().isEmpty());
        QCOMPARE(vm->emptyText(), noRationsText);
    }
};

QTEST_MAIN(TestHistoryViewModel)
#include "tst_history_viewmodel.moc"
