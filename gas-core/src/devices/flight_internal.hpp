#pragma once
// The texts both log readers give a tally and its whole-file failures (private to the
// devices module).

#include <string>
#include <vector>

namespace gas_core::devices::detail {

// The reason of a row whose position lies off the globe: "координаты вне Земли: {lat}, {lon}"
// with both numbers in plain decimal.
std::string off_earth_reason(double lat, double lon);

// Warning texts joined by one blank, as the whole-file failures quote them.
std::string joined(const std::vector<std::string>& texts);

}  // namespace gas_core::devices::detail
