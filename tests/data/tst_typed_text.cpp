// What the agent types: numbers in every digit shape the keyboards give, and
// the folding that lets an Arabic search find a name however it was spelt.

#include "data/SearchText.h"
#include "data/SearchTextIndex.h"
#include "data/TypedNumber.h"

#include <QtTest>

using typed::NumberProblem;
using typed::NumberRules;

// Checks how typed numbers are read and how Arabic text is folded, searched and indexed. Rows from
// the _data functions feed typed::readNumber, searchtext::matches and searchtext::fold, one case
// per run. The index test has no table: it keeps a plain QStringList beside a searchtext::Index,
// makes the same changes to both and compares their answers after each kind of change. The
// metatype declared here lets NumberProblem stand as a column of the number table.
Q_DECLARE_METATYPE(NumberProblem)

class TypedTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void number_data()
    {
        // Rows stream their cells in this column order and with these exact types, and number()
        // fetches them by these names. Rows that expect a problem carry 0.0 as a filler, which
        // number() does not compare.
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
        // Blanks and direction marks around the digits are dropped, while a blank between digits
        // is refused, as "space inside" below shows.
        QTest::newRow("blanks and direction marks") << u"\u200f 9 \u200e"_qs << false << false << 9.0 << ok;
        QTest::newRow("leading point") << u".5"_qs << false << false << 0.5 << ok;
        QTest::newRow("trailing point") << u"5."_qs << false << false << 5.0 << ok;
        QTest::newRow("leading zeros") << u"007"_qs << false << false << 7.0 << ok;
        QTest::newRow("plus") << u"+3"_qs << false << false << 3.0 << ok;
        // Thousands separators between groups of three only.
        QTest::newRow("thousands") << u"1,000"_qs << false << false << 1000.0 << ok;
        QTest::newRow("thousands twice, fraction") << u"1,250,000.5"_qs << false << false << 1250000.5 << ok;
        QTest::newRow("arabic thousands") << u"٢٥٬٠٠٠"_qs << false << false << 25000.0 << ok;
        // One digit after the comma makes no group of three, so the text is refused with its own
        // problem instead of being guessed as 2.5 or 25.
        QTest::newRow("decimal comma") << u"2,5"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("arabic comma") << u"٢،٥"_qs << false << false << 0.0 << NumberProblem::Comma;
        // The last group has its three digits, but the first has four, and a first group may hold
        // at most three.
        QTest::newRow("group too long") << u"1234,567"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("group too short") << u"1,00"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("comma after the mark")
            << u"1.5,000"_qs << false << false << 0.0 << NumberProblem::Comma;
        QTest::newRow("leading comma") << u",5"_qs << false << false << 0.0 << NumberProblem::Comma;
        // Signs.
        QTest::newRow("negative refused") << u"-2"_qs << false << false << 0.0 << NumberProblem::Negative;
        QTest::newRow("negative allowed") << u"-2.5"_qs << true << false << -2.5 << ok;
        // The escape takes exactly four hex digits, so this is the minus sign U+2212 followed by
        // the digit 4, not one longer code.
        QTest::newRow("minus sign") << u"\u22124"_qs << true << false << -4.0 << ok;
        // Negative numbers are not allowed in this row, yet -0 passes: the refusal goes by the
        // value, not by the sign typed.
        QTest::newRow("minus zero is zero") << u"-0"_qs << false << false << 0.0 << ok;
        // What is no number.
        QTest::newRow("empty") << QString() << false << false << 0.0 << NumberProblem::Empty;
        QTest::newRow("only blanks") << u"  \u200f"_qs << false << false << 0.0 << NumberProblem::Empty;
        QTest::newRow("letters") << u"abc"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("arabic word") << u"خمسة"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("unit after") << u"5 كغم"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("two marks") << u"1.2.3"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("lone point") << u"."_qs << false << false << 0.0 << NumberProblem::NotANumber;
        // Negatives are allowed here so that the missing digits, not the sign, are what gets
        // refused.
        QTest::newRow("lone sign") << u"-"_qs << true << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("exponent") << u"1e5"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        QTest::newRow("space inside") << u"1 000"_qs << false << false << 0.0 << NumberProblem::NotANumber;
        // Size.
        QTest::newRow("huge") << u"99999999999999999999"_qs << false << false << 0.0
                              << NumberProblem::TooLarge;
        // Four hundred nines pass the largest double, about 1.8e308, so the conversion itself has
        // no finite result; the answer must still be TooLarge.
        QTest::newRow("beyond a double")
            << QString(400, u'9') << false << false << 0.0 << NumberProblem::TooLarge;
        // Whole numbers.
        QTest::newRow("whole") << u"٥"_qs << false << true << 5.0 << ok;
        // Whole is judged by value, not by spelling: 5.0 has a decimal mark but no fraction, while
        // 5.5 below is refused.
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
        // ok(), the message and the problem must agree: a refused number has a text to show, an
        // accepted one has none.
        QCOMPARE(reading.ok(), problem == NumberProblem::None);
        QCOMPARE(reading.message().isEmpty(), problem == NumberProblem::None);
        // A refused reading has no number to compare, so the value is dereferenced only after ok()
        // holds.
        if (reading.ok()) {
            QCOMPARE(*reading.value, value);
            // Comparing cannot tell -0.0 from 0.0, since they are equal. The sign bit can, so "-0"
            // has to come out as plain zero.
            QVERIFY(!std::signbit(*reading.value) || value < 0);
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        QTest::newRow("hamza above") << u"الأمير حسن"_qs << u"الامير"_qs << true;
        // Here the hamza is in the query and not in the name, so folding has to work on both
        // sides.
        QTest::newRow("hamza typed, none written") << u"احمد علي"_qs << u"أحمد"_qs << true;
        QTest::newRow("hamza below") << u"إبراهيم"_qs << u"ابراهيم"_qs << true;
        // Two folds in one row: the madda on the first alef and the taa marbuta at the end, typed
        // as a haa.
        QTest::newRow("madda") << u"آمنة"_qs << u"امنه"_qs << true;
        QTest::newRow("taa marbuta") << u"فاطمة"_qs << u"فاطمه"_qs << true;
        QTest::newRow("alef maqsura") << u"مصطفى"_qs << u"مصطفي"_qs << true;
        QTest::newRow("persian yeh") << u"علی"_qs << u"علي"_qs << true;
        QTest::newRow("waw hamza") << u"مؤمن"_qs << u"مومن"_qs << true;
        QTest::newRow("yeh hamza") << u"هائل"_qs << u"هايل"_qs << true;
        QTest::newRow("tatweel") << u"محـــمد"_qs << u"محمد"_qs << true;
        QTest::newRow("diacritics") << u"مُحَمَّد"_qs << u"محمد"_qs << true;
        QTest::newRow("latin case") << u"Ali Hassan"_qs << u"ali"_qs << true;
        // The query becomes 123 and is found inside 00123, so a card's leading zeros need not be
        // typed.
        QTest::newRow("card in arabic-indic digits") << u"00123"_qs << u"١٢٣"_qs << true;
        QTest::newRow("card in eastern digits") << u"4567"_qs << u"۴۵"_qs << true;
        // With nothing typed the name still matches, so an empty search box hides nobody.
        QTest::newRow("empty query") << u"سعد"_qs << QString() << true;
        QTest::newRow("other letters") << u"حسن"_qs << u"حسين"_qs << false;
        // Taa marbuta folds to haa, but the ordinary taa is another letter and must stay apart
        // from it.
        QTest::newRow("haa is no taa in the middle") << u"شهد"_qs << u"شتد"_qs << false;
    }

    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(searchtext::matches(name, query), found);
    }

    // The fold made character by character (ASCII and Arabic) is the fold
    // of the whole text lowered by Qt, in every script, and appends to what
    // is already there.
    void foldAsQtLowers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("arabic with marks") << u"أَحْمَد الـــعَلِيّ ١٢٣"_qs;
        QTest::newRow("latin capitals") << u"Ahmed ALI 12-X"_qs;
        // Lowering this capital gives two characters, an i and a combining dot, so the output
        // cannot be assumed to be as long as the input.
        QTest::newRow("dotted capital i grows") << u"İstanbul علي"_qs;
        QTest::newRow("greek") << u"ΣΟΦΊΑ"_qs;
        // These characters take two QChars each. The loop in foldAsQtLowers() folds the halves
        // separately, so a lone half must come through in a way that still joins up to the same
        // text.
        QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U00010400 \U0001D400 علي");
        QTest::newRow("direction marks") << u"\u200Fعلي\u200E\u061C\uFEFF"_qs;
        QTest::newRow("persian letters") << u"گاطع کریم"_qs;
    }
    void foldAsQtLowers()
    {
        QFETCH(QString, text);
        const QString lower = text.toLower();
        QString expected;
        for (const QChar c : lower)
            expected += searchtext::fold(QString(c));
        // Lowered by Qt first, a text's fold is that of its characters one by one.
        QCOMPARE(searchtext::fold(lower), expected);
        QCOMPARE(searchtext::fold(text), searchtext::fold(lower));
        // Text already in the target has to survive, its trailing space included.
        QString appended = u"قبل "_qs;
        searchtext::foldAppend(text, appended);
        QCOMPARE(appended, u"قبل "_qs + searchtext::fold(text));
    }

    // An index kept up to date by one change at a time answers as the
    // texts it was given, each searched alone.
    void indexFollowsChanges()
    {
        using searchtext::Index;
        // Folded keeps the folded form of a text and AsGiven the text itself; the same changes run
        // through both.
        for (const Index::Texts kind : {Index::Texts::Folded, Index::Texts::AsGiven}) {
            Index index(kind);
            QStringList texts;
            const auto keep = [&](const QString &t) {
                return kind == Index::Texts::Folded ? searchtext::fold(t) : t;
            };
            // The sizes are compared first because a failed QCOMPARE returns from the lambda, so
            // at() is not reached with an index that one side lacks.
            const auto check = [&](const char *step) {
                QCOMPARE(index.size(), texts.size());
                for (qsizetype i = 0; i < texts.size(); ++i)
                    QVERIFY2(index.at(i) == keep(texts.at(i)), step);
                // X and x tell the two kinds apart: folded they are one needle, as given they are
                // two. The empty needle is contained in every text, empty ones too, so it must
                // list all rows.
                for (const QString &needle :
                     {u"ا"_qs, u"علي"_qs, u"1"_qs, u"12"_qs, u"ي ح"_qs, u"X"_qs, u"x"_qs, QString()}) {
                    // matching() is handed a needle already in the form the index keeps; here the
                    // caller does the folding.
                    const QString n = kind == Index::Texts::Folded ? searchtext::fold(needle) : needle;
                    QList<int> expected;
                    for (qsizetype i = 0; i < texts.size(); ++i)
                        if (keep(texts.at(i)).contains(n))
                            expected << int(i);
                    // The lists are compared in order, so rows must come back ascending and once
                    // each, however often the needle occurs in a text.
                    QVERIFY2(index.matching(n) == expected, qPrintable(QString::fromLatin1(step) + u' ' + n));
                }
            };
            // The empty text in the middle checks that an entry of no length still holds its row
            // number.
            for (const QString &t : {u"علي حسن"_qs, u"X12"_qs, u"فاطمة"_qs, QString(), u"أحمد علي"_qs}) {
                texts << t;
                index.append(t);
            }
            check("appended");
            texts.insert(0, u"1"_qs);
            index.insert(0, u"1"_qs);
            texts.insert(3, u"يحيى حسين"_qs);
            index.insert(3, u"يحيى حسين"_qs);
            texts.append(u"x12"_qs);
            // Inserting at size() is the same as appending; the list beside it uses append().
            index.insert(index.size(), u"x12"_qs);
            check("inserted");
            texts[2] = u"عليّ"_qs;
            index.replace(2, u"عليّ"_qs);
            texts[4] = QString();
            index.replace(4, QString());
            check("replaced");
            // The first and the last row go, the two ends where there is a neighbour on one side
            // only.
            texts.removeAt(0);
            index.remove(0);
            texts.removeLast();
            index.remove(index.size() - 1);
            check("removed");
            // As in QList::move, the target is the row's place after the move. With six rows,
            // moving 0 to 4 shifts rows 1 to 4 up by one, and the moved row takes its new text at
            // 4.
            texts.move(0, 4);
            texts[4] = u"محمد"_qs;
            index.move(0, 4, u"محمد"_qs);
            texts.move(5, 1);
            texts[1] = u"112"_qs;
            index.move(5, 1, u"112"_qs);
            check("moved");
        }
        // A needle holding the separator kept between entries never runs
        // from one entry into the next.
        Index cards(Index::Texts::AsGiven);
        // Joined with no separator, 12 and 34 would make 1234 and falsely hold 23; joined with
        // U+200B they hold the first needle. Neither may be found.
        cards.append(u"12"_qs);
        cards.append(u"34"_qs);
        QCOMPARE(cards.matching(u"2\u200B3"_qs), QList<int>{});
        QCOMPARE(cards.matching(u"23"_qs), QList<int>{});
    }
};

QTEST_GUILESS_MAIN(TypedTextTest)
#include "tst_typed_text.moc"
