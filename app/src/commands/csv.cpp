#include "common.hpp"

#include <gas_app/commands/csv.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/devices/csv_mapped.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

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
    // Only the readings shown are kept: a log of any size is tried in a fixed amount of memory.
    auto sample = gas_core::devices::sample_flight(path, trial_profile(mapping, utc_offset_minutes), 5);
    if (!sample) return std::unexpected(sample.error().message());
    Json first = Json::array();
    for (const auto& m : sample->first) first.push_back(to_json(m));
    return Json::array({sample->count, std::move(first), to_json(sample->warnings)});
}

namespace {

constexpr std::size_t kPreviewRows = 12;
// A line is kept up to this many bytes: the mapping dialog shows a few cells of a line, and a
// file without line breaks (a disk image, a video chosen by mistake) must not become one row
// of millions of cells in memory.
constexpr std::size_t kPreviewLineBytes = std::size_t(32) << 10;
constexpr std::size_t kPreviewPiece = std::size_t(64) << 10;

}  // namespace

gas_core::Result<gas_core::CsvPreview> preview_log(const std::filesystem::path& path) {
    auto file = gas_core::files::InputFile::open(path);
    if (!file) return std::unexpected(std::move(file).error());
    namespace csv_mapped = gas_core::devices::csv_mapped;
    // The non-blank lines shown, read piece by piece; the reading stops after the last of them.
    std::string lines, line;
    std::size_t found = 0;
    const auto end_line = [&](bool line_feed) {
        const bool plain_blank = line.find_first_not_of(" \t\r\v\f") == std::string::npos;
        std::string text = plain_blank ? std::string() : gas_core::text::utf8_lossy(line);
        line.clear();
        if (plain_blank || csv_mapped::preview(text, 1).rows.empty()) return;  // blank
        lines += text;
        if (line_feed) lines += '\n';
        ++found;
    };
    std::vector<char> piece(kPreviewPiece);
    while (found < kPreviewRows) {
        auto got = file->read(piece.data(), piece.size());
        if (!got) return std::unexpected(std::move(got).error());
        if (*got == 0) break;
        std::string_view rest(piece.data(), *got);
        while (!rest.empty() && found < kPreviewRows) {
            const std::size_t lf = rest.find('\n');
            const std::string_view part = rest.substr(0, lf);
            if (line.size() < kPreviewLineBytes) line.append(part.substr(0, kPreviewLineBytes - line.size()));
            if (lf == std::string_view::npos) break;
            rest.remove_prefix(lf + 1);
            end_line(true);
        }
    }
    if (found < kPreviewRows && !line.empty()) end_line(false);
    return csv_mapped::preview(lines, kPreviewRows);
}

void add_commands(CommandTable& table) {
    table.add("csv_preview", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        // Read only as far as the rows shown, each line up to a length: a log of any size and
        // shape is previewed in a fixed amount of memory.
        auto preview = preview_log(path_from_utf8(path));
        if (!preview) return std::unexpected(fmt::format("Файл не читается: {}", preview.error().message()));
        // Not one line to show in the whole file: there is nothing to map.
        if (preview->rows.empty()) return std::unexpected(gas_core::ParseError::empty().message());
        return reply(to_json(*preview));
    });
    table.add("csv_try_mapping", Runs::ui_thread, [](Context&, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto mapping, args.required<gas_core::CsvMapping>("mapping"));
        GAS_TRY_ASSIGN(auto offset, args.required<std::int32_t>("utcOffsetMinutes"));
        GAS_TRY_ASSIGN(auto answer, try_mapping(path_from_utf8(path), mapping, offset));
        return reply(answer);
    });
}

}  // namespace gas_app::commands::csv
