/*
 * Names a unit with static text; anything but LelM reads PpmM.
 */
#include <gas_core/devices/measurement.hpp>

namespace gas_core::measurement {

std::string_view unit_name(Unit unit) { return unit == Unit::LelM ? "LelM" : "PpmM"; }

}  // namespace gas_core::measurement
