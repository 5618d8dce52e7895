/*
 * Feeds hand-built bytes to the varint reader, the directory decoder and the gzip inflaters.
 * Malformed input and input over a limit must give an empty optional, not a partial result. The
 * exception is the head-only inflater, which may succeed on a stream that breaks after the part it
 * was asked for.
 */
#include "pmtiles/codec_internal.hpp"

#include <pmtiles_writer.hpp>

#include <gtest/gtest.h>

namespace calvetrum_maps::codec {
namespace {

// Writes each value seven bits at a time, lowest first, with the high bit set on all bytes but the
// last: 300 becomes 0xAC 0x02.
std::string varints(std::initializer_list<std::uint64_t> values) {
    std::string out;
    for (auto v : values) {
        while (v >= 0x80) {
            out.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TEST(Varint, Limits) {
    struct Case {
        std::string bytes;
        std::optional<std::uint64_t> value;
    };
    // Nine bytes carry 63 bits, so a tenth may add only the value 0 or 1.
    const Case cases[] = {
        {varints({0}), 0},
        {varints({300}), 300},
        {varints({~std::uint64_t{0}}), ~std::uint64_t{0}},
        {std::string(9, '\xff') + '\x01', ~std::uint64_t{0}},
        {std::string(9, '\xff') + '\x02', std::nullopt},   // a 65th bit
        {std::string(10, '\x80') + '\x00', std::nullopt},  // eleven bytes
        {"\x80", std::nullopt},                            // cut off
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(read_varint(c.bytes, pos), c.value) << testing::PrintToString(c.bytes);
    }
}

TEST(Directory, Decoding) {
    const std::uint64_t max = ~std::uint64_t{0};
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Directory> entries;
        // Cases that leave this out get a limit well above their entry count, so only the last few
        // test the limit.
        std::uint64_t max_entries = 1000;
    };
    // The values come in columns: the count, then all id steps, run lengths, lengths and offsets.
    // Offsets are stored plus one, and zero means right after the previous entry. So {2, 5, 1, 1,
    // 1, 10, 20, 8, 0} gives ids 5 and 6, and offsets 8 - 1 = 7 and 7 + 10 = 17.
    const Case cases[] = {
        {"empty input", "", std::nullopt},
        {"no entries", varints({0}), Directory{}},
        {"one entry, trailing bytes ignored", varints({1, 5, 1, 10, 8, 99, 99}), Directory{{5, 7, 10, 1}}},
        {"offset zero follows the previous entry", varints({2, 5, 1, 1, 1, 10, 20, 8, 0}),
         Directory{{5, 7, 10, 1}, {6, 17, 20, 1}}},
        {"leaf pointer", varints({1, 0, 0, 40, 1}), Directory{{0, 0, 40, 0}}},
        {"first offset zero", varints({1, 5, 1, 10, 0}), std::nullopt},
        {"count above the byte length", varints({100, 1, 1, 1}), std::nullopt},
        {"ids past 64 bits", varints({2, max, 1, 1, 1, 1, 1, 1, 1}), std::nullopt},
        {"run length past 32 bits", varints({1, 0, 1ull << 32, 1, 1}), std::nullopt},
        {"length past 32 bits", varints({1, 0, 1, 1ull << 32, 1}), std::nullopt},
        {"cut in the offsets", varints({2, 0, 1, 1, 1, 1, 1, 1}), std::nullopt},
        {"unfinished varint", varints({1, 0, 1, 1}) + "\x80", std::nullopt},
        {"as many entries as allowed", varints({2, 5, 1, 1, 1, 10, 20, 8, 0}), Directory{{5, 7, 10, 1}, {6, 17, 20, 1}},
         2},
        {"more entries than allowed", varints({2, 5, 1, 1, 1, 10, 20, 8, 0}), std::nullopt, 1},
        {"count above a quarter of the bytes", varints({3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_directory(c.bytes, c.max_entries), c.entries);
    }
}

TEST(Gunzip, MembersGarbageAndLimits) {
    const std::string a = writer::gzip("hello "), b = writer::gzip("world");
    EXPECT_EQ(gunzip(a, 100), std::optional<std::string>("hello "));
    EXPECT_EQ(gunzip(a + b, 100), std::optional<std::string>("hello world"));  // as `gzip -c x y` writes
    EXPECT_EQ(gunzip(a + "junk", 100), std::nullopt);
    // The cut falls in the eight-byte trailer, so the data is whole but its checksum and size
    // cannot be confirmed.
    EXPECT_EQ(gunzip(a.substr(0, a.size() - 3), 100), std::nullopt);
    EXPECT_EQ(gunzip("", 100), std::nullopt);
    EXPECT_EQ(gunzip("plain", 100), std::nullopt);
    const std::string zeros = writer::gzip(std::string(1000, '\0'));
    EXPECT_EQ(gunzip(zeros, 1000), std::optional<std::string>(std::string(1000, '\0')));
    // The limit is inclusive, and output one byte over it is refused rather than shortened.
    EXPECT_EQ(gunzip(zeros, 999), std::nullopt);
}

TEST(Gunzip, HeadOnlyInflatesWhatItGives) {
    const std::string zeros = writer::gzip(std::string(1000, '\0'));
    EXPECT_EQ(gunzip_head(zeros, 10), std::optional<std::string>(std::string(10, '\0')));
    EXPECT_EQ(gunzip_head(writer::gzip("abc"), 10), std::optional<std::string>("abc"));
    // The head of a bomb costs only the head, and a stream broken after it still gives it.
    const std::string bomb = writer::gzip(std::string(64u << 20, 'x'));
    // Dropping the last eight bytes removes the checksum and size, which the head-only read must
    // not need.
    EXPECT_EQ(gunzip_head(bomb.substr(0, bomb.size() - 8), 4), std::optional<std::string>("xxxx"));
    EXPECT_EQ(gunzip_head("plain", 4), std::nullopt);
}

}  // namespace
}  // namespace calvetrum_maps::codec
