// What an import makes of a sheet, without a backend: the header found below
// title rows, the columns recognised, and each row's fate against the
// agent's families, with exactly the fields that would change.

#include "presentation/screens/import/FamilyImport.h"

#include <QTest>

using namespace familyimport;

namespace {

sheets::SheetRow row(int number, QStringList cells)
{
    return sheets::SheetRow{number, std::move(cells)};
}

Subscriber family(const char *id, const QString &name, const QString &card, int persons,
                  const QString &status = QStringLiteral("active"),
                  const QString &phone = QStringLiteral("0770"), const QString &notes = {}, double debt = 0)
{
    Subscriber s;
    s.id = QLatin1String(id);
    s.userId = QStringLiteral("agent");
    s.headOfHouseholdName = name;
    s.rationCardNumber = card;
    s.familyMembers = Subscriber::membersForSize(persons);
    s.status = status;
    s.phone = phone;
    s.notes = notes;
    s.debtAmount = debt;
    return s;
}

// Each entry as "kind row name: detail" for one comparison of a whole preview.
QStringList outline(const Preview &p)
{
    static const char *kinds[] = {"new", "changed", "unchanged", "refused", "repeated", "missing"};
    QStringList out;
    for (const Entry &e : p.entries) {
        QString line = QLatin1String(kinds[int(e.kind)]) + u' ' + QString::number(e.row) + u' ' + e.name;
        QStringList details;
        for (const FieldChange &c : e.changes)
            details.append(c.label + u'=' + c.before + QStringLiteral("→") + c.after);
        if (!e.reason.isEmpty())
            details.append(e.reason);
        if (!details.isEmpty())
            line += QStringLiteral(": ") + details.join(QStringLiteral("; "));
        out.append(line);
    }
    return out;
}

} // namespace

class TestFamilyImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headers_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("field");
        QTest::newRow("full Arabic name header") << "اسم رب الأسرة" << int(Field::Name);
        QTest::newRow("without hamza, taa marbuta as haa") << "اسم رب الاسره" << int(Field::Name);
        QTest::newRow("English, any case") << "Name" << int(Field::Name);
        QTest::newRow("card with a colon") << "رقم البطاقة التموينية:" << int(Field::Card);
        QTest::newRow("card, English") << "Card Number" << int(Field::Card);
        QTest::newRow("persons") << "عدد الأفراد" << int(Field::Persons);
        QTest::newRow("phone") << "رقم الهاتف" << int(Field::Phone);
        QTest::newRow("notes") << "ملاحظات" << int(Field::Notes);
        QTest::newRow("status") << "الحالة" << int(Field::Status);
        QTest::newRow("debt") << "الدين" << int(Field::Debt);
        QTest::newRow("a serial column") << "ت" << int(Field::None);
        QTest::newRow("an address") << "العنوان" << int(Field::None);
    }
    void headers()
    {
        QFETCH(QString, header);
        QFETCH(int, field);
        QCOMPARE(int(fieldOfHeader(header)), field);
    }

    // The openpyxl sheet: two title rows and an empty one above the header;
    // the serial column is left out.
    void layoutBelowTitles()
    {
        const sheets::SheetReading r = sheets::readSheet(
            QStringLiteral(SUNBULON_TEST_SOURCE_DIR "/../../sheets/data/openpyxl-families.xlsx"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Layout l = guessLayout(r.rows);
        QCOMPARE(r.rows.at(l.headerIndex).number, 4);
        QCOMPARE(l.mapping, QList<Field>({Field::None, Field::Name, Field::Card, Field::Persons, Field::Phone,
                                          Field::Notes}));
        QCOMPARE(l.samples.value(1), QStringLiteral("علي حسين كاظم"));

        // No header it knows: the first full-width row stands as the header, nothing mapped.
        const Layout bare = guessLayout({row(1, {"x", "y"}), row(2, {"a", "b"})});
        QCOMPARE(bare.headerIndex, 0);
        QCOMPARE(bare.mapping, QList<Field>({Field::None, Field::None}));
        const Preview p = preview({row(1, {"x", "y"}), row(2, {"a", "b"})}, bare, {});
        QVERIFY(!p.problem.isEmpty());
        QVERIFY(p.entries.isEmpty());
    }

    void rows()
    {
        const QList<sheets::SheetRow> sheet = {
            row(1, {"اسم رب الأسرة", "رقم البطاقة", "عدد الأفراد", "الهاتف", "الملاحظات", "الحالة", "الدين",
                    "المنطقة"}),
            row(2, {"علي جديد", "5001", "5.0", "0771", "قرب الجامع", "", "", "الجهاد"}),
            row(3,
                {"حسن", "1001", "4", "7801234567", "", "", "", ""}), // phone (its zero lost) and size change
            row(4, {"مريم", "١٠٠٢", "2", "", "", "", "", ""}),       // the same family, digits aside
            row(5, {"", "5002", "3"}),                               // no name
            row(6, {"زينب", "", "3"}),                               // no card
            row(7, {"كريم", "5003", "2.5"}),                         // half a person
            row(8, {"كريم", "5004", "0"}),
            row(9, {"كريم", "5005", "101"}),
            row(10, {"سعاد", "5006", "1", "", "", "مسافرة"}),            // unknown status
            row(11, {"سعاد", "5007", "1", "", "", "", "كثير"}),          // debt no amount
            row(12, {"علي مكرر", "5001", "1"}),                          // card of row 2 again
            row(13, {"جواد", "1004", "1", "", "", "محجوب", "2500", ""}), // status and debt change
            row(14, {"عباس", "1005", "1"}),                              // archived: served again
        };
        Layout layout = guessLayout(sheet);
        QCOMPARE(layout.mapping.last(), Field::None);
        layout.mapping.last() = Field::IntoNotes;
        const QList<Subscriber> families = {
            family("f1", "حسن", "1001", 3, "active", "0770"),
            family("f2", "مريم", "1002", 2),
            family("f3", "غائب", "1003", 1),
            family("f4", "جواد", "1004", 1, "active", "0770", "", 0),
            family("f5", "عباس", "1005", 1, "inactive"),
            family("f6", "مؤرشف غائب", "1006", 1, "inactive"),
        };
        const Preview p = preview(sheet, layout, families);
        QVERIFY(p.problem.isEmpty());
        QCOMPARE(outline(p), QStringList({
                                 "new 2 علي جديد",
                                 "changed 3 حسن: رقم الهاتف=0770→07801234567; عدد الأفراد=3→4",
                                 "unchanged 4 مريم",
                                 "refused 5 : لا يوجد اسم رب الأسرة",
                                 "refused 6 زينب: لا يوجد رقم البطاقة التموينية",
                                 "refused 7 كريم: عدد الأفراد ليس عدداً صحيحاً لا يقل عن 1: «2.5»",
                                 "refused 8 كريم: عدد الأفراد ليس عدداً صحيحاً لا يقل عن 1: «0»",
                                 "refused 9 كريم: عدد الأفراد أكثر من 100",
                                 "refused 10 سعاد: الحالة غير معروفة: «مسافرة»",
                                 "refused 11 سعاد: الدين ليس مبلغاً: «كثير»",
                                 "repeated 12 علي مكرر: رقم البطاقة نفسه في الصف 2",
                                 "changed 13 جواد: الحالة=نشطة→محجوبة; الدين=0→2500",
                                 "changed 14 عباس: الحالة=مؤرشفة→نشطة",
                                 "missing 0 غائب",
                             }));
        QCOMPARE(QList<int>(std::begin(p.counts), std::end(p.counts)), QList<int>({1, 3, 1, 7, 1, 1}));

        // What is written: the new family whole, with the unmapped column
        // joined into its notes; a change only in the columns that change,
        // the family's other fields as they were.
        const Entry &added = p.entries.at(0);
        QCOMPARE(added.fields.persons, 5);
        QCOMPARE(added.fields.status, QStringLiteral("active"));
        QCOMPARE(added.fields.notes, QStringLiteral("قرب الجامع، المنطقة: الجهاد"));
        QVERIFY(!added.fields.debt);
        const Entry &changed = p.entries.at(1);
        QCOMPARE(changed.familyId, QStringLiteral("f1"));
        QCOMPARE(changed.columns, QStringList({"phone", "familyMembers"}));
        QCOMPARE(changed.fields.persons, 4);
        QCOMPARE(changed.fields.name, QStringLiteral("حسن"));
        QCOMPARE(p.entries.at(11).columns, QStringList({"status", "debt_amount"}));
        QCOMPARE(*p.entries.at(11).fields.debt, 2500.0);
    }

    // Without a status or debt column, neither is touched, nor are the notes
    // when the sheet's cell is empty.
    void unmappedColumnsStay()
    {
        const QList<sheets::SheetRow> sheet = {row(1, {"الاسم", "رقم البطاقة", "الملاحظات"}),
                                               row(2, {"حسن", "1001", ""})};
        const Preview p = preview(sheet, guessLayout(sheet),
                                  {family("f1", "حسن", "1001", 6, "suspended", "0770", "قديمة", 750)});
        QCOMPARE(outline(p), QStringList({"unchanged 2 حسن"}));
    }
};

QTEST_GUILESS_MAIN(TestFamilyImport)
#include "tst_family_import.moc"
