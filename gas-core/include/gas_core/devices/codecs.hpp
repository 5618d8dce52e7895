#pragma once
// The JSON forms of the devices module's types: readings, units, column mappings, formats,
// profiles and trial reads (see `json.hpp` for how a table gives a type its codec).

#include <gas_core/base/json.hpp>
#include <gas_core/devices/log_files.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/devices/profiles.hpp>

namespace gas_core::devices {

// A mapping's separator as it travels: a JSON text of exactly one character.
struct Delimiter {
    char32_t c = U',';
    Delimiter(char32_t value = U',') : c(value) {}
    operator char32_t() const { return c; }
};

}  // namespace gas_core::devices

namespace gas_core::json {
template <>
struct Codec<devices::Delimiter> {
    static constexpr std::string_view script = "string";
    static Json write(const devices::Delimiter& d);
    static Read<devices::Delimiter> read(const Json& j);
};
}  // namespace gas_core::json

namespace gas_core::measurement {

// "PpmM" / "LelM"; any other text fails naming the two.
constexpr auto json_names(const Unit*) { return json::names("Unit", "enum Unit", &unit_name, Unit::PpmM, Unit::LelM); }

// The eleven keys in field order, absent optionals as null. Written only (never read back).
constexpr auto json_fields(const Measurement*) {
    using M = Measurement;
    return json::record<M>(
        "Measurement", json::required("seq", &M::seq), json::required("time", &M::time), json::required("lat", &M::lat),
        json::required("lon", &M::lon), json::required("height", &M::height), json::required("value", &M::value),
        json::required("unit", &M::unit), json::required("signal", &M::signal), json::required("range", &M::range),
        json::required("satellites", &M::satellites), json::required("scanning", &M::scanning));
}

}  // namespace gas_core::measurement

namespace gas_core::devices {

// Readers follow the record rules of the JSON layer: unknown keys ignored, repeated keys
// refused, missing required keys named, the array form accepted ("struct CsvMapping").
// Required keys are tested in table order, so the first missing one is named.
constexpr auto json_fields(const CsvMapping*) {
    using M = CsvMapping;
    return json::record<M>("CsvMapping", json::required_as<Delimiter>("delimiter", &M::delimiter),
                           json::required("skip_rows", &M::skip_rows), json::required("time", &M::time),
                           json::required("time_format", &M::time_format), json::required("lat", &M::lat),
                           json::required("lon", &M::lon), json::required("value", &M::value),
                           json::required("unit", &M::unit), json::optional("height", &M::height),
                           json::optional("signal", &M::signal), json::optional("range", &M::range),
                           json::optional("satellites", &M::satellites), json::optional("scanning", &M::scanning));
}

// {"kind": "blv"} or {"kind": "csv", ...the CsvMapping keys}.
constexpr auto json_variant(const Format*) {
    return json::tagged<Format>("Format", "kind", &Format::value, json::alternative<Format::Blv>("blv"),
                                json::alternative("csv", &Format::Csv::mapping));
}

constexpr auto json_fields(const DeviceProfile*) {
    using P = DeviceProfile;
    return json::record<P>("DeviceProfile", json::required("id", &P::id), json::required("name", &P::name),
                           json::required("format", &P::format),
                           json::required("utc_offset_minutes", &P::utc_offset_minutes));
}

// Written only, for the mapping dialog.
constexpr auto json_fields(const CsvPreview*) {
    return json::record<CsvPreview>("CsvPreview", json::required_as<Delimiter>("delimiter", &CsvPreview::delimiter),
                                    json::required("rows", &CsvPreview::rows));
}

}  // namespace gas_core::devices

namespace gas_core::devices {

// The trial read of a column mapping as the mapping dialog gets it: [count, the first
// readings, warnings].
constexpr auto json_fields(const LogSample*) {
    return json::record<LogSample>("LogSample", json::required("count", &LogSample::count),
                                   json::required("first", &LogSample::first),
                                   json::required("warnings", &LogSample::warnings))
        .as_array();
}

}  // namespace gas_core::devices
