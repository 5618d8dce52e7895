#pragma once
// The JSON forms of routes and of the route reader's options (see `json.hpp` for how a table
// gives a type its codec).

#include <gas_core/base/json.hpp>
#include <gas_core/tracks/track.hpp>
#include <gas_core/tracks/tracks.hpp>

namespace gas_core::json {

// [lon, lat]; anything but an array of exactly two numbers is refused.
template <>
struct Codec<tracks::Coord> {
    static constexpr std::string_view script = "[number, number]";
    static Json write(const tracks::Coord& v);
    static Read<tracks::Coord> read(const Json& j);
};

}  // namespace gas_core::json

namespace gas_core::tracks {

// Object with the keys id, name, source, lines, points, all required; unknown keys skipped.
constexpr auto json_fields(const Track*) {
    return json::record<Track>("Track", json::required("id", &Track::id), json::required("name", &Track::name),
                               json::required("source", &Track::source), json::required("lines", &Track::lines),
                               json::required("points", &Track::points));
}

constexpr auto json_fields(const CrsGaussKruger*) {
    return json::record<CrsGaussKruger>("GaussKruger", json::required("datum", &CrsGaussKruger::datum),
                                        json::optional("zone", &CrsGaussKruger::zone));
}

constexpr auto json_fields(const CrsProj*) {
    return json::record<CrsProj>("Proj", json::required("definition", &CrsProj::definition));
}

// Object tagged by "kind": "auto", "wgs84", "gauss_kruger" (datum, zone), "proj" (definition).
constexpr auto json_variant(const CrsChoice*) {
    return json::tagged<CrsChoice>(
        "CrsChoice", "kind", json::alternative<CrsAuto>("auto"), json::alternative<CrsWgs84>("wgs84"),
        json::alternative<CrsGaussKruger>("gauss_kruger"), json::alternative<CrsProj>("proj"));
}

constexpr auto json_fields(const TrackOptions*) {
    return json::record<TrackOptions>("TrackOptions", json::required("crs", &TrackOptions::crs),
                                      json::optional("swap_axes", &TrackOptions::swap_axes));
}

}  // namespace gas_core::tracks

namespace gas_core::crs {

// "sk42", "sk95", "gsk2011".
constexpr auto json_names(const DatumName*) {
    return json::names("DatumName", "variant identifier", &datum_name_text, DatumName::Sk42, DatumName::Sk95,
                       DatumName::Gsk2011);
}

}  // namespace gas_core::crs
