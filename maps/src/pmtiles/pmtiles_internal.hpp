#pragma once
// The reader's inner pieces: the directory entry, the limits every read keeps to, the tile
// id, and the counters of the leaf cache that the tests and the fuzzer look at.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace calvetrum_maps {

// One directory entry. A run length above zero makes it tile data (that many consecutive
// ids share the bytes); zero makes it a pointer to a leaf directory.
struct Entry {
    std::uint64_t tile_id = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t run_length = 0;
    bool operator==(const Entry&) const = default;
};
using Directory = std::vector<Entry>;
using SharedDirectory = std::shared_ptr<const Directory>;

// The archive's id of tile (z, x, y): the count of tiles on all lower zooms plus the tile's
// place on the Hilbert curve of its zoom. Needs z <= 31 and x, y < 2^z.
std::uint64_t tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y);

// Limits that keep a crafted archive from making the reader hold gigabytes: nothing larger
// is ever read from disk, inflated or decoded (the archive counts as damaged instead).
//
// A directory holds at most `max_directory_entries` entries (6 MiB decoded; the leaves of
// common writers hold a few thousand), and its bytes, stored or inflated, are at most what
// that many entries take at 30 bytes each (the longest varints of an entry's four values).
// The count comes first in a directory, so one that claims more is refused before it is
// inflated. The leaf cache holds at most `leaf_cache_capacity` directories and
// `leaf_cache_bytes` of decoded entries, and is emptied whole when either is reached; large
// directories are decoded one at a time per archive. One archive's directories so take at
// most its root, its cache and one large directory being decoded: under 64 MiB.
inline constexpr std::uint64_t max_directory_entries = 256u << 10;
inline constexpr std::uint64_t max_entry_bytes = 30;
inline constexpr std::uint64_t max_directory_bytes = 10 + max_entry_bytes * max_directory_entries;
inline constexpr std::uint64_t max_tile_bytes = 16ull << 20;
inline constexpr std::size_t leaf_cache_capacity = 64;
inline constexpr std::uint64_t leaf_cache_bytes = 16ull << 20;

// The directories the leaf cache holds now, and their decoded entries in bytes.
std::size_t cached_leaves(const Pmtiles& archive);
std::uint64_t cached_leaf_bytes(const Pmtiles& archive);

}  // namespace calvetrum_maps
