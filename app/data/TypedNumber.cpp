/*
 * Turns the text typed into a form field into a double, or into the reason it cannot be taken.
 * readNumber trims the ends, takes one sign, rewrites the rest in ASCII while checking the
 * grouping, lets QLocale convert it and then applies the field's rules. Its refusals go through
 * refused, so a reading holds either a value or a problem, and message turns that problem into the
 * line for the user. No state is kept between calls.
 */
#include "data/TypedNumber.h"

#include <QLocale>
#include <cmath>

namespace typed {

namespace {

constexpr char16_t kArabicDecimal = u'\u066B';   // ٫
constexpr char16_t kArabicThousands = u'\u066C'; // ٬

// Marks that keyboards and pasted text carry around a number without meaning.
bool isInvisible(char16_t c)
{
    // QChar::isSpace does not count these format characters as spaces, so isSpace adds them. They
    // are dropped only at the ends of the text; one between two digits makes readNumber refuse the
    // number.
    return c == u'\u200E' || c == u'\u200F' || c == u'\u061C' || c == u'\u200B' || c == u'\u202A' ||
           c == u'\u202B' || c == u'\u202C' || c == u'\u2066' || c == u'\u2067' || c == u'\u2068' ||
           c == u'\u2069' || c == u'\uFEFF';
}

int digitValue(char16_t c)
{
    // Each of the three digit runs is contiguous in Unicode, so the distance from its zero is the
    // digit: U+0667 - U+0660 = 7.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'\u0660' && c <= u'\u0669')
        return c - u'\u0660';
    if (c >= u'\u06F0' && c <= u'\u06F9')
        return c - u'\u06F0';
    return -1;
}

bool isSpace(char16_t c)
{
    return QChar::isSpace(c) || isInvisible(c);
}

NumberReading refused(NumberProblem problem)
{
    return NumberReading{std::nullopt, problem};
}

} // namespace

QString NumberReading::message() const
{
    switch (problem) {
    case NumberProblem::None:
        return {};
    case NumberProblem::Empty:
        return QStringLiteral("أدخل رقماً");
    case NumberProblem::NotANumber:
        return QStringLiteral("اكتب رقماً فقط، مثل 2.5");
    case NumberProblem::Comma:
        return QStringLiteral("اكتب الكسر بنقطة، مثل 2.5");
    case NumberProblem::Negative:
        return QStringLiteral("لا يقبل هذا الحقل رقماً سالباً");
    case NumberProblem::NotWhole:
        return QStringLiteral("أدخل عدداً صحيحاً");
    case NumberProblem::TooLarge:
        return QStringLiteral("الرقم أكبر مما يقبله هذا الحقل");
    }
    return {};
}

QString westernDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const int d = digitValue(c.unicode());
        if (d >= 0)
            c = QChar(u'0' + d);
    }
    return out;
}

NumberReading readNumber(const QString &text, NumberRules rules)
{
    // One pass builds the number in ASCII notation: digits in Western form,
    // "." for the decimal mark, thousands separators checked and dropped.
    QString ascii;
    ascii.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text.at(i).unicode()))
        ++i;
    qsizetype end = n;
    while (end > i && isSpace(text.at(end - 1).unicode()))
        --end;
    if (i == end)
        return refused(NumberProblem::Empty);

    bool minus = false;
    const char16_t first = text.at(i).unicode();
    // The sign stays out of ascii and is applied after the conversion. Only one is taken, and
    // nothing may stand between it and the number: "- 5" is refused.
    if (first == u'-' || first == u'\u2212' || first == u'+') {
        minus = first != u'+';
        ++i;
    }

    int integerDigits = 0; // digits before the decimal mark
    int groupDigits = -1;  // digits since the last thousands separator (-1: none seen)
    bool separators = false;
    bool commaSeen = false;
    bool decimal = false;
    int fractionDigits = 0;
    for (; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        const int d = digitValue(c);
        if (d >= 0) {
            ascii.append(QChar(u'0' + d));
            if (decimal) {
                ++fractionDigits;
            } else {
                ++integerDigits;
                if (groupDigits >= 0)
                    ++groupDigits;
            }
            continue;
        }
        if (c == u',' || c == kArabicThousands || c == u'\u060C') {
            // A separator only between groups of three, before any decimal mark;
            // "2,5" is a decimal comma or a slip and reading it either way could
            // store a number the agent did not mean.
            commaSeen = commaSeen || c != kArabicThousands;
            // Refused here is a separator after the decimal mark, before any digit, after an
            // incomplete group ("1,23,456") or after more than three leading digits ("1234,567").
            if (decimal || integerDigits == 0 || (groupDigits >= 0 && groupDigits != 3) ||
                (groupDigits < 0 && integerDigits > 3))
                return refused(commaSeen ? NumberProblem::Comma : NumberProblem::NotANumber);
            separators = true;
            groupDigits = 0;
            continue;
        }
        if (c == u'.' || c == kArabicDecimal) {
            if (decimal)
                return refused(NumberProblem::NotANumber);
            if (separators && groupDigits != 3)
                return refused(commaSeen ? NumberProblem::Comma : NumberProblem::NotANumber);
            decimal = true;
            ascii.append(QLatin1Char('.'));
            continue;
        }
        return refused(NumberProblem::NotANumber);
    }
    // No separator follows the last group to check it, so it is checked here: "2,5" ends with
    // groupDigits 1 and is refused, "1,234" ends with 3 and becomes 1234. With a decimal mark, the
    // check was made at the mark.
    if (separators && !decimal && groupDigits != 3)
        return refused(commaSeen ? NumberProblem::Comma : NumberProblem::NotANumber);
    // A lone sign or a lone decimal mark gets this far without a digit.
    if (integerDigits + fractionDigits == 0)
        return refused(NumberProblem::NotANumber);

    bool ok = false;
    double value = QLocale::c().toDouble(ascii, &ok);
    if (!ok || !std::isfinite(value))
        return refused(NumberProblem::TooLarge);
    if (minus)
        value = -value;
    // -0.0 compares equal to 0, so the assignment clears its sign.
    if (value == 0)
        value = 0; // no "-0"
    // Magnitude is tested before sign: with the default rules -2000000000000 is reported as
    // TooLarge, not Negative. The limit itself is accepted.
    if (std::fabs(value) > rules.largest)
        return refused(NumberProblem::TooLarge);
    if (value < 0 && !rules.negative)
        return refused(NumberProblem::Negative);
    if (rules.whole && value != std::trunc(value))
        return refused(NumberProblem::NotWhole);
    return NumberReading{value, NumberProblem::None, decimal};
}

} // namespace typed
