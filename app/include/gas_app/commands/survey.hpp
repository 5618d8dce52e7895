#pragma once
// The data commands: preferences, sites, surveys, flights, route files, column mapping,
// the import and the analysis, and the photo scheme.

#include <gas_app/bridge.hpp>

#include <gas_core/devices/devices.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>
#include <filesystem>
#include <string>

namespace gas_app::commands::survey {

// The argument `edit` of `survey_update`; only read.
struct SurveyEdit {
    gas_core::Date date;
    std::string title;
    gas_core::SurveyDetails details;
    gas_core::settings::AnalysisSettings settings;
};

// The survey with the edit applied: title trimmed, date, details and settings replaced;
// id, site, creation time, flights and photos kept.
gas_core::Survey apply_edit(gas_core::Survey survey, SurveyEdit edit);

// The preferences command bodies, as the table runs them (the caller holds the lock where
// one is needed).
gas_core::Result<void> save_prefs(const std::filesystem::path& prefs_path, gas_core::Preferences prefs);

// The argument `request` of `survey_import`.
struct ImportRequest {
    std::string object_id;
    std::string survey_id;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::optional<std::string> profile_id;
};

// The payload of the event "import:progress".
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string current;
};

// True when a single chosen file goes to the photos: its name's extension (after the last
// dot, which must not be the name's first character) is "jpg" or "jpeg" in any case.
bool is_photo_name(const std::filesystem::path& path);

// `survey_import` after its argument is read.
Answer import_files(Shell& shell, AppState& state, const ImportRequest& request);

// `csv_try_mapping`: the trial profile and its answer [count, first five, warnings].
gas_core::DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes);
gas_core::Result<gas_core::json::Json> try_mapping(const std::filesystem::path& path,
                                                             const gas_core::CsvMapping& mapping,
                                                             std::int32_t utc_offset_minutes);

}  // namespace gas_app::commands::survey

namespace gas_core::json {
template <>
struct Codec<gas_app::commands::survey::SurveyEdit> {
    static Read<gas_app::commands::survey::SurveyEdit> read(const Json& j);
};
template <>
struct Codec<gas_app::commands::survey::ImportRequest> {
    static Read<gas_app::commands::survey::ImportRequest> read(const Json& j);
};
template <>
struct Codec<gas_app::commands::survey::Progress> {
    static Json write(const gas_app::commands::survey::Progress& p);
};
}  // namespace gas_core::json

namespace gas_app {
void add_site_commands(CommandTable& table);
void add_import_commands(CommandTable& table);
void add_analysis_commands(CommandTable& table);
void add_track_commands(CommandTable& table);
void add_prefs_commands(CommandTable& table);
void add_csv_commands(CommandTable& table);
}  // namespace gas_app
