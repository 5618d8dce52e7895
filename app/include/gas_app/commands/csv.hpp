#pragma once
// The column-mapping commands for delimited text logs.

#include <gas_app/bridge.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/devices/devices.hpp>

#include <cstdint>
#include <filesystem>

namespace gas_app::commands::csv {

// `csv_try_mapping`: the trial profile and its answer [count, first five, warnings].
gas_core::DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes);
gas_core::Result<gas_core::json::Json> try_mapping(const std::filesystem::path& path,
                                                   const gas_core::CsvMapping& mapping,
                                                   std::int32_t utc_offset_minutes);

// `csv_preview`: the guessed separator and the first twelve non-blank lines of a log, read
// only as far as those lines; of a line longer than 32 KiB only its first 32 KiB are shown.
// The error is the file layer's text.
gas_core::Result<gas_core::CsvPreview> preview_log(const std::filesystem::path& path);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::csv
