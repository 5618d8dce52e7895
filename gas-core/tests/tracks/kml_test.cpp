/*
 * Checks the KML and KMZ readers and the number reading they share with GeoJSON. KML texts are
 * given inline and compared as whole lines and points, while KMZ archives come from fixture files
 * and cover which entry is read and how a bad archive is reported. The last test feeds listed and
 * generated decimals through the route readers and compares each result with the general number
 * readers down to the last bit.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/base/number.hpp>
#include <gas_core/tracks/readers.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using gas_core::tracks::Raw;
using gas_core::tracks::RawPair;
namespace tracks = gas_core::tracks;

namespace {

// A file that cannot be read is recorded as a failure by name, and the empty string is returned so
// the calling test can go on.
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
    // Tuples are split at white space before commas are looked at. In "1, 2 3,4 x,5 6,7 8" the
    // pieces are "1,", "2", "3,4", "x,5", "6,7" and "8", and just 3,4 and 6,7 hold two numbers. A
    // line needs two tuples to be kept, whereas under Point each tuple becomes a point of its own.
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
        {"heights, tails and spaces of all kinds",
         "<coordinates>1,2,0\xC2\xA0" "3,4,5\t6,7x 8,9,\xC3\xA9 +1,-2\r\n.5,5.,</coordinates>",
         {{{{1, 2}, {3, 4}, {8, 9}, {1, -2}, {0.5, 5}}}, {}}},
    };
    for (const auto& c : cases) {
        auto r = tracks::kml(c.text);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(Kml, BrokenTags) {
    // The third text has a complete point before the broken tag: the whole read fails, and the
    // point is not handed back as a partial result.
    for (const char* text : {"<coordinates", "<coordinates>1,2", "<Point><coordinates>1,2</coordinates><coordinates"}) {
        auto r = tracks::kml(text);
        ASSERT_FALSE(r) << text;
        EXPECT_THAT(r, FailsWith("Битый KML"));
    }
}

TEST(Kml, GdalWrittenFile) {
    auto r = tracks::kml(fixture("route.kml"));
    ASSERT_TRUE(r);
    // Compared exactly, without a tolerance, because the coordinates are decimal text and must
    // parse to the same doubles as these literals. The second line is a closed ring, whose first
    // coordinate is repeated at the end.
    const Raw expected{{{{38.9, 55.7}, {38.95, 55.71}, {39.0, 55.75}, {39.1, 55.72}},
                        {{39.2, 55.6}, {39.25, 55.6}, {39.25, 55.65}, {39.2, 55.6}}},
                       {{39.05, 55.8}, {38.8, 55.65}}};
    EXPECT_EQ(*r, expected);
}

TEST(Kmz, EntryChoice) {
    auto sub = tracks::kmz(fixture("sub_folder.kmz"));
    ASSERT_THAT(sub, IsOk());
    // The parentheses round Raw keep the commas inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*sub, (Raw{{}, {{37.5, 55.5}}}));

    // GDAL's layout: doc.kml only links layers/route.kml.
    auto gdal = tracks::kmz(fixture("route_gdal.kmz"));
    ASSERT_THAT(gdal, IsOk());
    // The count is asserted first because front() on a missing line would be undefined.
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
    // A file that is not a zip archive is still reported with the unreadable flag off, so the flag
    // and the wording of the message have to be kept apart.
    EXPECT_FALSE(not_zip.error().unreadable);

    // The unpacked size is what is limited here: an entry that grows past 256 MiB is an error with
    // its own message.
    auto bomb = tracks::kmz(fixture("bomb.kmz"));
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().detail, "Архив KMZ не читается: файл KML в нём распаковывается больше чем в 256 МиБ.");
}

// Coordinates read by the route readers' quick way for plain decimals, bit for bit as the
// general readers read them: parse_number for KML, the JSON layer for GeoJSON.
TEST(RouteNumbers, PlainDecimalsAsTheGeneralReaders) {
    // The list leans on the edges of exact arithmetic: 9007199254740992 is 2^53, and the odd
    // number after it has no double of its own, so it has to be rounded just as the general reader
    // does. Signs, bare points, leading zeros, exponents and non-numbers are there for the
    // spellings that KML and JSON treat differently.
    std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.0", "7", "-7", "+7", "1.", ".5", "-.5", "00.5", "-01", "0.1", "39.1234567890123",
        "7400000.123", "9007199254740992", "9007199254740993", "-9007199254740993", "900719925474099.3",
        "9007199254740993.0", "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
        "0.00000000000000000000001", "1.7976931348623157", "5e1", "5E-1", ".", "-", "+", "1.5.2", "inf", "nan",
    };
    std::uint64_t s = 7;
    for (int i = 0; i < 2000; ++i) {
        // A fixed seed and unsigned wrap-around give the same sequence on each run, so a failing
        // text can be reproduced.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        std::string text = (s >> 50) & 1 ? "-" : "";
        // The shift of 0 to 39 bits varies the length, from about 8 digits to 20.
        const std::string digits = std::to_string(s >> (s % 40));
        // The point may fall anywhere from before the first digit to after the last. For "1234",
        // position 0 gives ".1234", 2 gives "12.34" and 4 leaves "1234" without a point.
        const std::size_t point = (s >> 45) % (digits.size() + 1);
        text.append(digits, 0, point);
        if (point < digits.size()) text.append(".").append(digits, point);
        texts.push_back(std::move(text));
    }
    // Comparing bit patterns tells -0 from 0 and catches a result that is off by one in the last
    // place.
    auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    for (const std::string& t : texts) {
        const auto kml = tracks::kml("<Point><coordinates>" + t + "," + t + "</coordinates></Point>");
        ASSERT_TRUE(kml) << t;
        const auto general = gas_core::parse_number(t);
        // KML skips a tuple with a bad number instead of failing, so a text that parse_number
        // refuses must leave no points.
        ASSERT_EQ(kml->points.size(), general ? 1u : 0u) << t;
        if (general) {
            EXPECT_EQ(bits(kml->points[0].x), bits(*general)) << t;
            EXPECT_EQ(bits(kml->points[0].y), bits(*general)) << t;
        }
        const std::string json = R"({"type":"MultiPoint","coordinates":[[)" + t + "," + t + "]]}";
        const auto quick = tracks::geojson::read(json);
        const auto parsed = tracks::geojson::parse(json);
        ASSERT_EQ(quick.has_value(), parsed.has_value()) << t;
        // JSON refuses spellings such as "+7", ".5" and "1.". Both ways have then refused, and
        // there are no coordinates to compare.
        if (!parsed) continue;
        Raw walked;
        tracks::geojson::walk(*parsed, walked);
        ASSERT_EQ(quick->points.size(), walked.points.size()) << t;
        for (std::size_t i = 0; i < walked.points.size(); ++i) {
            EXPECT_EQ(bits(quick->points[i].x), bits(walked.points[i].x)) << t;
            EXPECT_EQ(bits(quick->points[i].y), bits(walked.points[i].y)) << t;
        }
    }
}
