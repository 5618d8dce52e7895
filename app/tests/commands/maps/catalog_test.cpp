// The map catalog: its reader, the choice between the saved copy and the built-in text, and
// the built-in catalog as the program carries it.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/catalog.hpp>
#include <gas_app/maps_state.hpp>

#include "map_fixtures.hpp"
#include "catalog_texts.hpp"

#include <calvetrum_maps/store/store.hpp>

#include "support/fixtures.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gas_app::commands::maps {
namespace {

using gas_core::json::to_json;

using calvetrum_maps::test::TempDir;
using namespace fixtures;

TEST(Catalog, ChoiceBetweenSavedAndBuiltIn) {
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        // When false, the whole built-in catalog is expected, whatever date the saved text claims.
        bool saved_wins;
    };
    const std::string one = region_json("tver");
    // The dates order as text: 2026-09-2 is a prefix of 2026-09-24 and so counts as older, and a
    // tie goes to the saved copy. Most rejected rows carry a 2027 date, so they lose on their form
    // and not on their age. A size must be written as an integer; 2.0 and 1e3 are refused although
    // both are whole numbers.
    const Case cases[] = {
        {"no saved copy", std::nullopt, false},
        {"one day older", catalog_json("2026-09-23", one), false},
        {"a prefix of the built-in date", catalog_json("2026-09-2", one), false},
        {"same date", catalog_json("2026-09-24", one), true},
        {"later", catalog_json("2026-10-01", one), true},
        {"later, no regions at all", catalog_json("2027-01-01", ""), true},
        {"extra keys", catalog_json("2027-01-01", region_json("tver", R"(,"maxzoom":14,"x":{"y":1})")), true},
        {"lacks regions", R"({"built":"2027-01-01"})", false},
        {"region lacks sha256",
         R"({"built":"2027-01-01","regions":[{"id":"a","name":"","district":"","file":"","size":1,"bounds":[1,2,3,4]}]})",
         false},
        {"fractional size",
         catalog_json("2027-01-01",
                      R"({"id":"a","name":"","district":"","file":"","size":2.0,"sha256":"","bounds":[1,2,3,4]})"),
         false},
        {"exponent size",
         catalog_json("2027-01-01",
                      R"({"id":"a","name":"","district":"","file":"","size":1e3,"sha256":"","bounds":[1,2,3,4]})"),
         false},
        {"negative size",
         catalog_json("2027-01-01",
                      R"({"id":"a","name":"","district":"","file":"","size":-1,"sha256":"","bounds":[1,2,3,4]})"),
         false},
        {"three bounds",
         catalog_json("2027-01-01",
                      R"({"id":"a","name":"","district":"","file":"","size":1,"sha256":"","bounds":[1,2,3]})"),
         false},
        {"text bound",
         catalog_json("2027-01-01",
                      R"({"id":"a","name":"","district":"","file":"","size":1,"sha256":"","bounds":[1,2,3,"4"]})"),
         false},
        {"built not text", R"({"built":20270101,"regions":[]})", false},
        {"not UTF-8", catalog_json("2027-01-01", region_json("tver", ",\"n\":\"\xff\"")), false},
        {"not JSON", "{\"built\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the copy saved by one row cannot be found by the next.
        TempDir dir;
        // Written before Maps is built on the folder, so the copy is in place whenever it is read.
        if (c.saved) gas_test::put_file(dir.path() / "catalog.json", *c.saved);
        Maps maps(Maps::Paths{std::nullopt, dir.path()});
        const Catalog got = load_catalog(maps.store());
        if (c.saved_wins) {
            EXPECT_EQ(got, parse_catalog(*c.saved).value());
            // The saved copies list one region at most, so this shows that the winner replaces the
            // 86 built-in regions and is not merged with them.
            EXPECT_LE(got.regions.size(), 1u);
        } else {
            EXPECT_EQ(got.built, "2026-09-24");
            EXPECT_EQ(got.regions.size(), 86u);
        }
    }
}

TEST(Catalog, ExtraKeysAreNotEchoed) {
    auto c = parse_catalog(catalog_json("2027-01-01", region_json("tver", R"(,"maxzoom":14)"))).value();
    // The unknown maxzoom is read without error but not kept, and the bounds are written as
    // floating-point numbers.
    EXPECT_EQ(
        gas_core::json::write_compact(to_json(c)),
        R"({"built":"2027-01-01","regions":[{"id":"tver","name":"Н","district":"Д","file":"tver.pmtiles","size":10,"sha256":"AB","bounds":[1.0,2.0,3.0,4.0]}]})");
}

// The program carries the data file as it is: no byte changed, nothing added.
TEST(Catalog, BuiltInTextIsTheDataFile) {
    // Reads from the source tree, so that tree must be present where the test runs.
    const auto file = gas_core::files::read_file(std::filesystem::path(GAS_SOURCE_DIR) / "app" / "src" / "commands" /
                                                 "maps" / "regions.json");
    ASSERT_TRUE(file) << file.error().message();
    // Comparing bytes also catches a changed line ending or an added final newline, which
    // comparing parsed values would miss.
    EXPECT_EQ(builtin_catalog_text(), *file);
    const auto catalog = parse_catalog(*file);
    ASSERT_TRUE(catalog) << catalog.error().message();
    EXPECT_EQ(catalog->regions.size(), 86u);
}

TEST(Catalog, BuiltInFacts) {
    // The raw JSON is kept beside the typed catalog to check keys such as maxzoom that the typed
    // form does not write back.
    const auto raw = gas_core::json::parse(builtin_catalog_text()).value();
    EXPECT_EQ(raw["version"], 1);
    EXPECT_EQ(raw["attribution"], "© участники OpenStreetMap");
    const Catalog c = parse_catalog(builtin_catalog_text()).value();
    EXPECT_EQ(c.built, "2026-09-24");
    // Fatal, because the fixed indexes further down would otherwise read past the end.
    ASSERT_EQ(c.regions.size(), 86u);

    // Districts in the catalog's order, each a single run of regions.
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& r : c.regions) {
        // A new entry starts whenever the district changes. Districts A, A, B, A would give A 2, B
        // 1, A 1, so a district split in two breaks the comparison below.
        if (runs.empty() || runs.back().first != r.district) runs.push_back({r.district, 0});
        ++runs.back().second;
    }
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"Центральный", 17},
                                                              {"Северо-Западный", 10},
                                                              {"Южный", 11},
                                                              {"Северо-Кавказский", 7},
                                                              {"Приволжский", 14},
                                                              {"Уральский", 6},
                                                              {"Сибирский", 10},
                                                              {"Дальневосточный", 11}}));
    EXPECT_EQ(c.regions.front().id, "belgorod");
    EXPECT_EQ(c.regions[9].id, "moscow");
    EXPECT_EQ(c.regions[9].name, "Москва и Московская область");
    EXPECT_EQ(c.regions[9].size, 204195738u);
    // The order is west, south, east, north, in degrees.
    EXPECT_EQ(c.regions[9].bounds, (std::array<double, 4>{35.1248, 54.1951, 40.2559, 57.0015}));
    EXPECT_EQ(c.regions.back().id, "chukotka");
    // The region crosses the 180th meridian, so its box spans the full width and runs slightly
    // past 180 on both sides. A check that limits longitude to 180 would reject it.
    EXPECT_EQ(c.regions.back().bounds, (std::array<double, 4>{-180.05, 61.7646, 180.05, 71.65}));
    // The first three districts hold 17 + 10 + 11 = 38 regions, so index 42 is the fifth of the
    // fourth district.
    EXPECT_EQ(c.regions[42].name, "Республика Северная Осетия — Алания");
    for (std::size_t i = 0; i < c.regions.size(); ++i) {
        const auto& r = c.regions[i];
        SCOPED_TRACE(r.id);
        // The file name follows from the id, so renaming an id means renaming its file as well.
        EXPECT_EQ(r.file, r.id + ".pmtiles");
        EXPECT_TRUE(calvetrum_maps::is_plain_region_id(r.id));
        // Indexes the raw list with the typed one's position, which holds only while the reader
        // keeps every region in order.
        EXPECT_EQ(raw["regions"][i]["maxzoom"], 14);
        // Nothing here gives the digests: every region waits for a refreshed catalog.
        EXPECT_TRUE(needs_catalog_refresh(r));
    }
    // The message names the region by its display name, not its id, and tells the user to refresh
    // the catalog.
    EXPECT_EQ(check_downloadable(c.regions[9]).error(),
              "В перечне карт нет размера и контрольной суммы карты «Москва и Московская область». Обновите перечень "
              "карт и повторите скачивание.");
    CatalogRegion listed = c.regions[9];
    // Only the digest changes in this copy: 64 hex digits, the length of a SHA-256, and capitals
    // are accepted. The size stays as shipped, so the digest alone was holding the download back.
    listed.sha256 = std::string(64, 'A');
    EXPECT_TRUE(check_downloadable(listed));
}

}  // namespace
}  // namespace gas_app::commands::maps
