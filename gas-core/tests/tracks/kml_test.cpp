#include <gas_core/base/files.hpp>
#include <gas_core/tracks/readers.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>

using gas_core::tracks::Raw;
using gas_core::tracks::RawPair;
namespace tracks = gas_core::tracks;

namespace {

std::string fixture(const char* name) {
    auto bytes = gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "tracks" / name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

}  // namespace

TEST(Kml, Cases) {
    struct Case {
        const char* what;
        const char* text;
        Raw expected;
    };
    const Case cases[] = {
        {"multi geometry: point then line",
         "<MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
         "<LineString><coordinates>3,4 5,6</coordinates></LineString></MultiGeometry>",
         {{{{3, 4}, {5, 6}}}, {{1, 2}}}},
        {"single-tuple line dropped, two-tuple point gives two points",
         "<LineString><coordinates>1,2</coordinates></LineString>"
         "<Point><coordinates>3,4 5,6</coordinates></Point>",
         {{}, {{3, 4}, {5, 6}}}},
        {"capital tags, numbers from the unchanged text",
         "<LINESTRING><COORDINATES>1.5,2E1,100 3,4,0</COORDINATES></LINESTRING>", {{{{1.5, 20}, {3, 4}}}, {}}},
        {"no point tag makes a line", "<coordinates>1,2 3,4</coordinates>", {{{{1, 2}, {3, 4}}}, {}}},
        {"blank after comma loses the tuple; bad numbers skipped",
         "<LineString><coordinates>1, 2 3,4 x,5 6,7 8</coordinates></LineString>", {{{{3, 4}, {6, 7}}}, {}}},
        {"line ring after a point is a line",
         "<Point><coordinates>0,0</coordinates></Point><Polygon><LinearRing><coordinates>\n"
         "  1,1 2,1\n  2,2 1,1\n</coordinates></LinearRing></Polygon>",
         {{{{1, 1}, {2, 1}, {2, 2}, {1, 1}}}, {{0, 0}}}},
        {"namespaced element not recognised", "<kml:coordinates>1,2 3,4</kml:coordinates>", {}},
        {"non-breaking space separates tuples", "<coordinates>1,2\xC2\xA0" "3,4</coordinates>",
         {{{{1, 2}, {3, 4}}}, {}}},
    };
    for (const auto& c : cases) {
        auto r = tracks::kml(c.text);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(Kml, BrokenTags) {
    for (const char* text : {"<coordinates", "<coordinates>1,2", "<Point><coordinates>1,2</coordinates><coordinates"}) {
        auto r = tracks::kml(text);
        ASSERT_FALSE(r) << text;
        EXPECT_THAT(r, FailsWith("Битый KML"));
    }
}

TEST(Kml, GdalWrittenFile) {
    auto r = tracks::kml(fixture("route.kml"));
    ASSERT_TRUE(r);
    const Raw expected{{{{38.9, 55.7}, {38.95, 55.71}, {39.0, 55.75}, {39.1, 55.72}},
                        {{39.2, 55.6}, {39.25, 55.6}, {39.25, 55.65}, {39.2, 55.6}}},
                       {{39.05, 55.8}, {38.8, 55.65}}};
    EXPECT_EQ(*r, expected);
}

TEST(Kmz, EntryChoice) {
    auto sub = tracks::kmz(fixture("sub_folder.kmz"));
    ASSERT_THAT(sub, IsOk());
    EXPECT_EQ(*sub, (Raw{{}, {{37.5, 55.5}}}));

    // GDAL's layout: doc.kml only links layers/route.kml.
    auto gdal = tracks::kmz(fixture("route_gdal.kmz"));
    ASSERT_THAT(gdal, IsOk());
    ASSERT_EQ(gdal->lines.size(), 2u);
    EXPECT_EQ(gdal->lines[0].front(), (RawPair{38.9, 55.7}));
    EXPECT_EQ(gdal->points.size(), 2u);
}

TEST(Kmz, Failures) {
    auto none = tracks::kmz(fixture("no_kml.kmz"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().detail, "В архиве KMZ нет файла KML.");

    auto not_zip = tracks::kmz(fixture("not_zip.kmz"));
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error().detail, "Архив KMZ не читается: Not a zip archive");
    EXPECT_FALSE(not_zip.error().unreadable);

    auto bomb = tracks::kmz(fixture("bomb.kmz"));
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().detail, "Архив KMZ не читается: файл KML в нём распаковывается больше чем в 256 МиБ.");
}
