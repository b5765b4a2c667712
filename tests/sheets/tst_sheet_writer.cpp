// The writer's files read back by independent readers (openpyxl, Python's
// csv): what each cell holds and as what, the sheet's direction, its frozen
// bold header, the owner-only mode, and the file names offered.

#include "SheetReadBack.h"
#include "sheets/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sheets;

class TestSheetWriter : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // A name as long as the agents' longest, a card number with a leading
    // zero, a fraction, a large sum, both kinds of date, an empty cell, a
    // text that CSV must quote, and a totals row.
    static Table sample()
    {
        Table t;
        t.sheetName = QStringLiteral("قائمة العوائل الإجمالية");
        t.columns = {{QStringLiteral("اسم رب الأسرة")},
                     {QStringLiteral("رقم البطاقة التموينية")},
                     {QStringLiteral("عدد الأفراد"), Kind::Count},
                     {QStringLiteral("طحين (كغم)"), Kind::Quantity},
                     {QStringLiteral("الدين"), Kind::Money},
                     {QStringLiteral("تاريخ الإضافة"), Kind::Date},
                     {QStringLiteral("تاريخ الاستلام"), Kind::DateTime},
                     {QStringLiteral("الملاحظات")}};
        t.rows = {
            {QStringLiteral("عبد الرحمن محمد حسين علي الجبوري"), QStringLiteral("0123"), 5, 37.5, 250000.0,
             QDate(2027, 1, 3), QDateTime(QDate(2027, 1, 3), QTime(9, 30)),
             QStringLiteral("قرب الجامع، \"الدار\"\nالثانية")},
            {QStringLiteral("زينب"), QStringLiteral("99"), 1, 0.0, 0.0, QDate(2026, 12, 31), QVariant(),
             QVariant()},
        };
        t.totals = QVariantList{
            QStringLiteral("المجموع"), QVariant(), 6, 37.5, 250000.0, QVariant(), QVariant(), QVariant()};
        return t;
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static QFileDevice::Permissions ownerOnly() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }
    static QFileDevice::Permissions modeOf(const QString &file)
    {
        // ReadUser/WriteUser mirror the owner bits for the owner; compare the real bits only.
        return QFile::permissions(file) &
               ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void xlsxReadBack()
    {
        const QString file = path(QStringLiteral("عوائل.xlsx"));
        write(sample(), file, Format::Xlsx);
        QCOMPARE(modeOf(file), ownerOnly());

        const QJsonObject s = sheettest::readBack(file);
        QVERIFY2(!s.contains(QStringLiteral("error")),
                 qPrintable(s.value(QStringLiteral("error")).toString()));
        QCOMPARE(s.value(QStringLiteral("title")).toString(), QStringLiteral("قائمة العوائل الإجمالية"));
        QVERIFY(s.value(QStringLiteral("rtl")).toBool());
        QCOMPARE(s.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        for (const QJsonValue bold : s.value(QStringLiteral("headerBold")).toArray())
            QVERIFY(bold.toBool());
        QVERIFY(s.value(QStringLiteral("lastRowBold")).toArray().at(0).toBool());
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 4);

        using sheettest::typeOf;
        using sheettest::valueOf;
        QCOMPARE(valueOf(s, 0, 1).toString(), QStringLiteral("رقم البطاقة التموينية"));
        QCOMPARE(valueOf(s, 1, 0).toString(), QStringLiteral("عبد الرحمن محمد حسين علي الجبوري"));
        // A card number is text: its leading zero stays.
        QCOMPARE(typeOf(s, 1, 1), QStringLiteral("s"));
        QCOMPARE(valueOf(s, 1, 1).toString(), QStringLiteral("0123"));
        // Numbers are numbers, dates are dates.
        QCOMPARE(typeOf(s, 1, 2), QStringLiteral("n"));
        QCOMPARE(valueOf(s, 1, 2).toDouble(), 5.0);
        QCOMPARE(typeOf(s, 1, 3), QStringLiteral("n"));
        QCOMPARE(valueOf(s, 1, 3).toDouble(), 37.5);
        QCOMPARE(valueOf(s, 1, 4).toDouble(), 250000.0);
        QCOMPARE(typeOf(s, 1, 5), QStringLiteral("d"));
        QCOMPARE(valueOf(s, 1, 5).toString(), QStringLiteral("2027-01-03T00:00:00"));
        QCOMPARE(valueOf(s, 1, 6).toString(), QStringLiteral("2027-01-03T09:30:00"));
        QCOMPARE(valueOf(s, 1, 7).toString(), QStringLiteral("قرب الجامع، \"الدار\"\nالثانية"));
        // An empty cell stays empty; a zero is written.
        QCOMPARE(typeOf(s, 2, 6), QString());
        QCOMPARE(typeOf(s, 2, 3), QStringLiteral("n"));
        QCOMPARE(valueOf(s, 3, 2).toDouble(), 6.0);
        // The name column is wide enough for the longest name.
        QVERIFY(s.value(QStringLiteral("widths")).toObject().value(QStringLiteral("A")).toDouble() >= 32);
    }

    void csvReadBack()
    {
        const QString file = path(QStringLiteral("عوائل.csv"));
        write(sample(), file, Format::Csv);
        QCOMPARE(modeOf(file), ownerOnly());

        const QJsonObject s = sheettest::readBack(file);
        QVERIFY2(!s.contains(QStringLiteral("error")),
                 qPrintable(s.value(QStringLiteral("error")).toString()));
        QVERIFY(s.value(QStringLiteral("bom")).toBool());
        const QJsonArray rows = s.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 4);
        auto row = [&](int i) {
            QStringList out;
            for (const QJsonValue v : rows.at(i).toArray())
                out << v.toString();
            return out;
        };
        QCOMPARE(row(0).first(), QStringLiteral("اسم رب الأسرة"));
        QCOMPARE(row(1),
                 (QStringList{QStringLiteral("عبد الرحمن محمد حسين علي الجبوري"), QStringLiteral("0123"),
                              QStringLiteral("5"), QStringLiteral("37.5"), QStringLiteral("250000"),
                              QStringLiteral("2027-01-03"), QStringLiteral("2027-01-03 09:30"),
                              QStringLiteral("قرب الجامع، \"الدار\"\nالثانية")}));
        QCOMPARE(row(2).mid(3, 4), (QStringList{QStringLiteral("0"), QStringLiteral("0"),
                                                QStringLiteral("2026-12-31"), QString()}));
        QCOMPARE(row(3).mid(0, 3), (QStringList{QStringLiteral("المجموع"), QString(), QStringLiteral("6")}));
    }

    // A file already there (readable by all) is replaced by an owner-only
    // one; a place that cannot hold a file refuses in words and leaves nothing.
    void replacesAndRefuses()
    {
        const QString file = path(QStringLiteral("old.xlsx"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier");
        }
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        write(sample(), file, Format::Xlsx);
        QCOMPARE(modeOf(file), ownerOnly());
        QCOMPARE(sheettest::readBack(file).value(QStringLiteral("rows")).toArray().size(), 4);

        // A folder is made when missing.
        const QString nested = path(QStringLiteral("مستندات/جديد/عوائل.csv"));
        write(sample(), nested, Format::Csv);
        QVERIFY(QFile::exists(nested));

        // Under a file: no folder can be made there.
        const QString blocked = file + QStringLiteral("/x.xlsx");
        bool refused = false;
        try {
            write(sample(), blocked, Format::Xlsx);
        } catch (const SheetError &e) {
            refused = !e.message().isEmpty();
        }
        QVERIFY(refused);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")),
                 QStringList());
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("families") << QStringLiteral("عوائل") << int(Format::Xlsx)
                                  << QStringLiteral("عوائل-2027-01-03.xlsx");
        QTest::newRow("csv") << QStringLiteral("ديون") << int(Format::Csv)
                             << QStringLiteral("ديون-2027-01-03.csv");
        // A ration's number is the agent's text: it never names another folder.
        QTest::newRow("separator") << QStringLiteral("توزيع-حصة-../3/4") << int(Format::Xlsx)
                                   << QStringLiteral("توزيع-حصة-..-3-4-2027-01-03.xlsx");
    }
    void suggestedNames()
    {
        QFETCH(QString, base);
        QFETCH(int, format);
        QFETCH(QString, expected);
        QCOMPARE(suggestedFileName(base, Format(format), QDate(2027, 1, 3)), expected);
        QCOMPARE(formatOf(expected), std::optional<Format>(Format(format)));
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "tst_sheet_writer.moc"
