#pragma once
// The column-mapping commands for delimited text logs.

#include <gas_app/bridge.hpp>

#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/log_files.hpp>

#include <cstdint>
#include <filesystem>

namespace gas_app::commands::csv {

// `csv_try_mapping`: the trial profile and its answer [count, first five, warnings].
gas_core::DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes);
gas_core::Result<gas_core::devices::LogSample> try_mapping(const std::filesystem::path& path,
                                                           const gas_core::CsvMapping& mapping,
                                                           std::int32_t utc_offset_minutes);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::csv
