/*
 * Runs find over flights laid out in metres and checks the hotspots, spikes and rings it reports.
 * Hand-made scenes go through the flight helper, and outline shrinks each result to short strings
 * that a table can hold. The same input also goes to find_reference, and both results are compared
 * as compact JSON, so a difference in any written field fails the test. Later tests cover ties
 * between peaks, overflow and NaN, positions at the poles and the date line, and seeded random
 * surveys.
 */
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/codecs.hpp>

#include "analysis/hotspot_scenes.hpp"
#include "analysis/hotspots_internal.hpp"
#include "analysis/slant_beams.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace gas_core::hotspots {
namespace {

// Each scene lists its expected hotspots, spikes and rings in that order, in the notation of
// Outline. The settings are the defaults with one field changed, so a scene that appears twice
// with different settings shows the effect of that field alone.
TEST(Hotspots, Scenarios) {
    AnalysisSettings defaults;
    AnalysisSettings min1 = defaults;
    min1.hotspots.min_points = 1;
    AnalysisSettings min0 = defaults;
    min0.hotspots.min_points = 0;
    AnalysisSettings min3 = defaults;
    min3.hotspots.min_points = 3;
    AnalysisSettings no_ratio = defaults;
    no_ratio.hotspots.spike_ratio = 0.0;
    AnalysisSettings no_slant = defaults;
    no_slant.hotspots.slant_offset_m = 0.0;

    // An empty list is a real expectation: nothing of that kind may be reported.
    struct Case {
        const char* name;
        std::vector<Flight> flights;
        AnalysisSettings settings;
        std::vector<std::string> hotspots;
        std::vector<double> spikes;
        std::vector<std::string> rings;
    };
    // A cluster gathers around its strongest reading and does not chain from member to member. In
    // "three in a row" the seed 300 takes 250 at 10 m, but 200 lies 20 m from the seed and is left
    // over, although it is only 10 m from 250. Alone it is short of two points, so it ends as a
    // spike. A slant circle need not hit a hotspot exactly: one of 38 m whose centre is 40 m away
    // still counts for it.
    const Case cases[] = {
        {"nothing elevated", {flight({{0, 0, 99}, {5, 0, 50}, {10, 0, 99.9}})}, defaults, {}, {}, {}},
        {"no flights", {}, defaults, {}, {}, {}},
        {"all readings invalid", {flight({At{0, 0, 5000}.invalid(), At{1, 0, 4000}.invalid()})}, defaults, {}, {}, {}},
        // 900 > 5 x max(150, 100): a spike; its neighbours cluster on their own.
        {"spike among 100 and 150",
         {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 150}})},
         defaults,
         {"nadir 150/2"},
         {900},
         {}},
        // 900 <= 5 x 200: a candidate, and the three make one cluster.
        {"no spike beside 200", {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 200}})}, defaults, {"nadir 900/3"}, {}, {}},
        {"invalid readings are no neighbours",
         {flight({{0, 0, 100}, At{2, 0, 5000}.invalid(), {5, 0, 900}, {10, 0, 150}})},
         defaults,
         {"nadir 150/2"},
         {900},
         {}},
        {"neighbours reach two valid readings away",
         {flight({{0, 0, 200}, {3, 0, 50}, {5, 0, 900}, {8, 0, 50}, {9, 0, 50}})},
         defaults,
         {"nadir 900/2"},
         {},
         {}},
        {"spike ratio off", {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 150}})}, no_ratio, {"nadir 900/3"}, {}, {}},
        // A lone valid reading is measured against the elevated level alone.
        {"lone reading above 5 x elevated", {flight({{0, 0, 600}})}, min1, {}, {600}, {}},
        {"lone reading below 5 x elevated", {flight({{0, 0, 400}})}, min1, {"nadir 400/1"}, {}, {}},
        {"other flights are never neighbours",
         {flight({{0, 0, 1000}}), flight({{1, 0, 900}})},
         defaults,
         {},
         {1000, 900},
         {}},
        {"the same two in one flight", {flight({{0, 0, 1000}, {1, 0, 900}})}, defaults, {"nadir 1000/2"}, {}, {}},
        {"two candidates 10 m apart", {flight({{0, 0, 300}, {10, 0, 200}})}, defaults, {"nadir 300/2"}, {}, {}},
        {"two candidates 20 m apart", {flight({{0, 0, 300}, {20, 0, 200}})}, defaults, {}, {300, 200}, {}},
        {"min points 0 acts as 1", {flight({{0, 0, 300}, {20, 0, 200}})}, min0, {"nadir 300/1", "nadir 200/1"}, {}, {}},
        {"three in a row", {flight({{0, 0, 300}, {10, 0, 250}, {20, 0, 200}})}, defaults, {"nadir 300/2"}, {200}, {}},
        // With three needed, the second member of a pair is lost: only the seed is reported.
        {"pair short of three", {flight({{0, 0, 300}, {10, 0, 250}})}, min3, {}, {300}, {}},
        {"slant reading never clusters",
         {flight({{0, 0, 500}, At::slant(0, 0, 400, 30), {5, 0, 300}})},
         defaults,
         {"nadir 500/2"},
         {},
         {"400/1 r30"}},
        {"slant offset 0 makes every beam vertical",
         {flight({{0, 0, 500}, At::slant(0, 0, 400, 30), {5, 0, 300}})},
         no_slant,
         {"nadir 500/3"},
         {},
         {}},
        {"slant circle through a nadir hotspot",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38)})},
         defaults,
         {"nadir 500/2/1/1"},
         {},
         {}},
        {"two circles from one spot count one view",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38), At::slant(45, 0, 350, 44)})},
         defaults,
         {"nadir 500/2/2/1"},
         {},
         {}},
        {"circles from two spots count two views",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38), At::slant(0, 40, 350, 40)})},
         defaults,
         {"nadir 500/2/2/2"},
         {},
         {}},
        {"one slant candidate alone", {flight({At::slant(0, 0, 400, 30)})}, defaults, {}, {}, {"400/1 r30"}},
        {"three circles from one spot",
         {flight({At::slant(0, 0, 400, 40), At::slant(1, 0, 350, 41), At::slant(0, 1, 300, 42)})},
         defaults,
         {},
         {},
         {"400/3 r41"}},
        // Circles of 50 m around (0, 0) and (80, 0) meet at (40, -30).
        {"two circles meet",
         {flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 300, 50)})},
         defaults,
         {"beams 400/2/2/2"},
         {},
         {}},
        {"a fix short of the minimum",
         {flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 300, 50)})},
         min3,
         {},
         {},
         {"400/1 r50", "300/1 r50"}},
        {"median radius",
         {flight(
             {At::slant(0, 0, 400, 30), At::slant(0, 0, 350, 32), At::slant(0, 0, 300, 40), At::slant(0, 0, 250, 41)})},
         defaults,
         {},
         {},
         {"400/4 r40"}},
    };
    // The checks are EXPECT and not ASSERT, so one failing scene does not hide the rest; the trace
    // names the scene.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = find(c.flights, c.settings);
        // The outline cuts peaks to whole numbers and rounds radii, so "r41" accepts anything from
        // 40.5 to just under 41.5 m.
        const Outline o = outline(result);
        EXPECT_EQ(o.hotspots, c.hotspots);
        EXPECT_EQ(o.spikes, c.spikes);
        EXPECT_EQ(o.rings, c.rings);
        // Numbers start at 1 and follow the order of the list without gaps.
        for (std::size_t i = 0; i < result.hotspots.size(); ++i) EXPECT_EQ(result.hotspots[i].number, i + 1);
        // Positions, times and uncertainties are absent from the outline; this comparison covers
        // them.
        EXPECT_EQ(dump(result), dump(find_reference(c.flights, c.settings)));
    }
}

// The tie is between seq 1 and seq 3, which both read 500.
TEST(Hotspots, EqualPeaksKeepTheirOrder) {
    // Two clusters of equal peaks, 100 m apart: numbered in the order they were made.
    const auto s = find({flight({{0, 0, 500}, {5, 0, 200}, {100, 0, 500}, {105, 0, 300}})}, {});
    // An ASSERT, because the lines below index both hotspots.
    ASSERT_EQ(s.hotspots.size(), 2u);
    EXPECT_EQ(s.hotspots[0].peak_seq, 1u);
    EXPECT_EQ(s.hotspots[0].number, 1u);
    EXPECT_EQ(s.hotspots[1].peak_seq, 3u);
    EXPECT_EQ(s.hotspots[1].number, 2u);
    // (500 + 300) / 2 = 400. The first cluster would give 350, so the mean also tells the two
    // apart.
    EXPECT_EQ(s.hotspots[1].mean_ppm_m, 400.0);
}

TEST(Hotspots, NonFiniteValuesBecomeNull) {
    // 1e307 %LEL·m overflows to infinity as ppm·m.
    At big{0, 0, 1e307};
    // Two readings 3 m apart meet the default minimum of two points. Neither becomes a spike,
    // since infinity is not greater than 5 x infinity.
    Flight f = flight({big, {3, 0, 1e307}});
    for (auto& m : f.measurements) m.unit = Unit::LelM;
    const auto s = find({f}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    // The result itself keeps the infinity; only the JSON turns it into null, because JSON has no
    // way to write it.
    EXPECT_TRUE(std::isinf(s.hotspots[0].peak_ppm_m));
    const auto j = json::to_json(s);
    EXPECT_TRUE(j["hotspots"][0]["peak_ppm_m"].is_null());
    EXPECT_TRUE(j["hotspots"][0]["mean_ppm_m"].is_null());
    // The level is still worked out from an infinite peak.
    EXPECT_EQ(j["hotspots"][0]["level"], "high");
    EXPECT_EQ(dump(s).find("inf"), std::string::npos);

    // A fix without weight: the misfit and so the uncertainty are NaN.
    Hotspot h;
    // The fix is built by hand and given straight to beam_hotspot, which allows a NaN misfit
    // without having to find a scene that produces one.
    beams::BeamFix fix{{0}, 0.0, 0.0, std::nan(""), 2};
    std::vector<Candidate> candidates = {{30.0, 0, 0, kLat0, kLon0, 100.0}};
    h = beam_hotspot({{0, 0, 30, 0, 0}}, fix, Frame::at(kLat0, kLon0), candidates, {flight({{0, 0, 100}})}, {});
    EXPECT_TRUE(json::to_json(h)["uncertainty_m"].is_null());
}

// Twelve flights, one for each pair of latitude and longitude. At the poles a degree of longitude
// shrinks to almost no metres, and 180 and -180 are the same meridian.
TEST(Hotspots, AwkwardPositionsNeverBreak) {
    // Readings at the poles and on the date line, identical positions, and slant beams there.
    std::vector<Flight> flights;
    for (double lat : {90.0, -90.0, 89.9999, 0.0}) {
        for (double lon : {180.0, -180.0, 0.0}) {
            Flight f{"p.csv", "BLV", {}, {}};
            // All six readings share one position. The vertical ones (i = 0, 2, 4) read 300, 320
            // and 310, so they can cluster at a distance of zero.
            for (int i = 0; i < 6; ++i) {
                Measurement m;
                m.seq = static_cast<std::uint64_t>(i);
                m.time = Instant{1'750'000'000 + i, 0};
                m.lat = lat;
                m.lon = lon;
                m.value = 300.0 + 10 * (i % 3);
                m.height = 30.0;
                m.signal = 500.0;
                // At 30 m of height, 60 m of range gives an offset of about 52 m, which is slant;
                // 30.5 m gives 5.5 m, which is vertical.
                m.range = i % 2 ? 60.0 : 30.5;  // every other beam slant
                f.measurements.push_back(m);
            }
            flights.push_back(f);
        }
    }
    const auto s = find(flights, {});
    EXPECT_EQ(dump(s), dump(find_reference(flights, {})));
    // Guards against two empty results agreeing with each other.
    EXPECT_FALSE(s.hotspots.empty());
    EXPECT_EQ(dump(s).find("nan"), std::string::npos);
}

// Random surveys: the cell grid of the nadir clusters and the fast beam search must give
// exactly what the reference scans give.
TEST(Hotspots, FastSearchMatchesTheReference) {
    // The fixed seed makes a failing trial repeatable. Adding, removing or reordering draws
    // changes all the surveys after that point.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        AnalysisSettings s;
        // Ordinary trials join at 5 to 35 m. The next three lines replace that with zero, a huge
        // or a negative distance in four trials each, for example 3, 13, 23 and 33 for zero.
        s.hotspots.join_distance_m = 5.0 + 30.0 * unit(rng);
        if (trial % 10 == 3) s.hotspots.join_distance_m = 0.0;
        if (trial % 10 == 6) s.hotspots.join_distance_m = 1e300;  // the square overflows
        if (trial % 10 == 8) s.hotspots.join_distance_m = -12.0;
        // The cast cuts the fraction, giving 0 to 3; 0 must act as 1.
        s.hotspots.min_points = static_cast<std::uint64_t>(unit(rng) * 4);
        // Every fifth trial turns the spike test off; the others use a ratio from 2 to 7.
        s.hotspots.spike_ratio = trial % 5 == 0 ? 0.0 : 2.0 + 5.0 * unit(rng);
        // Trials 0, 9, 18, 27 and 36 lie close to the pole. There kx is only about 19 m per
        // degree, so 150 m east is almost 8 degrees of longitude.
        const double base_lat = trial % 9 == 0 ? 89.99 : 40.0 + 20.0 * unit(rng);
        // Every seventh trial sits at the date line, where readings to the east get longitudes
        // above 180, left unwrapped. Trial 0 combines this with the pole.
        const double base_lon = trial % 7 == 0 ? 179.999 : 30.0 + 20.0 * unit(rng);
        const double kx = 111195.0 * std::cos(base_lat * std::numbers::pi / 180.0);
        std::vector<Flight> flights;
        const int nflights = 1 + static_cast<int>(unit(rng) * 3);
        for (int f = 0; f < nflights; ++f) {
            Flight fl{"r.csv", "BLV", {}, {}};
            const int n = 5 + static_cast<int>(unit(rng) * 60);
            for (int i = 0; i < n; ++i) {
                Measurement m;
                m.seq = static_cast<std::uint64_t>(i);
                // A flight has at most 64 readings one second apart, so starting flights 1000 s
                // apart keeps their times from overlapping.
                m.time = Instant{1'750'000'000 + i + 1000 * f, 0};
                const double x = (unit(rng) - 0.5) * 300.0, y = (unit(rng) - 0.5) * 300.0;
                m.lat = base_lat + y / 111195.0;
                m.lon = base_lon + x / kx;
                // About half the readings stay under 50, below the elevated level. The rest run
                // from 100 to 3100, and the product of two draws makes low values more common.
                m.value = unit(rng) < 0.5 ? 50.0 * unit(rng) : 100.0 + 3000.0 * unit(rng) * unit(rng);
                if (unit(rng) < 0.1) m.value = 500.0;  // ties
                m.height = 30.0;
                // A signal of 50 is under the default minimum of 200, so about a tenth of the
                // readings are invalid.
                m.signal = unit(rng) < 0.1 ? 50.0 : 500.0;
                // With 30 m of height even the shortest slant range, 40 m, passes both slant
                // tests: 40 / 30 is above 1.3 and the offset is about 26.5 m, above 25. A range of
                // 31 m gives about 7.8 m and stays vertical.
                m.range = unit(rng) < 0.3 ? 40.0 + 60.0 * unit(rng) : 31.0;
                fl.measurements.push_back(m);
            }
            flights.push_back(fl);
        }
        SCOPED_TRACE(trial);
        EXPECT_EQ(dump(find(flights, s)), dump(find_reference(flights, s)));
    }
}

}  // namespace
}  // namespace gas_core::hotspots
