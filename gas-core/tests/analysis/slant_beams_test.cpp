#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/codecs.hpp>

#include "analysis/hotspot_scenes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace gas_core::hotspots {
namespace {

TEST(Hotspots, CircleGoesToTheCloserHotspot) {
    // Nadir hotspots at (0, 0) and (100, 0), the first of the stronger seed.
    struct Case {
        const char* name;
        double x, radius;
        std::uint64_t first, second;
    };
    const Case cases[] = {
        {"equal fit: the earlier hotspot", 50.0, 50.0, 1, 0},
        {"both fit, the second better", 60.0, 45.0, 0, 1},
        {"only the first fits", 30.0, 30.0, 1, 0},
    };
    for (const Case& c : cases) {
        const auto s = find(
            {flight({{0, 0, 900}, {5, 0, 300}, {100, 0, 800}, {105, 0, 300}, At::slant(c.x, 0, 400, c.radius)})}, {});
        ASSERT_EQ(s.hotspots.size(), 2u) << c.name;
        EXPECT_EQ(s.hotspots[0].slant_points, c.first) << c.name;
        EXPECT_EQ(s.hotspots[1].slant_points, c.second) << c.name;
        EXPECT_TRUE(s.rings.empty()) << c.name;
    }
}

TEST(Hotspots, BeamsHotspotFields) {
    const auto s = find({flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 400, 50)})}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    const Hotspot& h = s.hotspots[0];
    EXPECT_EQ(h.located, Located::Beams);
    EXPECT_NEAR(h.lat, lat_at(-30), 1e-6);
    EXPECT_NEAR(h.lon, lon_at(40), 1e-6);
    // Equal strength: the later circle is the peak.
    EXPECT_EQ(h.peak_seq, 2u);
    EXPECT_EQ(h.points, 2u);
    EXPECT_EQ(h.slant_points, 2u);
    EXPECT_EQ(h.views, 2u);
    EXPECT_EQ(h.extent_m, 0.0);
    // The two circles also meet at (40, 30): the radius reaches that crossing too.
    ASSERT_TRUE(h.uncertainty_m);
    EXPECT_NEAR(*h.uncertainty_m, 60.0, 0.1);
    EXPECT_EQ(h.first_time, (Instant{1'750'000'000, 0}));
    EXPECT_EQ(h.last_time, (Instant{1'750'000'001, 0}));
    EXPECT_EQ(h.mean_ppm_m, 400.0);
}

// A leak seen only from one straight pass 40 m to its south may be placed at its mirror
// image 80 m away; the uncertainty then reaches from either place to the other. Seen from
// both sides it is not.
TEST(Hotspots, BeamUncertaintyCoversAMirroredPlace) {
    struct Case {
        const char* what;
        std::vector<double> passes;
        double at_least, at_most;
    };
    for (const Case& c :
         {Case{"one pass", {-40.0}, 80.0, 80.1}, Case{"passes on both sides", {-40.0, 35.0}, 5.0, 5.0}}) {
        std::vector<At> readings;
        for (double y : c.passes) {
            for (double x = -90; x <= 90; x += 15) readings.push_back(At::slant(x, y, 400, std::hypot(x, y)));
        }
        const auto s = find({flight(readings)}, {});
        ASSERT_EQ(s.hotspots.size(), 1u) << c.what;
        const Hotspot& h = s.hotspots[0];
        EXPECT_EQ(h.located, Located::Beams) << c.what;
        ASSERT_TRUE(h.uncertainty_m) << c.what;
        EXPECT_GE(*h.uncertainty_m, c.at_least) << c.what;
        EXPECT_LE(*h.uncertainty_m, c.at_most) << c.what;
        // Wherever it was placed, the leak lies within the uncertainty.
        const double north = (h.lat - kLat0) * 111195.0;
        const double east = (h.lon - kLon0) * 111195.0 * std::cos(kLat0 * std::numbers::pi / 180.0);
        EXPECT_LE(std::hypot(north, east), *h.uncertainty_m + 0.1) << c.what;
    }
}

TEST(Hotspots, RingReferenceIsTheLaterOnEqualStrength) {
    const auto s = find({flight({At::slant(0, 0, 400, 40), At::slant(2, 0, 400, 41)})}, {});
    ASSERT_EQ(s.rings.size(), 1u);
    EXPECT_EQ(s.rings[0].seq, 2u);
    EXPECT_EQ(s.rings[0].points, 2u);
    EXPECT_EQ(s.rings[0].radius_m, 41.0);
    EXPECT_EQ(s.rings[0].lat, lat_at(0));
    EXPECT_EQ(json::write_compact(json::to_json(s.rings[0])),
              R"({"flight":0,"seq":2,"time":"2025-06-15T15:06:41Z","lat":55.0,"lon":)" +
                  json::write_compact(json::to_json(lon_at(2))) +
                  R"(,"radius_m":41.0,"peak_ppm_m":400.0,"points":2,"level":"elevated"})");
}

}  // namespace
}  // namespace gas_core::hotspots
