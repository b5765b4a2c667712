// The screens' exports against the real local backend, read back by
// openpyxl: the families list as the tab shows it (the headers the import
// recognises), the debts largest first with their total, a ration's
// distribution (due and handed per material, whole / part / nothing, the
// contractor, the totals) and the archive's report of that ration.

#include "Backend.h"
#include "Outcome.h"
#include "SheetReadBack.h"
#include "UiWindow.h"
#include "presentation/screens/history/HistoryViewModel.h"
#include "presentation/screens/rations/RationDetailsViewModel.h"
#include "presentation/screens/subscribers/SubscribersViewModel.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "sheets/ExportTables.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Fixture = support::Backend;
using sheettest::typeOf;
using sheettest::valueOf;

namespace {

// Waits for an export's end; its file, empty when it failed.
template <typename VM> QString finished(QSignalSpy &spy)
{
    // The signal may have come before this call, and wait() counts only what arrives while it
    // runs, so the spy is looked at first. A timeout gives a text that is neither a path nor the
    // empty string of a failed export.
    if (spy.isEmpty() && !spy.wait(30000))
        return QStringLiteral("(no answer)");
    // Taking the signal out leaves the spy empty, so one spy can serve two exports in a row. Left
    // in, the first file's path would be returned again for the second.
    const QList<QVariant> args = spy.takeFirst();
    return args.at(0).toBool() ? args.at(1).toString() : QString();
}

// Takes cells that are objects with a "v", as the .xlsx answer has them. With no rows, at(0)
// yields an undefined value and the list is empty, so the comparison fails without reading out of
// range.
QStringList headersOf(const QJsonObject &sheet)
{
    QStringList out;
    for (const QJsonValue c : sheet.value(QStringLiteral("rows")).toArray().at(0).toArray())
        out << c.toObject().value(QStringLiteral("v")).toString();
    return out;
}

// An error answer is returned after the warning. It holds no rows, so the caller's comparisons
// fail and the warning gives the reason.
QJsonObject read(const QString &file)
{
    // Beside the screenshots, when asked for, for a person to open in an office program.
    if (const QString shots = uitest::screenshotDir(); !shots.isEmpty() && !file.isEmpty()) {
        const QString copy = shots + QStringLiteral("/export-") + QFileInfo(file).fileName();
        // QFile::copy() does not overwrite, so a copy left by an earlier run would otherwise stay
        // in place.
        QFile::remove(copy);
        QFile::copy(file, copy);
    }
    const QJsonObject s = sheettest::readBack(file);
    if (s.contains(QStringLiteral("error")))
        qWarning("%s", qPrintable(s.value(QStringLiteral("error")).toString()));
    return s;
}

} // namespace

// initTestCase() runs before the other slots, and if it fails Qt Test skips them. The later slots
// add no family, ration or delivery, so the counts each expects do not depend on their order.
class TestExports : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // A member, so that it outlives the view models, which are locals of the tests and are given
    // its address.
    MessageBar bar;
    QString rationId;
    std::vector<std::string> rationFamilies;

private Q_SLOTS:
    // One agent: three families in a ration of two materials (one received
    // it whole, one part, one nothing; the first through a contractor), and
    // two more families in debt added after it.
    void initTestCase()
    {
        uitest::setUpOnce();
        QVERIFY(dir.isValid());
        Fixture &fx = Fixture::get();
        // The exact counts expected later (five families, one ration) hold only if this agent
        // starts with none.
        fx.newAgent();
        sb::SupabaseClient &client = *fx.client();
        // The order of the ids matters: deliveries go by index, the contractor is linked to the
        // first, and distribution() expects the rows in this order.
        const support::Families families = support::addFamilies(client, 3, 2);
        rationFamilies = families.ids;
        support::RationRow ration;
        // Assigned from a string of its own: GCC 12 warns wrongly on a short literal here.
        ration.number = std::string(1, '7');
        // The adult and child quotas are equal, so what is due depends only on the number of
        // persons: three persons give 3 x 9 = 27 of flour and 3 x 1.5 = 4.5 of rice.
        ration.items =
            sb::Json::parse(R"({"flour": {"name": "طحين", "adultQuota": 9, "childQuota": 9, "unit": "كغم"},
                                           "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1.5, "unit": "كغم"}})");
        ration.quantities = sb::Json::parse(R"({"flour": 100, "rice": 20})");
        ration.families = families.snapshot;
        rationId = QString::fromStdString(support::addRationRow(client, ration));
        const sb::Json items = ration.items;
        // The month is the one archiveReport() chooses. The callback answers for family i: 0 has
        // both materials, 1 has flour only, and 2 gets null, which the exports must show as
        // nothing received.
        support::addDeliveries(client, rationId.toStdString(), families.ids, "2026-12",
                               [&](int i) -> sb::Json {
                                   sb::Json got = sb::Json::object();
                                   if (i == 2)
                                       return nullptr;
                                   // Built from the ration's item alone, without the family, so
                                   // the 27 that distribution() expects as handed also depends on
                                   // the three persons.
                                   got["flour"] = DeliveryService::deliveredEntry(items.at("flour"));
                                   if (i == 0)
                                       got["rice"] = DeliveryService::deliveredEntry(items.at("rice"));
                                   return got;
                               });
        Services *services = fx.services();
        const auto contractor = run(services->contractors()->addContractor(QStringLiteral("أبو علي")));
        // QVERIFY leaves the function on failure, so the dereference below is not reached without
        // a value.
        QVERIFY(contractor.value);
        const QStringList linked{QString::fromStdString(families.ids[0])};
        QVERIFY(run(services->subscribers()->setContractor(linked, *contractor.value)).done);

        // These two are missing from the ration's snapshot, so they count in the families list (3
        // + 2 = 5) but not in the distribution. The smaller debt is added first, so the order of
        // adding cannot pass for largest first.
        fx.addFamily(
            {QStringLiteral("جميل مدين"), QStringLiteral("07002"), 4, QStringLiteral("active"), 1000});
        fx.addFamily(
            {QStringLiteral("سعدية موقوفة"), QStringLiteral("7001"), 3, QStringLiteral("suspended"), 2500.5});
    }

    // The tab's list (all five, in name order) as .xlsx, then with a search
    // as .csv: only what the tab shows.
    void familiesList()
    {
        // Declared before the view model, and so destroyed after it, since the view model is given
        // its address.
        NavigationProvider navigation;
        SubscribersViewModel vm;
        vm.setNavigation(&navigation);
        vm.setServices(Fixture::get().services());
        vm.setMessageBar(&bar);
        // The list arrives asynchronously, so the export waits until all five families are there.
        QTRY_COMPARE_WITH_TIMEOUT(vm.families()->count(), 5, 20000);
        QSignalSpy done(&vm, &SubscribersViewModel::exportFinished);

        // Given without a suffix; the path that comes back must have .xlsx added.
        vm.exportList(dir.filePath(QStringLiteral("عوائل")));
        const QString file = finished<SubscribersViewModel>(done);
        QCOMPARE(file, dir.filePath(QStringLiteral("عوائل.xlsx")));
        QCOMPARE(bar.text(), QStringLiteral("تم حفظ الملف: ") + file);
        const QJsonObject s = read(file);
        QCOMPARE(s.value(QStringLiteral("title")).toString(), QStringLiteral("قائمة العوائل الإجمالية"));
        QVERIFY(s.value(QStringLiteral("rtl")).toBool());
        QCOMPARE(headersOf(s), sheets::familyHeaders());
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 6);
        // Name order: "جميل" first; the card number keeps its zero.
        QCOMPARE(valueOf(s, 1, 0).toString(), QStringLiteral("جميل مدين"));
        QCOMPARE(valueOf(s, 1, 1).toString(), QStringLiteral("07002"));
        // The type is checked beside the value, so a number written as text would fail here.
        QCOMPARE(typeOf(s, 1, 2), QStringLiteral("n"));
        QCOMPARE(valueOf(s, 1, 2).toDouble(), 4.0);
        QCOMPARE(valueOf(s, 1, 5).toString(), QStringLiteral("فعال"));
        QCOMPARE(valueOf(s, 1, 6).toDouble(), 1000.0);
        QCOMPARE(typeOf(s, 1, 7), QStringLiteral("d"));
        QCOMPARE(valueOf(s, 5, 0).toString(), QStringLiteral("سعدية موقوفة"));
        QCOMPARE(valueOf(s, 5, 5).toString(), QStringLiteral("معلق"));
        QCOMPARE(valueOf(s, 5, 6).toDouble(), 2500.5);

        vm.setSearch(QStringLiteral("7001"));
        QTRY_COMPARE(vm.families()->count(), 1);
        vm.exportList(dir.filePath(QStringLiteral("بحث.csv")));
        const QString csv = finished<SubscribersViewModel>(done);
        // Cells of a .csv come back as plain strings with no type, so valueOf() and typeOf() do
        // not apply.
        const QJsonArray rows = read(csv).value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("سعدية موقوفة"));
        QCOMPARE(rows.at(1).toArray().at(6).toString(), QStringLiteral("2500.5"));
    }

    // The export is asked for at once, without waiting for the list, and must still hold every
    // debtor. Four rows are the header, two debtors and the total, 2500.5 + 1000 = 3500.5;
    // families without debt are left out.
    void debts()
    {
        NavigationProvider navigation;
        SubscribersViewModel vm;
        vm.setNavigation(&navigation);
        vm.setServices(Fixture::get().services());
        vm.setMessageBar(&bar);
        QSignalSpy done(&vm, &SubscribersViewModel::exportFinished);
        vm.exportDebts(dir.filePath(QStringLiteral("ديون.xlsx")));
        const QJsonObject s = read(finished<SubscribersViewModel>(done));
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 4);
        QCOMPARE(valueOf(s, 1, 0).toString(), QStringLiteral("سعدية موقوفة"));
        QCOMPARE(valueOf(s, 1, 3).toDouble(), 2500.5);
        QCOMPARE(valueOf(s, 2, 0).toString(), QStringLiteral("جميل مدين"));
        QCOMPARE(valueOf(s, 3, 0).toString(), QStringLiteral("المجموع (2 عائلة)"));
        QCOMPARE(valueOf(s, 3, 3).toDouble(), 3500.5);
        QVERIFY(s.value(QStringLiteral("lastRowBold")).toArray().at(0).toBool());
    }

    void distribution()
    {
        const auto rations = run(Fixture::get().services()->rations()->rationsNewestFirst());
        // The value is tested first, so size() is not called on a failed answer. A single ration
        // also makes first() the one set up above.
        QVERIFY(rations.value && rations.value->size() == 1);
        DashboardProvider dashboard(Fixture::get().services());
        RationDetailsViewModel vm;
        vm.setDashboard(&dashboard);
        vm.setRation(rations.value->first());
        vm.setServices(Fixture::get().services());
        vm.setMessageBar(&bar);
        QSignalSpy done(&vm, &RationDetailsViewModel::exportFinished);
        vm.exportTo(dir.filePath(QStringLiteral("توزيع.xlsx")));
        const QJsonObject s = read(finished<RationDetailsViewModel>(done));
        QCOMPARE(s.value(QStringLiteral("title")).toString(), QStringLiteral("توزيع الحصة 7"));
        // Three fixed columns, then a due and a handed column per material, then three more. Flour
        // is thus at 3 and 4, rice at 5 and 6, and the state, date and contractor at 7, 8 and 9;
        // the indexes below rely on this.
        QCOMPARE(headersOf(s),
                 (QStringList{QStringLiteral("اسم رب الأسرة"), QStringLiteral("رقم البطاقة التموينية"),
                              QStringLiteral("عدد الأفراد"), QStringLiteral("طحين - المستحق (كغم)"),
                              QStringLiteral("طحين - المسلَّم (كغم)"), QStringLiteral("رز - المستحق (كغم)"),
                              QStringLiteral("رز - المسلَّم (كغم)"), QStringLiteral("الاستلام"),
                              QStringLiteral("تاريخ الاستلام"), QStringLiteral("المتعهد")}));
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 5);
        // Three persons each: 27 kg of flour and 4.5 of rice due.
        struct Expected
        {
            double flour;
            double rice; // -1: nothing handed
            const char *state;
            bool dated;
            const char *contractor;
        };
        const Expected rows[] = {{27, 4.5, "استلم كاملاً", true, "أبو علي"},
                                 {27, -1, "استلم جزئياً", true, ""},
                                 {-1, -1, "لم يستلم", false, ""}};
        for (int i = 0; i < 3; ++i) {
            const int r = i + 1;
            QCOMPARE(valueOf(s, r, 0).toString(), QStringLiteral("رب الأسرة %1").arg(i));
            QCOMPARE(valueOf(s, r, 2).toDouble(), 3.0);
            QCOMPARE(valueOf(s, r, 3).toDouble(), 27.0);
            QCOMPARE(valueOf(s, r, 5).toDouble(), 4.5);
            QCOMPARE(typeOf(s, r, 4), rows[i].flour < 0 ? QString() : QStringLiteral("n"));
            if (rows[i].flour >= 0)
                QCOMPARE(valueOf(s, r, 4).toDouble(), rows[i].flour);
            QCOMPARE(typeOf(s, r, 6), rows[i].rice < 0 ? QString() : QStringLiteral("n"));
            if (rows[i].rice >= 0)
                QCOMPARE(valueOf(s, r, 6).toDouble(), rows[i].rice);
            QCOMPARE(valueOf(s, r, 7).toString(), QString::fromUtf8(rows[i].state));
            QCOMPARE(typeOf(s, r, 8), rows[i].dated ? QStringLiteral("d") : QString());
            QCOMPARE(valueOf(s, r, 9).toString(), QString::fromUtf8(rows[i].contractor));
        }
        QCOMPARE(valueOf(s, 4, 0).toString(), QStringLiteral("المجموع (3 عائلة)"));
        QCOMPARE(valueOf(s, 4, 2).toDouble(), 9.0);
        // Due is summed over all three families, 3 x 27 = 81 and 3 x 4.5 = 13.5. Handed counts
        // what was given: flour to two, 54, and rice to one, 4.5.
        QCOMPARE(valueOf(s, 4, 3).toDouble(), 81.0);
        QCOMPARE(valueOf(s, 4, 4).toDouble(), 54.0);
        QCOMPARE(valueOf(s, 4, 5).toDouble(), 13.5);
        QCOMPARE(valueOf(s, 4, 6).toDouble(), 4.5);
        QCOMPARE(valueOf(s, 4, 7).toString(), QStringLiteral("كاملاً: 1، جزئياً: 1"));
    }

    // December 2026's ration, searched down to one family, as the archive shows it.
    void archiveReport()
    {
        HistoryViewModel vm;
        vm.setServices(Fixture::get().services());
        vm.setMessageBar(&bar);
        vm.chooseMonth(2026, 12);
        // Not loading is also true before a load begins, so the wait asks for the expected result
        // as well.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.loading() && vm.rationLabels().size() == 1, 20000);
        vm.chooseRation(0);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.loading() && vm.results()->count() == 3, 20000);
        QSignalSpy done(&vm, &HistoryViewModel::exportFinished);
        vm.exportTo(dir.filePath(QStringLiteral("أرشيف.xlsx")));
        QJsonObject s = read(finished<HistoryViewModel>(done));
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 5);
        QCOMPARE(valueOf(s, 1, 3).toString(), QStringLiteral("استلم"));
        QCOMPARE(typeOf(s, 1, 4), QStringLiteral("d"));
        QCOMPARE(valueOf(s, 3, 3).toString(), QStringLiteral("لم يستلم"));
        QCOMPARE(typeOf(s, 3, 4), QString());
        // The archive counts the part receipt as received, so families 0 and 1 make 2, where
        // distribution() reports one whole and one part.
        QCOMPARE(valueOf(s, 4, 3).toString(), QStringLiteral("استلم: 2"));

        vm.setSearchText(QStringLiteral("رب الأسرة 2"));
        QTRY_COMPARE(vm.results()->count(), 1);
        vm.exportTo(dir.filePath(QStringLiteral("أرشيف-بحث.xlsx")));
        s = read(finished<HistoryViewModel>(done));
        // Header, the one family found and the totals row, which this report keeps under a search.
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 3);
        QCOMPARE(valueOf(s, 1, 0).toString(), QStringLiteral("رب الأسرة 2"));
    }
};

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
