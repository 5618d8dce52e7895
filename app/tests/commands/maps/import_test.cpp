// The import and removal of maps, with the archives the loopback servers' tests share.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/import.hpp>
#include <gas_app/commands/maps/state.hpp>

#include "commands/maps/files.hpp"
#include "map_servers.hpp"

#include <gas_core/base/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace gas_app::commands::maps {
namespace {

using gas_core::json::to_json;

using namespace fixtures;

// One bad file does not stop an import: the rest are installed, and the error has a line for each
// failure in the order of the arguments. A regions.json beside a file supplies its digest; without
// one the file only has to be a readable archive.
TEST(MapImport, FilesWithAndWithoutRegionsJson) {
    const auto src = scratch() / "import";
    const auto with = src / "with", without = src / "without";
    const auto good = gas_test::put_file(with / "small.pmtiles", world().small);
    const auto bad_digest = gas_test::put_file(with / "large.pmtiles", world().large);
    auto listed_small = Folder::region("small", "small.pmtiles", world().small);
    auto wrong_large = Folder::region("large", "large.pmtiles", world().large);
    // The archive itself is sound, so its refusal can come only from the digest in regions.json.
    wrong_large.sha256 = std::string(64, 'a');
    gas_test::put_file(with / "regions.json",
                       gas_core::json::write_compact(to_json(Catalog{"2025-01-01", {listed_small, wrong_large}})));
    // The id is the file name without its extension, which may be in upper case, as here, or
    // absent, as in the next file.
    const auto plain = gas_test::put_file(without / "x.PMTILES", world().small);
    const auto archive_file = gas_test::put_file(without / "archive", world().small);
    const auto junk = gas_test::put_file(without / "bad.pmtiles", "not a map");
    const auto spaced = gas_test::put_file(without / "my map.pmtiles", world().small);

    Folder f({});
    // The repeated small.pmtiles and the path ending in .. add no lines to the expected error.
    auto r = import_maps(f.maps, {good.string(), bad_digest.string(), plain.string(), junk.string(),
                                  archive_file.string(), spaced.string(), good.string(), (without / "..").string()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Не все карты удалось поставить:\n"
              "large.pmtiles: не сходится контрольная сумма — файл повреждён\n"
              "bad.pmtiles: " +
                  junk.string() + " — не файл карты PMTiles версии 3");
    for (const char* id : {"small", "x", "archive", "my map"}) EXPECT_TRUE(f.listed(id)) << id;
    EXPECT_FALSE(f.listed("large"));
    EXPECT_FALSE(fs::exists(f.part("large")));
    // An empty list is a success and not an error.
    EXPECT_TRUE(import_maps(f.maps, {}));
}

// Removing a map takes its unfinished part along; otherwise a later download would continue from
// it.
TEST(MapRemove, InstalledMissingAndItsPart) {
    Folder f({});
    gas_test::put_file(f.installed("small"), world().small);
    gas_test::put_file(f.part("small"), "partial");
    // The files were put there behind the store's back, so it has to look at the folder again
    // before it lists them.
    f.maps.store().rescan();
    ASSERT_TRUE(f.listed("small"));
    auto state = remove_map(f.maps, "small");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->installed.empty());
    EXPECT_FALSE(fs::exists(f.installed("small")));
    EXPECT_FALSE(fs::exists(f.part("small")));
    // Removing a map that is not there succeeds, so the call can be repeated.
    EXPECT_TRUE(remove_map(f.maps, "never-there"));
    // The id becomes part of a path, so one that would lead out of the maps folder is refused.
    EXPECT_EQ(remove_map(f.maps, "../x").error().message(), refused_file_name("../x"));
}

TEST(MapImport, RefusedWhenTheDiskHasNoRoomForIt) {
    Folder f({});
    // Claims 1 MB free for an archive of about 3 MB. Imports go through the same room check as
    // downloads.
    f.change([](Network& n) { n.disk.free_space = [](const fs::path&) { return std::uint64_t{1} << 20; }; });
    auto r = import_maps(f.maps, {world().large_file.string()});
    ASSERT_FALSE(r);
    EXPECT_THAT(
        r.error().message(),
        testing::StartsWith("Не все карты удалось поставить:\nlarge.pmtiles: Для карты не хватает места на диске: "));
    EXPECT_FALSE(fs::exists(f.part("large")));
}

// Names chosen by the user may have spaces and letters of any script, unlike catalog ids. Device
// names stay refused, in import and in removal.
TEST(MapImport, NamesOfEveryScriptImportAndRemoveButDevicesAndCutArchivesDoNot) {
    const auto src = scratch() / "import-names";
    const auto moscow = gas_test::put_file(src / "карта москвы.pmtiles", world().small);
    const auto spaced = gas_test::put_file(src / "my map.pmtiles", world().small);
    const auto device = gas_test::put_file(src / "CON.pmtiles", world().small);
    // The beginning of the archive is intact and 100 bytes are missing at its end, so looking at
    // the header alone would not reveal the cut.
    const auto cut = gas_test::put_file(src / "cut.pmtiles", world().large.substr(0, world().large.size() - 100));
    Folder f({});
    auto r = import_maps(f.maps, {moscow.string(), spaced.string(), device.string(), cut.string()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Не все карты удалось поставить:\n"
              "CON.pmtiles: Имя карты «CON» не годится для файла: в Windows так называется устройство.\n"
              "cut.pmtiles: не удалось прочитать " +
                  cut.string() + ": unexpected end of file");
    EXPECT_TRUE(f.listed("карта москвы"));
    EXPECT_TRUE(f.listed("my map"));
    EXPECT_FALSE(fs::exists(f.installed("cut")));

    // Shows that the part's path is built correctly for a Cyrillic name as well.
    gas_test::put_file(f.part("карта москвы"), "partial");
    auto state = remove_map(f.maps, "карта москвы");
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_FALSE(f.listed("карта москвы"));
    EXPECT_FALSE(fs::exists(f.installed("карта москвы")));
    EXPECT_FALSE(fs::exists(f.part("карта москвы")));
    EXPECT_TRUE(remove_map(f.maps, "my map"));
    EXPECT_EQ(remove_map(f.maps, "nul").error().message(), refused_file_name("nul"));
}

}  // namespace
}  // namespace gas_app::commands::maps
