/*
 * Checks KML reading whole, in pieces and out of KMZ archives, and the numbers inside it. Tables
 * and data files fix what tracks::kml returns; that result then serves as the reference for
 * KmlStream and for a large archived document. The last test compares coordinates with
 * parse_number and with the GeoJSON parse and walk pair, bit by bit. The tests share only
 * fixture(), which loads a file of the test data.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/geojson.hpp>
#include <gas_core/tracks/kml.hpp>

#include <zip.h>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using gas_core::tracks::Raw;
using gas_core::tracks::RawPair;
namespace tracks = gas_core::tracks;

namespace {

std::string fixture(const char* name) {
    auto bytes = gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "tracks" / name);
    EXPECT_TRUE(bytes) << name;
    // A missing file is recorded above and then read as empty text, so the calling test goes on
    // and its own checks run on that.
    return bytes.value_or("");
}

}  // namespace

TEST(Kml, Cases) {
    struct Case {
        const char* what;
        const char* text;
        Raw expected;
    };
    // Tuples are split at white space before their commas are looked at: in "1, 2 3,4 x,5 6,7 8"
    // the pieces "1,", "2", "x,5" and "8" are lost and 3,4 and 6,7 remain. Only the first two
    // numbers matter, so "8,9,\xC3\xA9" is kept while "6,7x" is not. Each tuple of a Point list
    // becomes a point of its own; a line needs two.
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
         "<LINESTRING><COORDINATES>1.5,2E1,100 3,4,0</COORDINATES></LINESTRING>",
         {{{{1.5, 20}, {3, 4}}}, {}}},
        {"no point tag makes a line", "<coordinates>1,2 3,4</coordinates>", {{{{1, 2}, {3, 4}}}, {}}},
        {"blank after comma loses the tuple; bad numbers skipped",
         "<LineString><coordinates>1, 2 3,4 x,5 6,7 8</coordinates></LineString>",
         {{{{3, 4}, {6, 7}}}, {}}},
        {"line ring after a point is a line",
         "<Point><coordinates>0,0</coordinates></Point><Polygon><LinearRing><coordinates>\n"
         "  1,1 2,1\n  2,2 1,1\n</coordinates></LinearRing></Polygon>",
         {{{{1, 1}, {2, 1}, {2, 2}, {1, 1}}}, {{0, 0}}}},
        {"namespaced element not recognised", "<kml:coordinates>1,2 3,4</kml:coordinates>", {}},
        {"non-breaking space separates tuples",
         "<coordinates>1,2\xC2\xA0"
         "3,4</coordinates>",
         {{{{1, 2}, {3, 4}}}, {}}},
        {"heights, tails and spaces of all kinds",
         "<coordinates>1,2,0\xC2\xA0"
         "3,4,5\t6,7x 8,9,\xC3\xA9 +1,-2\r\n.5,5.,</coordinates>",
         {{{{1, 2}, {3, 4}, {8, 9}, {1, -2}, {0.5, 5}}}, {}}},
    };
    for (const auto& c : cases) {
        auto r = tracks::kml(c.text);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(Kml, BrokenTags) {
    // A tag without its '>', a list without its closing tag, and a complete point followed by a
    // cut tag. The last one shows that a broken end fails the whole reading and the point already
    // read is not returned.
    for (const char* text : {"<coordinates", "<coordinates>1,2", "<Point><coordinates>1,2</coordinates><coordinates"}) {
        auto r = tracks::kml(text);
        ASSERT_FALSE(r) << text;
        EXPECT_THAT(r, FailsWith("Битый KML"));
    }
}

TEST(Kml, GdalWrittenFile) {
    auto r = tracks::kml(fixture("route.kml"));
    ASSERT_TRUE(r);
    // The second line is a ring, so it ends on its first position.
    const Raw expected{{{{38.9, 55.7}, {38.95, 55.71}, {39.0, 55.75}, {39.1, 55.72}},
                        {{39.2, 55.6}, {39.25, 55.6}, {39.25, 55.65}, {39.2, 55.6}}},
                       {{39.05, 55.8}, {38.8, 55.65}}};
    EXPECT_EQ(*r, expected);
}

// The reader fed in pieces of every size gives what it gives for the whole text decoded
// with replacement: pieces cut inside tags, tuples, characters and invalid sequences.
TEST(KmlStream, AnyCutGivesTheWholeReading) {
    // Several texts stop inside a tag or a list, because the outcome of finish() is compared as a
    // whole, errors included. Among the invalid bytes, C0 AF is an overlong form and ED A0 80 an
    // encoded surrogate, neither of which is valid UTF-8.
    std::vector<std::string> texts = {
        "<MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
        "<LineString><coordinates>3,4 5,6</coordinates></LineString></MultiGeometry>",
        "<LINESTRING><COORDINATES>1.5,2E1,100 3,4,0</COORDINATES></LINESTRING><point><coordinates>7,8</coordinates>",
        "<coordinates>1,2,0\xC2\xA0"
        "3,4,5\t6,7x 8,9,\xC3\xA9 +1,-2\r\n.5,5.,\xE3\x80\x80"
        "9,9\xE2\x80\xA8"
        "1,1</coordinates>",
        // Invalid bytes, a character cut short, a stray continuation, inside tuples and tags.
        "<coordinates>1,2\xE2\x80 3,4\xC0\xAF 5,6\x80 7,8\xF0\x9F\x98 \xED\xA0\x80 9,9</coordinates>"
        "<Po\xFFint><coordinates \xE0\x80>1,1 2,2</coordinates>\xC2",
        // Tags inside the list, between "<coordinates" and its '>', and one a line after.
        "<Point><coordinates <LineString>>1,2 <point 3,4</coordinates><coordinates>5,6 7,8</coordinates>",
        "<LinearRing>  <Point>x</Point>   <coordinates>\n\n  1,2\n  3,4\n  5,6\n</coordinates></LinearRing>",
        "<coordinates></coordinates><coordinates>   </coordinates><coordinates>1,2 3,4",
        "<coordinates",
        "<coordinates>1,2 3,4</coordinates",
        "<coordinates 1,2",
        "no tags at all",
        "",
        fixture("route.kml"),
    };
    for (const std::string& text : texts) {
        // The reference is decoded first, while the stream below gets the raw bytes and has to
        // make the same replacements itself, even when a character is split between two pieces.
        const auto whole = tracks::kml(gas_core::text::utf8_lossy(text));
        // The sizes run from single bytes to the whole text at once; the max gives the empty text
        // one round too, where finish() is called with nothing fed. Every size rereads the text,
        // so the work grows with the square of its length: keep the texts short.
        for (std::size_t size = 1; size <= std::max<std::size_t>(text.size(), 1); ++size) {
            tracks::KmlStream stream;
            for (std::size_t at = 0; at < text.size(); at += size) stream.feed(std::string_view(text).substr(at, size));
            EXPECT_EQ(stream.finish(), whole) << text.substr(0, 60) << " in pieces of " << size;
        }
    }
}

TEST(Kmz, EntryChoice) {
    auto sub = tracks::kmz(fixture("sub_folder.kmz"));
    ASSERT_THAT(sub, IsOk());
    EXPECT_EQ(*sub, (Raw{{}, {{37.5, 55.5}}}));

    // GDAL's layout: doc.kml only links layers/route.kml.
    auto gdal = tracks::kmz(fixture("route_gdal.kmz"));
    ASSERT_THAT(gdal, IsOk());
    // As many lines as route.kml gives, so the linked layer was read.
    ASSERT_EQ(gdal->lines.size(), 2u);
    EXPECT_EQ(gdal->lines[0].front(), (RawPair{38.9, 55.7}));
    EXPECT_EQ(gdal->points.size(), 2u);
}

// A document of many lines whose lists run across the reader's pieces, archived: the lines
// and points of the KML itself.
TEST(Kmz, LargeEntryReadAsItInflates) {
    std::string doc = "<kml><Document>";
    // A fixed start and unsigned arithmetic that wraps at 2^64 give the same document on each run.
    std::uint64_t s = 3;
    for (int line = 0; line < 40; ++line) {
        doc += line % 7 == 3 ? "<Placemark><Point><coordinates>" : "<Placemark><LineString><coordinates>\n";
        for (int i = 0; i < 3000; ++i) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            // Longitudes start with 30 to 39, latitudes run from 50.5 to 59.5. The fraction is not
            // padded with zeros, so tuples differ in length and the reader's pieces end at varying
            // places within them.
            doc += std::to_string(30 + (s >> 40) % 10) + "." + std::to_string((s >> 8) % 1000000) + "," +
                   std::to_string(50 + (s >> 20) % 10) + ".5,0" + (i % 5 ? " " : "\n      ");
        }
        doc += line % 7 == 3 ? "</coordinates></Point></Placemark>\n" : "</coordinates></LineString></Placemark>\n";
    }
    doc += "</Document></kml>";
    // Keeps the document above 1 MiB if the loops are ever changed, or it might no longer span
    // several pieces.
    ASSERT_GT(doc.size(), std::size_t{1} << 20);

    const auto path = std::filesystem::temp_directory_path() / "gas-kmz-large-entry.kmz";
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The final 0 leaves the buffer with the caller: libzip does not copy it, so doc must stay
    // alive and unchanged until zip_close has read it.
    zip_source_t* source = zip_source_buffer(archive, doc.data(), doc.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, "doc.kml", source, ZIP_FL_ENC_UTF_8), 0);
    // The archive is written only here, so the file can be read back only after this call.
    ASSERT_EQ(zip_close(archive), 0);
    const std::string bytes = gas_core::files::read_file(path).value_or("");
    // Removed before the checks, so that a failing one leaves no file behind.
    std::filesystem::remove(path);

    const auto packed = tracks::kmz(bytes);
    ASSERT_TRUE(packed);
    const auto plain = tracks::kml(doc);
    ASSERT_TRUE(plain);
    // Counted from the loops above rather than from either reading, so an equal loss in both would
    // still show. Each of the 3000 tuples in a point list is one point.
    EXPECT_EQ(packed->lines.size(), 34u);
    EXPECT_EQ(packed->points.size(), 6u * 3000u);
    EXPECT_EQ(*packed, *plain);
}

TEST(Kmz, Failures) {
    auto none = tracks::kmz(fixture("no_kml.kmz"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().detail, "В архиве KMZ нет файла KML.");

    auto not_zip = tracks::kmz(fixture("not_zip.kmz"));
    ASSERT_FALSE(not_zip);
    // The Russian part is followed by the zip library's own text.
    EXPECT_EQ(not_zip.error().detail, "Архив KMZ не читается: Not a zip archive");
    EXPECT_FALSE(not_zip.error().unreadable);

    auto bomb = tracks::kmz(fixture("bomb.kmz"));
    ASSERT_FALSE(bomb);
    // The limit applies to the unpacked size of the KML, not to the size of the archive.
    EXPECT_EQ(bomb.error().detail, "Архив KMZ не читается: файл KML в нём распаковывается больше чем в 256 МиБ.");
}

// Coordinates read by the route readers' quick way for plain decimals, bit for bit as the
// general readers read them: parse_number for KML, the JSON layer for GeoJSON.
TEST(RouteNumbers, PlainDecimalsAsTheGeneralReaders) {
    // 9007199254740992 is 2^53; the next integer has no exact double, so these rows test rounding.
    // 12345678901234567890 fits only an unsigned 64-bit integer. Spellings such as ".5" and "-01"
    // are not JSON, and the last rows include texts like "1.5.2" that are no plain decimals:
    // refusals have to agree as well.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "0.0",
        "-0.0",
        "7",
        "-7",
        "+7",
        "1.",
        ".5",
        "-.5",
        "00.5",
        "-01",
        "0.1",
        "39.1234567890123",
        "7400000.123",
        "9007199254740992",
        "9007199254740993",
        "-9007199254740993",
        "900719925474099.3",
        "9007199254740993.0",
        "1234567890123456789",
        "12345678901234567890",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1.7976931348623157",
        "5e1",
        "5E-1",
        ".",
        "-",
        "+",
        "1.5.2",
        "inf",
        "nan",
    };
    std::uint64_t s = 7;
    for (int i = 0; i < 2000; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        std::string text = (s >> 50) & 1 ? "-" : "";
        // Shifting by 0 to 39 bits varies the length, up to 20 digits.
        const std::string digits = std::to_string(s >> (s % 40));
        // The point may fall anywhere: the digits 1234 give ".1234" at 0, "12.34" at 2, and "1234"
        // without a point at 4.
        const std::size_t point = (s >> 45) % (digits.size() + 1);
        text.append(digits, 0, point);
        if (point < digits.size()) text.append(".").append(digits, point);
        texts.push_back(std::move(text));
    }
    // Comparing the bits tells -0.0 from 0.0, which == treats as equal, and shows a difference in
    // the last binary digit.
    auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    for (const std::string& t : texts) {
        const auto kml = tracks::kml("<Point><coordinates>" + t + "," + t + "</coordinates></Point>");
        ASSERT_TRUE(kml) << t;
        const auto general = gas_core::parse_number(t);
        // Where parse_number refuses the text, the tuple must be dropped and the reading still
        // succeed with no point.
        ASSERT_EQ(kml->points.size(), general ? 1u : 0u) << t;
        if (general) {
            EXPECT_EQ(bits(kml->points[0].lon), bits(*general)) << t;
            EXPECT_EQ(bits(kml->points[0].lat), bits(*general)) << t;
        }
        const std::string json = R"({"type":"MultiPoint","coordinates":[[)" + t + "," + t + "]]}";
        const auto quick = tracks::geojson::read(json);
        const auto parsed = tracks::geojson::parse(json);
        ASSERT_EQ(quick.has_value(), parsed.has_value()) << t;
        // Both refused the text, as JSON does for "+7", so there is nothing to compare.
        if (!parsed) continue;
        Raw walked;
        tracks::geojson::walk(*parsed, walked);
        // Equal counts make the shared index below valid for both lists.
        ASSERT_EQ(quick->points.size(), walked.points.size()) << t;
        for (std::size_t i = 0; i < walked.points.size(); ++i) {
            EXPECT_EQ(bits(quick->points[i].lon), bits(walked.points[i].lon)) << t;
            EXPECT_EQ(bits(quick->points[i].lat), bits(walked.points[i].lat)) << t;
        }
    }
}
