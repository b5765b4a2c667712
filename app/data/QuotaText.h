#pragma once

#include <QString>

namespace quota {

// A quota as the materials screens write it: the shortest decimal form that
// reads back as the same number, always with a fractional part (2 -> "2.0",
// 1.5 -> "1.5"), Latin digits and a point.
QString format(double value);

} // namespace quota
