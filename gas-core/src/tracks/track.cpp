// Track record: JSON codecs and the distance to the nearest route.

#include <gas_core/tracks/track.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace gas_core::tracks {

namespace {

constexpr double kMetresPerDegree = 111195.0;

// The flat frame centred on the query point: a pair becomes the plane vector of metres
// ((lon - lon0) * kx, (lat - lat0) * ky).
struct Frame {
    double lat;
    double lon;
    double kx;
    double ky;

    // The vector from the origin to the nearest point of each segment of the polyline
    // first[0..count) (count >= 2), in order.
    template <class Offer>
    void each_segment(const Coord* first, std::size_t count, Offer&& offer) const {
        double ax = (first[0].lon - lon) * kx;
        double ay = (first[0].lat - lat) * ky;
        for (std::size_t i = 1; i < count; ++i) {
            const double bx = (first[i].lon - lon) * kx;
            const double by = (first[i].lat - lat) * ky;
            const double dx = bx - ax;
            const double dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            double t = 0;
            if (len2 > 0) {
                // Clamped to at least 0, then to at most 1; a t that is not a number
                // (from infinite products) is clamped to 0 like any other below 0.
                t = -(ax * dx + ay * dy) / len2;
                t = t >= 0 ? t : 0.0;
                t = t <= 1 ? t : 1.0;
            }
            offer(ax + t * dx, ay + t * dy);
            ax = bx;
            ay = by;
        }
    }

    // The vector of each single point first[0..count), in order.
    template <class Offer>
    void each_point(const Coord* first, std::size_t count, Offer&& offer) const {
        for (std::size_t i = 0; i < count; ++i) offer((first[i].lon - lon) * kx, (first[i].lat - lat) * ky);
    }
};

// The smallest distance over all segments and points; `squared` chooses whether squared
// lengths are compared (the fast pass) or lengths themselves. A NaN never replaces a number
// and a number always replaces a NaN, so the answer is the smallest number met, or NaN when
// every distance was NaN, or none when nothing was met.
template <bool squared>
std::optional<double> scan(double lat, double lon, std::span<const Track> tracks) {
    const double kx = kMetresPerDegree * std::cos(lat * std::numbers::pi / 180.0);
    const double ky = kMetresPerDegree;
    auto length = [](double x, double y) { return squared ? x * x + y * y : std::hypot(x, y); };
    double best = std::numeric_limits<double>::infinity();
    bool met = false;
    bool number_met = false;
    auto offer = [&](double d) {
        met = true;
        number_met |= !std::isnan(d);
        best = d < best ? d : best;
    };
    const Frame frame{lat, lon, kx, ky};
    auto offer_vector = [&](double x, double y) { offer(length(x, y)); };
    for (const Track& track : tracks) {
        for (const Polyline& line : track.lines) {
            if (line.size() >= 2) frame.each_segment(line.data(), line.size(), offer_vector);
        }
        frame.each_point(track.points.data(), track.points.size(), offer_vector);
    }
    if (!met) return std::nullopt;
    if (!number_met) return std::numeric_limits<double>::quiet_NaN();
    return best;
}

}  // namespace

namespace {

// Consecutive segments of one polyline (or single points of one track) with their bounding
// box in degrees. The flat frame is an axis-aligned scaling of degrees, so the box gives a
// lower bound of every distance inside it and lets far chunks be passed over.
struct Chunk {
    const Coord* first;
    std::size_t count;  // vertices of the chunk's polyline piece, or points
    bool points;
    double min_lon, max_lon, min_lat, max_lat;
    bool finite;
};

constexpr std::size_t kChunkSegments = 16;

void add_chunk(std::vector<Chunk>& chunks, const Coord* first, std::size_t count, bool points) {
    Chunk c{first, count, points, first->lon, first->lon, first->lat, first->lat, true};
    for (std::size_t i = 0; i < count; ++i) {
        const Coord& p = first[i];
        c.finite &= std::isfinite(p.lon) && std::isfinite(p.lat);
        c.min_lon = std::min(c.min_lon, p.lon);
        c.max_lon = std::max(c.max_lon, p.lon);
        c.min_lat = std::min(c.min_lat, p.lat);
        c.max_lat = std::max(c.max_lat, p.lat);
    }
    chunks.push_back(c);
}

// Nearest and farthest distance (in the frame) from the origin to a box [lo, hi].
std::pair<double, double> axis_range(double lo, double hi) {
    const double near = lo > 0 ? lo : (hi < 0 ? -hi : 0.0);
    const double far = std::max(std::fabs(lo), std::fabs(hi));
    return {near, far};
}

}  // namespace

std::optional<double> distance_to_tracks(double lat, double lon, std::span<const Track> tracks) {
    // Comparing squared lengths and taking one square root at the end gives the same minimum
    // (the rounded square root never reverses an order), unless a square overflowed: then the
    // lengths are compared as they are, in the plain order.
    std::vector<Chunk> chunks;
    for (const Track& track : tracks) {
        for (const Polyline& line : track.lines) {
            if (line.size() < 2) continue;
            for (std::size_t s = 0; s + 1 < line.size(); s += kChunkSegments) {
                add_chunk(chunks, line.data() + s, std::min(kChunkSegments, line.size() - 1 - s) + 1, false);
            }
        }
        for (std::size_t s = 0; s < track.points.size(); s += kChunkSegments) {
            add_chunk(chunks, track.points.data() + s, std::min(kChunkSegments, track.points.size() - s), true);
        }
    }
    if (chunks.empty()) return std::nullopt;

    const double kx = kMetresPerDegree * std::cos(lat * std::numbers::pi / 180.0);
    const double ky = kMetresPerDegree;
    if (!std::isfinite(kx) || !std::isfinite(lat) || !std::isfinite(lon) || kx < 0) {
        auto plain = scan<true>(lat, lon, tracks);
        if (plain && std::isfinite(*plain)) return std::sqrt(*plain);
        return scan<false>(lat, lon, tracks);
    }

    // Lower bound of each chunk and the slack that covers the rounding of its distances.
    std::vector<double> bound(chunks.size());
    std::vector<double> slack(chunks.size());
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        if (!c.finite) {
            bound[i] = -1;  // never passed over
            slack[i] = 0;
        } else {
            auto [nx, fx] = axis_range((c.min_lon - lon) * kx, (c.max_lon - lon) * kx);
            auto [ny, fy] = axis_range((c.min_lat - lat) * ky, (c.max_lat - lat) * ky);
            bound[i] = std::sqrt(nx * nx + ny * ny);
            slack[i] = 1e-9 * (fx + fy) + 1e-12;
        }
        if (bound[i] < bound[nearest]) nearest = i;
    }

    double best = std::numeric_limits<double>::infinity();  // squared
    bool number_met = false;
    auto offer = [&](double d) {
        number_met |= !std::isnan(d);
        best = d < best ? d : best;
    };
    const Frame frame{lat, lon, kx, ky};
    auto offer_vector = [&](double x, double y) { offer(x * x + y * y); };
    auto visit = [&](const Chunk& c) {
        if (c.points) frame.each_point(c.first, c.count, offer_vector);
        else frame.each_segment(c.first, c.count, offer_vector);
    };
    visit(chunks[nearest]);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i == nearest) continue;
        // Every distance in the chunk is at least bound - slack; pass it over when that
        // still exceeds the best so far, as none of its values could be the minimum.
        if (bound[i] - slack[i] > std::sqrt(best)) continue;
        visit(chunks[i]);
    }
    if (!number_met) return std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(best)) return std::sqrt(best);
    return scan<false>(lat, lon, tracks);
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
    if (j.size() > 2) return std::unexpected(invalid_length(j.size(), "fewer elements in array"));
    GAS_TRY_ASSIGN(double lon, Codec<double>::read(j[0]));
    GAS_TRY_ASSIGN(double lat, Codec<double>::read(j[1]));
    return tracks::Coord{lon, lat};
}

namespace {
constexpr auto kTrackFields =
    fields(required("id", &tracks::Track::id), required("name", &tracks::Track::name),
           required("source", &tracks::Track::source), required("lines", &tracks::Track::lines),
           required("points", &tracks::Track::points));
}  // namespace

Json Codec<tracks::Track>::write(const tracks::Track& v) { return write_fields(v, kTrackFields); }
Read<tracks::Track> Codec<tracks::Track>::read(const Json& j) { return read_fields<tracks::Track>(j, "Track", kTrackFields); }

}  // namespace gas_core::json
