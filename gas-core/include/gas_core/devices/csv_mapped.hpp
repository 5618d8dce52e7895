#pragma once
// Delimited logs of other detectors, read through a user's `CsvMapping`.

#include <gas_core/base/result.hpp>
#include <gas_core/devices/flight.hpp>
#include <gas_core/devices/profiles.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gas_core::devices::csv_mapped {

// The separator most likely used: ',', ';', '\t' or '|' (comma when nothing fits).
char32_t guess_delimiter(std::string_view text);

// The guessed separator and the first `max_rows` non-blank lines cut into trimmed cells
// (no quoting honoured). The command passes 12.
CsvPreview preview(std::string_view text, std::size_t max_rows);

// Reads a log with a mapping; `offset_seconds` within −86399…86399. Readings in file order
// with 0 to 2 warning texts, or the failure text.
Result<LogReadings> parse(std::string_view text, const CsvMapping& mapping, std::int32_t offset_seconds);

}  // namespace gas_core::devices::csv_mapped
