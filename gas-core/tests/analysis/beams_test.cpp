#include <gas_core/analysis/beams.hpp>

#include "analysis/beams_internal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace gas_core::beams {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Bit-for-bit equality of two results (a NaN rms equals a NaN rms of the same bits).
void expect_identical(const std::optional<BeamFix>& a, const std::optional<BeamFix>& b) {
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) return;
    EXPECT_EQ(a->ids, b->ids);
    EXPECT_EQ(bits(a->x), bits(b->x));
    EXPECT_EQ(bits(a->y), bits(b->y));
    EXPECT_EQ(bits(a->rms), bits(b->rms));
    EXPECT_EQ(a->views, b->views);
    EXPECT_EQ(bits(a->mirror_m), bits(b->mirror_m));
}

TEST(Beams, TwoCirclesMeetSouthOfTheirCentres) {
    const std::vector<Ring> rings = {{0, 0, 50, 1, 7}, {80, 0, 50, 1, 9}};
    const auto fix = locate(rings, 15.0, 25.0);
    ASSERT_TRUE(fix);
    // Rows run south to north, so the southern crossing is found first.
    EXPECT_NEAR(fix->x, 40.0, 0.05);
    EXPECT_NEAR(fix->y, -30.0, 0.05);
    // The grid starts at (32, -50) with a step of 1 m; the pattern search is plain arithmetic,
    // so its end point is exact.
    EXPECT_EQ(fix->x, 39.96875);
    EXPECT_EQ(fix->y, -30.0);
    EXPECT_EQ(fix->ids, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_EQ(fix->views, 2u);
    EXPECT_LT(fix->rms, 0.05);
    // Two circles meet twice: the northern crossing explains them just as well.
    EXPECT_NEAR(fix->mirror_m, 60.0, 0.1);
    expect_identical(fix, locate_reference(rings, 15.0, 25.0));
}

// Circles from one straight pass are symmetric about it: the crossing on the far side is as
// good a point as the true one. Passes on both sides leave one point.
TEST(Beams, StraightPassOnOneSideOrOnBoth) {
    struct Case {
        const char* what;
        std::vector<double> passes;  // y of each pass, the source at (0, 0)
        double mirror_at_least, mirror_below;
    };
    for (const Case& c :
         {Case{"one pass 40 m south", {-40.0}, 79.0, 81.0}, Case{"one pass 25 m north", {25.0}, 49.0, 51.0},
          Case{"passes on both sides", {-40.0, 35.0}, 0.0, 0.0}}) {
        std::vector<Ring> rings;
        for (double y : c.passes) {
            for (double x = -90; x <= 90; x += 15) {
                rings.push_back({x, y, std::hypot(x, y), 2.0, static_cast<std::uint64_t>(rings.size())});
            }
        }
        const auto fix = locate(rings, 15.0, 25.0);
        ASSERT_TRUE(fix) << c.what;
        // The point found is the source or its mirror image across the pass.
        const double to_source = std::hypot(fix->x, fix->y);
        EXPECT_TRUE(to_source < 0.1 || std::fabs(to_source - 2 * std::fabs(c.passes[0])) < 0.1) << c.what;
        EXPECT_GE(fix->mirror_m, c.mirror_at_least) << c.what;
        EXPECT_LE(fix->mirror_m, c.mirror_below) << c.what;
        expect_identical(fix, locate_reference(rings, 15.0, 25.0));
    }
}

TEST(Beams, CasesWithoutAFix) {
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        double tolerance;
        double min_spread;
    };
    const Case cases[] = {
        {"no circle", {}, 15, 25},
        {"one circle", {{0, 0, 50, 1, 1}}, 15, 25},
        {"one shared centre", {{0, 0, 50, 1, 1}, {0, 0, 52, 1, 2}, {3, 0, 49, 1, 3}}, 15, 25},
        {"weights of zero", {{0, 0, 50, 0, 1}, {80, 0, 50, 0, 2}}, 15, 25},
        // Centres 20 m apart seen from 300 m away: about 4 degrees of spread.
        {"narrow spread", {{0, 0, 300, 1, 1}, {20, 0, 300, 1, 2}}, 15, 25},
        {"spread just short", {{0, 0, 50, 1, 1}, {80, 0, 50, 1, 2}}, 15, 107},
        {"non-finite radius", {{0, 0, INFINITY, 1, 1}, {80, 0, NAN, 1, 2}}, 15, 25},
        {"negative tolerance", {{0, 0, 50, 1, 1}, {80, 0, 50, 1, 2}}, -100, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(locate(c.rings, c.tolerance, c.min_spread));
        EXPECT_FALSE(locate_reference(c.rings, c.tolerance, c.min_spread));
    }
}

TEST(Beams, SpreadEqualToTheMinimumPasses) {
    const std::vector<Ring> rings = {{0, 0, 50, 1, 1}, {80, 0, 50, 1, 2}};
    const auto fix = locate(rings, 15.0, 25.0);
    ASSERT_TRUE(fix);
    // Recompute the spread the way the search does and ask for exactly that.
    double b1 = std::atan2(0 - fix->y, 0 - fix->x) * 180.0 / std::numbers::pi;
    double b2 = std::atan2(0 - fix->y, 80 - fix->x) * 180.0 / std::numbers::pi;
    if (b2 < b1) std::swap(b1, b2);
    const double gap = std::max(b1 + 360.0 - b2, b2 - b1);
    EXPECT_TRUE(locate(rings, 15.0, 360.0 - gap));
    EXPECT_FALSE(locate(rings, 15.0, std::nextafter(360.0 - gap, 400.0)));
}

TEST(Beams, ZeroToleranceStillAllowsTenPercentOfTheRadius) {
    // Circles through (40, -30) only within 10 %: radii 52 and 47 at the same centres.
    const std::vector<Ring> rings = {{0, 0, 52, 1, 1}, {80, 0, 47, 1, 2}};
    const auto fix = locate(rings, 0.0, 25.0);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->ids.size(), 2u);
}

TEST(Beams, CirclesThroughAKnownSourceFindIt) {
    // Three aircraft positions around a source at (120, 75), radii the exact distances.
    const double sx = 120, sy = 75;
    const double pos[3][2] = {{60, 20}, {190, 40}, {110, 150}};
    std::vector<Ring> rings;
    for (int i = 0; i < 3; ++i) {
        rings.push_back(
            {pos[i][0], pos[i][1], std::hypot(sx - pos[i][0], sy - pos[i][1]), 2.0, static_cast<std::uint64_t>(i)});
    }
    const auto fix = locate(rings, 15.0, 25.0);
    ASSERT_TRUE(fix);
    EXPECT_NEAR(fix->x, sx, 0.05);
    EXPECT_NEAR(fix->y, sy, 0.05);
    EXPECT_EQ(fix->views, 3u);
    EXPECT_EQ(fix->ids.size(), 3u);
    // Seen from around it, the source has no mirror image.
    EXPECT_EQ(fix->mirror_m, 0.0);
}

TEST(Beams, ViewsMergeCentresWithinTheTolerance) {
    // Two centres 10 m apart form one view with the tolerance 15 m; a third far away is the
    // second view.
    const std::vector<Ring> rings = {{0, 0, 50, 1, 1}, {10, 0, 42, 1, 2}, {80, 0, 50, 1, 3}};
    const auto fix = locate(rings, 15.0, 25.0);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->views, 2u);
}

// The circle-by-circle scorer must give what the point-by-point scan gives, bit for bit,
// whatever the circles: random layouts of mixed scale, clustered around a few sources,
// with odd weights and tolerances.
TEST(Beams, FastSearchIsBitIdenticalToTheReference) {
    std::mt19937_64 rng(20240531);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int fixes = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const double scale = std::pow(10.0, 1.0 + 2.5 * unit(rng));  // 10 m .. 3 km
        const int sources = 1 + static_cast<int>(unit(rng) * 3);
        const int count = 2 + static_cast<int>(unit(rng) * 14);
        const double tolerance = trial % 7 == 0 ? 0.0 : 30.0 * unit(rng);
        std::vector<double> sx, sy;
        for (int s = 0; s < sources; ++s) {
            sx.push_back((unit(rng) - 0.5) * scale);
            sy.push_back((unit(rng) - 0.5) * scale);
        }
        std::vector<Ring> rings;
        for (int i = 0; i < count; ++i) {
            const int s = static_cast<int>(unit(rng) * sources) % sources;
            const double angle = unit(rng) * 2 * std::numbers::pi;
            const double dist = 20.0 + unit(rng) * 0.3 * scale;
            Ring c;
            c.x = sx[s] + dist * std::cos(angle);
            c.y = sy[s] + dist * std::sin(angle);
            c.radius = dist * (0.9 + 0.2 * unit(rng));
            if (trial % 11 == 0) c.radius = unit(rng) * 5.0;  // tiny circles: the band has no hole
            c.weight = trial % 13 == 0 ? (unit(rng) - 0.3) : std::log10(100.0 + 5000.0 * unit(rng) + 1.0);
            c.id = static_cast<std::uint64_t>(i);
            rings.push_back(c);
        }
        if (trial % 17 == 0) rings.push_back(rings.front());  // a repeated circle
        SCOPED_TRACE(trial);
        const auto fast = locate(rings, tolerance, 25.0);
        expect_identical(fast, locate_reference(rings, tolerance, 25.0));
        if (fast) ++fixes;
    }
    // The property means little unless most layouts give a fix.
    EXPECT_GT(fixes, 60);
}

TEST(Beams, FarFromTheOriginStaysIdentical) {
    // Frame coordinates of thousands of kilometres: rounding in the band must not cut points.
    std::vector<Ring> rings = {
        {4.0e6, -2.0e6, 50, 1, 1}, {4.0e6 + 80, -2.0e6, 50, 1, 2}, {4.0e6 + 40, -2.0e6 - 70, 40, 1, 3}};
    const auto fast = locate(rings, 15.0, 25.0);
    ASSERT_TRUE(fast);
    expect_identical(fast, locate_reference(rings, 15.0, 25.0));
}

}  // namespace
}  // namespace gas_core::beams
