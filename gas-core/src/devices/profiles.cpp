// Device profiles, their JSON form, and reading a log file with a profile.

#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include "cells.hpp"

#include <fmt/format.h>

#include <cstring>
#include <fstream>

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

// The last component of a path as UTF-8 text, invalid sequences replaced.
std::string file_name_text(const std::filesystem::path& path) {
    const auto name = path.filename();
    if (name.empty()) return {};
#ifdef _WIN32
    // A UTF-16 name with a lone surrogate makes the conversion throw.
    try {
        auto u8 = name.u8string();
        return text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
    } catch (...) {
        return "\xEF\xBF\xBD";
    }
#else
    return text::utf8_lossy(name.native());
#endif
}

}  // namespace

std::optional<DeviceProfile> detect(const std::filesystem::path& path) {
    auto head = files::read_head(path, kDetectBytes);
    if (!head) return std::nullopt;
    if (blv::looks_like(text::utf8_lossy(*head))) return DeviceProfile::blv_ch4_400();
    return std::nullopt;
}

Result<LogReadings, ParseError> read_bytes(std::string_view bytes, const DeviceProfile& profile) {
    // Valid text (the usual case) is read where it lies, without a second copy of the file.
    std::string replaced;
    std::string_view text = bytes;
    if (!detail::is_valid_text(bytes)) text = replaced = text::utf8_lossy(bytes);
    auto seconds = profile.offset();
    if (!seconds) return std::unexpected(ParseError::text(std::move(seconds).error().message()));
    if (const CsvMapping* mapping = profile.format.csv_mapping()) {
        auto r = csv_mapped::parse(text, *mapping, *seconds);
        if (!r) return std::unexpected(ParseError::text(std::move(r).error().message()));
        return std::move(*r);
    }
    return blv::parse(text, *seconds);
}

Result<LogReadings, ParseError> read_text(std::string bytes, const DeviceProfile& profile) {
    return read_bytes(bytes, profile);
}

std::string flight_file_name(const std::filesystem::path& path) { return file_name_text(path); }

Result<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile) {
    auto bytes = files::read_file(path);
    if (!bytes) return std::unexpected(ParseError::io(std::move(bytes).error().message()));
    auto readings = read_text(std::move(*bytes), profile);
    if (!readings) return std::unexpected(std::move(readings).error());
    Flight flight;
    flight.file_name = file_name_text(path);
    flight.device = profile.name;
    flight.measurements = std::move(readings->measurements);
    flight.warnings = std::move(readings->warnings);
    return flight;
}

}  // namespace gas_core::devices

namespace gas_core::json {

namespace {

// A mapping's separator: a JSON text of exactly one character.
struct Delimiter {
    char32_t c = U',';
};

}  // namespace

template <>
struct Codec<Delimiter> {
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

std::string delimiter_text(char32_t c) {
    std::string s;
    text::append_utf8(s, c);
    return s;
}

const std::initializer_list<std::string_view> kMappingKeys = {
    "delimiter", "skip_rows", "time",   "time_format", "lat",        "lon",     "value",
    "unit",      "height",    "signal", "range",       "satellites", "scanning"};

void put_mapping(Json& o, const devices::CsvMapping& m) {
    o["delimiter"] = delimiter_text(m.delimiter);
    put(o, "skip_rows", m.skip_rows);
    put(o, "time", m.time);
    put(o, "time_format", m.time_format);
    put(o, "lat", m.lat);
    put(o, "lon", m.lon);
    put(o, "value", m.value);
    put(o, "unit", m.unit);
    put(o, "height", m.height);
    put(o, "signal", m.signal);
    put(o, "range", m.range);
    put(o, "satellites", m.satellites);
    put(o, "scanning", m.scanning);
}

}  // namespace

Json Codec<devices::CsvMapping>::write(const devices::CsvMapping& m) {
    Json o = Json::object();
    put_mapping(o, m);
    return o;
}

Read<devices::CsvMapping> Codec<devices::CsvMapping>::read(const Json& j) {
    auto f = RecordReader::open(j, "CsvMapping", kMappingKeys);
    if (!f) return std::unexpected(f.error());
    devices::CsvMapping m;
    // Required keys are tested in field order, so the first missing one is named.
    Delimiter delimiter;
    GAS_TRY(f->required("delimiter", delimiter));
    m.delimiter = delimiter.c;
    GAS_TRY(f->required("skip_rows", m.skip_rows));
    GAS_TRY(f->required("time", m.time));
    GAS_TRY(f->required("time_format", m.time_format));
    GAS_TRY(f->required("lat", m.lat));
    GAS_TRY(f->required("lon", m.lon));
    GAS_TRY(f->required("value", m.value));
    GAS_TRY(f->required("unit", m.unit));
    GAS_TRY(f->optional("height", m.height));
    GAS_TRY(f->optional("signal", m.signal));
    GAS_TRY(f->optional("range", m.range));
    GAS_TRY(f->optional("satellites", m.satellites));
    GAS_TRY(f->optional("scanning", m.scanning));
    return m;
}

Json Codec<devices::Format>::write(const devices::Format& f) {
    Json o = Json::object();
    o["kind"] = std::string(f.kind());
    if (const auto* m = f.csv_mapping()) put_mapping(o, *m);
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
