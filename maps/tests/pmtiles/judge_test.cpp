// The npm PMTiles reader judges ours: every fixture shape, every tile, byte for byte.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include "pmtiles/pmtiles_internal.hpp"

#include "map_fixtures.hpp"

#include <gas_core/base/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace calvetrum_maps {
namespace {

using gas_core::json::Json;

// Turns tile bytes into text that JSON can carry whatever they hold. The loop variable is
// unsigned, since a negative char would index before the digits.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// An archive image to be judged. `max_zoom` is the highest zoom its tiles were built for and sets
// how far the test walks.
struct Fixture {
    std::string name;
    std::string bytes;
    std::uint8_t max_zoom;
};

// Builds archives that differ in directory depth, compression and offsets, then damaged ones. The
// second argument of `options` has to match the pyramid: 2 where its tiles are gzipped, 1 where
// they are stored as they are.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    auto add = [&](std::string name, std::vector<writer::Tile> tiles, writer::Options o, std::uint8_t max_zoom) {
        out.push_back({std::move(name), writer::write_archive(std::move(tiles), o), max_zoom});
    };
    add("root-only", test::pyramid(0, 3, false), test::options(2, 1), 3);
    add("root-gzip-tiles", test::pyramid(0, 3, true), test::options(2, 2), 3);
    add("leaves", test::pyramid(0, 5, true), test::options(2, 2, 50), 5);
    add("leaves-3-levels", test::pyramid(0, 4, false), test::options(2, 1, 3, 3), 4);
    add("leaves-4-levels", test::pyramid(0, 3, false), test::options(2, 1, 2, 4), 3);
    add("internal-0", test::pyramid(0, 4, false), test::options(0, 1, 10), 4);
    add("internal-1", test::pyramid(0, 4, false), test::options(1, 1, 10), 4);
    auto explicit_offsets = test::options(2, 1, 10);
    explicit_offsets.contiguous_offsets = false;
    add("explicit-offsets", test::pyramid(0, 4, false), explicit_offsets, 4);

    // Runs: neighbours along the curve share bytes, so the writer folds them into runs and
    // stores repeated contents once.
    std::vector<writer::Tile> runs;
    for (std::uint32_t x = 0; x < 16; ++x)
        for (std::uint32_t y = 0; y < 16; ++y)
            runs.push_back({4, x, y, "run " + std::to_string(tile_id(4, x, y) / 5 % 7)});
    // Zoom 4 starts at id 85, so ids 85 to 89 all hold "run 3" (85 / 5 = 17, 17 % 7 = 3), and ids
    // 120 to 124 hold it again.
    auto dedupe = test::options(2, 1);
    dedupe.dedupe = true;
    add("runs", runs, dedupe, 4);

    auto broken = test::pyramid(0, 2, true);
    // Index 3 is tile 1/1/0, as the pyramid lists zoom, then x, then y. The archive still declares
    // gzip, so reading this tile must fail while its neighbours work.
    broken[3].data = "not gzip at all";
    add("broken-gzip", broken, test::options(2, 2), 2);

    const std::string whole = writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1));
    out.push_back({"truncated", whole.substr(0, whole.size() - 40), 3});
    // A PMTiles version 3 header takes 127 bytes, so this file ends one byte short of it.
    out.push_back({"short-126", whole.substr(0, 126), 3});
    std::string v2 = whole;
    // The version byte follows the seven letters of the magic.
    v2[7] = 2;
    out.push_back({"version-2", v2, 3});
    return out;
}

TEST(NpmPmtilesJudge, AgreesOnEveryFixtureAndTile) {
#ifdef _WIN32
    GTEST_SKIP() << "the npm pmtiles judge runs on node, which has no Windows build here";
#endif
    test::TempDir dir;
    Json manifest = Json::object();
    Json list = Json::array();
    std::size_t tiles_with_bytes = 0;
    for (const auto& f : fixtures()) {
        const auto path = test::archive_file(dir, f.name + ".pmtiles", f.bytes);
        Json entry = Json::object();
        entry["name"] = f.name;
        entry["path"] = path.string();
        auto archive = Pmtiles::open(path);
        if (!archive) {
            // A failed open is recorded, not asserted: the damaged fixtures are meant to reach the
            // judge with their message.
            entry["open_error"] = archive.error().message();
            list.push_back(entry);
            continue;
        }
        Json tiles = Json::array();
        // Goes one zoom past the fixture's last, so absent tiles are compared as well.
        for (std::uint8_t z = 0; z <= f.max_zoom + 1; ++z)
            for (std::uint32_t x = 0; x < (1u << z); ++x)
                for (std::uint32_t y = 0; y < (1u << z); ++y) {
                    // The id travels as text, so no JSON number type can round it.
                    Json t = {{"z", z}, {"x", x}, {"y", y}, {"id", std::to_string(tile_id(z, x, y))}};
                    auto got = (*archive)->tile(z, x, y);
                    // An entry with neither "error" nor "hex" means the archive has no such tile.
                    if (!got) {
                        t["error"] = got.error().message();
                    } else if (*got) {
                        t["hex"] = hex(**got);
                        ++tiles_with_bytes;
                    }
                    tiles.push_back(t);
                }
        // Ids of deep zooms, where 64-bit arithmetic matters (the judge stops at zoom 26).
        for (std::uint8_t z : {20, 26})
            tiles.push_back({{"z", z},
                             {"x", (1u << z) - 1},
                             {"y", 12345},
                             {"id", std::to_string(tile_id(z, (1u << z) - 1, 12345))}});
        entry["tiles"] = tiles;
        list.push_back(entry);
    }
    manifest["fixtures"] = list;
    // Guards against an empty agreement: if our reader opened or found almost nothing, there would
    // be little left to compare.
    ASSERT_GT(tiles_with_bytes, 1000u);
    const auto manifest_path = dir / "manifest.json";
    test::write_file(manifest_path, gas_core::json::write_compact(manifest));

    const auto log = dir / "judge.log";
    // Changes folder first because the script is named relative to it, and sends both output
    // streams to the log.
    const std::string command = std::string("cd '") + GAS_MAPS_JS + "' && '" + GAS_NODE + "' judge_pmtiles.mjs '" +
                                manifest_path.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log goes into the failure message because the temporary folder is deleted when the test
    // ends.
    EXPECT_EQ(status, 0) << text.str();
    // The leading space matters: without it, "10 failed" would match too.
    EXPECT_NE(text.str().find(" 0 failed"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace calvetrum_maps
