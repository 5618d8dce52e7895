#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/csv.hpp>

#include <gas_core/devices/log_files.hpp>

#include <fmt/format.h>

#include <cstddef>

namespace gas_app::commands::csv {

using gas_core::DeviceProfile;
using gas_core::json::to_json;

DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes) {
    DeviceProfile p;
    p.id = "probe";
    p.name = "проба";
    p.format = gas_core::Format::csv(std::move(mapping));
    p.utc_offset_minutes = utc_offset_minutes;
    return p;
}

gas_core::Result<gas_core::devices::LogSample> try_mapping(const std::filesystem::path& path,
                                                           const gas_core::CsvMapping& mapping,
                                                           std::int32_t utc_offset_minutes) {
    // Only the readings shown are kept: a log of any size is tried in a fixed amount of memory.
    auto sample = gas_core::devices::sample_flight(path, trial_profile(mapping, utc_offset_minutes), 5);
    if (!sample) return std::unexpected(sample.error().message());
    return std::move(*sample);
}

namespace {

// The rows the mapping dialog shows.
constexpr std::size_t kPreviewRows = 12;

}  // namespace

void add_commands(CommandTable& table) {
    table.add("csv_preview", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        // Read only as far as the rows shown, each line up to a length: a log of any size and
        // shape is previewed in a fixed amount of memory.
        auto preview = gas_core::devices::preview_file(path_from_utf8(path), kPreviewRows);
        if (!preview) return std::unexpected(fmt::format("Файл не читается: {}", preview.error().message()));
        // Not one line to show in the whole file: there is nothing to map.
        if (preview->rows.empty()) return std::unexpected(gas_core::ParseError::empty().message());
        return reply(to_json(*preview));
    });
    table.add("csv_try_mapping", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto mapping, args.required<gas_core::CsvMapping>("mapping"));
        GAS_TRY_ASSIGN(auto offset, args.required<std::int32_t>("utcOffsetMinutes"));
        GAS_TRY_ASSIGN(auto sample, try_mapping(path_from_utf8(path), mapping, offset));
        return reply(to_json(sample));
    });
}

}  // namespace gas_app::commands::csv
