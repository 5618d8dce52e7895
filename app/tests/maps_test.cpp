/*
 * Checks tile answers, the choice and reading of the map catalog, the list of running downloads
 * and the state written as JSON, all against small archives made on the spot. A good tile's text
 * is its own address, so an answer shows which archive and which tile it came from. The tests lay
 * out their files first and then build Maps over the folder; a map added later is followed by
 * rescan().
 */
#include <gas_app/commands/maps.hpp>
#include <gas_app/schemes/pmt.hpp>

#include <calvetrum_maps/store/store.hpp>
#include <pmtiles_writer.hpp>

#include "fixtures.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <filesystem>

namespace gas_app::commands::maps {
namespace {

namespace fs = std::filesystem;
using schemes::tile_response;
namespace writer = calvetrum_maps::writer;
using gas_core::json::Json;

class TempFolder {
public:
    TempFolder() {
        // The process id keeps test programs running side by side apart, and the counter does so
        // for folders within one program. remove_all clears what an earlier process with the same
        // id may have left.
        static std::atomic<int> n{0};
        path = fs::temp_directory_path() / ("calvetrum-maps-app-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The error_code forms report failure without throwing, as a destructor needs. Owner rights
    // are added back first, because a folder made read-only by a test could not be emptied.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// An archive whose tiles carry their own address, with the given zooms and bounds.
std::string archive(std::uint8_t min_zoom, std::uint8_t max_zoom, std::array<double, 4> bounds, const std::string& tag,
                    std::vector<std::array<std::uint32_t, 3>> tiles) {
    std::vector<writer::Tile> list;
    for (const auto& t : tiles)
        list.push_back({static_cast<std::uint8_t>(t[0]), t[1], t[2],
                        writer::gzip(tag + " " + std::to_string(t[0]) + "/" + std::to_string(t[1]) + "/" + std::to_string(t[2]))});
    // Zooms and bounds are taken as given, not worked out from the tiles, so an archive can claim
    // an area of which it holds only a tile or two. The cases "covered, not held" rest on this.
    writer::Options o;
    o.min_zoom = min_zoom;
    o.max_zoom = max_zoom;
    o.bounds = bounds;
    return writer::write_archive(list, o);
}

constexpr std::array<double, 4> world{-180, -85.05, 180, 85.05};
// Moscow's tile at zoom 8 is (154, 79); its bounds lie well inside the region's.
constexpr std::array<double, 4> moscow{35.1248, 54.1951, 40.2559, 57.0015};

// The order of the members matters: overview and folder are built from dir.path, so dir has to be
// declared before them.
struct Fixture {
    TempFolder dir;
    fs::path overview = dir.path / "resources" / "maps" / "overview.pmtiles";
    fs::path folder = dir.path / "data" / "maps";
    Fixture() {
        gas_test::put_file(overview, archive(0, 7, world, "overview", {{0, 0, 0}, {7, 79, 40}}));
        fs::create_directories(folder);
    }
    void put(const std::string& name, const std::string& bytes) const { gas_test::put_file(folder / name, bytes); }
    Maps::Paths paths() const { return {overview, folder}; }
};

// An empty body stands both for a refusal and for a tile that no map holds; the status tells them
// apart.
struct PathCase {
    std::string path;
    std::uint16_t status;
    std::string body;  // the tile's text, empty for none
};

void check(const Maps& maps, const std::vector<PathCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = tile_response(maps, c.path);
        EXPECT_EQ(r.status, c.status);
        // The archives hold gzip and the expected text is plain, so tile_response has to unpack a
        // tile before it answers.
        EXPECT_EQ(r.body, c.body);
        if (!c.body.empty()) {
            // The headers are compared as a whole list, so an extra one or another order fails
            // too. The origin header goes with errors as well, the content type only with a body.
            EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{
                                     {"Content-Type", "application/x-protobuf"}, {"Access-Control-Allow-Origin", "*"}}));
        } else {
            EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", "*"}}));
        }
    }
}

TEST(TileResponse, PathsAndNumbers) {
    Fixture f;
    f.put("moscow.pmtiles", archive(8, 14, moscow, "moscow", {{8, 154, 79}}));
    Maps maps(f.paths());
    // Outer slashes and the query are dropped, but a doubled inner slash is not folded and gives
    // 404, as does a source in the wrong case. A number that does not parse or fit gives 400: zoom
    // 255 still passes and 256 does not, and x passes up to 4294967295. A well-formed address
    // without a tile is 200 with an empty body, even at zoom 40.
    check(maps, {
                    {"/overview/0/0/0", 200, "overview 0/0/0"},
                    {"overview/0/0/0", 200, "overview 0/0/0"},
                    {"///overview/0/0/0///", 200, "overview 0/0/0"},
                    {"/overview/7/79/40?v=2", 200, "overview 7/79/40"},
                    {"/overview/+7/+79/+40", 200, "overview 7/79/40"},
                    {"/overview/007/079/040", 200, "overview 7/79/40"},
                    {"/detail/8/154/79", 200, "moscow 8/154/79"},
                    {"/overview//0/0/0", 404, ""},
                    {"/overview/0/0", 404, ""},
                    {"/overview/0/0/0/0", 404, ""},
                    {"/Overview/0/0/0", 404, ""},
                    {"/details/0/0/0", 404, ""},
                    {"", 404, ""},
                    {"/", 404, ""},
                    {"/overview/-1/0/0", 400, ""},
                    {"/overview/a/0/0", 400, ""},
                    {"/overview/++1/0/0", 400, ""},
                    {"/overview/+/0/0", 400, ""},
                    {"/overview/ 1/0/0", 400, ""},
                    {"/overview/%31/0/0", 400, ""},  // no percent-decoding
                    {"/overview/256/0/0", 400, ""},
                    {"/overview/0/4294967296/0", 400, ""},
                    {"/overview/0/0/99999999999999999999999", 400, ""},
                    {"/overview/255/0/0", 200, ""},
                    {"/overview/40/0/0", 200, ""},
                    {"/overview/0/4294967295/0", 200, ""},
                    {"/overview/1/0/0", 200, ""},   // covered, not held
                    {"/detail/7/79/40", 200, ""},  // sources never fall back on each other
                    {"/overview/8/154/79", 200, ""},
                    {"/detail/8/0/0", 200, ""},  // no regional map covers it
                });
}

// Both maps cover all three tiles. "b" comes first and answers for 8/154/79, which "c" holds as
// well; 8/154/80 is missing from "b", so the search goes on to "c". A missing tile passes the
// question on, a damaged one ends it.
TEST(TileResponse, FirstRegionInIdOrderAnswersAndItsDamageIsFinal) {
    Fixture f;
    f.put("b.pmtiles", archive(8, 14, moscow, "b", {{8, 154, 79}, {8, 155, 79}}));
    f.put("c.pmtiles", archive(8, 14, moscow, "c", {{8, 154, 79}, {8, 154, 80}}));
    Maps maps(f.paths());
    check(maps, {{"/detail/8/154/79", 200, "b 8/154/79"}, {"/detail/8/155/79", 200, "b 8/155/79"},
                 {"/detail/8/154/80", 200, "c 8/154/80"}});
    // "a" sorts first and covers the same place; its tile 8/155/79 does not decode, so that
    // answer is 500 although "b" holds the tile.
    writer::Options o;
    // archive() gzips every tile, and this map needs one with raw bytes, so it is written
    // directly, with the same zooms and bounds.
    o.min_zoom = 8;
    o.max_zoom = 14;
    o.bounds = moscow;
    f.put("a.pmtiles", writer::write_archive({{8, 154, 79, writer::gzip("a 8/154/79")}, {8, 155, 79, "not gzip"}}, o));
    // The store was built before this file was there, so it has to look again. Tile 8/154/80 still
    // comes from "c", as neither "a" nor "b" holds it.
    maps.store().rescan();
    check(maps, {{"/detail/8/154/79", 200, "a 8/154/79"}, {"/detail/8/155/79", 500, ""},
                 {"/detail/8/154/80", 200, "c 8/154/80"}});
}

// A path to a file that is gone and no path at all end the same way: 200 without a body, not an
// error.
TEST(TileResponse, WithoutOverviewEveryOverviewTileIsEmpty) {
    Fixture f;
    fs::remove(f.overview);
    Maps maps(f.paths());
    EXPECT_FALSE(maps.store().has_overview());
    check(maps, {{"/overview/0/0/0", 200, ""}, {"/overview/7/79/40", 200, ""}});
    Maps none(Maps::Paths{std::nullopt, f.folder});
    check(none, {{"/overview/0/0/0", 200, ""}});
}

TEST(TileResponse, ServedOnAThreadOfItsOwn) {
    Fixture f;
    Maps maps(f.paths());
    std::promise<schemes::HttpResponse> answered;
    const auto caller = std::this_thread::get_id();
    std::thread::id responder;
    schemes::serve_tile(maps, "/overview/0/0/0", [&](schemes::HttpResponse r) {
        // responder is written before set_value, and get() returns only after it, so the test
        // thread reads responder without a race. Swapping the two lines would lose that.
        responder = std::this_thread::get_id();
        answered.set_value(std::move(r));
    });
    auto r = answered.get_future().get();
    EXPECT_EQ(r.body, "overview 0/0/0");
    EXPECT_NE(responder, caller);
}

TEST(Maps, MakesTheFolderAndKeepsRunningDownloads) {
    TempFolder dir;
    Maps maps(Maps::Paths{std::nullopt, dir.path / "deep" / "maps"});
    EXPECT_TRUE(fs::is_directory(dir.path / "deep" / "maps"));
    // The flag carries the wish to stop: cancel_download sets it, and end_download takes the name
    // off the list. While a map is on the list a second start of it is refused, and cancelling one
    // that is not running gives false.
    auto flag = maps.begin_download("moscow");
    ASSERT_TRUE(flag);
    EXPECT_FALSE(maps.begin_download("moscow"));
    EXPECT_EQ(state_of(maps).downloading, std::vector<std::string>{"moscow"});
    EXPECT_TRUE(maps.cancel_download("moscow"));
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(maps.cancel_download("tver"));
    maps.end_download("moscow");
    EXPECT_TRUE(state_of(maps).downloading.empty());
}

// ---- catalog ------------------------------------------------------------------------

std::string region_json(const std::string& id, const std::string& extra = "") {
    // extra goes in just before the closing brace, so it has to begin with a comma.
    return R"({"id":")" + id + R"(","name":"Н","district":"Д","file":")" + id +
           R"(.pmtiles","size":10,"sha256":"AB","bounds":[1,2,3,4])" + extra + "}";
}

std::string catalog_json(const std::string& built, const std::string& regions) {
    return R"({"version":1,"built":")" + built + R"(","regions":[)" + regions + "]}";
}

// The saved catalog wins when all of it parses and its date is not earlier than the built-in one;
// otherwise the built-in one is used whole, with no mixing of regions. Dates compare as text: one
// cut short by a character is a prefix of the built-in date and sorts before it, while an equal
// date already wins.
TEST(Catalog, ChoiceBetweenSavedAndBuiltIn) {
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        bool saved_wins;
    };
    const std::string one = region_json("tver");
    // The size has to be written as a whole number: 2.0 and 1e3 are refused although their values
    // are whole. Unknown keys do no harm, but one missing or mistyped field in a region rejects
    // the entire catalog. An empty list of regions is valid and still wins.
    const Case cases[] = {
        {"no saved copy", std::nullopt, false},
        {"one day older", catalog_json("2026-09-23", one), false},
        {"a prefix of the built-in date", catalog_json("2026-09-2", one), false},
        {"same date", catalog_json("2026-09-24", one), true},
        {"later", catalog_json("2026-10-01", one), true},
        {"later, no regions at all", catalog_json("2027-01-01", ""), true},
        {"extra keys", catalog_json("2027-01-01", region_json("tver", R"(,"maxzoom":14,"x":{"y":1})")), true},
        {"lacks regions", R"({"built":"2027-01-01"})", false},
        {"region lacks sha256", R"({"built":"2027-01-01","regions":[{"id":"a","name":"","district":"","file":"","size":1,"bounds":[1,2,3,4]}]})", false},
        {"fractional size", catalog_json("2027-01-01", R"({"id":"a","name":"","district":"","file":"","size":2.0,"sha256":"","bounds":[1,2,3,4]})"), false},
        {"exponent size", catalog_json("2027-01-01", R"({"id":"a","name":"","district":"","file":"","size":1e3,"sha256":"","bounds":[1,2,3,4]})"), false},
        {"negative size", catalog_json("2027-01-01", R"({"id":"a","name":"","district":"","file":"","size":-1,"sha256":"","bounds":[1,2,3,4]})"), false},
        {"three bounds", catalog_json("2027-01-01", R"({"id":"a","name":"","district":"","file":"","size":1,"sha256":"","bounds":[1,2,3]})"), false},
        {"text bound", catalog_json("2027-01-01", R"({"id":"a","name":"","district":"","file":"","size":1,"sha256":"","bounds":[1,2,3,"4"]})"), false},
        {"built not text", R"({"built":20270101,"regions":[]})", false},
        {"not UTF-8", catalog_json("2027-01-01", region_json("tver", ",\"n\":\"\xff\"")), false},
        {"not JSON", "{\"built\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.saved) gas_test::put_file(dir.path / "catalog.json", *c.saved);
        Maps maps(Maps::Paths{std::nullopt, dir.path});
        const Catalog got = load_catalog(maps.store());
        if (c.saved_wins) {
            EXPECT_EQ(got, parse_catalog(*c.saved).value());
            EXPECT_LE(got.regions.size(), 1u);
        } else {
            EXPECT_EQ(got.built, "2026-09-24");
            EXPECT_EQ(got.regions.size(), 86u);
        }
    }
}

// The version number is not written back either. Bounds are kept as floating-point numbers, so 1
// returns as 1.0, while the size stays a whole 10.
TEST(Catalog, ExtraKeysAreNotEchoed) {
    auto c = parse_catalog(catalog_json("2027-01-01", region_json("tver", R"(,"maxzoom":14)"))).value();
    EXPECT_EQ(gas_core::json::write_compact(to_json(c)),
              R"({"built":"2027-01-01","regions":[{"id":"tver","name":"Н","district":"Д","file":"tver.pmtiles","size":10,"sha256":"AB","bounds":[1.0,2.0,3.0,4.0]}]})");
}

TEST(Catalog, BuiltInFacts) {
    const auto raw = gas_core::json::parse(builtin_catalog_text()).value();
    EXPECT_EQ(raw["version"], 1);
    EXPECT_EQ(raw["attribution"], "© участники OpenStreetMap");
    const Catalog c = parse_catalog(builtin_catalog_text()).value();
    EXPECT_EQ(c.built, "2026-09-24");
    ASSERT_EQ(c.regions.size(), 86u);

    // Districts in the catalog's order, each a single run of regions.
    std::vector<std::pair<std::string, int>> runs;
    // A run opens with 0 and the same region then counts as its first. A district that came back
    // later would open a second run and fail the comparison; the eight counts add up to 86.
    for (const auto& r : c.regions) {
        if (runs.empty() || runs.back().first != r.district) runs.push_back({r.district, 0});
        ++runs.back().second;
    }
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"Центральный", 17}, {"Северо-Западный", 10}, {"Южный", 11},
                                                             {"Северо-Кавказский", 7}, {"Приволжский", 14}, {"Уральский", 6},
                                                             {"Сибирский", 10}, {"Дальневосточный", 11}}));
    EXPECT_EQ(c.regions.front().id, "belgorod");
    EXPECT_EQ(c.regions[9].id, "moscow");
    EXPECT_EQ(c.regions[9].name, "Москва и Московская область");
    EXPECT_EQ(c.regions[9].size, 204195738u);
    EXPECT_EQ(c.regions[9].bounds, (std::array<double, 4>{35.1248, 54.1951, 40.2559, 57.0015}));
    EXPECT_EQ(c.regions.back().id, "chukotka");
    // The bounds reach a little past -180 and 180 and have to come through as they are, neither
    // clamped nor refused.
    EXPECT_EQ(c.regions.back().bounds, (std::array<double, 4>{-180.05, 61.7646, 180.05, 71.65}));
    EXPECT_EQ(c.regions[42].name, "Республика Северная Осетия — Алания");
    for (std::size_t i = 0; i < c.regions.size(); ++i) {
        const auto& r = c.regions[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(r.file, r.id + ".pmtiles");
        EXPECT_TRUE(calvetrum_maps::is_plain_region_id(r.id));
        EXPECT_EQ(raw["regions"][i]["maxzoom"], 14);
        // Nothing here gives the digests: every region waits for a refreshed catalog.
        EXPECT_TRUE(needs_catalog_refresh(r));
    }
    EXPECT_EQ(check_downloadable(c.regions[9]).error(),
              "В перечне карт нет размера и контрольной суммы карты «Москва и Московская область». Обновите перечень "
              "карт и повторите скачивание.");
    // The size is already known, so a digest of 64 characters is all that turns the refusal into
    // consent.
    CatalogRegion listed = c.regions[9];
    listed.sha256 = std::string(64, 'A');
    EXPECT_TRUE(check_downloadable(listed));
}

TEST(RegionIds, RefusalTexts) {
    // One letter more than the longest name is the first length refused. The message spells out
    // 247, so a change of the constant needs a change of the text below.
    const std::string longest(calvetrum_maps::max_region_id_bytes, 'a');
    EXPECT_EQ(refused_id("a b"), "Имя карты «a b» не годится для файла: допустимы латинские буквы, цифры, «.», «_» и «-».");
    EXPECT_EQ(refused_id("COM1"), "Имя карты «COM1» не годится для файла: в Windows так называется устройство.");
    EXPECT_EQ(refused_file_name("a/b"), "Имя карты «a/b» не годится для файла: в нём есть «/», «\\», «:» или нулевой символ.");
    EXPECT_EQ(refused_file_name(longest + "a"),
              "Имя карты «" + longest + "a» не годится для файла: оно длиннее 247 байт.");
    EXPECT_EQ(refused_file_name(".."), "Имя карты «..» не годится для файла.");
}

TEST(MapsState, KeysInOrderAndCompact) {
    Fixture f;
    f.put("moscow.pmtiles", archive(8, 14, moscow, "m", {{8, 154, 79}}));
    gas_test::put_file(f.folder / "catalog.json", catalog_json("2027-01-01", region_json("tver")));
    Maps maps(f.paths());
    (void)maps.begin_download("tver");
    // The whole text is compared, so the order of keys is fixed too. "moscow" counts as installed
    // though the catalog lists only "tver", and "tver" counts as downloading although the caller
    // dropped the result of begin_download: only end_download would clear it here.
    const std::string text = gas_core::json::write_compact(to_json(state_of(maps)));
    const auto size = fs::file_size(f.folder / "moscow.pmtiles");
    EXPECT_EQ(text, R"({"catalog":{"built":"2027-01-01","regions":[{"id":"tver","name":"Н","district":"Д","file":"tver.pmtiles","size":10,"sha256":"AB","bounds":[1.0,2.0,3.0,4.0]}]},"installed":[{"id":"moscow","size":)" +
                        std::to_string(size) +
                        R"(,"bounds":[35.1248,54.1951,40.2559,57.0015],"max_zoom":14}],"downloading":["tver"],"has_overview":true,"folder":)" +
                        gas_core::json::write_compact(Json(calvetrum_maps::display_path(f.folder))) + "}");
}

// A path to an absent overview and a folder without maps are no error: nothing is installed, and
// the built-in catalog with its 86 regions stands in for the saved one.
TEST(MapsState, EmptyFolderAndNoOverview) {
    TempFolder dir;
    Maps maps(Maps::Paths{dir.path / "missing.pmtiles", dir.path});
    const MapsState s = state_of(maps);
    EXPECT_TRUE(s.installed.empty());
    EXPECT_FALSE(s.has_overview);
    EXPECT_EQ(s.catalog.regions.size(), 86u);
}

}  // namespace
}  // namespace gas_app::commands::maps
