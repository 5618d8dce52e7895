#include "common.hpp"

#include <gas_app/commands/csv.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/devices/csv_mapped.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace gas_app::commands::csv {

using gas_core::DeviceProfile;
using gas_core::json::Json;
using gas_core::json::to_json;

DeviceProfile trial_profile(gas_core::CsvMapping mapping, std::int32_t utc_offset_minutes) {
    DeviceProfile p;
    p.id = "probe";
    p.name = "проба";
    p.format = gas_core::Format::csv(std::move(mapping));
    p.utc_offset_minutes = utc_offset_minutes;
    return p;
}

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

void add_commands(CommandTable& table) {
    table.add("csv_preview", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        auto bytes = gas_core::files::read_file(path_of(path));
        if (!bytes) return std::unexpected(fmt::format("Файл не читается: {}", bytes.error().message()));
        auto text = gas_core::text::utf8_lossy(*bytes);
        return reply(to_json(gas_core::devices::csv_mapped::preview(text, 12)));
    });
    table.add("csv_try_mapping", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto mapping, args.required<gas_core::CsvMapping>("mapping"));
        GAS_TRY_ASSIGN(auto offset, args.required<std::int32_t>("utcOffsetMinutes"));
        GAS_TRY_ASSIGN(auto answer, try_mapping(path_of(path), mapping, offset));
        return reply(answer);
    });
}

}  // namespace gas_app::commands::csv
