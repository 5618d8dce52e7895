#include <gas_core/analysis/summary.hpp>
#include <gas_core/analysis/codecs.hpp>

#include "analysis/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>

namespace gas_core::summary {
namespace {

// Height 30, signal 500 and range 35 count as valid with the settings used here, so a test changes
// just the field whose effect it measures.
Measurement reading(std::int64_t second, double lat, double lon, double value) {
    Measurement m;
    m.seq = static_cast<std::uint64_t>(second);
    m.time = Instant{1'750'000'000 + second, 0};
    m.lat = lat;
    m.lon = lon;
    m.value = value;
    m.height = 30.0;
    m.signal = 500.0;
    m.range = 35.0;
    return m;
}

TEST(Summary, EmptyFlight) {
    devices::Flight f{"a.csv", "BLV", {}, {}};
    const auto s = summarize(f, {});
    // Counts and path are zero without readings, but a share of 0 out of 0 has no value and
    // becomes null, as do times and maxima. Comparing text also pins the key order.
    EXPECT_EQ(json::write_compact(json::to_json(s)),
              R"({"file_name":"a.csv","device":"BLV","started":null,"ended":null,"records":0,"valid":0,)"
              R"("weak_signal":0,"no_reflection":0,"too_far":0,"poor_fix":0,"on_ground":0,"max_ppm_m":null,)"
              R"("track_m":0.0,"max_height":null,"scanning_share":null})");
}

TEST(Summary, CountsTimesPathAndShares) {
    devices::Flight f{"b.csv", "BLV", {}, {}};
    auto& ms = f.measurements;
    ms.push_back(reading(20, 55.000, 37.0, 300));  // ok
    ms.push_back(reading(10, 55.001, 37.0, 2));    // ok, %LEL·m: 1000 ppm·m
    ms.back().unit = Unit::LelM;
    ms.push_back(reading(30, 55.001, 37.0, 9000));  // weak signal: not in max_ppm_m
    ms.back().signal = 10.0;
    ms.push_back(reading(40, 55.001, 37.0, 9000));  // on the ground
    ms.back().height = 1.0;
    ms.push_back(reading(5, 55.001, 37.0, 50));  // no reflection, tallest
    ms.back().range = 0.0;
    ms.back().height = 80.0;
    ms.push_back(reading(35, 55.001, 37.0, 50));  // too far
    ms.back().range = 400.0;
    ms[0].scanning = true;
    ms[1].scanning = false;
    ms[2].scanning = false;
    settings::QualitySettings q;
    q.min_satellites = 6;
    ms[3].satellites = 2;  // on the ground comes first
    const auto s = summarize(f, q);
    EXPECT_EQ(s.records, 6u);
    EXPECT_EQ(s.valid, 2u);
    EXPECT_EQ(s.weak_signal, 1u);
    EXPECT_EQ(s.on_ground, 1u);
    EXPECT_EQ(s.no_reflection, 1u);
    EXPECT_EQ(s.too_far, 1u);
    EXPECT_EQ(s.poor_fix, 0u);
    EXPECT_EQ(s.max_ppm_m, 1000.0);
    EXPECT_EQ(s.max_height, 80.0);
    EXPECT_EQ(s.scanning_share, 1.0 / 3.0);
    // Earliest and latest by time, not by place in the list.
    EXPECT_EQ(s.started, (Instant{1'750'000'005, 0}));
    EXPECT_EQ(s.ended, (Instant{1'750'000'040, 0}));
    // Only the first step moves: 0.001 degree of latitude.
    EXPECT_NEAR(s.track_m, 111.195, 0.01);
}

TEST(Summary, AllOnGround) {
    devices::Flight f{"c.csv", "BLV", {}, {}};
    f.measurements.push_back(reading(1, 55.0, 37.0, 500));
    f.measurements.push_back(reading(2, 55.0, 37.001, 500));
    for (auto& m : f.measurements) {
        m.height = 0.5;
        m.scanning = true;
    }
    const auto s = summarize(f, {});
    EXPECT_EQ(s.on_ground, 2u);
    EXPECT_FALSE(s.max_ppm_m);
    EXPECT_EQ(s.max_height, 0.5);
    EXPECT_EQ(s.scanning_share, 1.0);
    // Ground readings still add to the path: 0.001 degree of longitude at latitude 55 is about
    // 111.195 * cos(55°) = 63.8 m.
    EXPECT_GT(s.track_m, 60.0);
}

TEST(Summary, PathLengthsOfAwkwardPositions) {
    struct Case {
        const char* name;
        double lat1, lon1, lat2, lon2;
        double expected;
        double tolerance;
    };
    // Reference values from the haversine with R = 6371008.8 m.
    const Case cases[] = {
        {"same point", 55.0, 37.0, 55.0, 37.0, 0.0, 0.0},
        {"moscow pair", 55.0, 37.0, 55.3, 37.4, 41937.52296008, 1e-6},
        {"pole to pole", 90.0, 0.0, -90.0, 0.0, 6371008.8 * std::numbers::pi, 1e-6},
        // The haversine needs no longitude wrap: 0.002 degree of the equator.
        {"across the date line", 0.0, 179.999, 0.0, -179.999, 6371008.8 * 0.002 * std::numbers::pi / 180.0, 1e-3},
        {"antipodes", 0.0, 0.0, 0.0, 180.0, 6371008.8 * std::numbers::pi, 1e-6},
    };
    // A tolerance of 0.0 demands exactly zero for the repeated point. At the poles and antipodes
    // the haversine term reaches 1, where rounding past 1 would give NaN and fail the comparison.
    for (const Case& c : cases) {
        devices::Flight f{"d.csv", "BLV", {}, {}};
        f.measurements.push_back(reading(1, c.lat1, c.lon1, 1));
        f.measurements.push_back(reading(2, c.lat2, c.lon2, 1));
        const auto s = summarize(f, {});
        EXPECT_NEAR(s.track_m, c.expected, c.tolerance) << c.name;
    }
}

// The path works out each point's latitude once for both of its legs; its length stays, to
// the last bit, the sum of the legs' distances each worked out alone.
TEST(Summary, PathLengthIsTheSumOfItsLegs) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> step(-2e-4, 2e-4);
    devices::Flight f{"w.csv", "BLV", {}, {}};
    double lat = 55.7, lon = 37.5;
    for (int i = 0; i < 5000; ++i) {
        f.measurements.push_back(reading(i, lat, lon, 1));
        lat += step(rng);
        lon += step(rng);
        if (i % 1000 == 999) lat = -lat;  // now and then a leg across the globe
    }
    double legs = 0.0;
    for (std::size_t i = 1; i < f.measurements.size(); ++i) {
        const auto& a = f.measurements[i - 1];
        const auto& b = f.measurements[i];
        legs += numeric::haversine_m(a.lat, a.lon, b.lat, b.lon);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(summarize(f, {}).track_m), std::bit_cast<std::uint64_t>(legs));
}

TEST(Summary, OverflowingConcentrationIsWrittenAsNull) {
    devices::Flight f{"e.csv", "BLV", {}, {}};
    f.measurements.push_back(reading(1, 55.0, 37.0, 1e307));
    f.measurements.back().unit = Unit::LelM;
    // One %LEL·m is 500 ppm·m, so 1e307 becomes 5e309, beyond the largest double (about 1.8e308).
    // The summary keeps the infinity; only the JSON turns it into null.
    const auto s = summarize(f, {});
    ASSERT_TRUE(s.max_ppm_m);
    EXPECT_TRUE(std::isinf(*s.max_ppm_m));
    EXPECT_EQ(json::to_json(s)["max_ppm_m"], nullptr);
}

}  // namespace
}  // namespace gas_core::summary
