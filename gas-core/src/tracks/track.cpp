// Track record: JSON codecs and the distance to the nearest route.

#include <gas_core/tracks/track.hpp>

#include <gas_core/base/text.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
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

// Consecutive segments of one polyline (or single points of one track) with their bounding
// box in degrees. The flat frame is an axis-aligned scaling of degrees, so the box gives a
// lower bound of every distance inside it and lets far chunks be passed over.
struct TrackIndex::Box {
    const Coord* first;
    std::size_t count;  // vertices of the chunk's polyline piece, or points
    bool points;
    double min_lon, max_lon, min_lat, max_lat;
    bool finite;
};

namespace {

using Chunk = TrackIndex::Box;

constexpr std::size_t kChunkSegments = 16;
constexpr std::size_t kGroupChunks = 64;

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

TrackIndex::TrackIndex(std::span<const Track> tracks) : tracks_(tracks) {
    for (const Track& track : tracks) {
        for (const Polyline& line : track.lines) {
            if (line.size() < 2) continue;
            for (std::size_t s = 0; s + 1 < line.size(); s += kChunkSegments) {
                add_chunk(chunks_, line.data() + s, std::min(kChunkSegments, line.size() - 1 - s) + 1, false);
            }
        }
        for (std::size_t s = 0; s < track.points.size(); s += kChunkSegments) {
            add_chunk(chunks_, track.points.data() + s, std::min(kChunkSegments, track.points.size() - s), true);
        }
    }
    // Groups of consecutive chunks with the box around them: a query first ranks the groups,
    // so a long route costs it a look at each group rather than at each chunk.
    for (std::size_t first = 0; first < chunks_.size(); first += kGroupChunks) {
        const std::size_t last = std::min(first + kGroupChunks, chunks_.size());
        Chunk g = chunks_[first];
        g.first = nullptr;
        g.count = last - first;  // chunks of the group
        for (std::size_t i = first + 1; i < last; ++i) {
            const Chunk& c = chunks_[i];
            g.finite &= c.finite;
            g.min_lon = std::min(g.min_lon, c.min_lon);
            g.max_lon = std::max(g.max_lon, c.max_lon);
            g.min_lat = std::min(g.min_lat, c.min_lat);
            g.max_lat = std::max(g.max_lat, c.max_lat);
        }
        groups_.push_back(g);
    }
}

std::optional<double> TrackIndex::distance(double lat, double lon) const {
    if (chunks_.empty()) return std::nullopt;

    // Comparing squared lengths and taking one square root at the end gives the same minimum
    // (the rounded square root never reverses an order), unless a square overflowed: then the
    // lengths are compared as they are, in the plain order.
    const double kx = kMetresPerDegree * std::cos(lat * std::numbers::pi / 180.0);
    const double ky = kMetresPerDegree;
    if (!std::isfinite(kx) || !std::isfinite(lat) || !std::isfinite(lon) || kx < 0) {
        auto plain = scan<true>(lat, lon, tracks_);
        if (plain && std::isfinite(*plain)) return std::sqrt(*plain);
        return scan<false>(lat, lon, tracks_);
    }

    // Lower bound of the distances inside a box, less the slack that covers their rounding;
    // -1 (never passed over) for a box around values that are not all finite.
    auto reach = [&](const Chunk& c) {
        if (!c.finite) return -1.0;
        auto [nx, fx] = axis_range((c.min_lon - lon) * kx, (c.max_lon - lon) * kx);
        auto [ny, fy] = axis_range((c.min_lat - lat) * ky, (c.max_lat - lat) * ky);
        return std::sqrt(nx * nx + ny * ny) - (1e-9 * (fx + fy) + 1e-12);
    };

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

    // Groups nearest first; within a group, every chunk that may still hold the minimum. The
    // minimum does not depend on the order in which distances are met.
    std::vector<std::pair<double, std::size_t>> ranked(groups_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) ranked[g] = {reach(groups_[g]), g};
    std::sort(ranked.begin(), ranked.end());
    for (const auto& [group_reach, g] : ranked) {
        // Every distance in the group is at least its reach: once that exceeds the best so
        // far, no later group (reaching farther still) can hold the minimum.
        if (group_reach > std::sqrt(best)) break;
        const std::size_t first = g * kGroupChunks;
        const std::size_t last = std::min(first + kGroupChunks, chunks_.size());
        for (std::size_t i = first; i < last; ++i) {
            if (reach(chunks_[i]) > std::sqrt(best)) continue;
            visit(chunks_[i]);
        }
    }
    if (!number_met) return std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(best)) return std::sqrt(best);
    return scan<false>(lat, lon, tracks_);
}

TrackIndex::~TrackIndex() = default;

std::optional<double> distance_to_tracks(double lat, double lon, std::span<const Track> tracks) {
    return TrackIndex(tracks).distance(lat, lon);
}

// ---- texts -------------------------------------------------------------------------------

namespace {

// A coordinate as the JSON layer writes it: its writer's shortest form that reads back, a
// whole number with ".0", null when not finite.
void append_number(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char text[32];
    char* end = nlohmann::detail::to_chars(text, text + sizeof text, d);
    out.append(text, end);
}

void append_pairs(std::string& out, const std::vector<Coord>& pairs) {
    out += '[';
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += ',';
        out += '[';
        append_number(out, pairs[i].lon);
        out += ',';
        append_number(out, pairs[i].lat);
        out += ']';
    }
    out += ']';
}

void append_lines(std::string& out, const std::vector<Polyline>& lines) {
    out += '[';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_pairs(out, lines[i]);
    }
    out += ']';
}

std::size_t pair_count(const Track& track) {
    std::size_t pairs = track.points.size();
    for (const Polyline& line : track.lines) pairs += line.size();
    return pairs;
}

// Room for the compact text of a track's coordinates: a pair rarely takes more.
constexpr std::size_t kPairText = 44;

// The pretty form of a compact array of numbers (nested arrays, numbers and null, no texts),
// as the JSON layer's stored form lays it out `depth` levels deep: one value a line, two
// spaces a level, an empty array as "[]". Measured first, then written in place.
std::size_t pretty_size(std::string_view compact, std::size_t depth) {
    const char* const text = compact.data();
    const std::size_t n = compact.size();
    // Each break is a line feed and two spaces per level of the line that follows it.
    std::size_t size = 0;
    for (std::size_t i = 0, level = depth; i < n; ++i) {
        const char c = text[i];
        if (c == '[') {
            if (i + 1 < n && text[i + 1] == ']') {
                size += 2;
                ++i;
                continue;
            }
            size += 2 + 2 * ++level;
        } else if (c == ']') {
            size += 2 + 2 * --level;
        } else if (c == ',') {
            size += 2 + 2 * level;
        } else {
            ++size;
        }
    }
    return size;
}

void append_pretty(std::string& out, std::string_view compact, std::size_t depth) {
    const char* const text = compact.data();
    const std::size_t n = compact.size();
    const std::size_t size = pretty_size(compact, depth);
    const std::size_t start = out.size();
    out.resize(start + size);
    char* at = out.data() + start;
    auto new_line = [&](std::size_t level) {
        *at++ = '\n';
        std::memset(at, ' ', 2 * level);
        at += 2 * level;
    };
    for (std::size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '[') {
            if (i + 1 < n && text[i + 1] == ']') {
                *at++ = '[';
                *at++ = ']';
                i += 2;
                continue;
            }
            *at++ = '[';
            new_line(++depth);
            ++i;
        } else if (c == ']') {
            new_line(--depth);
            *at++ = ']';
            ++i;
        } else if (c == ',') {
            *at++ = ',';
            new_line(depth);
            ++i;
        } else {
            std::size_t end = i + 1;
            while (end < n && text[end] != ',' && text[end] != ']') ++end;
            std::memcpy(at, text + i, end - i);
            at += end - i;
            i = end;
        }
    }
}

std::string quoted(const std::string& text) { return json::write_compact(json::Json(text)); }

}  // namespace

TrackText::TrackText(const Track& track) {
    lines_.reserve(2 + track.lines.size() * 3 + pair_count(track) * kPairText);
    append_lines(lines_, track.lines);
    append_pairs(points_, track.points);
}

std::string TrackText::stored(const Track& track) const {
    const std::string head = "{\n  \"id\": " + quoted(track.id) + ",\n  \"name\": " + quoted(track.name) +
                             ",\n  \"source\": " + quoted(track.source) + ",\n  \"lines\": ";
    std::string out;
    out.reserve(head.size() + pretty_size(lines_, 1) + pretty_size(points_, 1) + 16);
    out += head;
    append_pretty(out, lines_, 1);
    out += ",\n  \"points\": ";
    append_pretty(out, points_, 1);
    out += "\n}";
    return out;
}

void TrackText::append_bridge(std::string& out, const Track& track) const {
    out += "{\"id\":" + quoted(track.id) + ",\"name\":" + quoted(track.name) + ",\"source\":" + quoted(track.source) +
           ",\"lines\":";
    out += lines_;
    out += ",\"points\":";
    out += points_;
    out += '}';
}

std::string TrackText::bridge(const Track& track) const {
    std::string out;
    out.reserve(64 + track.id.size() + track.name.size() + track.source.size() + lines_.size() + points_.size());
    append_bridge(out, track);
    return out;
}

std::string write_stored_text(const Track& track) { return TrackText(track).stored(track); }

namespace {

// Straight into the answer, without a text of the coordinates of its own.
void append_bridge_direct(std::string& out, const Track& track) {
    out += "{\"id\":" + quoted(track.id) + ",\"name\":" + quoted(track.name) + ",\"source\":" + quoted(track.source) +
           ",\"lines\":";
    append_lines(out, track.lines);
    out += ",\"points\":";
    append_pairs(out, track.points);
    out += '}';
}

}  // namespace

std::string write_bridge_text(const Track& track) {
    std::string out;
    out.reserve(96 + track.id.size() + track.name.size() + track.source.size() + pair_count(track) * kPairText);
    append_bridge_direct(out, track);
    return out;
}

std::string write_bridge_list(std::span<const Track> tracks) {
    std::size_t room = 2;
    for (const Track& t : tracks) room += 96 + t.id.size() + t.name.size() + t.source.size() + pair_count(t) * kPairText;
    std::string out;
    out.reserve(room);
    out += '[';
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i) out += ',';
        append_bridge_direct(out, tracks[i]);
    }
    out += ']';
    return out;
}

namespace {

// Reads a track text laid out as the store and the bridge write it (the five keys in their
// order, plain texts, numbers and pairs, any white space), straight into a `Track`. Anything
// else, valid or not, gives none, and the JSON layer reads the text instead: the quick way
// only ever agrees with it.
class QuickTrack {
public:
    explicit QuickTrack(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Track> read() {
        Track t;
        if (!(take('{') && key("id") && text(t.id) && take(',') && key("name") && text(t.name) && take(',') &&
              key("source") && text(t.source) && take(',') && key("lines") && lines(t.lines) && take(',') &&
              key("points") && pairs(t.points) && take('}'))) {
            return std::nullopt;
        }
        skip_space();
        if (p_ != end_) return std::nullopt;
        return t;
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool take(char c) {
        skip_space();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool peek(char c) {
        skip_space();
        return p_ != end_ && *p_ == c;
    }
    bool key(std::string_view name) {
        skip_space();
        if (static_cast<std::size_t>(end_ - p_) < name.size() + 2 || p_[0] != '"' ||
            std::string_view(p_ + 1, name.size()) != name || p_[name.size() + 1] != '"') {
            return false;
        }
        p_ += name.size() + 2;
        return take(':');
    }
    // A text without escapes or control characters, in valid UTF-8.
    bool text(std::string& out) {
        if (!take('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"') {
            if (*p_ == '\\' || static_cast<unsigned char>(*p_) < 0x20) return false;
            ++p_;
        }
        if (p_ == end_) return false;
        const std::string_view body(start, static_cast<std::size_t>(p_ - start));
        if (!gas_core::text::is_valid_utf8(body)) return false;
        out.assign(body);
        ++p_;
        return true;
    }
    // A number of JSON's grammar, read to the value the JSON layer gives it: a whole number
    // through its integer (so "-0" is 0), any other through the nearest double.
    bool number(double& out) {
        skip_space();
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            whole = false;
            ++p_;
            const char* digits = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == digits) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const char* digits = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == digits) return false;
        }
        if (whole) {
            std::int64_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;  // beyond 64 bits: the JSON layer decides
            out = static_cast<double>(v);
            return true;
        }
        const auto r = std::from_chars(start, p_, out);
        return r.ec == std::errc() && r.ptr == p_ && std::isfinite(out);
    }
    bool pair(std::vector<Coord>& out) {
        Coord c;
        if (!(take('[') && number(c.lon) && take(',') && number(c.lat) && take(']'))) return false;
        out.push_back(c);
        return true;
    }
    bool pairs(std::vector<Coord>& out) {
        if (!take('[')) return false;
        if (peek(']')) return take(']');
        do {
            if (!pair(out)) return false;
        } while (take(','));
        return take(']');
    }
    bool lines(std::vector<Polyline>& out) {
        if (!take('[')) return false;
        if (peek(']')) return take(']');
        do {
            out.emplace_back();
            if (!pairs(out.back())) return false;
        } while (take(','));
        return take(']');
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<Track> read_quick(std::string_view text) { return QuickTrack(text).read(); }

json::Read<Track> read_text(std::string_view text) {
    if (auto quick = read_quick(text)) return std::move(*quick);
    return json::read_text<Track>(text);
}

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
