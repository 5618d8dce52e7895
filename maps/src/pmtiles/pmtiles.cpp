/*
 * Opens a PMTiles version 3 archive and fetches single tiles from it. Opening checks the header
 * and loads the root directory; a lookup turns zoom, column and row into one number along a
 * Hilbert curve, walks from the root through leaf directories to the entry covering that number,
 * then reads and unpacks its bytes. Leaves are kept in a cache guarded by a mutex, while file
 * reads name their own offset and so share no position. Lengths and counts found in the archive
 * are held against the file size or fixed limits before they are relied on.
 */
#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include "pmtiles/codec_internal.hpp"
#include "pmtiles/pmtiles_internal.hpp"

#include <gas_core/base/files.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace calvetrum_maps {

namespace {

constexpr std::size_t header_size = 127;
constexpr std::string_view end_of_file_text = "unexpected end of file";

// Built byte by byte from the last one down, so neither alignment nor the machine's byte order
// matters: 01 02 followed by six zero bytes gives 0x0201, or 513.
std::uint64_t le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Put together unsigned, so no shift touches a sign bit, and then copied bit for bit: FF FF FF FF
// gives -1.
std::int32_t le32_signed(const unsigned char* p) {
    const std::uint32_t v =
        std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    std::int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// Fills `out` from `offset` on; false on a read error or the end of the file first.
gas_core::Result<bool> read_full(const platform::SharedReadFile& file, std::uint64_t offset, char* out,
                                 std::size_t length) {
    // One read may return less than was asked, so the loop goes on behind what it already has.
    std::size_t done = 0;
    while (done < length) {
        auto got = file.read_at(offset + done, out + done, length - done);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return false;
        done += *got;
    }
    return true;
}

}  // namespace

std::string PmtilesError::message() const {
    switch (kind) {
        case Kind::Read: return "не удалось прочитать " + path + ": " + system;
        case Kind::NotPmtiles: return path + " — не файл карты PMTiles версии 3";
        case Kind::Damaged: break;
    }
    return "файл карты " + path + " повреждён";
}

// All tiles of the lower zooms come first, then this zoom's in curve order. At zoom 1, `lower` is
// 1 and the tiles (0,0), (0,1), (1,1), (1,0) get 1, 2, 3, 4. Needs z up to 31 and x and y below
// 2^z, which `tile` tests before calling.
std::uint64_t tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    // In 64 bits throughout: at zoom 31 the lower zooms alone hold about 2^62 tiles.
    const std::uint64_t lower = ((std::uint64_t{1} << (2 * z)) - 1) / 3;
    const std::uint64_t n = std::uint64_t{1} << z;
    std::uint64_t px = x, py = y, d = 0;
    for (std::uint64_t s = n / 2; s > 0; s /= 2) {
        const std::uint64_t rx = (px & s) != 0 ? 1 : 0;
        const std::uint64_t ry = (py & s) != 0 ? 1 : 0;
        // The bracket numbers the four quadrants 0 to 3 in curve order, and each quadrant holds s
        // * s tiles. At zoom 2, tile (3,0) adds 4 * 3, then 1 * 3; with the 5 tiles of lower zooms
        // its number is 20.
        d += s * s * ((3 * rx) ^ ry);
        // In the two quadrants with `ry` 0 the curve runs turned, so the coordinates are turned to
        // match before the next smaller bit is read. Subtracting from n - 1 flips the higher bits
        // too, but later rounds no longer look at them.
        if (ry == 0) {
            if (rx == 1) {
                px = n - 1 - px;
                py = n - 1 - py;
            }
            std::swap(px, py);
        }
    }
    return lower + d;
}

// The text is made from the member `path_`, as the parameter has been moved from by then; this
// needs `path_` to be declared before `path_text_` in the class.
Pmtiles::Pmtiles(std::filesystem::path path, platform::SharedReadFile file, std::uint64_t file_size)
    : path_(std::move(path)),
      path_text_(gas_core::files::path_utf8(path_)),
      file_(std::move(file)),
      file_size_(file_size) {}

PmtilesError Pmtiles::error(PmtilesError::Kind kind, std::string system) const {
    return PmtilesError{kind, path_text_, std::move(system)};
}

gas_core::Result<std::shared_ptr<Pmtiles>, PmtilesError> Pmtiles::open(const std::filesystem::path& path) {
    auto fail = [&](PmtilesError::Kind kind, std::string system = {}) {
        return std::unexpected(PmtilesError{kind, gas_core::files::path_utf8(path), std::move(system)});
    };
    auto file = platform::SharedReadFile::open(path);
    if (!file) return fail(PmtilesError::Kind::Read, file.error().message());
    auto size = file->size();
    if (!size) return fail(PmtilesError::Kind::Read, size.error().message());

    unsigned char h[header_size];
    auto got = read_full(*file, 0, reinterpret_cast<char*>(h), header_size);
    // A file shorter than the header, and also a failed read of it, is reported as not being an
    // archive.
    if (!got || !*got) return fail(PmtilesError::Kind::NotPmtiles);
    // Byte 7 is the version; bytes 97 and 98 give the compression of directories and tiles. Of the
    // accepted values only 2, gzip, is unpacked later; 0 and 1 are taken as stored plain.
    const bool supported = std::memcmp(h, "PMTiles", 7) == 0 && h[7] == 3 && h[97] <= 2 && h[98] <= 2;
    if (!supported) return fail(PmtilesError::Kind::NotPmtiles);

    // An archive still being written (or cut short) ends before its leaves or its tiles:
    // refused here rather than listed and then failing tile after tile.
    const auto ends_past_file = [&](std::uint64_t offset, std::uint64_t length) {
        // Subtracting keeps a huge offset and length from wrapping round to a small sum. In a file
        // of 100 bytes, offset 90 with length 11 is refused because 11 > 10; an empty section
        // passes wherever it points.
        return length > 0 && (offset > *size || length > *size - offset);
    };
    if (ends_past_file(le64(h + 40), le64(h + 48)) || ends_past_file(le64(h + 56), le64(h + 64)))
        return fail(PmtilesError::Kind::Read, std::string(end_of_file_text));

    std::shared_ptr<Pmtiles> archive(new Pmtiles(path, std::move(*file), *size));
    archive->leaf_offset_ = le64(h + 40);
    archive->data_offset_ = le64(h + 56);
    archive->internal_gzip_ = h[97] == 2;
    archive->tile_gzip_ = h[98] == 2;
    archive->min_zoom_ = h[100];
    archive->max_zoom_ = h[101];
    // Stored in ten-millionths of a degree: 375000000 becomes 37.5.
    for (int i = 0; i < 4; ++i) archive->bounds_[i] = le32_signed(h + 102 + 4 * i) / 10'000'000.0;
    // Comes after the fields above because reading a directory depends on `internal_gzip_`. The
    // root's own range was not tested earlier; `read_bytes` does that.
    auto root = archive->read_directory(le64(h + 8), le64(h + 16));
    if (!root) return std::unexpected(root.error());
    archive->root_ = std::move(*root);
    return archive;
}

gas_core::Result<std::string, PmtilesError> Pmtiles::read_bytes(std::uint64_t offset, std::uint64_t length,
                                                                std::uint64_t limit) const {
    if (length == 0) return std::string();
    // The range is tested against the file before any buffer is made, so a crafted length
    // ends as a failed read rather than an attempt to hold it.
    if (offset > file_size_ || length > file_size_ - offset)
        return std::unexpected(error(PmtilesError::Kind::Read, std::string(end_of_file_text)));
    // Tested after the range, so a length reaching past the file is a read error, and one that
    // fits the file but exceeds the limit is damage.
    if (length > limit) return std::unexpected(error(PmtilesError::Kind::Damaged));
    std::string out(static_cast<std::size_t>(length), '\0');
    auto got = read_full(file_, offset, out.data(), out.size());
    if (!got) return std::unexpected(error(PmtilesError::Kind::Read, got.error().message()));
    // The size was taken at opening; a file cut shorter since then ends up here.
    if (!*got) return std::unexpected(error(PmtilesError::Kind::Read, std::string(end_of_file_text)));
    return out;
}

gas_core::Result<std::string, PmtilesError> Pmtiles::decompress(std::string bytes, bool gzip,
                                                                std::uint64_t limit) const {
    // The limit bounds only what gzip inflates to; plain bytes were already limited when they were
    // read.
    if (!gzip) return bytes;
    auto out = codec::gunzip(bytes, limit);
    if (!out) return std::unexpected(error(PmtilesError::Kind::Damaged));
    return std::move(*out);
}

gas_core::Result<SharedDirectory, PmtilesError> Pmtiles::read_directory(std::uint64_t offset,
                                                                        std::uint64_t length) const {
    auto stored = read_bytes(offset, length, max_directory_bytes);
    if (!stored) return std::unexpected(stored.error());
    // The entry count comes first: a directory claiming more entries than a directory may
    // hold is refused before anything is inflated or reserved.
    constexpr std::size_t count_bytes = 10;
    // A varint takes at most ten bytes, so that much of the directory is enough for its count.
    // Stays empty when the head cannot be inflated or read, which is then refused as damage.
    std::optional<std::uint64_t> count;
    if (internal_gzip_) {
        if (auto head = codec::gunzip_head(*stored, count_bytes)) count = codec::directory_count(*head);
    } else {
        count = codec::directory_count(std::string_view(*stored).substr(0, count_bytes));
    }
    if (!count || *count > max_directory_entries) return std::unexpected(error(PmtilesError::Kind::Damaged));
    // Large directories one at a time: the few real ones cost little waiting, and a crafted
    // archive of many cannot make every tile request hold one.
    constexpr std::uint64_t large_entries = 16u << 10;
    // Once taken, for more than 16384 entries, the lock is held until the function returns, so it
    // covers both inflating and decoding.
    std::unique_lock large(large_decode_mutex_, std::defer_lock);
    if (*count > large_entries) large.lock();
    // No directory of that many entries takes more bytes than this; trailing bytes beyond it
    // would be ignored anyway.
    auto bytes = decompress(std::move(*stored), internal_gzip_, count_bytes + max_entry_bytes * *count);
    if (!bytes) return std::unexpected(bytes.error());
    auto entries = codec::decode_directory(*bytes, max_directory_entries);
    if (!entries) return std::unexpected(error(PmtilesError::Kind::Damaged));
    return std::make_shared<const Directory>(std::move(*entries));
}

// The pointer is copied under the lock, so the caller's leaf stays alive even if the cache is
// emptied right after. The key is the offset within the leaf section, not within the file.
SharedDirectory Pmtiles::cached_leaf(std::uint64_t offset) const {
    std::lock_guard lock(leaf_mutex_);
    auto it = leaf_cache_.find(offset);
    return it == leaf_cache_.end() ? nullptr : it->second;
}

namespace {
std::uint64_t cost_of(const Directory& d) { return d.size() * sizeof(Entry); }
}  // namespace

// Keeps the cache within a number of leaves and a number of bytes. When the new leaf would break
// either limit, the whole cache is emptied instead of choosing leaves to drop; lookups still
// walking an old leaf hold their own pointer to it.
void Pmtiles::cache_leaf(std::uint64_t offset, SharedDirectory leaf) const {
    // Worked out before the leaf is moved into the map, where the pointer would no longer be
    // usable.
    const std::uint64_t cost = cost_of(*leaf);
    std::lock_guard lock(leaf_mutex_);
    if (auto it = leaf_cache_.find(offset); it != leaf_cache_.end()) {
        // Two requests missed the same leaf: the later one replaces the earlier.
        leaf_cache_used_ -= cost_of(*it->second);
        leaf_cache_.erase(it);
    }
    if (leaf_cache_.size() >= leaf_cache_capacity || leaf_cache_used_ + cost > leaf_cache_bytes) {
        leaf_cache_.clear();
        leaf_cache_used_ = 0;
    }
    leaf_cache_[offset] = std::move(leaf);
    leaf_cache_used_ += cost;
}

std::size_t cached_leaves(const Pmtiles& archive) {
    std::lock_guard lock(archive.leaf_mutex_);
    return archive.leaf_cache_.size();
}

std::uint64_t cached_leaf_bytes(const Pmtiles& archive) {
    std::lock_guard lock(archive.leaf_mutex_);
    return archive.leaf_cache_used_;
}

// An empty result means that the archive has no such tile; damage and failed reads come back as
// errors instead.
TileResult Pmtiles::tile(std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
    // From zoom 32 on, the shift by 2 * z in `tile_id` would reach the full width of 64 bits.
    if (z > 31) return std::nullopt;
    const std::uint64_t n = std::uint64_t{1} << z;
    if (x >= n || y >= n) return std::nullopt;
    const std::uint64_t id = tile_id(z, x, y);
    const auto past_end = [this] {
        return std::unexpected(error(PmtilesError::Kind::Read, std::string(end_of_file_text)));
    };

    SharedDirectory dir = root_;
    for (int level = 0;;) {
        // Finds the first entry beginning after the id; the one before it is the only candidate.
        // With entries at 5, 9 and 20 and id 12, this stops at 20 and the candidate is 9.
        auto after = std::upper_bound(dir->begin(), dir->end(), id,
                                      [](std::uint64_t v, const Entry& e) { return v < e.tile_id; });
        if (after == dir->begin()) return std::nullopt;
        const Entry& e = *(after - 1);
        if (e.run_length > 0) {
            // A run shares one stored tile among consecutive ids: from 9 with length 3 it covers
            // 9, 10 and 11, but not 12. The difference cannot wrap, as the candidate never begins
            // after the id.
            if (id - e.tile_id >= e.run_length) return std::nullopt;
            // A sum that wrapped round would point back into the file and read unrelated bytes.
            if (e.offset > std::numeric_limits<std::uint64_t>::max() - data_offset_) return past_end();
            auto stored = read_bytes(data_offset_ + e.offset, e.length, max_tile_bytes);
            if (!stored) return std::unexpected(stored.error());
            auto bytes = decompress(std::move(*stored), tile_gzip_, max_tile_bytes);
            if (!bytes) return std::unexpected(bytes.error());
            return std::optional<std::string>(std::move(*bytes));
        }
        // A run length of 0 marks a pointer to a leaf directory, which is searched next for the
        // same id.
        SharedDirectory leaf = cached_leaf(e.offset);
        if (!leaf) {
            if (e.offset > std::numeric_limits<std::uint64_t>::max() - leaf_offset_) return past_end();
            auto read = read_directory(leaf_offset_ + e.offset, e.length);
            if (!read) return std::unexpected(read.error());
            leaf = std::move(*read);
            cache_leaf(e.offset, leaf);
        }
        // The root and three levels of leaves; a deeper pointer can only come from a
        // damaged (or looping) archive.
        if (++level == 4) return std::unexpected(error(PmtilesError::Kind::Damaged));
        // `e` refers into the directory that `dir` keeps alive, so `dir` may be replaced only
        // after the last use of `e`.
        dir = std::move(leaf);
    }
}

}  // namespace calvetrum_maps
