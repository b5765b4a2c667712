#pragma once

#include <QString>

// The one way a quantity is written on every screen and paper: rounded to a
// tenth, an exact half away from zero, on the decimal value the agent meant
// and not on the binary double that holds it (0.35 is held as 0.34999…, and
// 8.2 × 15 as 122.99999…). The binary noise is cleared at the sixth decimal,
// far below any quota or quantity an agent types.
namespace quantity {

// Exactly one decimal: 3 -> "3.0", 0.35 -> "0.4", -2.25 -> "-2.3".
QString tenths(double value);

// No decimal when the value is a whole number, else exactly one: 12 -> "12",
// 7.5 -> "7.5", 3.25 -> "3.3", 8.2 × 15 -> "123".
QString wholeOrTenths(double value);

} // namespace quantity
