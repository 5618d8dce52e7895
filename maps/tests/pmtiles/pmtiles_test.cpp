/*
 * Checks the archive reader by writing PMTiles bytes to a temporary folder, opening them and
 * comparing tiles or exact error texts. Well-formed archives come from the writer with chosen
 * compressions and leaf sizes. Damaged ones are made by patching header fields or cutting the
 * bytes, and directories the writer would not make are built varint by varint with `put_varint`,
 * `tile_directory` and `crafted`. Header and root faults must show at open, while faults in leaves
 * and tiles show only when a lookup reaches them. The cache tests depend on the order of their
 * lookups, because each open archive keeps the leaves it has read.
 */
#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include "pmtiles/pmtiles_internal.hpp"

#include "map_fixtures.hpp"

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <random>
#include <array>
#include <sys/stat.h>
#include <thread>

namespace calvetrum_maps {
namespace {

using gas_core::files::path_utf8;
using test::found;
using test::TempDir;

// Success gives the text "opened", so a wrongly accepted archive fails the comparison with a
// readable message instead of a bad access to the error.
std::string open_error(const std::filesystem::path& p) {
    auto a = Pmtiles::open(p);
    return a ? std::string("opened") : a.error().message();
}

// Overwrites eight bytes in place, lowest byte first as the header stores its numbers, and leaves
// the length alone. The bytes must already reach `at + 8`. Offset 8 holds the root directory's
// offset, 16 its length and 64 the length of the tile data.
void patch_u64(std::string& bytes, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Holds 1 + 4 + 16 = 21 tiles. They are gzipped only for tile compression 2, so that the stored
// bytes agree with what the header says of them.
std::string small_archive(std::uint8_t internal = 2, std::uint8_t tiles = 1) {
    return writer::write_archive(test::pyramid(0, 2, tiles == 2), test::options(internal, tiles));
}

TEST(PmtilesOpen, RefusesWhatIsNoVersion3Archive) {
    TempDir dir;
    const std::string good = small_archive();
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Copies the good archive and changes one byte, so a refusal can only come from that byte.
    auto with = [&](std::size_t at, char v) {
        std::string b = good;
        b[at] = v;
        return b;
    };
    // The header is 127 bytes long, so "short" lacks just its last byte. Byte 7 is the version, 97
    // the compression of the directories and 98 that of the tiles.
    const Case cases[] = {
        {"short", good.substr(0, 126)},
        {"magic", with(0, 'p')},
        {"version2", with(7, 2)},
        {"internal3", with(97, 3)},
        {"tiles3", with(98, 3)},
        {"tiles4", with(98, 4)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = test::archive_file(dir, c.name, c.bytes);
        EXPECT_EQ(open_error(p), path_utf8(p) + " — не файл карты PMTiles версии 3");
    }
}

TEST(PmtilesOpen, ReadAndDamageFailures) {
    TempDir dir;
    std::string good = small_archive();

#ifdef _WIN32  // the system's own wording differs there; the code is the same
    EXPECT_TRUE(open_error(dir / "missing.pmtiles")
                    .starts_with("не удалось прочитать " + path_utf8(dir / "missing.pmtiles") + ": "));
    EXPECT_TRUE(open_error(dir / "missing.pmtiles").ends_with(" (os error 2)"));
#else
    EXPECT_EQ(open_error(dir / "missing.pmtiles"), "не удалось прочитать " + path_utf8(dir / "missing.pmtiles") +
                                                       ": No such file or directory (os error 2)");
#endif

    std::string zero_root = good;
    // A root of length 0 differs from a root with no entries, which still needs one byte for its
    // count and opens normally.
    patch_u64(zero_root, 16, 0);
    const auto p1 = test::archive_file(dir, "zero-root", zero_root);
    EXPECT_EQ(open_error(p1), "файл карты " + path_utf8(p1) + " повреждён");

    // A root range beyond the file, and one of absurd length: a failed read, never a buffer
    // of that size.
    for (std::uint64_t length : {std::uint64_t{1} << 20, std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
        // The root starts at 127, so for the largest length a 64-bit sum of offset and length
        // wraps to 126, which looks like a place inside the file. The range has to be refused in
        // that case too.
        std::string past_end = good;
        patch_u64(past_end, 16, length);
        const auto p = test::archive_file(dir, "past-end", past_end);
        EXPECT_EQ(open_error(p), "не удалось прочитать " + path_utf8(p) + ": unexpected end of file") << length;
    }
    std::string far_offset = good;
    // The offset is 2^64 - 3, so adding a root length of 3 or more wraps round to a small number.
    patch_u64(far_offset, 8, ~std::uint64_t{0} - 2);
    const auto p2 = test::archive_file(dir, "far", far_offset);
    EXPECT_EQ(open_error(p2), "не удалось прочитать " + path_utf8(p2) + ": unexpected end of file");
}

TEST(PmtilesOpen, RootOfOneZeroByteOpensEmpty) {
    TempDir dir;
    // Internal compression 1 stores directories as they are, which lets the root be edited without
    // a gzip step.
    std::string bytes = small_archive(1);
    // Root = the single byte 0 (no entries), stored uncompressed.
    bytes[127] = 0;
    patch_u64(bytes, 16, 1);
    auto a = Pmtiles::open(test::archive_file(dir, "r", bytes));
    ASSERT_TRUE(a) << a.error().message();
    // `found` turns an error into text, so equality with an empty optional proves both that there
    // is no tile and that the lookup did not fail.
    for (std::uint8_t z = 0; z <= 2; ++z) EXPECT_EQ(test::found((*a)->tile(z, 0, 0)), std::optional<std::string>());
}

TEST(PmtilesOpen, HeaderValues) {
    TempDir dir;
    auto o = test::options(2, 1);
    o.bounds = std::array<double, 4>{35.1248, 54.1951, 40.2559, 57.0015};
    // The declared zooms 1 to 14 are wider than the tiles written, zooms 1 and 2, so the values
    // must come from the header and not from the tiles.
    o.min_zoom = 1;
    o.max_zoom = 14;
    auto a = Pmtiles::open(test::archive_file(dir, "h", writer::write_archive(test::pyramid(1, 2, false), o)));
    ASSERT_TRUE(a);
    // Bounds are stored as whole ten-millionths of a degree, 35.1248 as 351248000, so four
    // decimals survive the round trip and need no tolerance.
    EXPECT_EQ((*a)->bounds(), (std::array<double, 4>{35.1248, 54.1951, 40.2559, 57.0015}));
    EXPECT_EQ((*a)->min_zoom(), 1);
    EXPECT_EQ((*a)->max_zoom(), 14);
}

// Every directory shape the writers make: root only, one to three leaf levels, each
// internal compression, plain and gzip tiles, with and without contiguous offsets.
TEST(PmtilesTile, EveryTileOfEveryShape) {
    TempDir dir;
    struct Case {
        const char* name;
        writer::Options options;
    };
    // Without contiguous offsets every entry spells out its own offset, which exercises the other
    // way of reading that column.
    auto no_contiguous = test::options(2, 1, 7);
    no_contiguous.contiguous_offsets = false;
    const Case cases[] = {
        {"root gzip tiles", test::options(2, 2)},      {"root internal 0", test::options(0, 1)},
        {"root internal 1", test::options(1, 0)},      {"leaves", test::options(2, 2, 16)},
        {"leaves internal 1", test::options(1, 1, 5)}, {"two levels", test::options(2, 1, 4, 2)},
        {"three levels", test::options(0, 2, 3, 3)},   {"explicit offsets", no_contiguous},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture must gzip its tiles exactly when the options declare it, since the writer is
        // handed the tile bytes ready made.
        const bool gz = c.options.tile_compression == 2;
        auto a =
            Pmtiles::open(test::archive_file(dir, c.name, writer::write_archive(test::pyramid(0, 4, gz), c.options)));
        ASSERT_TRUE(a) << a.error().message();
        // Visits 1 + 4 + 16 + 64 + 256 = 341 tiles. With small leaves this crosses every leaf
        // border, where a search is most easily off by one.
        for (std::uint8_t z = 0; z <= 4; ++z)
            for (std::uint32_t x = 0; x < (1u << z); ++x)
                for (std::uint32_t y = 0; y < (1u << z); ++y) {
                    auto t = (*a)->tile(z, x, y);
                    ASSERT_TRUE(t && *t) << int(z) << "/" << x << "/" << y;
                    // The expected bytes are the plain ones even for gzip archives: a lookup hands
                    // tiles out inflated.
                    ASSERT_EQ(**t, test::tile_bytes(z, x, y));
                }
        EXPECT_EQ(test::found((*a)->tile(5, 0, 0)), std::optional<std::string>());
        // Zoom 4 has columns and rows 0 to 15, so 16 is the first one outside. It must give no
        // tile rather than the bytes of whichever tile its number would map to.
        EXPECT_EQ(test::found((*a)->tile(4, 16, 0)), std::optional<std::string>());
        EXPECT_EQ(test::found((*a)->tile(4, 0, 16)), std::optional<std::string>());
    }
}

TEST(PmtilesTile, ZoomLimitsAndTheDeepestZoom) {
    TempDir dir;
    const std::uint32_t last = (1u << 31) - 1;
    auto o = test::options(2, 1);
    auto a = Pmtiles::open(test::archive_file(dir, "z31", writer::write_archive({{31, last, 5, "deep"}}, o)));
    ASSERT_TRUE(a);
    EXPECT_EQ(test::found((*a)->tile(31, last, 5)), std::optional<std::string>("deep"));
    EXPECT_EQ(test::found((*a)->tile(31, last, 6)), std::optional<std::string>());
    // A 32-bit `1u << z` is undefined from zoom 32 on, so such zooms have to be answered before
    // any arithmetic of that kind.
    for (std::uint8_t z : {32, 40, 255}) EXPECT_EQ(test::found((*a)->tile(z, 0, 0)), std::optional<std::string>());
}

// Zoom 32 and above answer "no tile" before any read: even an archive whose every read
// fails gives no error there.
TEST(PmtilesTile, NoReadForImpossibleTiles) {
    TempDir dir;
    std::string bytes = writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1, 2));
    const auto p = test::archive_file(dir, "cut", bytes);
    auto a = Pmtiles::open(p);
    ASSERT_TRUE(a);
    std::filesystem::resize_file(p, 200);  // the open archive keeps its handle
    // This lookup needs bytes past the cut and must fail. It proves that reads really are broken,
    // without which the two answers below would show nothing.
    EXPECT_FALSE((*a)->tile(3, 1, 1).has_value());
    EXPECT_EQ(test::found((*a)->tile(32, 0, 0)), std::optional<std::string>());
    // Zoom 2 ends at column 3, so column 4 is also turned away without a read.
    EXPECT_EQ(test::found((*a)->tile(2, 4, 0)), std::optional<std::string>());
}

// Finds (x, y) of tile id `id` at zoom z by search; tests only.
std::pair<std::uint32_t, std::uint32_t> tile_of(std::uint8_t z, std::uint64_t id) {
    // Tries up to 4^z pairs, 1024 at zoom 5, so it suits low zooms only. It uses nothing but
    // `tile_id`, and so makes no second assumption about the numbering.
    for (std::uint32_t x = 0; x < (1u << z); ++x)
        for (std::uint32_t y = 0; y < (1u << z); ++y)
            if (tile_id(z, x, y) == id) return {x, y};
    ADD_FAILURE() << "no tile " << id;
    return {0, 0};
}

TEST(PmtilesTile, RunLengthServesConsecutiveIds) {
    TempDir dir;
    // Zoom 5 holds ids 341 to 1364; id 400 with a run of 3 serves 400, 401 and 402.
    auto [x, y] = tile_of(5, 400);
    auto a = Pmtiles::open(
        test::archive_file(dir, "runs", writer::write_archive({{5, x, y, "same", 3}}, test::options(2, 1))));
    ASSERT_TRUE(a);
    for (std::uint64_t id : {400, 401, 402}) {
        auto [tx, ty] = tile_of(5, id);
        EXPECT_EQ(test::found((*a)->tile(5, tx, ty)), std::optional<std::string>("same")) << id;
    }
    // The ids on both sides of the run: 399 comes before the first entry, and 403 = 400 + 3 is the
    // first id the run no longer covers.
    for (std::uint64_t id : {399, 403}) {
        auto [tx, ty] = tile_of(5, id);
        EXPECT_EQ(test::found((*a)->tile(5, tx, ty)), std::optional<std::string>()) << id;
    }
}

TEST(PmtilesTile, DamagedTiles) {
    TempDir dir;
    // Tiles are listed by zoom, then x, then y, so indexes 3 and 4 are 1/1/0 and 1/1/1, and index
    // 5 is 2/0/0.
    auto tiles = test::pyramid(0, 2, true);
    tiles[3].data = "not gzip at all";
    // Inflates to 20 MiB from some 20 KiB: past the 16 MiB limit of a tile.
    tiles[4].data = writer::gzip(std::string(20u << 20, '\0'));
    const auto p = test::archive_file(dir, "bad", writer::write_archive(tiles, test::options(2, 2)));
    auto a = Pmtiles::open(p);
    ASSERT_TRUE(a);
    const std::string damaged = "файл карты " + path_utf8(p) + " повреждён";
    for (int i : {3, 4}) {
        auto t = (*a)->tile(tiles[i].z, tiles[i].x, tiles[i].y);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error().message(), damaged);
    }
    // Damage belongs to the one tile: the same open archive goes on serving its neighbours.
    EXPECT_EQ(test::found((*a)->tile(tiles[5].z, tiles[5].x, tiles[5].y)),
              std::optional<std::string>(test::tile_bytes(tiles[5].z, tiles[5].x, tiles[5].y)));

    // A stored tile of 17 MiB is refused without being handed out.
    auto big = Pmtiles::open(test::archive_file(
        dir, "big", writer::write_archive({{0, 0, 0, std::string(17u << 20, 'a')}}, test::options(2, 1))));
    ASSERT_TRUE(big);
    EXPECT_EQ(big.value()->tile(0, 0, 0).error().kind, PmtilesError::Kind::Damaged);
}

TEST(PmtilesOpen, DirectoryInflatingPastItsLimitIsDamage) {
    TempDir dir;
    std::string bytes = small_archive(2);
    const std::string bomb = writer::gzip(std::string(65u << 20, '\0'));
    // The new root offset is the archive's present size, so it must be patched before the
    // directory is appended there.
    patch_u64(bytes, 8, bytes.size());
    patch_u64(bytes, 16, bomb.size());
    bytes += bomb;
    const auto p = test::archive_file(dir, "bomb", bytes);
    EXPECT_EQ(open_error(p), "файл карты " + path_utf8(p) + " повреждён");
}

TEST(PmtilesOpen, ArchiveCutShortIsRefused) {
    TempDir dir;
    // Cut in the tile data, and cut in the leaves (as a file still being written is).
    const std::string tiles_cut = writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1));
    // Leaves of 4 entries put leaf directories between the root and the tile data, and cutting to
    // 200 bytes leaves little more than the 127-byte header.
    const std::string leaves = writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1, 4));
    for (const auto& [name, bytes] :
         {std::pair{"tiles", tiles_cut.substr(0, tiles_cut.size() - 10)}, std::pair{"leaves", leaves.substr(0, 200)}}) {
        SCOPED_TRACE(name);
        const auto p = test::archive_file(dir, name, bytes);
        EXPECT_EQ(open_error(p), "не удалось прочитать " + path_utf8(p) + ": unexpected end of file");
    }
}

TEST(PmtilesTile, TileBeyondTheEndFailsAsARead) {
    TempDir dir;
    std::string bytes = writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1));
    // The header's tile data ends 10 bytes short of the last tile's.
    patch_u64(bytes, 64, 1);
    // With the declared tile data length lowered to 1, the check at open passes on the shortened
    // file, and the missing bytes are noticed only when a tile is read.
    const auto p = test::archive_file(dir, "t", bytes.substr(0, bytes.size() - 10));
    auto a = Pmtiles::open(p);
    ASSERT_TRUE(a);
    // The last tile in id order lies past the cut.
    std::uint32_t lx = 0, ly = 0;
    // Ids at zoom 3 run from 21 to 84, so starting from 0 lets the first tile looked at replace
    // it.
    std::uint64_t best = 0;
    for (std::uint32_t x = 0; x < 8; ++x)
        for (std::uint32_t y = 0; y < 8; ++y)
            if (tile_id(3, x, y) > best) best = tile_id(3, x, y), lx = x, ly = y;
    auto t = (*a)->tile(3, lx, ly);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), "не удалось прочитать " + path_utf8(p) + ": unexpected end of file");
    // Tile 0/0/0 has id 0 and lies far from the cut, so it is still served after the failed read.
    EXPECT_TRUE((*a)->tile(0, 0, 0).has_value());
}

// ---- crafted directories --------------------------------------------------------------

void put_varint(std::string& out, std::uint64_t v) {
    // Writes seven bits at a time, lowest first, with the top bit set on every byte but the last.
    // For example, 300 becomes 0xAC 0x02, and 0 still takes one byte.
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// `n` entries from id `first` on, one id apart, each one byte at the data's offset 0.
std::string tile_directory(std::uint64_t first, std::uint64_t n) {
    // A directory is stored column by column: the count, all ids, all run lengths, all lengths,
    // all offsets. For `first` 5 and `n` 3 this gives 3, then 5 1 1, then three columns of 1 1 1.
    // `n` must be at least 1, as `n - 1` is unsigned and would wrap at 0.
    std::string out;
    put_varint(out, n);
    put_varint(out, first);
    out.append(n - 1, '\x01');  // deltas
    out.append(n, '\x01');      // run lengths
    out.append(n, '\x01');      // lengths
    // Offsets are stored plus one, because the value 0 is kept for "right after the previous
    // entry".
    out.append(n, '\x01');      // offset values: offset 0
    return out;
}

// An archive of gzip directories as given (the leaves one after another), one plain tile
// byte "t", zooms 0 to 15 over the whole world.
std::string crafted(const std::string& root, const std::string& leaves = {}) {
    std::string h = "PMTiles";
    h.push_back(3);
    const std::uint64_t leaf_offset = 127 + root.size(), data_offset = leaf_offset + leaves.size();
    // In header order: root offset and length, metadata offset and length (none here), leaf offset
    // and length, tile data offset and length, and three counts left at 0. They fill bytes 8 to
    // 95.
    for (std::uint64_t v : {std::uint64_t{127}, std::uint64_t{root.size()}, std::uint64_t{0}, std::uint64_t{0},
                            leaf_offset, std::uint64_t{leaves.size()}, data_offset, std::uint64_t{1}, std::uint64_t{0},
                            std::uint64_t{0}, std::uint64_t{0}})
        for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    // The length is given because the literal starts with a zero byte and would otherwise end up
    // empty. Its bytes 96 to 101 declare gzip directories (2), uncompressed tiles (1) and zooms 0
    // to 15.
    h += std::string("\0\x02\x01\x01\0\x0f", 6);
    for (std::int32_t v : {-1'800'000'000, -850'000'000, 1'800'000'000, 850'000'000})
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    // Brings the header to 7 + 1 + 88 + 6 + 16 + 9 = 127 bytes, the length `leaf_offset` above
    // counts on.
    h.append(9, '\0');
    return h + root + leaves + "t";
}

// The tile of an id: the inverse of the Hilbert numbering, checked against `tile_id`.
std::array<std::uint32_t, 3> tile_of(std::uint64_t id) {
    // First subtracts whole zooms, then rebuilds x and y from two bits per step. For id 20 zooms 0
    // and 1 take 5 ids, leaving z = 2 and t = 15. Step s = 1 gives (1, 0) and step s = 2 gives (3,
    // 0), so the tile is 2/3/0.
    std::uint32_t z = 0;
    std::uint64_t lower = 0;
    while (id >= lower + (std::uint64_t{1} << (2 * z))) lower += std::uint64_t{1} << (2 * z++);
    std::uint64_t t = id - lower, x = 0, y = 0;
    for (std::uint64_t s = 1; s < (std::uint64_t{1} << z); s *= 2) {
        const std::uint64_t rx = 1 & (t / 2), ry = 1 & (t ^ rx);
        if (ry == 0) {
            // Turns the smaller square built so far into the position it has within its quadrant.
            // This must come before the quadrant's own offset is added below, since the flip is
            // valid only for values under `s`.
            if (rx == 1) x = s - 1 - x, y = s - 1 - y;
            std::swap(x, y);
        }
        x += s * rx;
        y += s * ry;
        t /= 4;
    }
    // Ties this inverse to the function under test, so a slip here shows as its own failure and
    // not as a puzzling lookup result.
    EXPECT_EQ(tile_id(static_cast<std::uint8_t>(z), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), id);
    return {z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

TileResult tile_at(const Pmtiles& archive, std::uint64_t id) {
    const auto [z, x, y] = tile_of(id);
    return archive.tile(static_cast<std::uint8_t>(z), x, y);
}

TEST(PmtilesBudget, DirectoriesBeyondTheEntryLimitAreDamage) {
    TempDir dir;
    const std::string damaged = "повреждён";
    struct Case {
        const char* name;
        std::string root;
        bool opens;
    };
    // A 65 kB root that inflates to 64 MiB and claims 64 Mi entries; a valid root of one
    // entry more than allowed; one of exactly as many; and a root whose bytes run past what
    // its entries can take.
    std::string claims = std::string(64u << 20, '\0');
    // These four bytes are the varint 0x20 << 21 = 2^26, that is 64 Mi. Replacing in place keeps
    // the total at 64 MiB, so there is about a byte for each claimed entry.
    claims.replace(0, 4, "\x80\x80\x80\x20");
    // One entry has four varints of at most ten bytes each, so 1000 further bytes are more than it
    // could ever use.
    std::string padded = tile_directory(0, 1) + std::string(1000, '\x01');
    const Case cases[] = {
        {"claims 64 Mi", writer::gzip(claims), false},
        {"one entry too many", writer::gzip(tile_directory(0, max_directory_entries + 1)), false},
        {"as many as allowed", writer::gzip(tile_directory(0, max_directory_entries)), true},
        {"bytes past its entries", writer::gzip(padded), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = test::archive_file(dir, c.name, crafted(c.root));
        auto a = Pmtiles::open(p);
        if (!c.opens) {
            ASSERT_FALSE(a);
            EXPECT_EQ(a.error().message(), "файл карты " + path_utf8(p) + " повреждён");
            continue;
        }
        ASSERT_TRUE(a) << a.error().message();
        // The ids run from 0 to the limit less one: the last one is served, and the next is a
        // plain "no tile", not an error.
        EXPECT_EQ(found(tile_at(**a, max_directory_entries - 1)), std::optional<std::string>("t"));
        EXPECT_EQ(found(tile_at(**a, max_directory_entries)), std::nullopt);
    }
}

// Leaves of the largest allowed size: the cache keeps at most its byte budget of them.
TEST(PmtilesBudget, LeafCacheHoldsAFixedNumberOfBytes) {
    TempDir dir;
    constexpr std::uint64_t per_leaf = max_directory_entries;
    constexpr std::size_t leaves = 8;
    // One string per directory column, because each column must be complete for all leaves before
    // the next one begins.
    std::string stored, root_ids, root_runs, root_lengths, root_offsets;
    for (std::size_t i = 0; i < leaves; ++i) {
        const std::string leaf = writer::gzip(tile_directory(i * per_leaf, per_leaf));
        // Ids are stored as differences, so leaf `i` starts at `i * per_leaf` and the leaves cover
        // the ids without gaps.
        put_varint(root_ids, i == 0 ? 0 : per_leaf);
        // A run length of 0 marks an entry that points to a leaf directory instead of a tile.
        put_varint(root_runs, 0);
        put_varint(root_lengths, leaf.size());
        // The offset counts from the start of the leaves, plus one, so it must be taken before
        // this leaf is appended.
        put_varint(root_offsets, stored.size() + 1);
        stored += leaf;
    }
    std::string root;
    put_varint(root, leaves);
    root += root_ids + root_runs + root_lengths + root_offsets;
    auto a = Pmtiles::open(test::archive_file(dir, "big-leaves", crafted(writer::gzip(root), stored)));
    ASSERT_TRUE(a) << a.error().message();
    // The cache is charged for the decoded entries, not for the far smaller gzipped bytes.
    const std::uint64_t leaf_cost = per_leaf * sizeof(Entry);
    const std::size_t fit = static_cast<std::size_t>(leaf_cache_bytes / leaf_cost);
    // The lookups below need one leaf more than fits. If the budget grows or `Entry` shrinks, this
    // stops the test before it asks for ids no leaf holds.
    ASSERT_LT(fit, leaves);
    for (std::size_t i = 0; i < fit; ++i) {
        EXPECT_EQ(found(tile_at(**a, i * per_leaf + 7)), std::optional<std::string>("t"));
        EXPECT_EQ(cached_leaves(**a), i + 1);
    }
    EXPECT_EQ(cached_leaf_bytes(**a), fit * leaf_cost);
    EXPECT_EQ(found(tile_at(**a, fit * per_leaf + 7)), std::optional<std::string>("t"));
    // The leaf that does not fit empties the cache and is then kept alone, so the count falls to 1
    // instead of staying at `fit`.
    EXPECT_EQ(cached_leaves(**a), 1u);
    EXPECT_EQ(cached_leaf_bytes(**a), leaf_cost);

    // A leaf of one entry too many is damage, and is not cached.
    std::string over_root;
    const std::string over = writer::gzip(tile_directory(0, per_leaf + 1));
    put_varint(over_root, 1);
    // The root's single entry: id 0, run length 0 for a leaf, the leaf's length, and offset 0
    // stored as 1.
    for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{over.size()}, std::uint64_t{1}})
        put_varint(over_root, v);
    const auto p = test::archive_file(dir, "over", crafted(writer::gzip(over_root), over));
    auto b = Pmtiles::open(p);
    // Leaves are read on demand, so the oversized one does not stop the archive from opening.
    ASSERT_TRUE(b);
    EXPECT_EQ(found(tile_at(**b, 5)), "<error: файл карты " + path_utf8(p) + " повреждён>");
    EXPECT_EQ(cached_leaves(**b), 0u);
}

#ifndef _WIN32
TEST(PmtilesOpen, NamedPipeIsRefusedWithoutWaiting) {
    TempDir dir;
    const auto p = dir / "x.pmtiles";
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that does not guard against it would hang this test.
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(open_error(p), "не удалось прочитать " + path_utf8(p) + ": это именованный канал, а не файл");
    // A device such as this one never reaches an end of file, so it too has to be refused by its
    // kind.
    EXPECT_EQ(open_error("/dev/zero"), "не удалось прочитать /dev/zero: это устройство, а не файл");
}
#endif

TEST(PmtilesTile, LeafCacheIsEmptiedWholeWhenFull) {
    TempDir dir;
    // One tile per leaf: 85 leaves.
    auto a = Pmtiles::open(
        test::archive_file(dir, "l", writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1, 1))));
    ASSERT_TRUE(a);
    std::vector<std::array<std::uint32_t, 3>> tiles;
    for (std::uint8_t z = 0; z <= 3; ++z)
        for (std::uint32_t x = 0; x < (1u << z); ++x)
            for (std::uint32_t y = 0; y < (1u << z); ++y) tiles.push_back({z, x, y});
    // Each lookup reads a different leaf. One-entry leaves are tiny, so it is the limit of 64
    // leaves that is reached here and not the byte budget.
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_TRUE((*a)->tile(static_cast<std::uint8_t>(tiles[i][0]), tiles[i][1], tiles[i][2]).value());
    EXPECT_EQ(cached_leaves(**a), 64u);
    ASSERT_TRUE((*a)->tile(static_cast<std::uint8_t>(tiles[0][0]), tiles[0][1], tiles[0][2]).value());
    EXPECT_EQ(cached_leaves(**a), 64u);  // a hit changes nothing
    // The 65th distinct leaf finds the cache full, so the 64 held are dropped and this one
    // remains.
    ASSERT_TRUE((*a)->tile(static_cast<std::uint8_t>(tiles[64][0]), tiles[64][1], tiles[64][2]).value());
    EXPECT_EQ(cached_leaves(**a), 1u);
}

TEST(PmtilesTile, FourLevelsOfLeavesAreDamage) {
    TempDir dir;
    const auto p =
        test::archive_file(dir, "deep", writer::write_archive(test::pyramid(0, 3, false), test::options(2, 1, 2, 4)));
    auto a = Pmtiles::open(p);
    // Nesting shows only while a lookup descends, so the archive opens. Three levels of leaves are
    // accepted, as the shapes test shows, and the fourth is refused.
    ASSERT_TRUE(a);
    auto t = (*a)->tile(2, 1, 1);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), "файл карты " + path_utf8(p) + " повреждён");
}

// Many threads on one archive whose cache keeps emptying: every answer stays right.
TEST(PmtilesTile, ConcurrentReadersShareOneArchive) {
    TempDir dir;
    // Zooms 0 to 5 make 1365 tiles, in leaves of 3 that is 455 leaves against a cache of 64, so
    // random lookups keep emptying it while other threads are reading.
    auto a = Pmtiles::open(
        test::archive_file(dir, "c", writer::write_archive(test::pyramid(0, 5, true), test::options(2, 2, 3))));
    ASSERT_TRUE(a);
    // Threads only count mismatches here, and the one check comes after the join, when no thread
    // can still add to the number.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own generator, as one must not be shared without a lock. Seeding
            // with the thread's number repeats the same tiles on every run.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 400; ++i) {
                const auto z = static_cast<std::uint8_t>(random() % 6);
                const std::uint32_t x = random() % (1u << z), y = random() % (1u << z);
                auto got = (*a)->tile(z, x, y);
                if (!got || !*got || **got != test::tile_bytes(z, x, y)) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace calvetrum_maps
