#include <calvetrum_maps/store/store.hpp>

#include "map_fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace calvetrum_maps {
namespace {

namespace fs = std::filesystem;
using test::MapsFolder;
using test::moscow;
using test::tagged_archive;

#ifndef _WIN32
// The text of a tile the store serves, empty for none.
std::string served(const MapStore& store, Source source, std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    auto tile = store.tile(source, z, x, y);
    if (!tile) return "<error: " + tile.error().message() + ">";
    return tile->value_or("");
}
#endif

TEST(MapStore, CoversTestsZoomsAndStrictBounds) {
    MapsFolder f;
    // Exactly the eastern half of zoom 1's northern row: lon 0..180, lat 0..85.0511.
    f.put("half.pmtiles", tagged_archive(1, 1, {0, 0, 180, 85.0511287}, "h", {}));
    f.put("wide.pmtiles", tagged_archive(8, 14, {-180.05, 61.7646, 180.05, 71.65}, "w", {}));
    MapStore store(f.overview, f.folder);
    auto installed = store.installed();
    ASSERT_EQ(installed.size(), 2u);
    auto half = Pmtiles::open(f.folder / "half.pmtiles").value();
    auto wide = Pmtiles::open(f.folder / "wide.pmtiles").value();
    EXPECT_TRUE(MapStore::covers(*half, 1, 1, 0));
    EXPECT_FALSE(MapStore::covers(*half, 1, 0, 0));  // touches along lon 0 only
    EXPECT_FALSE(MapStore::covers(*half, 1, 1, 1));  // touches along the equator only
    EXPECT_FALSE(MapStore::covers(*half, 0, 0, 0));  // zoom below the archive's
    EXPECT_FALSE(MapStore::covers(*half, 2, 3, 0));
    // A box over the antimeridian's whole circle passes every column of its latitudes.
    for (std::uint32_t x : {0u, 1u, 127u, 128u, 255u}) EXPECT_TRUE(MapStore::covers(*wide, 8, x, 60)) << x;
    EXPECT_FALSE(MapStore::covers(*wide, 8, 0, 128));
}

TEST(MapStore, RescanTakesOnlyLowerCasePmtilesThatOpen) {
    MapsFolder f;
    const std::string good = tagged_archive(8, 12, moscow, "m", {{8, 154, 79}});
    // A device name is no id: such a map could be neither imported nor removed.
    for (const char* name : {"b.pmtiles", "a.b.pmtiles", "X.PMTILES", "x.part", ".pmtiles", "ab.pmtiles.part",
                             "c.PMTiles", "nul.pmtiles", "COM1.x.pmtiles"})
        f.put(name, good);
    f.put("junk.pmtiles", "not an archive");
    fs::create_directories(f.folder / "dir.pmtiles");
    MapStore store(f.overview, f.folder);
    const auto installed = store.installed();
    std::vector<std::string> ids;
    for (const auto& r : installed) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a.b", "b"}));
    EXPECT_EQ(installed[0], (InstalledRegion{"a.b", good.size(), {35.1248, 54.1951, 40.2559, 57.0015}, 12}));

    store.forget("b");
    ASSERT_EQ(store.installed().size(), 1u);
    EXPECT_EQ(store.installed()[0].id, "a.b");
    store.rescan();
    EXPECT_EQ(store.installed().size(), 2u);

#ifndef _WIN32  // there a removed file still open keeps its name until its last handle closes
    // A file that goes away keeps serving the requests that hold it; the list shows size 0.
    fs::remove(f.folder / "b.pmtiles");
    EXPECT_EQ(store.installed()[1].size, 0u);
    EXPECT_TRUE(store.tile(Source::detail, 8, 154, 79));

    fs::remove_all(f.folder);
    store.rescan();
    EXPECT_TRUE(store.installed().empty());
    EXPECT_EQ(served(store, Source::overview, 0, 0, 0), "overview 0/0/0");
#endif
}

// Requests keep their archives while rescans and removals swap the list under them.
TEST(MapStore, RescansWhileTilesAreServed) {
    MapsFolder f;
    f.put("a.pmtiles", tagged_archive(8, 14, moscow, "a", {{8, 154, 79}}));
    f.put("b.pmtiles", tagged_archive(8, 14, moscow, "b", {{8, 154, 79}}));
    MapStore store(f.overview, f.folder);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const auto r = store.tile(Source::detail, 8, 154, 79);
                if (!r || (*r && **r != "a 8/154/79" && **r != "b 8/154/79")) ++wrong;
            }
        });
    for (int i = 0; i < 100; ++i) {
        store.forget(i % 2 ? "a" : "b");
        store.rescan();
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RegionIds, OnlyPlainNamesBecomeFiles) {
    // `catalog`: an id a map server's catalog may give; `file`: an id of an imported file or
    // an installed map, which names "{id}.part" and "{id}.pmtiles" in the maps folder.
    struct Case {
        std::string id;
        bool catalog, file;
    };
    const std::string longest(max_region_id_bytes, 'a');
#ifdef _WIN32
    const bool colon = false;  // a drive or a stream there
#else
    const bool colon = true;
#endif
    const Case cases[] = {
        {"moscow", true, true},
        {"north-ossetia", true, true},
        {"a.b_c-D9", true, true},
        {std::string(64, 'a'), true, true},
        {std::string(65, 'a'), false, true},
        {longest, false, true},
        {longest + "a", false, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {".hidden", false, true},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"x:y", false, colon},
        {std::string("a\0b", 3), false, false},
        {"a b", false, true},
        {"my map", false, true},
        {"москва", false, true},
        {"карта москвы", false, true},
        {"a\n", false, true},
        // Windows opens a device for these names in any folder, with any extension.
        {"CON", false, false},
        {"nul", false, false},
        {"Aux", false, false},
        {"prn", false, false},
        {"COM1", false, false},
        {"lpt9", false, false},
        {"COM\xC2\xB9", false, false},
        {"nul.backup", false, false},
        {"CON ", false, false},
        {"conin$", false, false},
        {"COM10", true, true},
        {"console", true, true},
        {"nul-map", true, true},
        {"com", true, true},
    };
    test::TempDir dir;
    MapStore store(std::nullopt, dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.id));
        EXPECT_EQ(is_plain_region_id(c.id), c.catalog);
        EXPECT_EQ(is_region_file_name(c.id), c.file);
        EXPECT_EQ(store.region_path(c.id, ".part").has_value(), c.file);
    }
    EXPECT_EQ(store.region_path("moscow", ".pmtiles"), dir.path() / "moscow.pmtiles");
}

}  // namespace
}  // namespace calvetrum_maps
