// The `pmt` scheme's answers: the request paths, the tile of the first map in id order, and
// the thread each request is answered on.

#include <gas_app/maps_state.hpp>
#include <gas_app/schemes/pmt.hpp>

#include "map_fixtures.hpp"

#include <pmtiles_writer.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>
#include <vector>

namespace gas_app::commands::maps {
namespace {

namespace fs = std::filesystem;
namespace writer = calvetrum_maps::writer;
using calvetrum_maps::test::MapsFolder;
using calvetrum_maps::test::moscow;
using calvetrum_maps::test::tagged_archive;
using schemes::tile_response;

// An empty `body` stands for a refusal (400, 404, 500) and also for a 200 whose tile is not there;
// `status` tells them apart.
struct PathCase {
    std::string path;
    std::uint16_t status;
    std::string body;  // the tile's text, empty for none
};

// The EXPECT checks do not stop the loop and the trace names the path, so one run shows every row
// that differs.
void check(const Maps& maps, const std::vector<PathCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = tile_response(maps, c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        // The expected body, not the status, picks the headers: an empty 200 must carry the same
        // single header as a 404. The vectors are compared in order, so Content-Type has to come
        // first.
        if (!c.body.empty()) {
            EXPECT_EQ(r.headers,
                      (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/x-protobuf"},
                                                                        {"Access-Control-Allow-Origin", "*"}}));
        } else {
            EXPECT_EQ(r.headers,
                      (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", "*"}}));
        }
    }
}

TEST(TileResponse, PathsAndNumbers) {
    MapsFolder f;
    f.put("moscow.pmtiles", tagged_archive(8, 14, moscow, "moscow", {{8, 154, 79}}));
    Maps maps(Maps::Paths{f.overview, f.folder});
    // Slashes at both ends and the query are dropped, then exactly four segments must remain:
    // "/overview//0/0/0" has five, one of them empty, and gives 404. A number may have one plus
    // sign and leading zeros. The first has to fit 8 bits (255 passes, 256 is 400), the second 32
    // bits (4294967295 passes, 4294967296 is 400). A well-formed address without a tile is an
    // empty 200, not an error.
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
                    {"/overview/1/0/0", 200, ""},  // covered, not held
                    {"/detail/7/79/40", 200, ""},  // sources never fall back on each other
                    {"/overview/8/154/79", 200, ""},
                    {"/detail/8/0/0", 200, ""},  // no regional map covers it
                });
}

TEST(TileResponse, FirstRegionInIdOrderAnswersAndItsDamageIsFinal) {
    MapsFolder f;
    f.put("b.pmtiles", tagged_archive(8, 14, moscow, "b", {{8, 154, 79}, {8, 155, 79}}));
    f.put("c.pmtiles", tagged_archive(8, 14, moscow, "c", {{8, 154, 79}, {8, 154, 80}}));
    Maps maps(Maps::Paths{f.overview, f.folder});
    // Tile 8/154/79 is in both archives and comes from "b"; 8/154/80 is missing from "b", so the
    // search goes on to "c".
    check(maps, {{"/detail/8/154/79", 200, "b 8/154/79"},
                 {"/detail/8/155/79", 200, "b 8/155/79"},
                 {"/detail/8/154/80", 200, "c 8/154/80"}});
    // "a" sorts first and covers the same place; its tile 8/155/79 does not decode, so that
    // answer is 500 although "b" holds the tile.
    writer::Options o;
    o.min_zoom = 8;
    o.max_zoom = 14;
    o.bounds = moscow;
    // The bad bytes do not keep the archive from being used: its other tile still answers. A
    // missing tile moves the search on, as 8/154/80 does through "a" and "b" to "c", but a failed
    // decode ends it.
    f.put("a.pmtiles", writer::write_archive({{8, 154, 79, writer::gzip("a 8/154/79")}, {8, 155, 79, "not gzip"}}, o));
    // The store has already answered from "b" and "c"; the scan brings the new file into the same
    // Maps object.
    maps.store().rescan();
    check(maps, {{"/detail/8/154/79", 200, "a 8/154/79"},
                 {"/detail/8/155/79", 500, ""},
                 {"/detail/8/154/80", 200, "c 8/154/80"}});
}

TEST(TileResponse, WithoutOverviewEveryOverviewTileIsEmpty) {
    MapsFolder f;
    fs::remove(f.overview);
    Maps maps(Maps::Paths{f.overview, f.folder});
    EXPECT_FALSE(maps.store().has_overview());
    check(maps, {{"/overview/0/0/0", 200, ""}, {"/overview/7/79/40", 200, ""}});
    // Here no path is given at all, while above the path is set but its file is gone; both give an
    // empty 200.
    Maps none(Maps::Paths{std::nullopt, f.folder});
    check(none, {{"/overview/0/0/0", 200, ""}});
}

TEST(TileResponse, ServedOnAThreadOfItsOwn) {
    MapsFolder f;
    Maps maps(Maps::Paths{f.overview, f.folder});
    std::promise<schemes::HttpResponse> answered;
    const auto caller = std::this_thread::get_id();
    std::thread::id responder;
    schemes::serve_tile(maps, "/overview/0/0/0", [&](schemes::HttpResponse r) {
        // Written before set_value(), and get() returns only after that call, so the test thread
        // can read `responder` without a lock.
        responder = std::this_thread::get_id();
        answered.set_value(std::move(r));
    });
    auto r = answered.get_future().get();
    EXPECT_EQ(r.body, "overview 0/0/0");
    EXPECT_NE(responder, caller);
}

}  // namespace
}  // namespace gas_app::commands::maps
