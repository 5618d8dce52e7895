/*
 * Checks the fields of hotspots made from vertical readings: peak, mean, times, extent, level and
 * the start of their JSON. A table then shows how height and range decide the uncertainty.
 */
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/codecs.hpp>

#include "analysis/hotspot_scenes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace gas_core::hotspots {
namespace {

TEST(Hotspots, NadirHotspotFields) {
    std::vector<At> r = {{0, 0, 300}, {10, 0, 200}};
    r[0].range = 30.5;
    // The first flight holds one low reading far away. It adds no hotspot, but it moves the real
    // one to flight index 1, so a peak_flight left at zero would show. Flights count from 0, while
    // seq here starts at 1.
    const auto s = find({flight({{-500, 0, 10}}), flight(r, 1'750'000'100)}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    const Hotspot& h = s.hotspots[0];
    EXPECT_EQ(h.number, 1u);
    EXPECT_EQ(h.lat, lat_at(0));
    EXPECT_EQ(h.lon, lon_at(0));
    EXPECT_EQ(h.peak_ppm_m, 300.0);
    EXPECT_EQ(h.peak_flight, 1u);
    EXPECT_EQ(h.peak_seq, 1u);
    EXPECT_EQ(h.peak_time, (Instant{1'750'000'100, 0}));
    EXPECT_EQ(h.mean_ppm_m, 250.0);
    EXPECT_EQ(h.points, 2u);
    EXPECT_EQ(h.first_time, (Instant{1'750'000'100, 0}));
    EXPECT_EQ(h.last_time, (Instant{1'750'000'101, 0}));
    EXPECT_NEAR(h.extent_m, 10.0, 0.01);
    // sqrt(30.5² - 30²) = sqrt(30.25) = 5.5, exact in binary, so plain equality works.
    EXPECT_EQ(h.uncertainty_m, 5.5);
    EXPECT_EQ(h.level, settings::Level::Elevated);
    EXPECT_EQ(h.located, Located::Nadir);
    EXPECT_FALSE(h.track_distance_m);
    // rfind with position 0 tests only the start of the text.
    EXPECT_EQ(
        json::write_compact(json::to_json(h)).rfind(R"({"number":1,"lat":55.0,"lon":37.0,"peak_ppm_m":300.0,)", 0), 0u);
}

TEST(Hotspots, Uncertainty) {
    struct Case {
        const char* name;
        std::optional<double> height, range;
        // Empty means unknown, which differs from 0.0.
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"range over height", 30.0, 30.5, 5.5},
        {"no range", 30.0, std::nullopt, std::nullopt},
        {"range shorter than height", 30.0, 20.0, 0.0},
        {"no height", std::nullopt, 12.0, 12.0},
    };
    // A lone reading of 300 must count as a hotspot.
    AnalysisSettings min1;
    min1.hotspots.min_points = 1;
    for (const Case& c : cases) {
        At a{0, 0, 300};
        a.height = c.height;
        a.range = c.range;
        const auto s = find({flight({a})}, min1);
        ASSERT_EQ(s.hotspots.size(), 1u) << c.name;
        EXPECT_EQ(s.hotspots[0].uncertainty_m, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace gas_core::hotspots
