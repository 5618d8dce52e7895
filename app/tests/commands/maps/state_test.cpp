// The managed state of the offline maps and the maps state every command answers with.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/state.hpp>
#include <gas_app/maps_state.hpp>

#include "map_fixtures.hpp"
#include "catalog_texts.hpp"

#include "support/fixtures.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gas_app::commands::maps {
namespace {

using gas_core::json::to_json;

namespace fs = std::filesystem;
using calvetrum_maps::test::MapsFolder;
using calvetrum_maps::test::moscow;
using calvetrum_maps::test::tagged_archive;
using calvetrum_maps::test::TempDir;
using gas_core::json::Json;
using namespace fixtures;

// A second begin for the same name gives nothing while the first runs, so one archive cannot be
// fetched twice at once. The flag from begin_download is the link to the running download:
// cancel_download raises it, and end_download takes the name off the list.
TEST(Maps, MakesTheFolderAndKeepsRunningDownloads) {
    TempDir dir;
    Maps maps(Maps::Paths{std::nullopt, dir.path() / "deep" / "maps"});
    EXPECT_TRUE(fs::is_directory(dir.path() / "deep" / "maps"));
    auto flag = maps.begin_download("moscow");
    ASSERT_TRUE(flag);
    EXPECT_FALSE(maps.begin_download("moscow"));
    EXPECT_EQ(state_of(maps).downloading, std::vector<std::string>{"moscow"});
    EXPECT_TRUE(maps.cancel_download("moscow"));
    EXPECT_TRUE(flag->load());
    // No download of this name was begun, so there is no flag to raise and the answer is false.
    EXPECT_FALSE(maps.cancel_download("tver"));
    maps.end_download("moscow");
    EXPECT_TRUE(state_of(maps).downloading.empty());
}

TEST(MapsState, KeysInOrderAndCompact) {
    MapsFolder f;
    // The 14 passed here comes back as max_zoom in the expected text.
    f.put("moscow.pmtiles", tagged_archive(8, 14, moscow, "m", {{8, 154, 79}}));
    gas_test::put_file(f.folder / "catalog.json", catalog_json("2027-01-01", region_json("tver")));
    Maps maps(Maps::Paths{f.overview, f.folder});
    (void)maps.begin_download("tver");
    // Comparing the whole text, not parsed JSON, pins the order of keys and the lack of spaces:
    // "installed" stands before "downloading", which sorting by name would reverse.
    const std::string text = gas_core::json::write_compact(to_json(state_of(maps)));
    // The size is read from disk, so the expected text follows the archive the fixture writes.
    const auto size = fs::file_size(f.folder / "moscow.pmtiles");
    EXPECT_EQ(
        text,
        R"({"catalog":{"built":"2027-01-01","regions":[{"id":"tver","name":"Н","district":"Д","file":"tver.pmtiles","size":10,"sha256":"AB","bounds":[1.0,2.0,3.0,4.0]}]},"installed":[{"id":"moscow","size":)" +
            std::to_string(size) +
            R"(,"bounds":[35.1248,54.1951,40.2559,57.0015],"max_zoom":14}],"downloading":["tver"],"has_overview":true,"folder":)" +
            gas_core::json::write_compact(Json(gas_core::files::path_utf8(f.folder))) + "}");
}

TEST(MapsState, EmptyFolderAndNoOverview) {
    TempDir dir;
    // An overview path is set but no file lies there: has_overview depends on the file, not on the
    // path being given.
    Maps maps(Maps::Paths{dir.path() / "missing.pmtiles", dir.path()});
    const MapsState s = state_of(maps);
    EXPECT_TRUE(s.installed.empty());
    EXPECT_FALSE(s.has_overview);
    // The folder holds no catalog.json, yet the catalog is full, while the test above got just its
    // one region from such a file. A change in the number of default regions has to be repeated
    // here.
    EXPECT_EQ(s.catalog.regions.size(), 86u);
}

}  // namespace
}  // namespace gas_app::commands::maps
