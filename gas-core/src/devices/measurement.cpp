/*
 * Turns measurements and their units into JSON, and units back from it. A unit travels as its
 * name, so the spellings in the name function and in the unit reader must stay equal for a written
 * unit to read back.
 */
#include <gas_core/devices/measurement.hpp>

namespace gas_core::measurement {

// Any value other than LelM is named "PpmM", so a new unit needs its own case here as well as in
// the reader.
std::string_view unit_name(Unit unit) { return unit == Unit::LelM ? "LelM" : "PpmM"; }

}  // namespace gas_core::measurement

namespace gas_core::json {

Json Codec<measurement::Unit>::write(measurement::Unit u) { return std::string(measurement::unit_name(u)); }

Read<measurement::Unit> Codec<measurement::Unit>::read(const Json& j) {
    if (!j.is_string()) return std::unexpected(invalid_type(j, "enum Unit"));
    // The string check has to come first, because get_ref throws on a value of another type.
    const auto& s = j.get_ref<const std::string&>();
    // The match is exact and case-sensitive: "ppmm" falls through to the unknown variant error.
    if (s == "PpmM") return measurement::Unit::PpmM;
    if (s == "LelM") return measurement::Unit::LelM;
    return std::unexpected(unknown_variant(s, {"PpmM", "LelM"}));
}

Json Codec<measurement::Measurement>::write(const measurement::Measurement& m) {
    Json o = Json::object();
    put(o, "seq", m.seq);
    put(o, "time", m.time);
    put(o, "lat", m.lat);
    put(o, "lon", m.lon);
    put(o, "height", m.height);
    put(o, "value", m.value);
    put(o, "unit", m.unit);
    put(o, "signal", m.signal);
    put(o, "range", m.range);
    put(o, "satellites", m.satellites);
    put(o, "scanning", m.scanning);
    return o;
}

}  // namespace gas_core::json
