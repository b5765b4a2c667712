#pragma once

#include <QString>
#include <optional>

// A number as the agent types it into a form. Arabic keyboards give
// Arabic-Indic digits (٠–٩) and the Arabic decimal mark (٫), Persian layouts
// the Eastern forms (۰–۹), and a pasted figure may carry direction marks or
// thousands separators. The reader takes all of those as the number meant, and
// refuses anything it cannot read with certainty: a field never stores a number
// other than the one the agent saw.
namespace typed {

enum class NumberProblem
{
    None,
    Empty,      // nothing typed
    NotANumber, // letters, two decimal marks, a lone sign...
    Comma,      // a comma that is no thousands separator ("2,5"): a decimal comma or a slip
    Negative,   // below 0 where the field takes no negative number
    NotWhole,   // a fraction where the field counts whole things
    TooLarge,   // more than the field can hold
};

struct NumberRules
{
    bool negative = false; // may the value be below 0
    bool whole = false;    // whole numbers only (a fraction that is ".0" is whole)
    double largest = 1e12; // refuse anything larger in magnitude
};

struct NumberReading
{
    std::optional<double> value;
    NumberProblem problem = NumberProblem::None;
    // The text carried a decimal mark ("12.0" is written as a decimal, "12" as
    // a whole number), for fields that store the number in the form typed.
    bool decimalMark = false;

    bool ok() const { return value.has_value(); }
    // The line shown under the field; empty when the text was read.
    QString message() const;
};

NumberReading readNumber(const QString &text, NumberRules rules = {});

// Arabic-Indic and Eastern Arabic digits as 0–9, everything else unchanged.
QString westernDigits(const QString &text);

} // namespace typed
