/*
 * Checks how readings become the compact points shown to a client and how a whole survey is
 * assembled from them. point_of converts one reading under the analysis settings; assemble joins
 * the survey's flight files with the parsed flights, summarizes them, searches for hotspots,
 * measures their distance to route points and computes the bounds. Flight files and flights are
 * matched by position in their lists, so both must be in the same order.
 */
#include <gas_core/analysis.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace gas_core::analysis {
namespace {

// Range 31 over height 30 means a sideways offset of sqrt(961 - 900) = 7.8 m. That is too small to
// be reported by default, so baseline points have no "o" key.
Measurement reading(double lat, double lon, double value) {
    Measurement m;
    m.seq = 1;
    m.time = Instant{1'750'000'000, 0};
    m.lat = lat;
    m.lon = lon;
    m.value = value;
    m.height = 30.0;
    m.signal = 500.0;
    m.range = 31.0;
    return m;
}

std::string point_text(const Measurement& m, const settings::AnalysisSettings& s = {}) {
    return json::write_compact(json::to_json(point_of(m, s)));
}

TEST(Analysis, Points) {
    struct Case {
        const char* name;
        Measurement m;
        std::string expected;
    };
    auto lel = reading(55.0, 37.0, 2.0);
    lel.unit = Unit::LelM;
    auto fraction = reading(55.0, 37.0, 10.0);
    // 1 s and 500.9 ms give 1500: the fraction below a millisecond is cut off, not rounded to
    // 1501.
    fraction.time = Instant{1, 500'900'000};
    auto bare = reading(55.0, 37.0, 10.0);
    bare.height.reset();
    bare.signal.reset();
    bare.range.reset();
    auto offset_down = reading(55.0, 37.0, 10.0);
    offset_down.height = 40.0;
    // The range is built backwards from a wanted offset of 33.2265 m, which must come out as 33.2.
    // Its digits are long, so the expected text gets them from the same JSON writer.
    offset_down.range = std::sqrt(40.0 * 40.0 + 33.2265 * 33.2265);
    // 39, 51.25 and 33.25 form an exact right triangle: the offset is exactly 33.25.
    auto offset_half = reading(55.0, 37.0, 10.0);
    // 51.25² - 39² = 2626.5625 - 1521 = 1105.5625 = 33.25². The tie must go up to 33.3; rounding
    // halves to even would give 33.2.
    offset_half.height = 39.0;
    offset_half.range = 51.25;
    auto weak_slant = offset_half;
    weak_slant.signal = 10.0;
    weak_slant.scanning = true;
    auto before_epoch = reading(55.0, 37.0, 10.0);
    // Nanoseconds count forward from the second, even before 1970: -2000 + 999 = -1001 ms. Cutting
    // toward zero would give -1000.
    before_epoch.time = Instant{-2, 999'999'999};
    const Case cases[] = {
        {"two %LEL·m", lel,
         R"({"seq":1,"t":1750000000000,"lat":55.0,"lon":37.0,"h":30.0,"v":1000.0,"s":500.0,"r":31.0,"q":"ok","sc":null})"},
        {"milliseconds truncated", fraction,
         R"({"seq":1,"t":1500,"lat":55.0,"lon":37.0,"h":30.0,"v":10.0,"s":500.0,"r":31.0,"q":"ok","sc":null})"},
        {"absent values are null", bare,
         R"({"seq":1,"t":1750000000000,"lat":55.0,"lon":37.0,"h":null,"v":10.0,"s":null,"r":null,"q":"ok","sc":null})"},
        {"offset rounded down", offset_down,
         R"({"seq":1,"t":1750000000000,"lat":55.0,"lon":37.0,"h":40.0,"v":10.0,"s":500.0,"r":)" +
             json::write_compact(json::to_json(*offset_down.range)) + R"(,"q":"ok","sc":null,"o":33.2})"},
        {"offset half rounded up", offset_half,
         R"({"seq":1,"t":1750000000000,"lat":55.0,"lon":37.0,"h":39.0,"v":10.0,"s":500.0,"r":51.25,"q":"ok","sc":null,"o":33.3})"},
        {"weak signal keeps its offset", weak_slant,
         R"({"seq":1,"t":1750000000000,"lat":55.0,"lon":37.0,"h":39.0,"v":10.0,"s":10.0,"r":51.25,"q":"weak_signal","sc":true,"o":33.3})"},
        {"before 1970", before_epoch,
         R"({"seq":1,"t":-1001,"lat":55.0,"lon":37.0,"h":30.0,"v":10.0,"s":500.0,"r":31.0,"q":"ok","sc":null})"},
    };
    for (const Case& c : cases) EXPECT_EQ(point_text(c.m), c.expected) << c.name;

    // The same slant reading with slant beams switched off carries no offset.
    settings::AnalysisSettings vertical;
    // Zero works as a switch, not as a threshold that every slanted beam would exceed.
    vertical.hotspots.slant_offset_m = 0.0;
    EXPECT_EQ(point_of(offset_half, vertical).o, std::nullopt);
}

// Stored names run log0.csv, log1.csv and so on, unlike the names inside the parsed flights, so a
// test can tell which side a value came from.
store::Survey survey_of(std::size_t flights) {
    store::Survey s;
    s.id = "s1";
    s.object_id = "o1";
    for (std::size_t i = 0; i < flights; ++i) {
        s.flights.push_back({"log" + std::to_string(i) + ".csv", "/tmp/x.csv", devices::DeviceProfile::blv_ch4_400()});
    }
    return s;
}

TEST(Analysis, EmptySurvey) {
    // The last argument comes out as photos_unplaced. Without readings the bounds are null rather
    // than an inverted box of start values.
    const auto a = assemble(survey_of(0), {}, {}, {}, 3);
    EXPECT_EQ(json::write_compact(json::to_json(a)),
              R"({"flights":[],"search":{"hotspots":[],"spikes":[],"rings":[]},"photos":[],"photos_unplaced":3,)"
              R"("tracks":[],"bounds":null})");
}

TEST(Analysis, BoundsSpanEveryReadingOfEveryFlight) {
    devices::Flight a{"a.csv", "BLV", {reading(55.0, 37.0, 10), reading(55.1, 36.9, 10)}, {"предупреждение"}};
    a.measurements[1].height = 0.5;  // on the ground: still counts
    devices::Flight b{"b.csv", "BLV", {reading(54.9, 37.2, 10)}, {}};
    const auto result = assemble(survey_of(2), {a, b}, {}, {}, 0);
    ASSERT_TRUE(result.bounds);
    // The order is west, south, east, north: longitude comes before latitude, the reverse of the
    // arguments of reading.
    EXPECT_EQ(*result.bounds, (std::array<double, 4>{36.9, 54.9, 37.2, 55.1}));
    ASSERT_EQ(result.flights.size(), 2u);
    EXPECT_EQ(result.flights[0].stored, "log0.csv");
    EXPECT_EQ(result.flights[0].warnings, std::vector<std::string>{"предупреждение"});
    EXPECT_EQ(result.flights[0].summary.on_ground, 1u);
    EXPECT_EQ(result.flights[1].points.size(), 1u);
}

TEST(Analysis, ViewsPairFlightsWithFlightFiles) {
    devices::Flight a{"a.csv", "BLV", {reading(55.0, 37.0, 10)}, {}};
    devices::Flight b{"b.csv", "BLV", {reading(56.0, 37.0, 10)}, {}};
    // More flights than flight files: only the paired ones are shown and bounded.
    const auto fewer_files = assemble(survey_of(1), {a, b}, {}, {}, 0);
    EXPECT_EQ(fewer_files.flights.size(), 1u);
    // Index 3 is the northern edge. It would be 56.0 if the unpaired second flight were included.
    EXPECT_EQ((*fewer_files.bounds)[3], 55.0);
    const auto fewer_flights = assemble(survey_of(3), {a}, {}, {}, 0);
    EXPECT_EQ(fewer_flights.flights.size(), 1u);
}

TEST(Analysis, HotspotsGetTheirRouteDistance) {
    // A cluster in the second flight, 0.001 degree of latitude south of a route point.
    devices::Flight quiet{"a.csv", "BLV", {reading(50.0, 30.0, 10)}, {}};
    // Two strong readings at one position form a single hotspot. The quiet flight stands first so
    // that the expected peak_flight of 1, counted from zero, cannot be mistaken for a default 0.
    devices::Flight f{"b.csv", "BLV", {reading(55.0, 37.0, 300), reading(55.0, 37.0, 200)}, {}};
    // Positions in a track are longitude first, so this point is latitude 55.001.
    tracks::Track route{"t1", "route", "route.kml", {}, {{37.0, 55.001}}};
    const auto with = assemble(survey_of(2), {quiet, f}, {route}, {}, 0);
    ASSERT_EQ(with.search.hotspots.size(), 1u);
    EXPECT_EQ(with.search.hotspots[0].peak_flight, 1u);
    ASSERT_TRUE(with.search.hotspots[0].track_distance_m);
    // The tolerance is tight: an unrounded distance on a sphere of radius 6371008.8 m would be
    // 111.19508 m and fail.
    EXPECT_NEAR(*with.search.hotspots[0].track_distance_m, 111.195, 1e-6);
    EXPECT_EQ(with.tracks.size(), 1u);
    const auto without = assemble(survey_of(2), {quiet, f}, {}, {}, 0);
    EXPECT_FALSE(without.search.hotspots[0].track_distance_m);
    // This track holds the hotspot's own position in its fourth member but has an empty fifth, and
    // no distance results: that position does not stand in for a route point.
    tracks::Track empty_route{"t2", "empty", "empty.kml", {{{37.0, 55.0}}}, {}};
    EXPECT_FALSE(assemble(survey_of(2), {quiet, f}, {empty_route}, {}, 0).search.hotspots[0].track_distance_m);
}

}  // namespace
}  // namespace gas_core::analysis
