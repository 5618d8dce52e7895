// Device profiles and which profile reads a log.

#include <gas_core/devices/profiles.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/base/text.hpp>

#include "cells.hpp"
#include "csv_mapped_internal.hpp"

#include <fmt/format.h>

namespace gas_core::devices {

DeviceProfile DeviceProfile::blv_ch4_400() {
    return DeviceProfile{std::string(kBuiltinProfileId), "BLV BL-CH4 400", Format::blv(), 480};
}

std::vector<DeviceProfile> DeviceProfile::builtin() { return {blv_ch4_400()}; }

Result<std::int32_t> DeviceProfile::offset() const {
    // Computed in 64 bits: minutes × 60 overflows 32 bits for large stored values.
    const std::int64_t seconds = static_cast<std::int64_t>(utc_offset_minutes) * 60;
    if (seconds < -86399 || seconds > 86399) {
        return std::unexpected(Error{fmt::format("Неверный часовой пояс прибора: {} мин.", utc_offset_minutes)});
    }
    return static_cast<std::int32_t>(seconds);
}

namespace {

// How many bytes of a file detection looks at; the header row must lie within them.
constexpr std::size_t kDetectBytes = 4096;

}  // namespace

std::optional<DeviceProfile> detect_head(std::string_view head) {
    if (blv::looks_like(text::utf8_lossy(head.substr(0, kDetectBytes)))) return DeviceProfile::blv_ch4_400();
    return std::nullopt;
}

const DeviceProfile* layout_for(std::string_view head, bool whole, std::span<const DeviceProfile> layouts) {
    // Decoded once for all the layouts; a character cut at the end of a head that is not the
    // whole log lies in its last record, which is not complete and so is not read.
    std::string replaced;
    std::string_view text = head;
    if (!detail::is_valid_text(head)) text = replaced = text::utf8_lossy(head);
    for (const DeviceProfile& profile : layouts) {
        const CsvMapping* mapping = profile.format.csv_mapping();
        const auto seconds = profile.offset();
        if (!mapping || !seconds) continue;
        // Only the count is wanted: no reading is kept.
        csv_mapped::Reader reader(*mapping, *seconds, 0);
        if (reader.done()) continue;
        reader.stop_after(kLayoutTrialRows);
        reader.feed(text, whole, true);
        if (reader.rows() > 0 && reader.broken_rows() == 0) return &profile;
    }
    return nullptr;
}

}  // namespace gas_core::devices
