#pragma once
// The data commands: preferences, sites, surveys, flights, route files, column mapping,
// the import and the analysis, and the photo scheme.

#include <gas_app/bridge.hpp>

#include <gas_core/devices.hpp>
#include <gas_core/json.hpp>
#include <gas_core/prefs.hpp>

#include <expected>
#include <filesystem>
#include <string>

namespace gas_app::commands::survey {

// The preferences command bodies, as the table runs them (the caller holds the lock where
// one is needed).
std::expected<void, std::string> save_prefs(const std::filesystem::path& prefs_path, gas_core::Preferences prefs);

// `csv_try_mapping`: the trial profile and its answer [count, first five, warnings].
gas_core::DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes);
std::expected<gas_core::json::Json, std::string> try_mapping(const std::filesystem::path& path,
                                                             const gas_core::CsvMapping& mapping,
                                                             std::int32_t utc_offset_minutes);

}  // namespace gas_app::commands::survey

namespace gas_app {
void add_prefs_commands(CommandTable& table);
void add_csv_commands(CommandTable& table);
}  // namespace gas_app
