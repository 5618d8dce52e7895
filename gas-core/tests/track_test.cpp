/*
 * Checks the distance in metres from a query position to the nearest track segment or point, and
 * the JSON text that tracks are written to and read from. The distance tests build tracks in
 * memory and compare the result with lengths worked out by hand. The JSON tests pin the exact
 * bytes of both written forms, read one of them back, and pin the reader's error strings. The
 * tests share no state, so they can run in any order.
 */
#include <gas_core/track.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using gas_core::tracks::Coord;
using gas_core::tracks::distance_to_tracks;
using gas_core::tracks::Track;

namespace {

Track line_track(std::vector<Coord> line) {
    Track t;
    t.lines.push_back(std::move(line));
    return t;
}

}  // namespace

TEST(TrackDistance, NoneWithoutSegmentsOrPoints) {
    EXPECT_FALSE(distance_to_tracks(55, 37, {}));
    // A segment needs two coordinates, so a one-coordinate line and an empty track give no
    // distance at all, rather than zero.
    std::vector<Track> tracks{line_track({{37, 55}}), Track{}};
    EXPECT_FALSE(distance_to_tracks(55, 37, tracks));
}

TEST(TrackDistance, Cases) {
    // Metres per degree. Queries are given as lat, lon but coordinates as lon, lat. At latitude 60
    // a degree of longitude shrinks by cos 60 = 0.5, so {1, 80} seen from (60, 0) lies 0.5 * m
    // east and 20 * m north.
    const double m = 111195.0;
    struct Case {
        const char* what;
        double lat, lon;
        std::vector<Coord> line;
        std::vector<Coord> points;
        double expected;
    };
    const Case cases[] = {
        {"two identical pairs", 0, 0, {{0.001, 0}, {0.001, 0}}, {}, 0.001 * m},
        {"beyond the end clamps to the end", 0, 3, {{0, 0}, {1, 0}}, {}, 2 * m},
        {"before the start clamps to the start", 0, -1, {{0, 0}, {1, 0}}, {}, m},
        {"on the segment", 0, 0.5, {{0, 0}, {1, 0}}, {}, 0},
        {"perpendicular foot", 0.25, 0.5, {{0, 0}, {1, 0}}, {}, 0.25 * m},
        {"point nearer than line", 0, 0, {{0, 1}, {1, 1}}, {{0.5, 0}}, 0.5 * m},
        {"line nearer than point", 0, 0, {{0, 0.1}, {1, 0.1}}, {{0.5, 0}}, 0.1 * m},
        {"longitude halves at 60 degrees", 60, 0, {}, {{1, 80}}, std::hypot(0.5 * m, 20 * m)},
    };
    for (const auto& c : cases) {
        Track t;
        if (!c.line.empty()) t.lines.push_back(c.line);
        t.points = c.points;
        std::vector<Track> tracks{t};
        auto d = distance_to_tracks(c.lat, c.lon, tracks);
        ASSERT_TRUE(d) << c.what;
        // The tolerance grows with the distance: 1e-6 for an expected 0, about 0.22 for 2 * m.
        EXPECT_NEAR(*d, c.expected, 1e-6 * (1 + c.expected)) << c.what;
    }
}

TEST(TrackDistance, NanNeverWinsOverANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Track t;
    // NaN stands first and last: the first must give way to the number after it, and the last must
    // not replace that number.
    t.points = {{nan, 0}, {0.001, 0}, {nan, nan}};
    std::vector<Track> tracks{t};
    auto d = distance_to_tracks(0, 0, tracks);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 111.195, 1e-9);
}

TEST(TrackJson, StoredFormRoundTrips) {
    Track t{"t20240101000000000001", "route", "route.kml", {{{37.5, 55.25}, {37.6, 55.3}}}, {{0.1, -0.2}}};
    const std::string stored = gas_core::tracks::write_stored_text(t);
    EXPECT_EQ(stored,
              "{\n  \"id\": \"t20240101000000000001\",\n  \"name\": \"route\",\n  \"source\": \"route.kml\",\n"
              "  \"lines\": [\n    [\n      [\n        37.5,\n        55.25\n      ],\n      [\n        37.6,\n"
              "        55.3\n      ]\n    ]\n  ],\n  \"points\": [\n    [\n      0.1,\n      -0.2\n    ]\n  ]\n}");
    // The bridge form holds the same fields in the same order, without the line breaks and
    // indents.
    EXPECT_EQ(gas_core::tracks::write_bridge_text(t),
              R"({"id":"t20240101000000000001","name":"route","source":"route.kml","lines":[[[37.5,55.25],[37.6,55.3]]],"points":[[0.1,-0.2]]})");
    auto back = gas_core::tracks::read_text(stored);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, t);
}

TEST(TrackJson, ReaderErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"id":"","name":"","source":"","lines":[]})", "missing field `points`"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[],"id":"x"})", "duplicate field `id`"},
        {R"({"id":"","name":"","source":"","lines":[],"points":[[1]]})", "invalid length 1, expected a tuple of size 2"},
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
    // An unknown key is skipped, while a missing or repeated known key fails as above.
    auto extra = gas_core::tracks::read_text(R"({"id":"a","name":"","source":"","lines":[],"points":[],"x":1})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->id, "a");
}
