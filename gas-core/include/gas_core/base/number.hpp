#pragma once
// The one reader of decimal numbers in outside text (coordinate-system descriptions, route files).

#include <optional>
#include <string_view>

namespace gas_core {

// A decimal number as a whole piece of text: [+-]? (d+ [.d*] | .d+) ([eE][+-]?d+)?, or
// "inf", "infinity", "nan" in any case with an optional sign. Too large a magnitude gives an
// infinity, too small a zero. Anything else (blanks included) is not a number.
std::optional<double> parse_number(std::string_view s);

}  // namespace gas_core
