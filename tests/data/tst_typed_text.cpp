// What the agent types: numbers in every digit shape the keyboards give, and
// the folding that lets an Arabic search find a name however it was spelt.

#include "data/SearchText.h"
#include "data/TypedNumber.h"

#include <QtTest>

using typed::NumberProblem;
using typed::NumberRules;

Q_DECLARE_METATYPE(NumberProblem)

class TypedTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<double>("value");
        QTest::addColumn<NumberProblem>("problem");
        const auto ok = NumberProblem::None;

        // Digit shapes and decimal marks.
        QTest::newRow("western") << u"2.5"_qs << false << false << 2.5 << ok;
        QTest::newRow("arabic-indic, arabic mark") << u"٢٫٥"_qs << false << false << 2.5 << ok;
        QTest::newRow("arabic-indic, point") << u"١٢.٧٥"_qs << false << false << 12.75 << ok;
        QTest::newRow("eastern") << u"۱۲۳"_qs << false << false << 123.0 << ok;
        QTest::newRow("mixed shapes") << u"1٢۳"_qs << false << false << 123.0 << ok;
        QTest::newRow("blanks and direction marks") << u"\u200f 9 \u200e"_qs << false << false << 9.0 << ok;
        QTest::newRow("leading point") << u".5"_qs << false << false << 0.5 << ok;
        QTest::newRow("trailing point") << u"5."_qs << false << false << 5.0 << ok;
        QTest::newRow("leading zeros") << u"007"_qs << false << false << 7.0 << ok;
        QTest::newRow("plus") << u"+3"_qs << false << false << 3.0 << ok;
        // Thousands separators between groups of three only.
        QTest::newRow("thousands") << u"1,000"_qs << false << false << 1000.0 << ok;
        QTest::newRow("thousands twice, fraction") << u"1,250,000.5"_qs << false << false << 1250000.5 << ok;
        QTest::newRow("arabic thousands") << u"٢٥٬٠٠٠"_qs << false << false << 25000.0 << ok;
        QTest::newRow("decimal comma") << u"2,5"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("arabic comma") << u"٢،٥"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("group too long") << u"1234,567"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("group too short") << u"1,00"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("comma after the mark")
            << u"1.5,000"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("leading comma") << u",5"_qs << false << false << 0.0 << NumberProblem::Comma;
        // Signs.
        QTest::newRow("negative refused") << u"-2"_qs << false << false << 0.0 << NumberProblem::Negative;
        QTest::newRow("negative allowed") << u"-2.5"_qs << true << false << -2.5 << ok;
        QTest::newRow("minus sign") << u"\u22124"_qs << true << false << -4.0 << ok;
        QTest::newRow("minus zero is zero") << u"-0"_qs << false << false << 0.0 << ok;
        // What is no number.
        QTest::newRow("empty") << QString() << false << false << 0.0 << NumberProblem::Empty;
        QTest::newRow("only blanks") << u"  \u200f"_qs << false << false << 0.0 << NumberProblem::Empty;
        QTest::newRow("letters") << u"abc"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("arabic word") << u"خمسة"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("unit after") << u"5 كغم"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("two marks") << u"1.2.3"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("lone point") << u"."_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("lone sign") << u"-"_qs << true << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("exponent") << u"1e5"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("space inside") << u"1 000"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        // Size.
        QTest::newRow("huge") << u"99999999999999999999"_qs << false << false << 0.0
                              << NumberProblem::TooLarge;
        QTest::newRow("beyond a double")
            << QString(400, u'9') << false << false << 0.0 << NumberProblem::TooLarge;
        // Whole numbers.
        QTest::newRow("whole") << u"٥"_qs << false << true << 5.0 << ok;
        QTest::newRow("whole written with .0") << u"5.0"_qs << false << true << 5.0 << ok;
        QTest::newRow("fraction refused") << u"5.5"_qs << false << true << 0.0 << NumberProblem::NotWhole;
    }

    void number()
    {
        QFETCH(QString, text);
        QFETCH(bool, negative);
        QFETCH(bool, whole);
        QFETCH(double, value);
        QFETCH(NumberProblem, problem);

        NumberRules rules;
        rules.negative = negative;
        rules.whole = whole;
        const auto reading = typed::readNumber(text, rules);
        QCOMPARE(reading.problem, problem);
        QCOMPARE(reading.ok(), problem == NumberProblem::None);
        QCOMPARE(reading.message().isEmpty(), problem == NumberProblem::None);
        if (reading.ok()) {
            QCOMPARE(*reading.value, value);
            QVERIFY(!std::signbit(*reading.value) || value < 0);
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        QTest::newRow("hamza above") << u"الأمير حسن"_qs << u"الامير"_qs << true;
        QTest::newRow("hamza typed, none written") << u"احمد علي"_qs << u"أحمد"_qs << true;
        QTest::newRow("hamza below") << u"إبراهيم"_qs << u"ابراهيم"_qs << true;
        QTest::newRow("madda") << u"آمنة"_qs << u"امنه"_qs << true;
        QTest::newRow("taa marbuta") << u"فاطمة"_qs << u"فاطمه"_qs << true;
        QTest::newRow("alef maqsura") << u"مصطفى"_qs << u"مصطفي"_qs << true;
        QTest::newRow("persian yeh") << u"علی"_qs << u"علي"_qs << true;
        QTest::newRow("waw hamza") << u"مؤمن"_qs << u"مومن"_qs << true;
        QTest::newRow("yeh hamza") << u"هائل"_qs << u"هايل"_qs << true;
        QTest::newRow("tatweel") << u"محـــمد"_qs << u"محمد"_qs << true;
        QTest::newRow("diacritics") << u"مُحَمَّد"_qs << u"محمد"_qs << true;
        QTest::newRow("latin case") << u"Ali Hassan"_qs << u"ali"_qs << true;
        QTest::newRow("card in arabic-indic digits") << u"00123"_qs << u"١٢٣"_qs << true;
        QTest::newRow("card in eastern digits") << u"4567"_qs << u"۴۵"_qs << true;
        QTest::newRow("empty query") << u"سعد"_qs << QString() << true;
        QTest::newRow("other letters") << u"حسن"_qs << u"حسين"_qs << false;
        QTest::newRow("haa is no taa in the middle") << u"شهد"_qs << u"شتد"_qs << false;
    }

    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(searchtext::matches(name, query), found);
    }
};

QTEST_GUILESS_MAIN(TypedTextTest)
#include "tst_typed_text.moc"
