/*
 * Feeds DXF texts to tracks::dxf and compares the lines and points it returns. Small hand-made
 * bodies, wrapped by entities(), pin down single entities; texts that must be refused share one
 * message; a file from the test data is compared within a tolerance. The tests share no state and
 * can run in any order.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/tracks/dxf.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>

using gas_core::tracks::Raw;
using gas_core::tracks::RawPair;
namespace tracks = gas_core::tracks;

namespace {

// Joins group code / value pairs into DXF text inside an ENTITIES section.
std::string entities(const std::string& body) {
    // The wrapper ends its lines with CRLF while the bodies use a bare LF, so wrapped cases mix
    // both line ends. A body must end with a line end, or its last value would run into the "0"
    // that follows.
    return "0\r\nSECTION\r\n2\r\nENTITIES\r\n" + body + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

}  // namespace

TEST(Dxf, Entities) {
    struct Case {
        const char* what;
        std::string text;
        Raw expected;
    };
    // Expected values are lines first, then points, each pair taken from codes 10 and 20. A closed
    // polyline repeats its first vertex only from three vertices on; with two it stays open.
    // Within a vertex the last code wins: 10/9 followed by 10/0 gives x = 0.
    const std::vector<Case> cases = {
        {"line and point",
         entities("0\nLINE\n8\n0\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n0\nPOINT\n10\n5\n20\n6\n"),
         {{{{1, 2}, {3, 4}}}, {{5, 6}}}},
        {"lwpolyline closed with three vertices",
         entities("0\nLWPOLYLINE\n90\n3\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"),
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}}},
        {"lwpolyline closed with two vertices",
         entities("0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n"),
         {{{{0, 0}, {1, 0}}}, {}}},
        {"lwpolyline flag 3.9 counts as 3, closed",
         entities("0\nLWPOLYLINE\n70\n3.9\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"),
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}}},
        {"lwpolyline huge flag saturates to an odd number",
         entities("0\nLWPOLYLINE\n70\n1e300\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"),
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}}},
        {"polyline closed with two vertices stays open",
         entities("0\nPOLYLINE\n66\n1\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n5\n20\n5\n0\nSEQEND\n"),
         {{{{0, 0}, {5, 5}}}, {}}},
        {"polyline closed with three vertices, last 10 and 20 of a vertex",
         entities(
             "0\nPOLYLINE\n70\n1\n0\nVERTEX\n10\n9\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n0\n0\nVERTEX\n10\n1\n20\n1\n"
             "0\nSEQEND\n0\nPOINT\n10\n7\n20\n7\n"),
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{7, 7}}}},
        {"line inside blocks is not read",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n0\nLINE\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDBLK\n0\nENDSEC\n" +
             entities("0\nPOINT\n10\n1\n20\n1\n"),
         {{}, {{1, 1}}}},
        {"a fractional group code shifts every later pair",
         entities("0\nPOINT\n10\n1\n20\n2\n1.5\n0\nPOINT\n10\n3\n20\n4\n"),
         {{}, {{1, 2}}}},
        {"signed and zero-padded codes", entities("+0\nPOINT\n010\n1\n020\n2\n"), {{}, {{1, 2}}}},
    };
    for (const auto& c : cases) {
        auto r = tracks::dxf(c.text);
        // Stops at the first row that fails, since the next line dereferences the result.
        ASSERT_THAT(r, IsOk()) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(Dxf, NotText) {
    // Empty, a code without its value, the binary signature, and whole pairs with no ENTITIES
    // section.
    for (const std::string text : {"", "0", "AutoCAD Binary DXF\r\n\x1a", "0\nLINE\n0\nEOF\n"}) {
        auto r = tracks::dxf(text);
        ASSERT_FALSE(r) << text;
        EXPECT_THAT(r, FailsWith("Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII)."));
    }
}

TEST(Dxf, GdalWrittenFile) {
    auto bytes = gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "tracks" / "route_wgs84.dxf");
    ASSERT_TRUE(bytes);
    auto r = tracks::dxf(*bytes);
    ASSERT_THAT(r, IsOk());
    // The pipe as LWPOLYLINE and the valves as POINT; the area is a HATCH, which is not read.
    const Raw expected{{{{38.9, 55.7}, {38.95, 55.71}, {39.0, 55.75}, {39.1, 55.72}}}, {{39.05, 55.8}, {38.8, 55.65}}};
    // The counts guard the indexing below and also show that the HATCH added no line.
    ASSERT_EQ(r->lines.size(), 1u);
    ASSERT_EQ(r->points.size(), 2u);
    for (std::size_t i = 0; i < 4; ++i) {
        // A tolerance of 1e-9 degrees is about 0.1 mm on the ground.
        EXPECT_NEAR(r->lines[0][i].lon, expected.lines[0][i].lon, 1e-9);
        EXPECT_NEAR(r->lines[0][i].lat, expected.lines[0][i].lat, 1e-9);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(r->points[i].lon, expected.points[i].lon, 1e-9);
        EXPECT_NEAR(r->points[i].lat, expected.points[i].lat, 1e-9);
    }
}
