/*
 * Serves the preferences commands together with two that help to fit a column mapping to a CSV
 * log. One of the two shows the start of the raw text, the other reads the file through a
 * throwaway profile and returns a sample of the result. Those two use neither the application
 * state nor the write lock; only saving the preferences takes it.
 */
#include "common.hpp"

#include <gas_app/commands/survey.hpp>

#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace gas_app::commands::survey {

using gas_core::DeviceProfile;
using gas_core::Preferences;
using gas_core::json::Json;
using gas_core::json::to_json;

// Takes prefs by value because the profile list is edited before it is stored. The order is
// filter, check, write: a bad offset under a built-in id is dropped rather than reported, and the
// first bad one among the rest ends the call before anything is written.
gas_core::Result<void> save_prefs(const std::filesystem::path& prefs_path, Preferences prefs) {
    const auto builtin = DeviceProfile::builtin();
    std::erase_if(prefs.profiles, [&](const DeviceProfile& p) {
        return std::any_of(builtin.begin(), builtin.end(), [&](const DeviceProfile& b) { return b.id == p.id; });
    });
    // A profile whose clock offset no log reader accepts would only make every later
    // import with it fail; refuse it here with the same text.
    for (const auto& p : prefs.profiles) {
        auto offset = p.offset();
        if (!offset) return std::unexpected(offset.error());
    }
    auto saved = prefs.save(prefs_path);
    if (!saved) return std::unexpected(fmt::format("Настройки не сохранились: {}", saved.error().message()));
    return {};
}

// Wraps the mapping in a profile because read_flight takes a profile, not a bare mapping. It is
// never added to the preferences, so its fixed id does not meet the comparison in save_prefs.
DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes) {
    DeviceProfile p;
    p.id = "probe";
    p.name = "проба";
    p.format = gas_core::Format::csv(std::move(mapping));
    p.utc_offset_minutes = utc_offset_minutes;
    return p;
}

// The answer is a positional array: total count, first measurements, warnings. A log with 1200
// measurements gives 1200 and five samples, one with 3 gives 3 and all three, and one with none
// gives 0 and an empty list. A failed read becomes the error text instead.
gas_core::Result<Json> try_mapping(const std::filesystem::path& path, const gas_core::CsvMapping& mapping,
                                             std::int32_t utc_offset_minutes) {
    auto flight = gas_core::devices::read_flight(path, trial_profile(mapping, utc_offset_minutes));
    if (!flight) return std::unexpected(flight.error().message());
    Json first = Json::array();
    const auto n = std::min<std::size_t>(flight->measurements.size(), 5);
    for (std::size_t i = 0; i < n; ++i) first.push_back(to_json(flight->measurements[i]));
    return Json::array({static_cast<std::uint64_t>(flight->measurements.size()), std::move(first),
                        to_json(flight->warnings)});
}

}  // namespace gas_app::commands::survey

namespace gas_app {

using gas_core::Preferences;
using gas_core::json::to_json;
namespace survey = commands::survey;
using commands::path_of;

void add_prefs_commands(CommandTable& table) {
    table.add("prefs_get", Runs::ui_thread, [](Context& c, const Args&) {
        return reply(to_json(Preferences::load(c.state->prefs_path)));
    });
    table.add("prefs_save", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto prefs, args.required<Preferences>("prefs"));
        // Held until the lambda returns, after the file is written, so two saves through this
        // command cannot interleave.
        std::lock_guard lock(c.state->write_lock);
        GAS_TRY(survey::save_prefs(c.state->prefs_path, std::move(prefs)));
        return reply_null();
    });
    table.add("profiles_list", Runs::ui_thread, [](Context& c, const Args&) {
        return reply(to_json(Preferences::load(c.state->prefs_path).all_profiles()));
    });
}

void add_csv_commands(CommandTable& table) {
    table.add("csv_preview", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        // A large log costs its full size here: the file is read and converted whole before
        // preview limits what is returned.
        auto bytes = gas_core::files::read_file(path_of(path));
        if (!bytes) return std::unexpected(fmt::format("Файл не читается: {}", bytes.error().message()));
        auto text = gas_core::text::utf8_lossy(*bytes);
        return reply(to_json(gas_core::devices::csv_mapped::preview(text, 12)));
    });
    table.add("csv_try_mapping", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto mapping, args.required<gas_core::CsvMapping>("mapping"));
        GAS_TRY_ASSIGN(auto offset, args.required<std::int32_t>("utcOffsetMinutes"));
        // The reader's own message is passed on, so the caller learns why this mapping did not
        // work on this file.
        GAS_TRY_ASSIGN(auto answer, survey::try_mapping(path_of(path), mapping, offset));
        return reply(answer);
    });
}

}  // namespace gas_app
