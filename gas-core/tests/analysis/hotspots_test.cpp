/*
 * Checks how a search over flights sorts readings into nadir hotspots, hotspots placed by crossing
 * slant beams, lone spikes and leftover beam rings. Scenes are written in metres as At values,
 * flight() turns them into measurements in degrees, find() searches them, and outline() or dump()
 * reduces the result to text that can be compared. The scenario table, the awkward positions and
 * the random surveys also run find_reference() on the same input and require identical JSON. The
 * other tests pin down single fields, ties, uncertainty and non-finite values, in one place by
 * calling beam_hotspot() directly.
 */
#include <gas_core/analysis/hotspots.hpp>

#include "analysis/hotspots_internal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace gas_core::hotspots {
namespace {

using devices::Flight;
using settings::AnalysisSettings;

// Scenes are laid out in metres east (x) and north (y) of a point near Moscow.
constexpr double kLat0 = 55.0;
constexpr double kLon0 = 37.0;
// 111.195 m north is 0.001 degree. Tests that demand exact equality call this function again
// instead of writing a literal, so both sides round alike.
double lat_at(double y) { return kLat0 + y / 111195.0; }
// A degree of longitude shrinks with the cosine of the latitude, to about 63.8 km here. The cosine
// is taken at kLat0 whatever the y, which makes x exact on that parallel only; over a few hundred
// metres the difference is tiny.
double lon_at(double x) { return kLon0 + x / (111195.0 * std::cos(kLat0 * std::numbers::pi / 180.0)); }

// One reading of a scene. It must stay an aggregate with x, y and ppm first, because the tables
// build it as {x, y, ppm} and leave the beam fields at their defaults.
struct At {
    double x = 0.0, y = 0.0;
    double ppm = 0.0;
    // Vertical by default: 30 m up, 30.5 m of range (ground offset 5.5 m).
    std::optional<double> height = 30.0;
    std::optional<double> range = 30.5;
    double signal = 500.0;

    // A slant reading seeing the ground `offset` metres to the side.
    static At slant(double x, double y, double ppm, double offset) {
        At a{x, y, ppm};
        // Pythagoras with the default height of 30 m: an offset of 40 m gives a range of 50 m,
        // from which the search recovers the 40 m as the circle's radius.
        a.range = std::sqrt(30.0 * 30.0 + offset * offset);
        return a;
    }
    At& invalid() {
        // A signal this low fails the quality check, so the reading must be ignored altogether.
        // Returning the object lets a table entry chain the call on a temporary.
        signal = 1.0;
        return *this;
    }
};

// Readings become one flight in the given order, with seq counting from 1 and one second between
// them. Order matters, since spikes are judged against neighbours along the flight. The unit is
// left at the default of Measurement.
Flight flight(const std::vector<At>& readings, std::int64_t start = 1'750'000'000) {
    Flight f{"f.csv", "BLV", {}, {}};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const At& a = readings[i];
        Measurement m;
        m.seq = i + 1;
        m.time = Instant{start + static_cast<std::int64_t>(i), 0};
        m.lat = lat_at(a.y);
        m.lon = lon_at(a.x);
        m.value = a.ppm;
        m.height = a.height;
        m.range = a.range;
        m.signal = a.signal;
        f.measurements.push_back(m);
    }
    return f;
}

// A compact picture of a result: each hotspot as "located peak/points[/slant/views]", each
// spike and ring by its concentration.
struct Outline {
    std::vector<std::string> hotspots;
    std::vector<double> spikes;
    std::vector<std::string> rings;
};

// Peaks are cut to whole numbers and radii rounded. The slant and view counts are appended only
// when one of them is non-zero, so a purely vertical cluster reads "nadir 500/2" and one crossed
// by a single circle "nadir 500/2/1/1".
Outline outline(const HotspotSearch& s) {
    Outline o;
    for (const Hotspot& h : s.hotspots) {
        std::string t = std::string(located_name(h.located)) + " " + std::to_string(static_cast<long>(h.peak_ppm_m)) +
                        "/" + std::to_string(h.points);
        if (h.slant_points || h.views) t += "/" + std::to_string(h.slant_points) + "/" + std::to_string(h.views);
        o.hotspots.push_back(t);
    }
    for (const Spike& p : s.spikes) o.spikes.push_back(p.ppm_m);
    for (const BeamRing& r : s.rings) {
        o.rings.push_back(std::to_string(static_cast<long>(r.peak_ppm_m)) + "/" + std::to_string(r.points) + " r" +
                          std::to_string(static_cast<long>(std::lround(r.radius_m))));
    }
    return o;
}

// Comparing the JSON text covers every serialised field at once. It also lets two NaN results
// match, since both are written as null, whereas == on the doubles would fail.
std::string dump(const HotspotSearch& s) { return json::write_compact(json::to_json(s)); }

TEST(Hotspots, Scenarios) {
    AnalysisSettings defaults;
    AnalysisSettings min1 = defaults;
    min1.hotspots.min_points = 1;
    // A minimum of 0 must behave like 1: every candidate still needs itself as a member.
    AnalysisSettings min0 = defaults;
    min0.hotspots.min_points = 0;
    AnalysisSettings min3 = defaults;
    min3.hotspots.min_points = 3;
    AnalysisSettings no_ratio = defaults;
    // A ratio of 0 switches the spike test off; it does not make every reading a spike.
    no_ratio.hotspots.spike_ratio = 0.0;
    AnalysisSettings no_slant = defaults;
    no_slant.hotspots.slant_offset_m = 0.0;

    struct Case {
        const char* name;
        std::vector<Flight> flights;
        AnalysisSettings settings;
        std::vector<std::string> hotspots;
        // Holds two kinds of reading: those that fail the ratio test against their neighbours, and
        // candidates whose cluster stays below min_points. That is why two readings 20 m apart are
        // both expected here although neither is five times the other.
        std::vector<double> spikes;
        std::vector<std::string> rings;
    };
    // Distances are measured from the seed, the strongest free candidate, and do not chain: in
    // "three in a row" the 300 takes the 250 at 10 m, but the 200 at 20 m stays out although it is
    // 10 m from the 250. For an even number of radii the upper middle one is reported, so 30, 32,
    // 40 and 41 give 40.
    const Case cases[] = {
        {"nothing elevated", {flight({{0, 0, 99}, {5, 0, 50}, {10, 0, 99.9}})}, defaults, {}, {}, {}},
        {"no flights", {}, defaults, {}, {}, {}},
        {"all readings invalid", {flight({At{0, 0, 5000}.invalid(), At{1, 0, 4000}.invalid()})}, defaults, {}, {}, {}},
        // 900 > 5 x max(150, 100): a spike; its neighbours cluster on their own.
        {"spike among 100 and 150", {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 150}})}, defaults,
         {"nadir 150/2"}, {900}, {}},
        // 900 <= 5 x 200: a candidate, and the three make one cluster.
        {"no spike beside 200", {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 200}})}, defaults,
         {"nadir 900/3"}, {}, {}},
        {"invalid readings are no neighbours", {flight({{0, 0, 100}, At{2, 0, 5000}.invalid(), {5, 0, 900}, {10, 0, 150}})},
         defaults, {"nadir 150/2"}, {900}, {}},
        {"neighbours reach two valid readings away", {flight({{0, 0, 200}, {3, 0, 50}, {5, 0, 900}, {8, 0, 50}, {9, 0, 50}})},
         defaults, {"nadir 900/2"}, {}, {}},
        {"spike ratio off", {flight({{0, 0, 100}, {5, 0, 900}, {10, 0, 150}})}, no_ratio, {"nadir 900/3"}, {}, {}},
        // A lone valid reading is measured against the elevated level alone.
        {"lone reading above 5 x elevated", {flight({{0, 0, 600}})}, min1, {}, {600}, {}},
        {"lone reading below 5 x elevated", {flight({{0, 0, 400}})}, min1, {"nadir 400/1"}, {}, {}},
        {"other flights are never neighbours", {flight({{0, 0, 1000}}), flight({{1, 0, 900}})}, defaults, {}, {1000, 900}, {}},
        {"the same two in one flight", {flight({{0, 0, 1000}, {1, 0, 900}})}, defaults, {"nadir 1000/2"}, {}, {}},
        {"two candidates 10 m apart", {flight({{0, 0, 300}, {10, 0, 200}})}, defaults, {"nadir 300/2"}, {}, {}},
        {"two candidates 20 m apart", {flight({{0, 0, 300}, {20, 0, 200}})}, defaults, {}, {300, 200}, {}},
        {"min points 0 acts as 1", {flight({{0, 0, 300}, {20, 0, 200}})}, min0, {"nadir 300/1", "nadir 200/1"}, {}, {}},
        {"three in a row", {flight({{0, 0, 300}, {10, 0, 250}, {20, 0, 200}})}, defaults, {"nadir 300/2"}, {200}, {}},
        // With three needed, the second member of a pair is lost: only the seed is reported.
        {"pair short of three", {flight({{0, 0, 300}, {10, 0, 250}})}, min3, {}, {300}, {}},
        {"slant reading never clusters",
         {flight({{0, 0, 500}, At::slant(0, 0, 400, 30), {5, 0, 300}})}, defaults, {"nadir 500/2"}, {}, {"400/1 r30"}},
        {"slant offset 0 makes every beam vertical",
         {flight({{0, 0, 500}, At::slant(0, 0, 400, 30), {5, 0, 300}})}, no_slant, {"nadir 500/3"}, {}, {}},
        {"slant circle through a nadir hotspot",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38)})}, defaults, {"nadir 500/2/1/1"}, {}, {}},
        {"two circles from one spot count one view",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38), At::slant(45, 0, 350, 44)})}, defaults,
         {"nadir 500/2/2/1"}, {}, {}},
        {"circles from two spots count two views",
         {flight({{0, 0, 500}, {5, 0, 300}, At::slant(40, 0, 400, 38), At::slant(0, 40, 350, 40)})}, defaults,
         {"nadir 500/2/2/2"}, {}, {}},
        {"one slant candidate alone", {flight({At::slant(0, 0, 400, 30)})}, defaults, {}, {}, {"400/1 r30"}},
        {"three circles from one spot", {flight({At::slant(0, 0, 400, 40), At::slant(1, 0, 350, 41), At::slant(0, 1, 300, 42)})},
         defaults, {}, {}, {"400/3 r41"}},
        // Circles of 50 m around (0, 0) and (80, 0) meet at (40, -30).
        {"two circles meet", {flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 300, 50)})}, defaults,
         {"beams 400/2/2/2"}, {}, {}},
        {"a fix short of the minimum", {flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 300, 50)})}, min3, {}, {},
         {"400/1 r50", "300/1 r50"}},
        {"median radius", {flight({At::slant(0, 0, 400, 30), At::slant(0, 0, 350, 32), At::slant(0, 0, 300, 40),
                                   At::slant(0, 0, 250, 41)})},
         defaults, {}, {}, {"400/4 r40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = find(c.flights, c.settings);
        const Outline o = outline(result);
        EXPECT_EQ(o.hotspots, c.hotspots);
        EXPECT_EQ(o.spikes, c.spikes);
        EXPECT_EQ(o.rings, c.rings);
        // Numbers follow the final order of the list and start at 1.
        for (std::size_t i = 0; i < result.hotspots.size(); ++i) EXPECT_EQ(result.hotspots[i].number, i + 1);
        // The literals above pin the meaning; this line ties the fast search to the plain one on
        // every field the outline drops.
        EXPECT_EQ(dump(result), dump(find_reference(c.flights, c.settings)));
    }
}

TEST(Hotspots, NadirHotspotFields) {
    std::vector<At> r = {{0, 0, 300}, {10, 0, 200}};
    r[0].range = 30.5;
    // The weak flight in front contributes nothing but takes index 0, so peak_flight must come out
    // as 1 and cannot pass by being left at zero.
    const auto s = find({flight({{-500, 0, 10}}), flight(r, 1'750'000'100)}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    const Hotspot& h = s.hotspots[0];
    EXPECT_EQ(h.number, 1u);
    // The position is that of the peak reading, not the centre of the cluster, which would lie 5 m
    // further east.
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
    // The peak's own ground offset: sqrt(30.5² - 30²) = sqrt(30.25) = 5.5, exact in binary, so
    // plain equality works.
    EXPECT_EQ(h.uncertainty_m, 5.5);
    EXPECT_EQ(h.level, settings::Level::Elevated);
    EXPECT_EQ(h.located, Located::Nadir);
    EXPECT_FALSE(h.track_distance_m);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. It fixes the order of the first keys and that whole numbers keep their ".0".
    EXPECT_EQ(json::write_compact(json::to_json(h)).rfind(R"({"number":1,"lat":55.0,"lon":37.0,"peak_ppm_m":300.0,)", 0), 0u);
}

TEST(Hotspots, Uncertainty) {
    struct Case {
        const char* name;
        std::optional<double> height, range;
        std::optional<double> expected;
    };
    // The radius is sqrt(range² - height²). It is held at 0 when the range is the shorter side,
    // falls back to the full range without a height, and is absent without a range.
    const Case cases[] = {
        {"range over height", 30.0, 30.5, 5.5},
        {"no range", 30.0, std::nullopt, std::nullopt},
        {"range shorter than height", 30.0, 20.0, 0.0},
        {"no height", std::nullopt, 12.0, 12.0},
    };
    AnalysisSettings min1;
    // Each case has a single reading, which would be reported as a spike under the default
    // minimum. Its 300 ppm·m stays below five times the elevated level, so the ratio test lets it
    // through.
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

TEST(Hotspots, EqualPeaksKeepTheirOrder) {
    // Two clusters of equal peaks, 100 m apart: numbered in the order they were made.
    const auto s = find({flight({{0, 0, 500}, {5, 0, 200}, {100, 0, 500}, {105, 0, 300}})}, {});
    ASSERT_EQ(s.hotspots.size(), 2u);
    EXPECT_EQ(s.hotspots[0].peak_seq, 1u);
    EXPECT_EQ(s.hotspots[0].number, 1u);
    EXPECT_EQ(s.hotspots[1].peak_seq, 3u);
    EXPECT_EQ(s.hotspots[1].number, 2u);
    // (500 + 300) / 2; the first cluster averages 350, so this also shows that the second entry
    // really is the eastern cluster.
    EXPECT_EQ(s.hotspots[1].mean_ppm_m, 400.0);
}

TEST(Hotspots, CircleGoesToTheCloserHotspot) {
    // Nadir hotspots at (0, 0) and (100, 0), the first of the stronger seed.
    struct Case {
        const char* name;
        double x, radius;
        std::uint64_t first, second;
    };
    // The misfit is the difference between radius and distance to the hotspot. At x = 50 it is 0
    // for both; at x = 60 with radius 45 it is 15 for the first and 5 for the second; at x = 30
    // with radius 30 it is 0 and 40.
    const Case cases[] = {
        {"equal fit: the earlier hotspot", 50.0, 50.0, 1, 0},
        {"both fit, the second better", 60.0, 45.0, 0, 1},
        {"only the first fits", 30.0, 30.0, 1, 0},
    };
    for (const Case& c : cases) {
        const auto s = find({flight({{0, 0, 900}, {5, 0, 300}, {100, 0, 800}, {105, 0, 300},
                                     At::slant(c.x, 0, 400, c.radius)})},
                            {});
        ASSERT_EQ(s.hotspots.size(), 2u) << c.name;
        EXPECT_EQ(s.hotspots[0].slant_points, c.first) << c.name;
        EXPECT_EQ(s.hotspots[1].slant_points, c.second) << c.name;
        // A circle credited to a hotspot is used up and must not appear again as a ring.
        EXPECT_TRUE(s.rings.empty()) << c.name;
    }
}

TEST(Hotspots, BeamsHotspotFields) {
    // Circles of 50 m around centres 80 m apart cross 40 m along and 30 m to either side, a
    // 30-40-50 triangle. The southern crossing is the one reported.
    const auto s = find({flight({At::slant(0, 0, 400, 50), At::slant(80, 0, 400, 50)})}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    const Hotspot& h = s.hotspots[0];
    EXPECT_EQ(h.located, Located::Beams);
    // The position comes from a stepped search, so it is compared with a tolerance; 1e-6 degree is
    // about 11 cm north and 6 cm east.
    EXPECT_NEAR(h.lat, lat_at(-30), 1e-6);
    EXPECT_NEAR(h.lon, lon_at(40), 1e-6);
    // Equal strength: the later circle is the peak.
    EXPECT_EQ(h.peak_seq, 2u);
    EXPECT_EQ(h.points, 2u);
    EXPECT_EQ(h.slant_points, 2u);
    EXPECT_EQ(h.views, 2u);
    // The hotspot is a single computed point, so it has no extent, however far apart the beams
    // were taken.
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
    // One pass 40 m away leaves the mirror at 2 x 40 = 80 m. With passes on both sides the mirror
    // is ruled out, and circles that fit exactly must give 5 m and no less.
    for (const Case& c : {Case{"one pass", {-40.0}, 80.0, 80.1}, Case{"passes on both sides", {-40.0, 35.0}, 5.0, 5.0}}) {
        std::vector<At> readings;
        for (double y : c.passes) {
            // Every radius is the true distance to the leak at (0, 0), so all circles pass through
            // it. The smallest is 35 m, large enough for the reading to count as slant.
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
        // The leak is at the origin, so this length is the placement error: near 0 for the true
        // place, near 80 m for the mirror. The 0.1 m allows for the step of the search.
        EXPECT_LE(std::hypot(north, east), *h.uncertainty_m + 0.1) << c.what;
    }
}

TEST(Hotspots, RingReferenceIsTheLaterOnEqualStrength) {
    const auto s = find({flight({At::slant(0, 0, 400, 40), At::slant(2, 0, 400, 41)})}, {});
    ASSERT_EQ(s.rings.size(), 1u);
    EXPECT_EQ(s.rings[0].seq, 2u);
    EXPECT_EQ(s.rings[0].points, 2u);
    // Of the two radii 40 and 41 the upper middle one is taken.
    EXPECT_EQ(s.rings[0].radius_m, 41.0);
    EXPECT_EQ(s.rings[0].lat, lat_at(0));
    // The whole text is compared, so key order, number format and the time format are fixed too.
    // The longitude goes through the same writer because its digits are not round.
    EXPECT_EQ(json::write_compact(json::to_json(s.rings[0])),
              R"({"flight":0,"seq":2,"time":"2025-06-15T15:06:41Z","lat":55.0,"lon":)" +
                  json::write_compact(json::to_json(lon_at(2))) + R"(,"radius_m":41.0,"peak_ppm_m":400.0,"points":2,"level":"elevated"})");
}

TEST(Hotspots, NonFiniteValuesBecomeNull) {
    // 1e307 %LEL·m overflows to infinity as ppm·m.
    At big{0, 0, 1e307};
    // Two readings are needed: an infinite value is not greater than five times an infinite
    // neighbour, so neither becomes a spike and the pair forms a cluster.
    Flight f = flight({big, {3, 0, 1e307}});
    for (auto& m : f.measurements) m.unit = Unit::LelM;
    const auto s = find({f}, {});
    ASSERT_EQ(s.hotspots.size(), 1u);
    EXPECT_TRUE(std::isinf(s.hotspots[0].peak_ppm_m));
    const auto j = json::to_json(s);
    EXPECT_TRUE(j["hotspots"][0]["peak_ppm_m"].is_null());
    EXPECT_TRUE(j["hotspots"][0]["mean_ppm_m"].is_null());
    EXPECT_EQ(j["hotspots"][0]["level"], "high");
    // JSON has no way to write infinity, so the word must not appear anywhere in the output.
    EXPECT_EQ(dump(s).find("inf"), std::string::npos);

    // A fix without weight: the misfit and so the uncertainty are NaN.
    Hotspot h;
    // Built by hand because locate() gives no fix when the weights are zero, so find() cannot be
    // led to this state.
    beams::BeamFix fix{{0}, 0.0, 0.0, std::nan(""), 2};
    std::vector<Candidate> candidates = {{30.0, 0, 0, kLat0, kLon0, 100.0}};
    h = beam_hotspot({{0, 0, 30, 0, 0}}, fix, Frame::at(kLat0, kLon0), candidates, {flight({{0, 0, 100}})}, {});
    EXPECT_TRUE(json::to_json(h)["uncertainty_m"].is_null());
}

TEST(Hotspots, AwkwardPositionsNeverBreak) {
    // Readings at the poles and on the date line, identical positions, and slant beams there.
    std::vector<Flight> flights;
    // At a pole all three longitudes are the same point, and 180 and -180 are the same meridian,
    // so flights that differ in their numbers coincide on the ground.
    for (double lat : {90.0, -90.0, 89.9999, 0.0}) {
        for (double lon : {180.0, -180.0, 0.0}) {
            Flight f{"p.csv", "BLV", {}, {}};
            for (int i = 0; i < 6; ++i) {
                Measurement m;
                m.seq = static_cast<std::uint64_t>(i);
                m.time = Instant{1'750'000'000 + i, 0};
                m.lat = lat;
                m.lon = lon;
                m.value = 300.0 + 10 * (i % 3);
                m.height = 30.0;
                m.signal = 500.0;
                m.range = i % 2 ? 60.0 : 30.5;  // every other beam slant
                f.measurements.push_back(m);
            }
            flights.push_back(f);
        }
    }
    const auto s = find(flights, {});
    EXPECT_EQ(dump(s), dump(find_reference(flights, {})));
    EXPECT_FALSE(s.hotspots.empty());
    // Output equal to the reference is not enough, as both could share a bad value.
    EXPECT_EQ(dump(s).find("nan"), std::string::npos);
}

// Random surveys: the cell grid of the nadir clusters and the fast beam search must give
// exactly what the reference scans give.
TEST(Hotspots, FastSearchMatchesTheReference) {
    // The fixed seed makes a failing trial repeatable. Every draw advances the generator, so
    // adding or moving one changes all the surveys after it.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        AnalysisSettings s;
        // Usual distances run from 5 to 35 m; the lines below replace some with zero, huge and
        // negative values, for which a cell size taken from the distance would be useless.
        s.hotspots.join_distance_m = 5.0 + 30.0 * unit(rng);
        if (trial % 10 == 3) s.hotspots.join_distance_m = 0.0;
        if (trial % 10 == 6) s.hotspots.join_distance_m = 1e300;  // the square overflows
        if (trial % 10 == 8) s.hotspots.join_distance_m = -12.0;
        s.hotspots.min_points = static_cast<std::uint64_t>(unit(rng) * 4);
        s.hotspots.spike_ratio = trial % 5 == 0 ? 0.0 : 2.0 + 5.0 * unit(rng);
        // At 89.99 degrees a degree of longitude is only about 19 m, so a 300 m scene spans some
        // 15 degrees. The pole is still 1.1 km away, so no latitude exceeds 90.
        const double base_lat = trial % 9 == 0 ? 89.99 : 40.0 + 20.0 * unit(rng);
        // Eastern readings run past 180 here and are deliberately left unwrapped.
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
                m.time = Instant{1'750'000'000 + i + 1000 * f, 0};
                const double x = (unit(rng) - 0.5) * 300.0, y = (unit(rng) - 0.5) * 300.0;
                m.lat = base_lat + y / 111195.0;
                m.lon = base_lon + x / kx;
                // About half the readings are background below the elevated level. The product of
                // two draws makes weak candidates common and strong ones rare.
                m.value = unit(rng) < 0.5 ? 50.0 * unit(rng) : 100.0 + 3000.0 * unit(rng) * unit(rng);
                if (unit(rng) < 0.1) m.value = 500.0;  // ties
                m.height = 30.0;
                m.signal = unit(rng) < 0.1 ? 50.0 : 500.0;
                // About a third are slant, with ground offsets from 26 to 95 m; the rest sit 7.8 m
                // off the vertical.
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
