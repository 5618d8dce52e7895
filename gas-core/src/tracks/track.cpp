// Track record: JSON codecs and the distance to the nearest route.

#include <gas_core/tracks/track.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/codecs.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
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

std::size_t pair_count(const Track& track) {
    std::size_t pairs = track.points.size();
    for (const Polyline& line : track.lines) pairs += line.size();
    return pairs;
}

std::string quoted(const std::string& text) {
    std::string out;
    json::fast::append_quoted(out, text);
    return out;
}

// The coordinates of a track laid out compact, as the JSON layer writes them, each number
// written straight from its value.
class Layout {
public:
    explicit Layout(char* at) : at_(at) {}

    void lines(const std::vector<Polyline>& lines) {
        if (lines.empty()) return put("[]", 2);
        put("[", 1);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) put(",", 1);
            pairs(lines[i]);
        }
        put("]", 1);
    }

    void pairs(const std::vector<Coord>& pairs) {
        if (pairs.empty()) return put("[]", 2);
        char* at = at_;
        for (std::size_t j = 0; j < pairs.size(); ++j) {
            *at++ = j ? ',' : '[';
            *at++ = '[';
            at = json::fast::write_number(at, pairs[j].lon);
            *at++ = ',';
            at = json::fast::write_number(at, pairs[j].lat);
            *at++ = ']';
        }
        *at++ = ']';
        at_ = at;
    }

    void put(const char* s, std::size_t n) {
        std::memcpy(at_, s, n);
        at_ += n;
    }
    char* at() const { return at_; }

private:
    char* at_;
};

// At least the size of the compact text of a track: a number takes at most 24 bytes.
std::size_t direct_room(const Track& track) {
    return 64 + 6 * (track.id.size() + track.name.size() + track.source.size()) + 3 * track.lines.size() +
           (2 * 24 + 4) * pair_count(track);
}

// The quick texts below spell the keys of the track's table, in its order.
static_assert(json::keys_of(json::fields_of<Track>) ==
                  std::array<std::string_view, 5>{"id", "name", "source", "lines", "points"},
              "the quick texts of a track follow its table");

std::string bridge_head(const Track& track) {
    return "{\"id\":" + quoted(track.id) + ",\"name\":" + quoted(track.name) + ",\"source\":" + quoted(track.source) +
           ",\"lines\":";
}

// The bridge form of a track appended to `out`, its numbers written straight into it.
void append_bridge_direct(std::string& out, const Track& track) {
    out += bridge_head(track);
    const std::size_t start = out.size();
    const std::size_t room = direct_room(track);
    if (out.capacity() < start + room) out.reserve(start + room);
    out.resize_and_overwrite(start + room, [&](char* text, std::size_t) {
        Layout layout(text + start);
        layout.lines(track.lines);
        layout.put(",\"points\":", 10);
        layout.pairs(track.points);
        layout.put("}", 1);
        return static_cast<std::size_t>(layout.at() - text);
    });
}

// Both texts of a track in one pass: the compact one appended to a text, the pretty one
// handed on in pieces of about a mebibyte. Each number is written once, into the piece,
// and copied from there into the compact text.
class BothTexts {
public:
    BothTexts(std::string& out, const std::function<void(std::string_view)>& put)
        : out_(out), put_(put), piece_(std::make_unique<char[]>(kPiece)), at_(piece_.get()) {}

    void head(const Track& track) {
        out_ += bridge_head(track);
        text("{\n  \"id\": " + quoted(track.id) + ",\n  \"name\": " + quoted(track.name) +
             ",\n  \"source\": " + quoted(track.source) + ",\n  \"lines\": ");
    }
    void lines_open(bool empty) {
        out_ += empty ? "[]" : "[";
        text(empty ? "[]" : "[");
    }
    void line(std::span<const Coord> pairs, bool first) {
        if (!first) out_ += ',';
        text(first ? "\n    " : ",\n    ");
        list(pairs, 3);
    }
    void lines_close() {
        out_ += ']';
        text("\n  ]");
    }
    void points(std::span<const Coord> pairs) {
        out_ += ",\"points\":";
        text(",\n  \"points\": ");
        list(pairs, 2);
        out_ += '}';
        text("\n}");
        flush();
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    // Pairs laid out at a time: the room of their pretty text fits well within a piece.
    static constexpr std::size_t kBlock = 2048;
    // Bytes a pair may take in the pretty text, copies of 32 bytes past its end included.
    static constexpr std::size_t kPairRoom = 2 * 32 + 64;
    // And in the compact text, with room after the last for a number's writer.
    static constexpr std::size_t kCompactPair = 2 * 24 + 4;
    static constexpr char kBreak[] = "\n          ";  // a line feed and up to 5 levels

    struct Fixed {
        char text[32];
        std::size_t size;
    };

    std::size_t left() const { return kPiece - static_cast<std::size_t>(at_ - piece_.get()); }
    void flush() {
        put_(std::string_view(piece_.get(), static_cast<std::size_t>(at_ - piece_.get())));
        at_ = piece_.get();
    }
    void text(std::string_view s) {
        if (s.size() > left()) flush();
        if (s.size() > kPiece) return put_(s);
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }

    // A list of pairs whose elements lie `level` deep, in blocks. In the pretty text each pair
    // is ",\n<indent>[\n<inner>", a number, ",\n<inner>", a number and "\n<indent>]" (the first
    // without its comma); the fixed texts are copied 32 bytes at a time, what lands past one's
    // end being overwritten by the next.
    void list(std::span<const Coord> pairs, std::size_t level) {
        if (pairs.empty()) {
            out_ += "[]";
            text("[]");
            return;
        }
        Fixed open{}, middle{}, close{};
        auto add = [](Fixed& f, std::string_view s) {
            std::memcpy(f.text + f.size, s.data(), s.size());
            f.size += s.size();
        };
        const std::string_view indent(kBreak + 1, 2 * level), inner(kBreak + 1, 2 * level + 2);
        add(open, ",\n"), add(open, indent), add(open, "[\n"), add(open, inner);
        add(middle, ",\n"), add(middle, inner);
        add(close, "\n"), add(close, indent), add(close, "]");
        auto fixed = [&](const Fixed& f, std::size_t skip = 0) {
            std::memcpy(at_, f.text + skip, 32 - skip);
            at_ += f.size - skip;
        };
        text("[");
        for (std::size_t from = 0; from < pairs.size(); from += kBlock) {
            const std::size_t count = std::min(kBlock, pairs.size() - from);
            if (left() < count * kPairRoom) flush();
            const std::size_t start = out_.size();
            if (out_.capacity() < start + count * kCompactPair + 64) {
                out_.reserve(std::max(start + count * kCompactPair + 64, 2 * out_.capacity()));
            }
            out_.resize_and_overwrite(start + count * kCompactPair + 64, [&](char* compact, std::size_t) {
                char* c = compact + start;
                // The number written into the piece, then its bytes into the compact text.
                auto number = [&](double v) {
                    char* const end = json::fast::write_number(at_, v);
                    const auto size = static_cast<std::size_t>(end - at_);
                    std::memcpy(c, at_, 32);
                    c += size;
                    at_ = end;
                };
                for (std::size_t j = from; j < from + count; ++j) {
                    *c++ = j ? ',' : '[';
                    *c++ = '[';
                    fixed(open, j ? 0 : 1);
                    number(pairs[j].lon);
                    *c++ = ',';
                    fixed(middle);
                    number(pairs[j].lat);
                    *c++ = ']';
                    fixed(close);
                }
                return static_cast<std::size_t>(c - compact);
            });
        }
        out_ += ']';
        if (left() < kPairRoom) flush();
        std::memcpy(at_, kBreak, 1 + 2 * (level - 1));
        at_ += 1 + 2 * (level - 1);
        *at_++ = ']';
    }

    std::string& out_;
    const std::function<void(std::string_view)>& put_;
    std::unique_ptr<char[]> piece_;  // zeroed: the 32-byte copies never read unwritten bytes
    char* at_;
};

template <class Lines, class Release>
void write_both(std::string& out, const Track& track, Lines& lines, const std::function<void(std::string_view)>& put,
                Release release) {
    const std::size_t room = direct_room(track);
    if (out.capacity() < out.size() + room) out.reserve(out.size() + room);
    BothTexts texts(out, put);
    texts.head(track);
    texts.lines_open(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        texts.line(lines[i], i == 0);
        release(lines[i]);
    }
    if (!lines.empty()) texts.lines_close();
    texts.points(track.points);
}

}  // namespace

void write_texts(std::string& out, const Track& track, const std::function<void(std::string_view)>& put) {
    write_both(out, track, track.lines, put, [](const Polyline&) {});
}

void write_texts(std::string& out, Track&& track, const std::function<void(std::string_view)>& put) {
    write_both(out, track, track.lines, put, [](Polyline& line) { Polyline().swap(line); });
    track.lines.clear();
    track.points = {};
}

std::string write_stored_text(const Track& track) {
    std::string stored;
    // The pretty form's breaks and indents more than double the compact form's size.
    stored.reserve(3 * direct_room(track));
    std::string bridge;
    write_texts(bridge, track, [&](std::string_view piece) { stored += piece; });
    return stored;
}

std::string write_bridge_text(const Track& track) {
    std::string out;
    out.reserve(direct_room(track));
    append_bridge_direct(out, track);
    return out;
}

std::size_t bridge_list_room(std::span<const Track> tracks) {
    std::size_t room = 2;
    for (const Track& t : tracks) room += direct_room(t) + 1;
    return room;
}

void append_bridge_list(std::string& out, std::span<const Track> tracks) {
    const std::size_t room = bridge_list_room(tracks);
    if (out.capacity() < out.size() + room) out.reserve(out.size() + room);
    out += '[';
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i) out += ',';
        append_bridge_direct(out, tracks[i]);
    }
    out += ']';
}

std::string write_bridge_list(std::span<const Track> tracks) {
    std::string out;
    append_bridge_list(out, tracks);
    return out;
}

namespace {

// Reads a track text laid out as the store and the bridge write it (the five keys in their
// order, plain texts, numbers and pairs, any white space), straight into a `Track`. Anything
// else, valid or not, gives none, and the JSON layer reads the text instead: the quick way
// only ever agrees with it.
// The steps both quick readers share. The text is either there whole, or read in windows
// from a source: then every token starts with at least kAhead bytes of the text before it
// in the window (or the text's end), so that only a token longer than that (which no writer
// of track texts makes) fails to be read, and then the general reader takes the text.
class QuickScan {
protected:
    explicit QuickScan(std::string_view text) : in_(text), end_(text.data() + text.size()), size_(text.size()) {}
    QuickScan(const TextSource& source, std::size_t size)
        : in_(std::string_view()),
          end_(nullptr),
          size_(size),
          source_(&source),
          window_(std::make_unique<char[]>(kWindow)) {
        end_ = window_.get();
        in_ = json::fast::Cursor(std::string_view(end_, end_));  // empty, at the window's start
        refill();
    }

    bool take(char c) {
        space();
        return in_.take(c);
    }
    bool peek(char c) {
        space();
        return in_.next_is(c);
    }
    bool key(std::string_view name) {
        space();
        return in_.take('"') && in_.literal(name) && in_.take('"') && take(':');
    }
    // A text whose bytes are valid UTF-8 (escapes always decode to whole characters, so the
    // decoded text is valid exactly when the bytes around them are).
    bool text(std::string& out) {
        space();
        if (!in_.next_is('"')) return false;
        out.clear();
        return in_.string(out) && gas_core::text::is_valid_utf8(out);
    }
    bool number(double& out) {
        space();
        return in_.number(out);
    }
    bool at_end() {
        space();
        return in_.at_end() && ended_;
    }

    // The brackets and the comma of a pair whose brackets lie `level` deep, with the breaks
    // and indents the store writes around them passed over at once where the text has them,
    // and read a token at a time otherwise.
    template <std::size_t level>
    bool pair_open() {
        return skip(StoredPair<level>::open) || take('[');
    }
    template <std::size_t level>
    bool pair_middle() {
        return skip(StoredPair<level>::middle) || take(',');
    }
    template <std::size_t level>
    bool pair_close() {
        return skip(StoredPair<level>::close) || take(']');
    }

    // Past white space, with the window refilled when little of it is left. The indents of
    // a stored text are passed eight blanks at a time.
    [[gnu::always_inline]] void space() {
        const char* p = in_.position();
        while (true) {
            std::uint64_t eight;
            if (end_ - p >= 8 && (std::memcpy(&eight, p, 8), eight == 0x2020202020202020ull)) {
                p += 8;
            } else if (p != end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
                ++p;
            } else {
                break;
            }
        }
        in_.rewind(p);
        if (!ended_ && static_cast<std::size_t>(end_ - p) < kAhead) [[unlikely]]
            more();
    }

    // Bytes of the text after the cursor, by its stated size.
    std::size_t left() const {
        const std::size_t before = passed_ + static_cast<std::size_t>(in_.position() - window_start());
        return before < size_ ? size_ - before : 0;
    }

    json::fast::Cursor in_;
    const char* end_;
    const std::size_t size_;  // of the text

private:
    static constexpr std::size_t kWindow = std::size_t{1} << 20;
    static constexpr std::size_t kAhead = std::size_t{1} << 16;

    const char* window_start() const { return window_ ? window_.get() : end_ - size_; }

    template <std::size_t level>
    struct StoredPair {
        static constexpr std::string_view kIndents = "\n          ";
        static inline const std::string open =
            std::string(kIndents.substr(0, 1 + 2 * level)) + "[" + std::string(kIndents.substr(0, 3 + 2 * level));
        static inline const std::string middle = "," + std::string(kIndents.substr(0, 3 + 2 * level));
        static inline const std::string close = std::string(kIndents.substr(0, 1 + 2 * level)) + "]";
    };
    // Past `s` when the window goes on with it.
    bool skip(std::string_view s) {
        if (static_cast<std::size_t>(end_ - in_.position()) < s.size() ||
            std::memcmp(in_.position(), s.data(), s.size()) != 0) {
            return false;
        }
        in_.rewind(in_.position() + s.size());
        return true;
    }

    [[gnu::noinline]] void more() {
        while (!ended_ && static_cast<std::size_t>(end_ - in_.position()) < kAhead) {
            refill();
            in_.skip_space();
        }
    }
    // The rest of the window moved to its front and the window filled up from the source.
    void refill() {
        if (!source_) {
            ended_ = true;
            return;
        }
        char* const window = window_.get();
        std::size_t filled = static_cast<std::size_t>(end_ - in_.position());
        passed_ += static_cast<std::size_t>(in_.position() - window);
        std::memmove(window, in_.position(), filled);
        while (filled < kWindow && !ended_) {
            const std::size_t got = (*source_)(window + filled, kWindow - filled);
            ended_ = got == 0;
            filled += got;
        }
        in_ = json::fast::Cursor(std::string_view(window, filled));
        end_ = window + filled;
    }

    const TextSource* source_ = nullptr;
    std::unique_ptr<char[]> window_;
    std::size_t passed_ = 0;  // bytes of the text before the window
    bool ended_ = false;
};

class QuickTrack : QuickScan {
public:
    // A pair of the stored (pretty) text takes at least 32 bytes, which bounds the pairs of
    // any one array by the text left: their room is made once, touched only as far as it is
    // used (a compact text regrows it a few times), and each array is copied out at its size,
    // so a route of millions of pairs is not regrown. The last array of the text takes the
    // room itself instead of a copy, unless that room is more than twice what it holds.
    explicit QuickTrack(std::string_view text) : QuickScan(text) {}
    QuickTrack(const TextSource& source, std::size_t size) : QuickScan(source, size) {}

    std::optional<Track> read() {
        Track t;
        if (!(take('{') && key("id") && text(t.id) && take(',') && key("name") && text(t.name) && take(',') &&
              key("source") && text(t.source) && take(',') && key("lines") && lines(t.lines) && take(',') &&
              key("points") && pairs<2>(t.points) && take('}') && at_end())) {
            return std::nullopt;
        }
        return t;
    }

private:
    template <std::size_t level>
    bool pair(std::vector<Coord>& out) {
        Coord c;
        if (!(pair_open<level>() && number(c.lon) && pair_middle<level>() && number(c.lat) && pair_close<level>())) {
            return false;
        }
        out.push_back(c);
        return true;
    }
    template <std::size_t level>
    bool pairs(std::vector<Coord>& out) {
        if (!take('[')) return false;
        if (peek(']')) return take(']');
        if (scratch_.capacity() == 0) scratch_.reserve(left() / 32 + 1);
        scratch_.clear();
        do {
            if (!pair<level>(scratch_)) return false;
        } while (take(','));
        if (!take(']')) return false;
        // The last line (its list closes next) or the points: nothing is read after them.
        if ((peek(']') || peek('}')) && scratch_.capacity() <= 2 * scratch_.size()) out.swap(scratch_);
        else out.assign(scratch_.begin(), scratch_.end());
        return true;
    }
    bool lines(std::vector<Polyline>& out) {
        if (!take('[')) return false;
        if (peek(']')) return take(']');
        do {
            out.emplace_back();
            if (!pairs<3>(out.back())) return false;
        } while (take(','));
        return take(']');
    }

    std::vector<Coord> scratch_;
};

// The bridge form of a track text that `QuickTrack` reads, written as it is read, without
// the track's values: into room of the text's own size, which the compact form of a stored
// or bridge text never exceeds unless its numbers were written otherwise ("0" for 0.0); such
// a text, like any `QuickTrack` refuses, gives none.
class QuickBridge : QuickScan {
public:
    explicit QuickBridge(std::string_view text) : QuickScan(text) {}
    QuickBridge(const TextSource& source, std::size_t size) : QuickScan(source, size) {}

    std::optional<BridgeText> read(std::size_t lead) {
        BridgeText out;
        bool done = false;
        const std::size_t room = lead + size_ + 2;
        out.text.resize_and_overwrite(room, [&](char* text, std::size_t) {
            at_ = text + lead;
            limit_ = text + room;
            std::string id, source;
            done = take('{') && key("id") && QuickScan::text(id) && take(',') && key("name") &&
                   QuickScan::text(out.name) && take(',') && key("source") && QuickScan::text(source) && take(',') &&
                   head(id, out.name, source) && key("lines") && lines() && take(',') && key("points") &&
                   put(",\"points\":") && points() && take('}') && at_end() && put("}");
            return done ? static_cast<std::size_t>(at_ - text) : std::size_t{0};
        });
        if (!done) return std::nullopt;
        return out;
    }

private:
    bool put(std::string_view s) {
        if (static_cast<std::size_t>(limit_ - at_) < s.size()) return false;
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
        return true;
    }
    bool head(const std::string& id, const std::string& name, const std::string& source) {
        std::string h = "{\"id\":";
        json::fast::append_quoted(h, id);
        h += ",\"name\":";
        json::fast::append_quoted(h, name);
        h += ",\"source\":";
        json::fast::append_quoted(h, source);
        h += ",\"lines\":";
        return put(h);
    }
    bool number() {
        if (limit_ - at_ < 32) return false;
        if (const std::size_t size = written_as_is(); size != 0) {
            if (static_cast<std::size_t>(limit_ - at_) < size) return false;
            std::memcpy(at_, in_.position(), size);
            at_ += size;
            in_.rewind(in_.position() + size);
            return true;
        }
        double d = 0;
        if (!QuickScan::number(d)) return false;
        at_ = json::fast::write_number(at_, d);
        return true;
    }
    // The size of the number text ahead when the JSON layer writes its value as that very
    // text, found without reading the value; 0 when that is not known this way. So it is for
    // [-]d.f (d of 1 to 15 digits without a leading zero, f not ending in zero) when
    // 10^-|f| exceeds the spacing 2^(b-53) of the doubles there (2^(b-1) <= d < 2^b): the
    // decimals that read as one double then lie closer together than any two with |f|
    // digits after the point, so no other decimal as short or shorter reads as this value,
    // and its shortest text is this one. (The text stays below 2^b by more than half a
    // spacing, 10^-|f| being larger than it, so it never reads as 2^b itself.)
    std::size_t written_as_is() {
        QuickScan::space();
        const char* const first = in_.position();
        const char* p = first;
        auto digit = [&] { return p != end_ && static_cast<unsigned char>(*p - '0') <= 9; };
        if (p != end_ && *p == '-') ++p;
        if (p == end_ || *p < '1' || *p > '9') return 0;
        std::uint64_t whole = 0;
        const char* const whole_first = p;
        while (digit() && p - whole_first < 16) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
        if (p - whole_first > 15 || p == end_ || *p != '.') return 0;
        const char* const fraction_first = ++p;
        while (digit()) ++p;
        const auto fraction = static_cast<std::size_t>(p - fraction_first);
        if (fraction == 0 || p[-1] == '0' || (p != end_ && (*p == 'e' || *p == 'E'))) return 0;
        const auto bits = static_cast<int>(std::bit_width(whole));
        if (fraction >= std::size(kPowers) || kPowers[fraction] >= (std::uint64_t{1} << (53 - bits))) return 0;
        return static_cast<std::size_t>(p - first);
    }
    static constexpr std::uint64_t kPowers[] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull};
    template <std::size_t level>
    bool pair() {
        return pair_open<level>() && put("[") && number() && pair_middle<level>() && put(",") && number() &&
               pair_close<level>() && put("]");
    }
    // An array whose items are each copied by `item`.
    bool array_of(bool (QuickBridge::*item)()) {
        if (!take('[') || !put("[")) return false;
        if (peek(']')) return take(']') && put("]");
        bool first = true;
        do {
            if (!first && !put(",")) return false;
            first = false;
            if (!(this->*item)()) return false;
        } while (take(','));
        return take(']') && put("]");
    }
    bool points() { return array_of(&QuickBridge::pair<2>); }
    bool line() { return array_of(&QuickBridge::pair<3>); }
    bool lines() { return array_of(&QuickBridge::line); }

    char* at_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace

std::optional<BridgeText> bridge_quick(std::string_view text, std::size_t lead) { return QuickBridge(text).read(lead); }

std::optional<BridgeText> bridge_quick(const TextSource& source, std::size_t size, std::size_t lead) {
    return QuickBridge(source, size).read(lead);
}

std::optional<Track> read_quick(std::string_view text) { return QuickTrack(text).read(); }

std::optional<Track> read_quick(const TextSource& source, std::size_t size) { return QuickTrack(source, size).read(); }

namespace {

// What `read` makes of a file's text read through the window; none when the file cannot be
// opened or read to its end.
template <class Read>
auto read_file_through(const std::filesystem::path& path, Read&& read) -> decltype(read(TextSource{}, 0)) {
    auto file = files::InputFile::open(path);
    if (!file) return std::nullopt;
    bool failed = false;
    const TextSource source = [&](char* at, std::size_t n) -> std::size_t {
        auto got = file->read(at, n);
        failed = failed || !got;
        return got ? *got : 0;
    };
    auto out = read(source, static_cast<std::size_t>(file->size()));
    if (failed) return std::nullopt;
    return out;
}

}  // namespace

std::optional<Track> read_quick_file(const std::filesystem::path& path) {
    return read_file_through(path, [](const TextSource& source, std::size_t size) { return read_quick(source, size); });
}

std::optional<BridgeText> bridge_quick_file(const std::filesystem::path& path, std::size_t lead) {
    return read_file_through(
        path, [&](const TextSource& source, std::size_t size) { return bridge_quick(source, size, lead); });
}

Result<Track> read_text(std::string_view text) {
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

}  // namespace gas_core::json
