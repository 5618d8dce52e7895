// Track record: JSON codecs and the distance to the nearest route.

#include <gas_core/track.hpp>

#include <cmath>
#include <numbers>

namespace gas_core::tracks {

namespace {

// Measures how far a position lies from a set of tracks and converts tracks to and from JSON. The
// distance is taken on a flat local plane in metres, with segments and single points feeding one
// running minimum. The text functions at the end of the first namespace go through the codecs
// below them, whose read and write must agree on keys and element order.
constexpr double kMetresPerDegree = 111195.0;

// Running minimum in which a NaN never replaces a number and a number always replaces NaN.
struct Minimum {
    std::optional<double> value;
    void offer(double d) {
        if (!value) {
            value = d;
        } else if (std::isnan(*value)) {
            if (!std::isnan(d)) value = d;
        } else if (d < *value) {
            value = d;
        }
    }
};

}  // namespace

std::optional<double> distance_to_tracks(double lat, double lon, std::span<const Track> tracks) {
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it counts as
    // 55597.5 m, half a degree of latitude.
    const double kx = kMetresPerDegree * std::cos(lat * std::numbers::pi / 180.0);
    const double ky = kMetresPerDegree;
    Minimum best;
    for (const Track& track : tracks) {
        for (const Polyline& line : track.lines) {
            if (line.size() < 2) continue;
            // The queried position is the origin, so the distance to a spot on the line is simply
            // the length of its vector.
            double ax = (line[0].lon - lon) * kx;
            double ay = (line[0].lat - lat) * ky;
            for (std::size_t i = 1; i < line.size(); ++i) {
                const double bx = (line[i].lon - lon) * kx;
                const double by = (line[i].lat - lat) * ky;
                const double dx = bx - ax;
                const double dy = by - ay;
                const double len2 = dx * dx + dy * dy;
                double t = 0;
                // Two equal vertices give a zero length; t then stays 0, which avoids the division
                // and measures to the vertex itself.
                if (len2 > 0) {
                    // Projects the origin onto the segment. From (-3, 4) to (7, 4), t is 30 / 100
                    // = 0.3, the nearest spot is (0, 4) and the distance 4.
                    t = -(ax * dx + ay * dy) / len2;
                    // Clamping keeps the spot on the segment: from (3, 4) to (9, 4), t is -0.5,
                    // becomes 0, and the distance is 5 to the first vertex.
                    t = std::max(t, 0.0);
                    t = std::min(t, 1.0);
                }
                best.offer(std::hypot(ax + t * dx, ay + t * dy));
                ax = bx;
                ay = by;
            }
        }
        for (const Coord& p : track.points) {
            best.offer(std::hypot((p.lon - lon) * kx, (p.lat - lat) * ky));
        }
    }
    // Empty when nothing was offered: no tracks, or only tracks without points whose lines have
    // fewer than two vertices.
    return best.value;
}

std::string write_stored_text(const Track& track) { return json::write_stored(json::to_json(track)); }

std::string write_bridge_text(const Track& track) { return json::write_compact(json::to_json(track)); }

json::Read<Track> read_text(std::string_view text) { return json::read_text<Track>(text); }

}  // namespace gas_core::tracks

namespace gas_core::json {

Json Codec<tracks::Coord>::write(const tracks::Coord& v) {
    Json out = Json::array();
    out.push_back(Codec<double>::write(v.lon));
    out.push_back(Codec<double>::write(v.lat));
    return out;
}

Read<tracks::Coord> Codec<tracks::Coord>::read(const Json& j) {
    if (!j.is_array()) return std::unexpected(invalid_type(j, "a tuple of size 2"));
    if (j.size() < 2) return std::unexpected(invalid_length(j.size(), "a tuple of size 2"));
    // A third element, such as a height, is an error and is not dropped silently.
    if (j.size() > 2) return std::unexpected(invalid_length(j.size(), "fewer elements in array"));
    GAS_TRY_ASSIGN(double lon, Codec<double>::read(j[0]));
    GAS_TRY_ASSIGN(double lat, Codec<double>::read(j[1]));
    return tracks::Coord{lon, lat};
}

Json Codec<tracks::Track>::write(const tracks::Track& v) {
    Json o = Json::object();
    put(o, "id", v.id);
    put(o, "name", v.name);
    put(o, "source", v.source);
    put(o, "lines", v.lines);
    put(o, "points", v.points);
    return o;
}

Read<tracks::Track> Codec<tracks::Track>::read(const Json& j) {
    GAS_TRY_ASSIGN(auto fields, RecordReader::open(j, "Track", {"id", "name", "source", "lines", "points"}));
    tracks::Track out;
    GAS_TRY(fields.required("id", out.id));
    GAS_TRY(fields.required("name", out.name));
    GAS_TRY(fields.required("source", out.source));
    GAS_TRY(fields.required("lines", out.lines));
    GAS_TRY(fields.required("points", out.points));
    return out;
}

}  // namespace gas_core::json
