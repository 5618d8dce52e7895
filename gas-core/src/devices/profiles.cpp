// Device profiles, their JSON form, and which profile reads a log.

#include <gas_core/devices/profiles.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/base/files.hpp>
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

std::optional<DeviceProfile> detect(const std::filesystem::path& path) {
    auto head = files::read_head(path, kDetectBytes);
    if (!head) return std::nullopt;
    return detect_head(*head);
}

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

namespace gas_core::json {

namespace {

// A mapping's separator as it travels: a JSON text of exactly one character.
struct Delimiter {
    char32_t c = U',';
    Delimiter(char32_t value = U',') : c(value) {}
    operator char32_t() const { return c; }
};

std::string delimiter_text(char32_t c) {
    std::string s;
    text::append_utf8(s, c);
    return s;
}

}  // namespace

template <>
struct Codec<Delimiter> {
    static Json write(const Delimiter& d) { return delimiter_text(d.c); }
    static Read<Delimiter> read(const Json& j) {
        if (!j.is_string()) return std::unexpected(invalid_type(j, "a character"));
        const auto& s = j.get_ref<const std::string&>();
        if (s.empty() || !text::is_valid_utf8(s)) return std::unexpected(invalid_value(j, "a character"));
        std::size_t pos = 0;
        const char32_t c = text::next_code_point(s, pos);
        if (pos != s.size()) return std::unexpected(invalid_value(j, "a character"));
        return Delimiter{c};
    }
};

namespace {

// The mapping's keys in field order, for writing and reading; required keys are tested in
// this order, so the first missing one is named.
using devices::CsvMapping;
constexpr auto kMappingFields = fields(
    required_as<Delimiter>("delimiter", &CsvMapping::delimiter), required("skip_rows", &CsvMapping::skip_rows),
    required("time", &CsvMapping::time), required("time_format", &CsvMapping::time_format),
    required("lat", &CsvMapping::lat), required("lon", &CsvMapping::lon), required("value", &CsvMapping::value),
    required("unit", &CsvMapping::unit), optional("height", &CsvMapping::height),
    optional("signal", &CsvMapping::signal), optional("range", &CsvMapping::range),
    optional("satellites", &CsvMapping::satellites), optional("scanning", &CsvMapping::scanning));

}  // namespace

Json Codec<devices::CsvMapping>::write(const devices::CsvMapping& m) { return write_fields(m, kMappingFields); }

Read<devices::CsvMapping> Codec<devices::CsvMapping>::read(const Json& j) {
    return read_fields<devices::CsvMapping>(j, "CsvMapping", kMappingFields);
}

Json Codec<devices::Format>::write(const devices::Format& f) {
    Json o = Json::object();
    o["kind"] = std::string(f.kind());
    if (const auto* m = f.csv_mapping()) put_fields(o, *m, kMappingFields);
    return o;
}

Read<devices::Format> Codec<devices::Format>::read(const Json& j) {
    if (!j.is_object()) return std::unexpected(invalid_type(j, "internally tagged enum Format"));
    auto kind = j.find("kind");
    if (kind == j.end()) return std::unexpected(missing_field("kind"));
    if (!kind->is_string()) return std::unexpected(invalid_type(*kind, "variant identifier"));
    const auto& k = kind->get_ref<const std::string&>();
    if (k == "blv") return devices::Format::blv();
    if (k == "csv") {
        auto m = Codec<devices::CsvMapping>::read(j);
        if (!m) return std::unexpected(std::move(m).error());
        return devices::Format::csv(std::move(*m));
    }
    return std::unexpected(unknown_variant(k, {"blv", "csv"}));
}

namespace {
constexpr auto kProfileFields =
    fields(required("id", &devices::DeviceProfile::id), required("name", &devices::DeviceProfile::name),
           required("format", &devices::DeviceProfile::format),
           required("utc_offset_minutes", &devices::DeviceProfile::utc_offset_minutes));
}  // namespace

Json Codec<devices::DeviceProfile>::write(const devices::DeviceProfile& p) { return write_fields(p, kProfileFields); }
Read<devices::DeviceProfile> Codec<devices::DeviceProfile>::read(const Json& j) {
    return read_fields<devices::DeviceProfile>(j, "DeviceProfile", kProfileFields);
}

Json Codec<devices::CsvPreview>::write(const devices::CsvPreview& p) {
    Json o = Json::object();
    o["delimiter"] = delimiter_text(p.delimiter);
    put(o, "rows", p.rows);
    return o;
}

}  // namespace gas_core::json
