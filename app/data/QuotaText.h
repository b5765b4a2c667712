#pragma once

#include <QString>

namespace quota {

// A quota as the materials screens write it: the shortest decimal form that
// reads back as the same number, always with a fractional part (2 -> "2.0",
// 1.5 -> "1.5"), Latin digits and a point.
QString format(double value);

// A quota typed by the agent, read as a decimal number in ASCII notation
// (digits 0-9, an optional sign, point and exponent, blanks around). Anything
// else -- letters, other digits, an empty text, a number too large to hold --
// reads as 0.
double parse(const QString &text);

} // namespace quota
