#pragma once

#include <QString>

// How every screen and document writes an amount of dinars: Iraqi Arabic
// digits with their thousands mark, no decimals unless the amount has them
// (up to three, as entered), and no trailing zeros: 2500 is "٢٬٥٠٠",
// 1500.5 is "١٬٥٠٠٫٥".
namespace money {

QString text(double amount);
// The same followed by the currency sign: "٢٬٥٠٠ د.ع".
QString withCurrency(double amount);

} // namespace money
