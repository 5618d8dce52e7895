#pragma once
// Reader of the built-in detector's log export: comma-separated text with a row of named
// columns ("Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"), one
// reading per row, no quoting.

#include <gas_core/base/result.hpp>
#include <gas_core/devices/flight.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_core::devices::blv {

// Positions of the known columns in a header row. Names are trimmed and ASCII-lowered;
// the first equal name wins.
struct Columns {
    std::optional<std::size_t> num, time, longitude, latitude, height, data, light, distance, gps, rotation;

    static Columns from_header(std::string_view header_line);
    bool operator==(const Columns&) const = default;
};

// Reads the whole text of one export. `offset_seconds` is the detector clock's offset east
// of UTC, within −86399…86399. Readings come sorted by `seq` (stable).
Result<LogReadings, ParseError> parse(std::string_view text, std::int32_t offset_seconds);

// True when the first non-blank line names "time", "longitude", "latitude", "data" and
// "light".
bool looks_like(std::string_view text);

}  // namespace gas_core::devices::blv
