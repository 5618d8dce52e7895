/*
 * Checks tracks::shp, which turns the bytes of a .shp file into lines and points or an error text.
 * One test reads fixture files and compares them with a text listing of the same coordinates. The
 * other two build bytes in memory, glued in file order: a 100-byte header, then records of an
 * 8-byte header and content. A last record with a bad length still leaves a successful result with
 * what came before it, while a bad file header, an unsupported type or a count too big for its
 * record fails the whole file.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/tracks/shp.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

using gas_core::tracks::Raw;
using gas_core::tracks::RawPair;
namespace tracks = gas_core::tracks;

namespace {

// Builds .shp bytes record by record.
struct Shp {
    std::string bytes = std::string(100, '\0');
    // Bytes 0 to 3 read as a big-endian number give 0x0000270A, that is 9994, the file code of the
    // format. The rest of the header stays zero, so the cases here also rely on the reader
    // accepting zeros there.
    Shp() {
        bytes[2] = 0x27;
        bytes[3] = 0x0A;
    }
    static void be(std::string& s, std::int32_t v) {
        // Made unsigned first, so a negative value goes out as its two's complement bits: -10
        // becomes FF FF FF F6.
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    // The format mixes byte orders: record headers are big-endian, while the type, counts, part
    // starts and coordinates in the content are little-endian.
    static void le(std::string& s, std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    static void f64(std::string& s, double d) {
        auto u = std::bit_cast<std::uint64_t>(d);
        for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    // A record with the given content; `words` overrides the content length.
    Shp& record(const std::string& content, std::optional<std::int32_t> words = std::nullopt) {
        be(bytes, 1);
        // The length field counts 16-bit words, not bytes: a point of 4 + 8 + 8 = 20 bytes is
        // written as 10. The content is appended in full whatever `words` says, which lets a case
        // claim a length that is not there.
        be(bytes, words.value_or(static_cast<std::int32_t>(content.size() / 2)));
        bytes += content;
        return *this;
    }
    static std::string point(std::int32_t type, double x, double y) {
        std::string c;
        le(c, type);
        f64(c, x);
        f64(c, y);
        return c;
    }
    // Poly content: parts given by start index, counts may be overridden.
    static std::string poly(std::int32_t type, std::vector<std::int32_t> starts, std::vector<RawPair> pts,
                            std::optional<std::int32_t> parts_count = {},
                            std::optional<std::int32_t> points_count = {}) {
        // Type, four zero doubles for the box, two counts, part starts, then x, y pairs; the
        // starts begin at byte 4 + 32 + 8 = 44. Overridden counts change just their own fields,
        // not the arrays that follow.
        std::string c;
        le(c, type);
        for (int i = 0; i < 4; ++i) f64(c, 0);
        le(c, parts_count.value_or(static_cast<std::int32_t>(starts.size())));
        le(c, points_count.value_or(static_cast<std::int32_t>(pts.size())));
        for (auto s : starts) le(c, s);
        for (auto p : pts) f64(c, p.lon), f64(c, p.lat);
        return c;
    }
};

std::string fixture(const char* name) {
    auto bytes = gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "tracks" / name);
    // EXPECT_TRUE does not stop the test: an unreadable file is reported by name and the caller
    // goes on with an empty string.
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

// "line|ring|point x y" rows of a fixture text.
std::vector<std::pair<std::string, RawPair>> rows(const char* name) {
    std::istringstream in(fixture(name));
    std::vector<std::pair<std::string, RawPair>> out;
    std::string kind;
    double x, y;
    while (in >> kind >> x >> y) out.push_back({kind, {x, y}});
    return out;
}

std::vector<RawPair> of_kind(const char* name, const std::string& kind) {
    std::vector<RawPair> out;
    for (auto& [k, p] : rows(name))
        if (k == kind) out.push_back(p);
    return out;
}

void expect_near(const std::vector<RawPair>& got, const std::vector<RawPair>& want, double tol) {
    // A failed ASSERT_EQ leaves this helper but not the calling test. It must come before the
    // loop, which indexes `want` by the size of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].lon, want[i].lon, tol) << i;
        EXPECT_NEAR(got[i].lat, want[i].lat, tol) << i;
    }
}

}  // namespace

TEST(Shp, GdalWrittenFiles) {
    auto line = tracks::shp(fixture("route_gk7.shp"));
    ASSERT_THAT(line, IsOk());
    ASSERT_EQ(line->lines.size(), 1u);
    EXPECT_TRUE(line->points.empty());
    expect_near(line->lines[0], of_kind("route_gk7_plane.txt", "line"), 1e-6);

    auto valves = tracks::shp(fixture("route_gk7_valves.shp"));
    ASSERT_THAT(valves, IsOk());
    EXPECT_TRUE(valves->lines.empty());
    expect_near(valves->points, of_kind("route_gk7_plane.txt", "point"), 1e-6);

    // PolygonZ: one line per ring, closed as stored (GDAL may turn the ring round).
    auto area = tracks::shp(fixture("route_gk7_area.shp"));
    ASSERT_THAT(area, IsOk());
    ASSERT_EQ(area->lines.size(), 1u);
    auto ring = of_kind("route_gk7_plane.txt", "ring");
    auto got = area->lines[0];
    // A closed ring starts and ends at the same point, so reversing it keeps the start in place
    // and point 1 is the first to show the direction.
    if (got.size() == ring.size() && std::abs(got[1].lon - ring[1].lon) > 1) std::reverse(got.begin(), got.end());
    expect_near(got, ring, 1e-6);
}

TEST(Shp, Records) {
    struct Case {
        const char* what;
        Shp file;
        Raw expected;
    };
    std::vector<Case> cases;
    cases.push_back({"points of three types",
                     Shp().record(Shp::point(1, 1, 2)).record(Shp::point(11, 3, 4)).record(Shp::point(21, 5, 6)),
                     {{}, {{1, 2}, {3, 4}, {5, 6}}}});
    // The first record is just type 0 in 4 bytes, the second has length 0 and not even a type.
    // Neither may stop the reader from reaching the point after them.
    cases.push_back({"null shape and empty content",
                     Shp().record(std::string(4, '\0')).record("").record(Shp::point(1, 7, 8)),
                     {{}, {{7, 8}}}});
    // A part runs up to the next start, the last one up to the point count: [0, 2), [2, 3) and [3,
    // 5). The middle one holds a single point and makes no line.
    cases.push_back({"two parts, a one-point part dropped",
                     Shp().record(Shp::poly(3, {0, 2, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})),
                     {{{{0, 0}, {1, 1}}, {{3, 3}, {4, 4}}}, {}}});
    // The ranges are [2, 0), [0, -5) and [-5, 3). The first two are empty, and the last is cut to
    // the points that exist, 0 to 2.
    cases.push_back({"decreasing and negative part starts give empty ranges",
                     Shp().record(Shp::poly(5, {2, 0, -5}, {{0, 0}, {1, 1}, {2, 2}})),
                     {{{{0, 0}, {1, 1}, {2, 2}}}, {}}});
    // The ranges are [0, 3), [3, 0), [0, 1) and [1, 4). Just the first gives a line: the later
    // ones go back over points 0 to 2, and point 3 alone is too short for a line.
    cases.push_back({"parts that go back read no point twice",
                     Shp().record(Shp::poly(3, {0, 3, 0, 1}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}})),
                     {{{{0, 0}, {1, 1}, {2, 2}}}, {}}});
    // 1000 words claim 2000 bytes where 20 are left. The result is still a success and keeps the
    // first point.
    cases.push_back({"a truncated last record ends the reading",
                     Shp().record(Shp::point(1, 1, 2)).record(Shp::point(1, 3, 4), 1000),
                     {{}, {{1, 2}}}});
    cases.push_back({"a negative length ends the reading",
                     Shp().record(Shp::point(1, 1, 2)).record(Shp::point(1, 3, 4), -10),
                     {{}, {{1, 2}}}});
    // Cut to 12 bytes, the content holds the type and x. Its length field says 6 words, which is
    // true, so the next record is found in the right place.
    cases.push_back({"a point record too short for its y is passed over",
                     Shp().record(Shp::point(1, 1, 2).substr(0, 12)).record(Shp::point(1, 3, 4)),
                     {{}, {{3, 4}}}});
    for (auto& c : cases) {
        auto r = tracks::shp(c.file.bytes);
        ASSERT_THAT(r, IsOk()) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(Shp, Failures) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The cases keep bare pointers from c_str(), so this string must outlive them and stay
    // unchanged.
    const std::string not_shp = "Это не шейп-файл (.shp).";
    std::vector<Case> cases;
    // One byte short of the header; the next case has the full 100 bytes and so gets as far as the
    // file code.
    cases.push_back({"too short", std::string(99, '\0'), not_shp.c_str()});
    cases.push_back({"wrong code", std::string(100, '\x01'), not_shp.c_str()});
    // The point read before the unsupported record does not save the file: the outcome is an
    // error, not a partial result.
    cases.push_back({"multipatch", Shp().record(Shp::point(1, 1, 2)).record(Shp::poly(31, {0}, {{0, 0}})).bytes,
                     "Тип фигур 31 в шейп-файле не поддерживается."});
    cases.push_back(
        {"negative type", Shp().record(Shp::point(-7, 0, 0)).bytes, "Тип фигур -7 в шейп-файле не поддерживается."});
    // 0x7FFFFFFF points of 16 bytes each come to 2^35 - 16 bytes, which wraps to -16 in signed
    // 32-bit arithmetic, so a size check done that narrowly would let it through.
    cases.push_back({"point count beyond the record",
                     Shp().record(Shp::poly(3, {0}, {{0, 0}, {1, 1}}, {}, 0x7FFFFFFF)).bytes, not_shp.c_str()});
    cases.push_back(
        {"negative point count", Shp().record(Shp::poly(3, {0}, {{0, 0}, {1, 1}}, {}, -1)).bytes, not_shp.c_str()});
    // 0x40000000 starts of 4 bytes make exactly 2^32 bytes, which wraps to 0 in 32 bits.
    cases.push_back({"part count beyond the record",
                     Shp().record(Shp::poly(3, {0}, {{0, 0}, {1, 1}}, 0x40000000)).bytes, not_shp.c_str()});
    // Built by hand because a multipoint has no part count or starts, so poly() does not fit:
    // after the box comes the count, here a million, and then a single point.
    cases.push_back({"multipoint count beyond the record",
                     [] {
                         std::string c;
                         Shp::le(c, 8);
                         for (int i = 0; i < 4; ++i) Shp::f64(c, 0);
                         Shp::le(c, 1000000);
                         Shp::f64(c, 1);
                         Shp::f64(c, 2);
                         return Shp().record(c).bytes;
                     }(),
                     not_shp.c_str()});
    for (const auto& c : cases) {
        auto r = tracks::shp(c.bytes);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }
}
