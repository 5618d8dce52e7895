/*
 * Tests how point_of turns a reading into an output point, how assemble joins a survey with its
 * flights, routes and photo counts, and how analyze does the whole job from a store folder. The
 * first tests build readings in memory and compare compact JSON or single fields. The StoredSurvey
 * tests use a temporary folder; the golden one stores an object, a survey, two flight logs and a
 * route there, then compares the result of analyze with a JSON file from the test data, once the
 * folder's path is replaced in the text.
 */
#include <gas_core/analysis/analysis.hpp>
#include <gas_core/analysis/codecs.hpp>
#include <gas_core/store/record_files.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace gas_core::analysis {
namespace {

// A nearly vertical reading: height 30 and range 31 put the beam sqrt(31² - 30²), about 7.8 m, to
// the side, too little for point_of to write an offset "o".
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
    // 1 s and 500'900'000 ns are 1500.9 ms; t must be 1500, not 1501.
    fraction.time = Instant{1, 500'900'000};
    auto bare = reading(55.0, 37.0, 10.0);
    bare.height.reset();
    bare.signal.reset();
    bare.range.reset();
    auto offset_down = reading(55.0, 37.0, 10.0);
    offset_down.height = 40.0;
    // The range is computed back from the wanted offset, 33.2265, which must come out as 33.2.
    offset_down.range = std::sqrt(40.0 * 40.0 + 33.2265 * 33.2265);
    // 39, 51.25 and 33.25 form an exact right triangle: the offset is exactly 33.25.
    auto offset_half = reading(55.0, 37.0, 10.0);
    // 39² = 1521 and 51.25² = 2626.5625 differ by 1105.5625 = 33.25², so this is a true tie:
    // rounding halves up gives 33.3, rounding halves to even would give 33.2.
    offset_half.height = 39.0;
    offset_half.range = 51.25;
    auto weak_slant = offset_half;
    weak_slant.signal = 10.0;
    weak_slant.scanning = true;
    auto before_epoch = reading(55.0, 37.0, 10.0);
    // Nanoseconds count forward from the second, also before 1970: the time is just before -1 s,
    // and -2 * 1000 + 999 gives -1001. Cutting toward zero would give -1000.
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
    // Zero means off, not a threshold that this beam, 33.25 m to the side, would pass.
    vertical.hotspots.slant_offset_m = 0.0;
    EXPECT_EQ(point_of(offset_half, vertical).o, std::nullopt);
}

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
    // The last argument goes through to photos_unplaced. Without readings there is no box, so
    // bounds is null rather than four zeros.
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
    // The order is least longitude, least latitude, greatest longitude, greatest latitude; the
    // 36.9 comes from the reading on the ground.
    EXPECT_EQ(*result.bounds, (std::array<double, 4>{36.9, 54.9, 37.2, 55.1}));
    ASSERT_EQ(result.flights.size(), 2u);
    // The name shown is that of the survey's entry; the flight's own name is a.csv.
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
    // Element 3 is the greatest latitude. It would be 56.0 if the unpaired flight still widened
    // the box.
    EXPECT_EQ((*fewer_files.bounds)[3], 55.0);
    const auto fewer_flights = assemble(survey_of(3), {a}, {}, {}, 0);
    EXPECT_EQ(fewer_flights.flights.size(), 1u);
}

TEST(Analysis, HotspotsGetTheirRouteDistance) {
    // A cluster in the second flight, 0.001 degree of latitude south of a route point.
    devices::Flight quiet{"a.csv", "BLV", {reading(50.0, 30.0, 10)}, {}};
    devices::Flight f{"b.csv", "BLV", {reading(55.0, 37.0, 300), reading(55.0, 37.0, 200)}, {}};
    tracks::Track route{"t1", "route", "route.kml", {}, {{37.0, 55.001}}};
    const auto with = assemble(survey_of(2), {quiet, f}, {route}, {}, 0);
    ASSERT_EQ(with.search.hotspots.size(), 1u);
    // An index into the survey's flights: the quiet flight in front makes it 1.
    EXPECT_EQ(with.search.hotspots[0].peak_flight, 1u);
    ASSERT_TRUE(with.search.hotspots[0].track_distance_m);
    // The longitudes are equal, so the whole distance is 0.001 degree of latitude at 111.195 km
    // per degree.
    EXPECT_NEAR(*with.search.hotspots[0].track_distance_m, 111.195, 1e-6);
    EXPECT_EQ(with.tracks.size(), 1u);
    const auto without = assemble(survey_of(2), {quiet, f}, {}, {}, 0);
    EXPECT_FALSE(without.search.hotspots[0].track_distance_m);
    // One line with a single vertex and no separate points: the vertex lies right on the cluster,
    // but it spans no segment, so no distance is given.
    tracks::Track empty_route{"t2", "empty", "empty.kml", {{{37.0, 55.0}}}, {}};
    EXPECT_FALSE(assemble(survey_of(2), {quiet, f}, {empty_route}, {}, 0).search.hotspots[0].track_distance_m);
}

// ---- the whole analysis of a small stored survey -------------------------------------------

class StoredSurvey : public ::testing::Test {
protected:
    void SetUp() override {
        // Two random numbers in the name keep test runs at the same time out of each other's
        // folders.
        std::random_device rd;
        root_ =
            std::filesystem::temp_directory_path() / ("gas-analysis-" + std::to_string(rd()) + std::to_string(rd()));
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot fail a test;
        // a folder that was never made is no error.
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path root_;
};

// Replaces the temporary store folder in a JSON text, whatever the path separator.
std::string without_root(std::string text, const std::filesystem::path& root) {
    auto replace_all = [](std::string& s, const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that contains the sought
        // text cannot loop forever.
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    };
    // In JSON text a path's backslash is escaped, so two characters become one slash here, while
    // the plain root below has single ones. Both must have slashes before the root is looked up.
    replace_all(text, "\\\\", "/");
    std::string r = files::path_utf8(root);
    replace_all(r, "\\", "/");
    replace_all(text, r, "<store>");
    return text;
}

// Same keys in the same order and the same values; floats made with trigonometry (path
// lengths, distances, positions from the beam frame) may differ in the last bits between C
// runtimes, so they are compared to 1e-9 relative.
void expect_same(const json::Json& got, const json::Json& want, const std::string& where) {
    if (got.is_number_float() && want.is_number_float()) {
        const double a = got.get<double>(), b = want.get<double>();
        // The bound is relative above 1 and absolute below it: 8e-7 for 800, but 1e-9 for 0.001,
        // so values near zero do not need an impossible match.
        EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::fabs(b))) << where;
        return;
    }
    // A float against a whole number stops here, so 1 does not pass for 1.0.
    ASSERT_EQ(got.type(), want.type()) << where;
    if (got.is_object()) {
        // Equal sizes must be certain first: g moves along with the loop over want and would
        // otherwise run past its end.
        ASSERT_EQ(got.size(), want.size()) << where;
        auto g = got.items().begin();
        for (const auto& w : want.items()) {
            ASSERT_EQ(g.key(), w.key()) << where;
            expect_same(g.value(), w.value(), where + "/" + w.key());
            ++g;
        }
    } else if (got.is_array()) {
        ASSERT_EQ(got.size(), want.size()) << where;
        for (std::size_t i = 0; i < want.size(); ++i) expect_same(got[i], want[i], where + "/" + std::to_string(i));
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

TEST_F(StoredSurvey, GoldenAnalysis) {
    auto opened = store::Store::open(root_);
    ASSERT_TRUE(opened);
    const store::Store& st = *opened;
    const auto site_dir = root_ / "objects" / "o1";
    store::SiteObject site{"o1", "Газопровод-отвод", "", "", "", Instant{1'714'550'400, 0}};
    ASSERT_TRUE(store::write_json(site_dir / "object.json", site));

    store::Survey survey;
    survey.id = "s1";
    survey.object_id = "o1";
    survey.date = Date{2024, 5, 1};
    survey.title = "Облёт";
    survey.created = Instant{1'714'550'400, 0};
    // Placed, outside every flight window, and without a readable time.
    survey.photos = {"DJI_20240501120020_0001.JPG", "DJI_20240501130000_0002.JPG", "IMG_1234.jpg"};
    ASSERT_TRUE(store::write_json(site_dir / "surveys" / "s1" / "survey.json", survey));
    const auto log = std::filesystem::path(GAS_TEST_DATA) / "analysis" / "flight.csv";
    // add_flight appends its entry to the survey passed in; the stored names used below come from
    // there.
    ASSERT_TRUE(st.add_flight(survey, log, devices::DeviceProfile::blv_ch4_400()));
    ASSERT_TRUE(st.add_flight(survey, log, devices::DeviceProfile::blv_ch4_400()));
    // The second copy is damaged after import: it shows as a flight without readings.
    ASSERT_EQ(survey.flights.size(), 2u);
    {
        // The block closes the stream, so the damaged text is on disk before analyze reads it.
        std::ofstream damaged(site_dir / "surveys" / "s1" / "raw" / survey.flights[1].stored, std::ios::trunc);
        damaged << "garbage\n";
    }

    // A route 50 m north of the flight line.
    tracks::Track route{
        "t1", "route", "route.kml", {{{37.59, 55.75 + 50.0 / 111195.0}, {37.61, 55.75 + 50.0 / 111195.0}}}, {}};
    ASSERT_TRUE(store::write_record_text(site_dir / "tracks" / "t1.json", tracks::write_stored_text(route)));

    const auto result = analyze(st, survey);
    ASSERT_THAT(result, IsOk());
    // The folder differs in each run, so its path is replaced in the compact text, which is then
    // parsed again and written in the stored layout.
    const std::string got =
        json::write_stored(*json::parse(without_root(json::write_compact(json::to_json(*result)), root_))) + "\n";
    const auto golden = std::filesystem::path(GAS_TEST_DATA) / "analysis" / "survey_analysis.json";
    if (std::getenv("GAS_UPDATE_GOLDEN")) {
        // With the variable set, the file is rewritten before it is read below, so the comparison
        // then only meets its own output. Look through the changed file by hand.
        std::ofstream(golden, std::ios::binary) << got;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto want_json = json::parse(want);
    // A missing golden file reads as empty text, which is not JSON, and the test stops here.
    ASSERT_THAT(want_json, IsOk());
    // got is parsed back from text as well, so the numbers on both sides get their types in the
    // same way.
    expect_same(*json::parse(got), *want_json, "");

    // What the file holds, in words: the cluster, the meeting circles, the ring and the spike.
    ASSERT_EQ(result->flights.size(), 2u);
    EXPECT_TRUE(result->flights[1].points.empty());
    EXPECT_EQ(result->flights[1].warnings.size(), 1u);
    EXPECT_EQ(result->flights[1].summary.records, 0u);
    ASSERT_EQ(result->search.hotspots.size(), 2u);
    EXPECT_EQ(result->search.hotspots[0].located, hotspots::Located::Nadir);
    EXPECT_EQ(result->search.hotspots[0].peak_ppm_m, 800.0);
    EXPECT_EQ(result->search.hotspots[1].located, hotspots::Located::Beams);
    // The route lies 50 / 111195 degree of latitude north of the line, which is where the 50 m
    // come from.
    EXPECT_NEAR(*result->search.hotspots[0].track_distance_m, 50.0, 0.01);
    EXPECT_EQ(result->search.spikes.size(), 1u);
    EXPECT_EQ(result->search.rings.size(), 1u);
    EXPECT_EQ(result->photos.size(), 1u);
    // Three photos give one placed and one unplaced, so the two counts need not add up to the
    // number of photos.
    EXPECT_EQ(result->photos_unplaced, 1u);
    EXPECT_EQ(result->tracks.size(), 1u);
}

TEST_F(StoredSurvey, StoreErrorsFailTheAnalysis) {
    const store::Store st(root_);
    store::Survey survey;
    survey.id = "s1";
    // The slash would split the id into two path parts. analyze must pass on the store's error
    // instead of returning an empty analysis.
    survey.object_id = "bad/id";
    const auto result = analyze(st, survey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, store::StoreError::Kind::Invalid);
}

}  // namespace
}  // namespace gas_core::analysis
