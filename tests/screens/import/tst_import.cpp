// The import screen's view-model against the real local backend: a sheet
// read, previewed against the agent's families, and written in one call;
// damaged files and hostile ones change nothing.

#include "Backend.h"
#include "presentation/screens/import/ImportViewModel.h"
#include "presentation/screens/subscribers/SubscribersViewModel.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Fixture = support::Backend;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(SUNBULON_TEST_SOURCE_DIR "/../../sheets/data/") + QLatin1String(name);
}

QString text(const sb::Json &row, const char *key)
{
    return row.at(key).is_string() ? QString::fromStdString(row.at(key).get<std::string>()) : QString();
}

// The agent's families by card number.
QHash<QString, sb::Json> familiesByCard()
{
    QHash<QString, sb::Json> out;
    for (const sb::Json &row : Fixture::get().familiesOfAgent())
        out.insert(text(row, "rationCardNumber"), row);
    return out;
}

QStringList members(const sb::Json &row)
{
    QStringList out;
    for (const auto &m : row.at("familyMembers"))
        out.append(QString::fromStdString(m.get<std::string>()));
    return out;
}

QList<int> counts(const ImportViewModel &vm)
{
    QList<int> out;
    for (const QVariant &v : vm.counts())
        out.append(v.toInt());
    return out;
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessageBar> bar;

    std::unique_ptr<ImportViewModel> screen()
    {
        auto vm = std::make_unique<ImportViewModel>();
        vm->setServices(Fixture::get().services());
        vm->setMessageBar(bar.get());
        return vm;
    }

    // Opens `file` and waits for its preview.
    static bool previewed(ImportViewModel &vm, const QString &file)
    {
        vm.openFile(file);
        return QTest::qWaitFor([&vm] { return vm.stage() == QLatin1String("preview") && !vm.busy(); }, 10000);
    }

    static bool imported(ImportViewModel &vm)
    {
        vm.importNow();
        return QTest::qWaitFor([&vm] { return vm.stage() == QLatin1String("done"); }, 60000);
    }

private Q_SLOTS:
    void initTestCase() { Fixture::get(); }

    void init()
    {
        bar = std::make_unique<MessageBar>();
        Fixture::get().newAgent();
    }

    void cleanup() { bar.reset(); }

    // The openpyxl sheet against two families of the agent: two new, one
    // matched whose phone changes, one refused (2.5 persons), one the sheet
    // does not mention; then one write, and the rows as the form writes them.
    void importsTheSheet()
    {
        Fixture &fx = Fixture::get();
        const QString matched =
            fx.addFamily({QStringLiteral("فاطمة جاسم محمد"), QStringLiteral("456789"), 3,
                          QStringLiteral("suspended"), 1500, QStringLiteral("07800000000")});
        fx.addFamily({QStringLiteral("غائب"), QStringLiteral("999")});
        auto vm = screen();
        QAbstractItemModelTester tester(vm->entries());
        QVERIFY(previewed(*vm, fixture("openpyxl-families.xlsx")));
        QCOMPARE(vm->headerRow(), 4);
        QCOMPARE(vm->sheetNames().size(), 2);
        // The second sheet holds no families: no column to import from, nothing to write.
        vm->chooseSheet(1);
        QTRY_VERIFY(vm->sheet() == 1 && vm->stage() == QLatin1String("preview") && !vm->busy());
        QVERIFY(!vm->problem().isEmpty());
        QVERIFY(!vm->canImport());
        vm->chooseSheet(0);
        QTRY_VERIFY(vm->sheet() == 0 && vm->stage() == QLatin1String("preview") && !vm->busy());
        QCOMPARE(counts(*vm), QList<int>({
                                  2,
                                  1,
                                  0,
                                  1,
                                  0,
                                  1,
                              }));

        vm->setCategory(1);
        QCOMPARE(vm->entries()->rowCount(), 1);
        const QModelIndex first = vm->entries()->index(0);
        QCOMPARE(first.data(ImportPreviewModel::DetailRole).toString(),
                 QStringLiteral("رقم الهاتف: 07800000000 ← 07812345678"));
        vm->setCategory(3);
        QVERIFY(vm->entries()
                    ->index(0)
                    .data(ImportPreviewModel::DetailRole)
                    .toString()
                    .contains(QStringLiteral("«2.5»")));

        QVERIFY(imported(*vm));
        QCOMPARE(vm->summary(), QStringLiteral("أضيفت 2 عائلة، وحُدّثت 1، وتُركت 1"));
        const QHash<QString, sb::Json> after = familiesByCard();
        QCOMPARE(after.size(), 4);
        const sb::Json &ali = after.value(QStringLiteral("0123"));
        QCOMPARE(text(ali, "headOfHouseholdName"), QStringLiteral("علي حسين كاظم"));
        QCOMPARE(members(ali), Subscriber::membersForSize(5));
        QCOMPARE(text(ali, "phone"), QStringLiteral("07701234567"));
        QCOMPARE(text(ali, "notes"), QStringLiteral("قرب الجامع"));
        QCOMPARE(text(ali, "status"), QStringLiteral("active"));
        // A card number in Arabic-Indic digits is kept as the sheet wrote it,
        // as the form keeps what the agent types.
        QCOMPARE(members(after.value(QStringLiteral("٠٧٨٩"))), Subscriber::membersForSize(4));
        const sb::Json &fatima = after.value(QStringLiteral("456789"));
        QCOMPARE(text(fatima, "id"), matched);
        QCOMPARE(text(fatima, "phone"), QStringLiteral("07812345678"));
        QCOMPARE(text(fatima, "status"), QStringLiteral("suspended")); // no status column: kept
        QCOMPARE(fatima.at("debt_amount").get<double>(), 1500.0);
        QCOMPARE(members(fatima).size(), 2);
        QVERIFY(!bar->shown());
    }

    // A matched family left by the agent keeps what it had and counts as left.
    void skippedFamilyStays()
    {
        Fixture &fx = Fixture::get();
        fx.addFamily({QStringLiteral("فاطمة"), QStringLiteral("456789"), 3});
        auto vm = screen();
        QVERIFY(previewed(*vm, fixture("openpyxl-families.xlsx")));
        vm->setCategory(1);
        vm->setUpdate(0, false);
        QCOMPARE(vm->entries()->index(0).data(ImportPreviewModel::UpdateRole).toBool(), false);
        QVERIFY(imported(*vm));
        QCOMPARE(vm->summary(), QStringLiteral("أضيفت 2 عائلة، وحُدّثت 0، وتُركت 2"));
        QCOMPARE(text(familiesByCard().value(QStringLiteral("456789")), "headOfHouseholdName"),
                 QStringLiteral("فاطمة"));
    }

    // The LibreOffice sheet carries status and debt; its debt column mapped
    // to nothing leaves the debt out, its status column still counts.
    void mappingDecidesWhatIsWritten()
    {
        // The sheet's phones are numbers (LibreOffice took them so): their
        // leading zero is put back, and this one matches.
        Fixture::get().addFamily({QStringLiteral("سلمان داود"), QStringLiteral("9001"), 6,
                                  QStringLiteral("active"), 100, QStringLiteral("07705550001")});
        auto vm = screen();
        QVERIFY(previewed(*vm, fixture("libreoffice-families.xlsx")));
        QCOMPARE(counts(*vm), QList<int>({2, 1, 0, 0, 0, 0}));
        vm->setCategory(1);
        QCOMPARE(vm->entries()->index(0).data(ImportPreviewModel::DetailRole).toString(),
                 QStringLiteral("الدين: 100 ← 2500"));
        const int debtColumn = 5;
        QCOMPARE(vm->columns().at(debtColumn).toMap().value("field").toInt(), int(familyimport::Field::Debt));
        vm->setMapping(debtColumn, int(familyimport::Field::None));
        QTRY_COMPARE(counts(*vm), QList<int>({2, 0, 1, 0, 0, 0}));
        QVERIFY(imported(*vm));
        const QHash<QString, sb::Json> after = familiesByCard();
        QCOMPARE(after.value(QStringLiteral("9001")).at("debt_amount").get<double>(), 100.0);
        QCOMPARE(text(after.value(QStringLiteral("9002")), "status"), QStringLiteral("suspended"));
        QCOMPARE(after.value(QStringLiteral("9002")).at("debt_amount").get<double>(), 0.0);
        QCOMPARE(text(after.value(QStringLiteral("9002")), "phone"), QStringLiteral("07705550002"));
    }

    // Damaged and hostile files: an Arabic line, no preview, nothing written.
    void refusedFilesWriteNothing_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name :
             {"damaged-cut.xlsx", "damaged-cut.ods", "damaged-quote.csv", "damaged-checksum.xlsx",
              "hostile-bomb.xlsx", "hostile-entities.xlsx", "hostile-deep.xlsx"})
            QTest::newRow(name) << fixture(name);
    }
    void refusedFilesWriteNothing()
    {
        QFETCH(QString, file);
        Fixture::get().addFamily({QStringLiteral("حسن"), QStringLiteral("1")});
        auto vm = screen();
        vm->openFile(file);
        QTRY_COMPARE(bar->kind(), MessageBar::Failure);
        QVERIFY(!bar->text().isEmpty());
        QCOMPARE(vm->stage(), QStringLiteral("choose"));
        QVERIFY(!vm->canImport());
        vm->importNow();
        QCOMPARE(vm->stage(), QStringLiteral("choose"));
        QCOMPARE(Fixture::get().familiesOfAgent().size(), size_t(1));
    }

    // A write that fails says that nothing was imported and leaves the
    // preview as it was, to try again.
    void failedWriteKeepsThePreview()
    {
        support::Backend own(support::Backend::Own);
        own.newAgent();
        MessageBar ownBar;
        ImportViewModel vm;
        vm.setServices(own.services());
        vm.setMessageBar(&ownBar);
        QVERIFY(previewed(vm, fixture("windows-1256.csv")));
        QCOMPARE(counts(vm).at(0), 2);
        own.server().stop();
        vm.importNow();
        QTRY_COMPARE_WITH_TIMEOUT(ownBar.kind(), MessageBar::Failure, 30000);
        QVERIFY2(ownBar.text().startsWith(QStringLiteral("لم يُستورد شيء: ")), qPrintable(ownBar.text()));
        QCOMPARE(vm.stage(), QStringLiteral("preview"));
        QVERIFY(vm.canImport());
        QVERIFY(vm.summary().isEmpty());
    }

    // The families tab's export read back by the import changes nothing:
    // every family is found by its card number with nothing to change, so
    // there is nothing to write. The families carry what a sheet could
    // bend: a leading zero, Arabic-Indic digits, a separator of CSV and a
    // quote in a name, a suspended status, a debt with fils, no phone.
    void exportedListImportsAsItWas_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << QStringLiteral(".xlsx");
        QTest::newRow("csv") << QStringLiteral(".csv");
    }
    void exportedListImportsAsItWas()
    {
        QFETCH(QString, suffix);
        Fixture &fx = Fixture::get();
        fx.addFamily({QStringLiteral("علي، \"أبو حسن\"; الكرخ"), QStringLiteral("00123"), 5,
                      QStringLiteral("active"), 0, QStringLiteral("07701234567")});
        fx.addFamily({QStringLiteral("فاطمة"), QStringLiteral("٤٥٦"), 1, QStringLiteral("suspended"), 2500.5,
                      QString()});
        fx.addFamily({QStringLiteral("حسين"), QStringLiteral("789"), 12, QStringLiteral("active"), 1000000});
        const std::vector<sb::Json> before = fx.familiesOfAgent();

        QTemporaryDir dir;
        NavigationProvider navigation;
        SubscribersViewModel list;
        list.setNavigation(&navigation);
        list.setServices(fx.services());
        list.setMessageBar(bar.get());
        QTRY_COMPARE_WITH_TIMEOUT(list.families()->count(), 3, 20000);
        QSignalSpy exported(&list, &SubscribersViewModel::exportFinished);
        list.exportList(dir.filePath(QStringLiteral("عوائل") + suffix));
        // Written on the thread pool, which may be done before the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(exported.size(), 1, 30000);
        QVERIFY(exported.first().at(0).toBool());

        auto vm = screen();
        QVERIFY(previewed(*vm, exported.first().at(1).toString()));
        QVERIFY2(vm->problem().isEmpty(), qPrintable(vm->problem()));
        QCOMPARE(counts(*vm), QList<int>({0, 0, 3, 0, 0, 0}));
        QVERIFY(!vm->canImport());
        QVERIFY(fx.familiesOfAgent() == before);
    }

    // 5,000 families of a CSV in one import, in one call.
    void fiveThousandFamilies()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("families.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("الاسم;رقم البطاقة;عدد الأفراد;الهاتف\n");
        for (int i = 0; i < 5000; ++i)
            f.write(QStringLiteral("رب الأسرة %1;%2;%3;0770%4\n")
                        .arg(i)
                        .arg(700000 + i)
                        .arg(i % 7 + 1)
                        .arg(i)
                        .toUtf8());
        f.close();
        // The families tab, open behind the import, follows the burst of changes.
        std::unique_ptr<LiveFeed<Subscriber>> tab(
            Fixture::get().services()->subscribers()->watchListedFamilies(nullptr));
        QTRY_VERIFY(tab->isReady());
        auto vm = screen();
        QVERIFY(previewed(*vm, path));
        QCOMPARE(counts(*vm).at(0), 5000);
        QVERIFY(imported(*vm));
        QCOMPARE(vm->summary(), QStringLiteral("أضيفت 5000 عائلة، وحُدّثت 0، وتُركت 0"));
        const QHash<QString, sb::Json> after = familiesByCard();
        QCOMPARE(after.size(), 5000);
        QCOMPARE(members(after.value(QStringLiteral("704999"))).size(), 4999 % 7);
        QTRY_COMPARE_WITH_TIMEOUT(tab->records().size(), 5000, 30000);
        QCOMPARE(tab->records().first().headOfHouseholdName, QStringLiteral("رب الأسرة 0"));
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
