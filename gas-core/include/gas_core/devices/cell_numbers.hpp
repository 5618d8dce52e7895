#pragma once
// The one rule by which a text cell of a device log becomes a number.

#include <optional>
#include <string_view>

namespace gas_core::devices {

// The rule for every numeric cell of a device log: Unicode white space trimmed, empty gives
// none; a plain decimal number (optional sign, digits with at most one point, optional
// exponent); failing that, the same text with every comma read as a point; non-finite
// values give none.
std::optional<double> number(std::string_view cell);

}  // namespace gas_core::devices
