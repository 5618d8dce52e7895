#pragma once
// One detector reading and the unit of its concentration.

#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_core::measurement {

// Unit of a reading's `value`. Readers never convert: %LEL·m becomes ppm·m only where a
// concentration is compared, summed or shown (see `to_ppm_m`).
enum class Unit : std::uint8_t {
    PpmM,  // ppm·m
    LelM,  // %LEL·m
};

// "PpmM" or "LelM", the JSON name.
std::string_view unit_name(Unit unit);

// A value in `unit` expressed in ppm·m (×500 for %LEL·m).
constexpr double to_ppm_m(double value, Unit unit) { return unit == Unit::LelM ? value * 500.0 : value; }

// One reading. Every number is finite; an optional is absent when the log has no such column
// or its cell is empty or unreadable.
struct Measurement {
    std::uint64_t seq = 0;         // running number within its log, set by the reader
    Instant time;                  // UTC
    double lat = 0.0;              // WGS 84 degrees
    double lon = 0.0;              // WGS 84 degrees
    std::optional<double> height;  // metres above the ground
    double value = 0.0;            // concentration, in `unit`
    Unit unit = Unit::PpmM;
    std::optional<double> signal;  // strength of the returned laser signal, device units
    std::optional<double> range;   // laser range, metres
    std::optional<std::uint32_t> satellites;
    std::optional<bool> scanning;  // whether the scanner was rotating

    // The concentration in ppm·m.
    double ppm_m() const { return to_ppm_m(value, unit); }

    bool operator==(const Measurement&) const = default;
};

}  // namespace gas_core::measurement

namespace gas_core {
using measurement::Measurement;
using measurement::Unit;
}  // namespace gas_core
