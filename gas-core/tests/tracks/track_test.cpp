/*
 * Tests the distance from a place to tracks and the JSON forms of a track. The distance is checked
 * first on small cases with known answers, then against a plain reference written out here, with
 * exact equality. The writers are compared byte for byte with the general JSON layer, and the
 * quick readers and bridge conversion with what that layer makes of the same text. Random input
 * comes from generators with fixed seeds, so a failure repeats on the next run. Coordinates are
 * stored as longitude, latitude, while the distance functions take latitude first.
 */
#include <gas_core/tracks/track.hpp>
#include <gas_core/tracks/codecs.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using gas_core::tracks::Coord;
using gas_core::tracks::distance_to_tracks;
using gas_core::tracks::Polyline;
using gas_core::tracks::Track;

namespace {

Track line_track(std::vector<Coord> line) {
    Track t;
    t.lines.push_back(std::move(line));
    return t;
}

}  // namespace

TEST(TrackDistance, NoneWithoutSegmentsOrPoints) {
    // No tracks, a line of one point and a track with nothing in it have no segment or point to
    // measure to; the answer is then an empty optional, not zero or infinity.
    EXPECT_FALSE(distance_to_tracks(55, 37, {}));
    std::vector<Track> tracks{line_track({{37, 55}}), Track{}};
    EXPECT_FALSE(distance_to_tracks(55, 37, tracks));
}

TEST(TrackDistance, Cases) {
    // The distance for one degree of latitude; a degree of longitude is this times the cosine of
    // the query's latitude.
    const double m = 111195.0;
    struct Case {
        const char* what;
        double lat, lon;
        std::vector<Coord> line;
        std::vector<Coord> points;
        double expected;
    };
    // Worked values: from longitude 3 to a segment ending at 1 is 2 degrees, so 2 * m. At latitude
    // 60 the cosine is 0.5, so a point 1 degree east and 20 north is hypot(0.5 * m, 20 * m) away.
    // In the last case the squares of the lengths overflow but the length itself is finite, which
    // is why the expected value uses std::hypot.
    const Case cases[] = {
        {"two identical pairs", 0, 0, {{0.001, 0}, {0.001, 0}}, {}, 0.001 * m},
        {"beyond the end clamps to the end", 0, 3, {{0, 0}, {1, 0}}, {}, 2 * m},
        {"before the start clamps to the start", 0, -1, {{0, 0}, {1, 0}}, {}, m},
        {"on the segment", 0, 0.5, {{0, 0}, {1, 0}}, {}, 0},
        {"perpendicular foot", 0.25, 0.5, {{0, 0}, {1, 0}}, {}, 0.25 * m},
        {"point nearer than line", 0, 0, {{0, 1}, {1, 1}}, {{0.5, 0}}, 0.5 * m},
        {"line nearer than point", 0, 0, {{0, 0.1}, {1, 0.1}}, {{0.5, 0}}, 0.1 * m},
        {"longitude halves at 60 degrees", 60, 0, {}, {{1, 80}}, std::hypot(0.5 * m, 20 * m)},
        // Products overflow to +inf and -inf, so t is not a number: clamped to 0, the start.
        {"undefined t clamps to the start", 0, 0, {{1e200, 1e200}, {2e200, 0}}, {}, std::hypot(1e200 * m, 1e200 * m)},
    };
    for (const auto& c : cases) {
        Track t;
        // Cases that give no line get a track with no lines at all, not one with an empty line.
        if (!c.line.empty()) t.lines.push_back(c.line);
        t.points = c.points;
        std::vector<Track> tracks{t};
        auto d = distance_to_tracks(c.lat, c.lon, tracks);
        ASSERT_TRUE(d) << c.what;
        // The tolerance grows with the expected value: 1e-6 at zero, about 0.22 at 2 * m. A fixed
        // one would be useless for the case near 1e205.
        EXPECT_NEAR(*d, c.expected, 1e-6 * (1 + c.expected)) << c.what;
    }
}

TEST(TrackDistance, NanNeverWinsOverANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Track t;
    // The number stands between two NaN points, so it must replace a NaN met earlier and must not
    // be replaced by one met later. The expected value is 0.001 * 111195 = 111.195.
    t.points = {{nan, 0}, {0.001, 0}, {nan, nan}};
    std::vector<Track> tracks{t};
    auto d = distance_to_tracks(0, 0, tracks);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 111.195, 1e-9);
}

TEST(TrackJson, StoredFormRoundTrips) {
    Track t{"t20240101000000000001", "route", "route.kml", {{{37.5, 55.25}, {37.6, 55.3}}}, {{0.1, -0.2}}};
    // The stored form is indented by two spaces with one number per line; the bridge form has no
    // white space. Both keep the fields in the same order, and their exact text is fixed here.
    const std::string stored = gas_core::tracks::write_stored_text(t);
    EXPECT_EQ(stored,
              "{\n  \"id\": \"t20240101000000000001\",\n  \"name\": \"route\",\n  \"source\": \"route.kml\",\n"
              "  \"lines\": [\n    [\n      [\n        37.5,\n        55.25\n      ],\n      [\n        37.6,\n"
              "        55.3\n      ]\n    ]\n  ],\n  \"points\": [\n    [\n      0.1,\n      -0.2\n    ]\n  ]\n}");
    EXPECT_EQ(
        gas_core::tracks::write_bridge_text(t),
        R"({"id":"t20240101000000000001","name":"route","source":"route.kml","lines":[[[37.5,55.25],[37.6,55.3]]],"points":[[0.1,-0.2]]})");
    auto back = gas_core::tracks::read_text(stored);
    ASSERT_THAT(back, IsOk());
    // Exact equality, so the written digits must give back the very same doubles.
    EXPECT_EQ(*back, t);
}

TEST(TrackJson, ReaderErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The error texts are compared in full, so rewording one in the reader breaks this test. The
    // second case has all five fields present and fails on the repeated `id` alone.
    const Case cases[] = {
        {R"({"id":"","name":"","source":"","lines":[]})", "missing field `points`"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[],"id":"x"})", "duplicate field `id`"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[[1]]})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[[1,2,3]]})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[[1,"2"]]})",
         "invalid type: string \"2\", expected f64"},
    };
    for (const auto& c : cases) {
        auto r = gas_core::tracks::read_text(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    // An unknown field is passed over and not reported as an error.
    auto extra = gas_core::tracks::read_text(R"({"id":"a","name":"","source":"","lines":[],"points":[],"x":1})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->id, "a");
}

namespace {

// The measure written out plainly: every distance as a length, the running minimum of
// numbers, NaN only when nothing but NaN was met.
std::optional<double> plain_distance(double lat, double lon, const std::vector<Track>& tracks) {
    // Works on a flat plane with the query at the origin: offsets in degrees are scaled to
    // lengths, longitude by the cosine of the query's latitude. Tests compare the outcome with
    // EXPECT_EQ, so even a rearrangement that is equal in algebra may round differently and make
    // them fail.
    const double kx = 111195.0 * std::cos(lat * std::numbers::pi / 180.0), ky = 111195.0;
    std::optional<double> best;
    auto offer = [&](double x, double y) {
        const double d = std::sqrt(x * x + y * y);
        // A NaN `d` compares false with `<`, so it is taken only when nothing has been offered
        // yet, and the middle condition lets the first real number push it out.
        if (!best || (std::isnan(*best) && !std::isnan(d)) || d < *best) best = d;
    };
    for (const auto& t : tracks) {
        for (const auto& line : t.lines) {
            if (line.size() < 2) continue;
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const double ax = (line[i].lon - lon) * kx, ay = (line[i].lat - lat) * ky;
                const double dx = (line[i + 1].lon - lon) * kx - ax, dy = (line[i + 1].lat - lat) * ky - ay;
                const double len2 = dx * dx + dy * dy;
                double t = 0;
                // A zero-length segment keeps t = 0 and is measured as its start point, which
                // avoids dividing by zero. A NaN len2 also fails this test.
                if (len2 > 0) {
                    // The foot of the perpendicular from the origin, as a fraction of the segment.
                    // From (-1, 1) to (3, 1): a = (-1, 1), d = (4, 0), len2 = 16, t = 4 / 16 =
                    // 0.25, the foot is (0, 1) and the distance 1.
                    t = -(ax * dx + ay * dy) / len2;
                    // Written so that a NaN t fails the comparison and becomes 0, the start of the
                    // segment. Testing `t < 0` instead would let NaN through.
                    t = t >= 0 ? t : 0.0;
                    t = t <= 1 ? t : 1.0;
                }
                offer(ax + t * dx, ay + t * dy);
            }
        }
        for (const auto& p : t.points) offer((p.lon - lon) * kx, (p.lat - lat) * ky);
    }
    return best;
}

}  // namespace

TEST(TrackDistance, SameAsThePlainMeasureOnLongRoutes) {
    std::uint64_t s = 7;
    auto next = [&] {
        // A linear congruential step that relies on unsigned wraparound. The shift leaves 53 bits,
        // which a double holds exactly, and dividing by 2^53 gives a value below 1.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;  // [0, 1)
    };
    for (int round = 0; round < 40; ++round) {
        // The remainders of `round` mix the shapes. Round 0 has no lines and one NaN point, so
        // both answers are NaN; round 20 has no lines and no points, so both are empty.
        std::vector<Track> tracks(1 + round % 3);
        for (auto& t : tracks) {
            const int lines = round % 4;
            for (int l = 0; l < lines; ++l) {
                Polyline line;
                double lon = 30 + 10 * next(), lat = 50 + 10 * next();
                // From 1 to 300 steps; a line that gets a single point has no segment and must add
                // nothing to the answer.
                const int n = 1 + static_cast<int>(next() * 300);
                for (int i = 0; i < n; ++i) {
                    lon += (next() - 0.5) * 0.01;
                    lat += (next() - 0.5) * 0.01;
                    line.push_back({lon, lat});
                    if (round % 7 == 0 && i % 50 == 3) line.push_back(line.back());  // zero-length segment
                }
                t.lines.push_back(std::move(line));
            }
            // Grouped as (round % 5) * 10, so 0 to 40 points. Values in braces are evaluated from
            // left to right, which keeps the random sequence the same with any compiler.
            for (int p = 0; p < round % 5 * 10; ++p) t.points.push_back({30 + 10 * next(), 50 + 10 * next()});
            if (round % 9 == 0) t.points.push_back({std::nan(""), 55});
        }
        for (int q = 0; q < 20; ++q) {
            // The queries cover twice the span of the tracks' starting area in both directions, so
            // they fall inside it and well outside.
            const double lat = 45 + 20 * next(), lon = 25 + 20 * next();
            auto fast = distance_to_tracks(lat, lon, tracks);
            auto plain = plain_distance(lat, lon, tracks);
            ASSERT_EQ(fast.has_value(), plain.has_value()) << round;
            // NaN is not equal to itself, so a pair of NaNs is skipped here. If just one side is
            // NaN, the comparison runs and fails as it should.
            if (fast && !(std::isnan(*fast) && std::isnan(*plain))) {
                EXPECT_EQ(*fast, *plain) << round << " " << q;
            }
        }
    }
}

TEST(TrackDistance, IndexOverALongRouteAgreesWithThePlainMeasure) {
    std::uint64_t s = 11;
    auto next = [&] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;  // [0, 1)
    };
    Track route;
    Polyline line;
    double lon = 38.9, lat = 55.7;
    for (int i = 0; i < 50'000; ++i) {
        // Subtracting 0.45 instead of 0.5 gives a mean step of 0.00005 degrees east, about 2.5
        // degrees over 50,000 steps, so the route stretches out instead of wandering around its
        // start.
        lon += (next() - 0.45) * 1e-3;
        lat += (next() - 0.5) * 1e-3;
        line.push_back({lon, lat});
    }
    route.lines.push_back(std::move(line));
    for (int p = 0; p < 3000; ++p) route.points.push_back({38 + 4 * next(), 54 + 4 * next()});
    const std::vector<Track> tracks{route, line_track({{40, 56}, {40.5, 56.5}})};
    // Built once and asked 100 times, so a query that disturbed the index would show in later
    // answers. `tracks` is declared before it and outlives it.
    const gas_core::tracks::TrackIndex index(tracks);
    for (int q = 0; q < 100; ++q) {
        const double qlat = 54 + 4 * next(), qlon = 37 + 6 * next();
        const auto plain = plain_distance(qlat, qlon, tracks);
        ASSERT_TRUE(plain);
        // Both ways must give exactly the plain result, with no tolerance: whatever the index
        // skips may not change even the last bit.
        EXPECT_EQ(index.distance(qlat, qlon), plain) << q;
        EXPECT_EQ(distance_to_tracks(qlat, qlon, tracks), plain) << q;
    }
}

namespace {

// Tracks of every kind of value the writers meet: whole and fractional numbers, signed
// zeros, huge and tiny ones, values that are not finite (written as null), empty parts and
// names that need escapes.
std::vector<Track> awkward_tracks() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t s = 3;
    auto next = [&] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s;
    };
    std::vector<Track> out;
    out.push_back(Track{});
    // Empty lines stand before and after a real one, and the texts hold quotes, a tab, a
    // backslash, a control character and Cyrillic letters.
    out.push_back(Track{"t1", "Трасса \"1\"\t\\", "a\x01.kml", {{}, {{1, 2}}, {}}, {}});
    // 0.1 + 0.2 is 0.30000000000000004 and needs 17 digits, 5e-324 is the smallest double above
    // zero, and the second line mixes infinities and NaN with an ordinary number.
    Track odd{
        "t2",
        "x",
        "x.shp",
        {{{0.0, -0.0}, {38.0, 55.0}, {1e300, -1e-300}, {5e-324, 1e15}, {1e16, 123456789.0}}, {{inf, nan}, {-inf, 0.1}}},
        {{0.1 + 0.2, 1.0 / 3.0}, {-180, 90}}};
    out.push_back(odd);
    Track random{"t3", "r", "r.geojson", {}, {}};
    for (int l = 0; l < 5; ++l) {
        Polyline line;
        for (int i = 0; i < 400; ++i) {
            // Any bit pattern at all, and coordinates as conversions make them.
            const double any = std::bit_cast<double>(next());
            const double lon = 30 + static_cast<double>(next() >> 11) / 9007199254740992.0 * 10;
            // `any` is drawn on each step though just one in seven is used. The latitude runs from
            // 55 to 154.999, outside the range of real latitudes.
            line.push_back({i % 7 == 0 ? any : lon, 55 + static_cast<double>(next() % 100000) / 1000});
        }
        random.lines.push_back(std::move(line));
    }
    for (int i = 0; i < 300; ++i) random.points.push_back({std::bit_cast<double>(next()), -static_cast<double>(i)});
    // Kept last: the quick reader test takes back() of this list as its text with many numbers.
    out.push_back(random);
    return out;
}

}  // namespace

TEST(TrackJson, WritersMatchTheJsonLayerByteForByte) {
    // A route whose texts run to several pieces of the streamed write and several blocks of
    // pairs, beside the awkward ones.
    Track long_route{"t9", "long", "long.shp", {{}, {}, {}}, {}};
    // The index alternates between the first two lines, 20,000 pairs each, and the third stays
    // empty to the end.
    for (int i = 0; i < 40000; ++i) long_route.lines[i % 2].push_back({37 + i * 1e-6, 55 - i * 3e-7});
    for (int i = 0; i < 100; ++i) long_route.points.push_back({i * 0.5, -i * 0.25});
    auto tracks = awkward_tracks();
    tracks.push_back(long_route);
    for (const Track& t : tracks) {
        // The reference: the track as a JSON tree, written by the general writers. The direct
        // writers must give the same bytes without building it.
        const auto tree = gas_core::json::to_json(t);
        EXPECT_EQ(gas_core::tracks::write_stored_text(t), gas_core::json::write_stored(tree)) << t.id;
        EXPECT_EQ(gas_core::tracks::write_bridge_text(t), gas_core::json::write_compact(tree)) << t.id;
        // Both at once, the track kept or let go as it is written.
        for (const bool release : {false, true}) {
            // Starts with a bracket to show that write_texts appends to the bridge string and does
            // not clear it. The stored form comes out in pieces through `put`, joined here in the
            // order they arrive.
            std::string bridge = "[";
            std::string stored;
            Track copy = t;
            const auto put = [&](std::string_view piece) { stored += piece; };
            // An rvalue lets the writer empty the track, an lvalue must leave it as it was.
            if (release) gas_core::tracks::write_texts(bridge, std::move(copy), put);
            else gas_core::tracks::write_texts(bridge, copy, put);
            EXPECT_EQ(bridge, "[" + gas_core::json::write_compact(tree)) << t.id;
            EXPECT_EQ(stored, gas_core::json::write_stored(tree)) << t.id;
            // Reading `copy` after the move is deliberate: id and name must survive in both modes,
            // while lines and points are gone when released. The track that was empty from the
            // start counts as empty either way.
            EXPECT_EQ(copy.id, t.id);
            EXPECT_EQ(copy.name, t.name);
            EXPECT_EQ(copy.lines.empty() && copy.points.empty(), release || (t.lines.empty() && t.points.empty()));
        }
    }
    const auto all = awkward_tracks();
    EXPECT_EQ(gas_core::tracks::write_bridge_list(all), gas_core::json::write_compact(gas_core::json::to_json(all)));
    EXPECT_EQ(gas_core::tracks::write_bridge_list({}), "[]");
}

// The quick bridge copies a number's text when it knows the JSON layer writes the value so,
// and writes the value otherwise: shortest texts of doubles of every size, the same with a
// digit changed, added or dropped, and decimals of any length, near powers of two too.
TEST(TrackJson, QuickBridgeNumbersAsTheJsonLayerWritesThem) {
    std::uint64_t s = 11;
    auto next = [&] { return s = s * 6364136223846793005ull + 1442695040888963407ull; };
    std::vector<std::string> numbers;
    for (int i = 0; i < 30000; ++i) {
        // A random fraction from 1 up to 2 is scaled by a power of two from -8 to 55, so sizes run
        // from 1/256 to just under 2^56. Odd turns are negative.
        const double d =
            std::ldexp(1.0 + static_cast<double>(next() >> 12) * 0x1p-52, static_cast<int>(next() % 64) - 8);
        std::string text = gas_core::json::write_compact(gas_core::json::Json(i % 2 ? -d : d));
        // Texts with an exponent are left alone: their last digit belongs to the exponent, so
        // editing it would change the size of the number and not its precision.
        const bool plain = text.find('e') == std::string::npos;
        if (plain && i % 5 == 1) text.back() = static_cast<char>('0' + next() % 10);
        // The added digit is 1 to 9, never a zero that would leave the value unchanged.
        if (plain && i % 5 == 2) text += static_cast<char>('1' + next() % 9);
        // The digit stays if it is the only one after the point: "2.5" would become "2.", which is
        // not valid JSON.
        if (plain && i % 5 == 3 && text[text.size() - 2] != '.') text.pop_back();
        if (i % 5 == 4) {
            const int bits = 1 + static_cast<int>(next() % 50);
            // A power of two or one less, then 1 to 17 nines. With bits = 3 this gives "8.9" or
            // "7.9" and longer; "7." with 17 nines is closer to 8 than to any double below it, so
            // it must come out as 8.
            text = std::to_string((std::uint64_t{1} << bits) - next() % 2) + "." + std::string(1 + next() % 17, '9');
        }
        numbers.push_back(std::move(text));
    }
    std::string text = R"({"id":"a","name":"b","source":"c","lines":[[)";
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        text += (i ? ",[" : "[") + numbers[i] + "," + numbers[i + 1] + "]";
    }
    text += "]],\"points\":[]}";
    const auto general = gas_core::json::read_text<Track>(text);
    ASSERT_TRUE(general);
    // It must give a result here, not decline: odd digits are to be handled number by number.
    const auto quick = gas_core::tracks::bridge_quick(text);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->text, gas_core::tracks::write_bridge_text(*general));
}

// The bridge form and the track read through a window, the source handing the text over in
// pieces of any size, are those of the whole text; white space longer than the window is
// passed over, and a text larger than its stated size gives no bridge form.
TEST(TrackJson, QuickBridgeFromPiecesAsFromTheWholeText) {
    Track route{"t1", "route", "route.kmz", {{}, {}}, {{1.5, 2.25}}};
    for (int i = 0; i < 30000; ++i) route.lines[i % 2].push_back({37 + i * 1.1e-6, 55 - i * 3.7e-7});
    const std::string stored = gas_core::tracks::write_stored_text(route);
    std::string spaced = gas_core::tracks::write_bridge_text(route);
    // 3 MiB of spaces go in before the last field. `find` has to succeed, as insert throws on
    // npos.
    spaced.insert(spaced.find("\"points\""), std::string(3 << 20, ' '));
    for (const std::string& text : {stored, spaced}) {
        const auto whole = gas_core::tracks::bridge_quick(text, 1);
        ASSERT_TRUE(whole);
        // A large piece, an odd size that shifts the cuts against numbers and names, and single
        // bytes, so a short read must not be taken for the end of the text.
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{1}}) {
            std::size_t at = 0;
            const gas_core::tracks::TextSource source = [&](char* into, std::size_t n) {
                // The smallest of what is asked for, the piece and what remains; at the end this
                // is 0.
                const std::size_t size = std::min({n, piece, text.size() - at});
                std::memcpy(into, text.data() + at, size);
                at += size;
                return size;
            };
            const auto read = gas_core::tracks::bridge_quick(source, text.size(), 1);
            ASSERT_TRUE(read) << piece;
            // The first character of both results is left out, and everything after it must match.
            EXPECT_EQ(read->text.substr(1), whole->text.substr(1)) << piece;
            EXPECT_EQ(read->name, "route");
            // The source keeps its place in `at`, so it has to go back to the start before the
            // second reader uses it.
            at = 0;
            const auto track = gas_core::tracks::read_quick(source, text.size());
            ASSERT_TRUE(track) << piece;
            EXPECT_EQ(*track, route) << piece;
        }
        std::size_t at = 0;
        const gas_core::tracks::TextSource source = [&](char* into, std::size_t n) {
            const std::size_t size = std::min(n, text.size() - at);
            std::memcpy(into, text.data() + at, size);
            at += size;
            return size;
        };
        // The stated size is half the bridge text, and both inputs are longer than that, so the
        // source still has text to give when the stated size is used up.
        EXPECT_FALSE(gas_core::tracks::bridge_quick(source, whole->text.size() / 2, 1));
    }
}

TEST(TrackJson, QuickReaderAgreesWithTheJsonLayer) {
    // The general reader decides what is right: whether a text is accepted, the error if not, and
    // the value if so.
    auto general = [](std::string_view text) { return gas_core::json::read_text<Track>(text); };
    std::vector<std::string> texts;
    for (const Track& t : awkward_tracks()) {
        texts.push_back(gas_core::tracks::write_stored_text(t));
        texts.push_back(gas_core::tracks::write_bridge_text(t));
    }
    // The stored layout with other line ends and indents, as an editor may leave it.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n", "\r\n"}, {"  ", "\t"}, {",\n", " ,\n"}}) {
        std::string text = gas_core::tracks::write_stored_text(awkward_tracks().back());
        // The search goes on after the inserted text. "\r\n" contains "\n", so starting again at
        // the same place would replace the same line end for ever. The names in this track hold
        // none of the patterns, so just the layout changes.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        texts.push_back(std::move(text));
    }
    // Numbers and layouts the writers never make, and texts the JSON layer refuses.
    for (const char* body :
         {"[[[1,2],[3e2,-0]],[]]", "[[[01,2]]]", "[[[1.,2]]]", "[[[-0.0,1E-2]]]", "[[[99999999999999999999,1]]]",
          "[[[1e400,1]]]", "[[[1,2,3]]]", "[[[1]]]", "[[[1,2]],]", "[[[ 1 ,\t2 ]]]", "[[[1,2]]"}) {
        texts.push_back(std::string(R"({"id":"a","name":"b","source":"c","lines":)") + body + R"(,"points":[]})");
    }
    // An escape that reads as "aA", fields in another order, text after the end, white space
    // around, the array form and a byte that is not valid UTF-8.
    for (const char* text : {R"({"id":"a\u0041","name":"","source":"","lines":[],"points":[]})",
                             R"({"name":"","id":"a","source":"","lines":[],"points":[]})",
                             R"({"id":"a","name":"","source":"","lines":[],"points":[]} x)",
                             R"( {"id":"a","name":"","source":"","lines":[],"points":[]} )", R"(["a","","",[],[]])",
                             "{\"id\":\"\xff\",\"name\":\"\",\"source\":\"\",\"lines\":[],\"points\":[]}"}) {
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 120));
        const auto want = general(text);
        const auto got = gas_core::tracks::read_text(text);
        // Comes before the value and the error are touched: past this line both readers succeeded
        // or both failed.
        ASSERT_EQ(got.has_value(), want.has_value());
        if (!want) {
            EXPECT_EQ(got.error(), want.error());
            continue;
        }
        // Compared through their text: NaN coordinates never compare equal.
        EXPECT_EQ(gas_core::tracks::write_bridge_text(*got), gas_core::tracks::write_bridge_text(*want));
        // The quick reader may decline a text, and that is no failure. When it does answer, it
        // must agree with the general reader; the same goes for the bridge conversion below.
        if (auto quick = gas_core::tracks::read_quick(text)) {
            EXPECT_EQ(gas_core::tracks::write_bridge_text(*quick), gas_core::tracks::write_bridge_text(*want));
        }
        if (auto bridge = gas_core::tracks::bridge_quick(text)) {
            EXPECT_EQ(bridge->text, gas_core::tracks::write_bridge_text(*want));
            EXPECT_EQ(bridge->name, want->name);
        }
    }
}
