#pragma once
// A small PMTiles version 3 writer: the program itself never writes archives, but its
// tests need fixtures of every shape, the build turns the overview map into one, and the
// benchmark makes a large regional one. Directories are written the way common writers do
// (root, optional leaves, varints, run lengths, contiguous offsets as zero), and a few
// options make the unusual shapes that the reader must reject or survive.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvetrum_maps::writer {

// One tile as stored in the archive (already gzipped when the archive says so).
struct Tile {
    std::uint8_t z = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::string data;
    std::uint32_t run_length = 1;  // the same bytes for this many consecutive tile ids
};

struct Options {
    std::uint8_t version = 3;
    std::uint8_t internal_compression = 2;  // 0 unknown, 1 none, 2 gzip (directories, metadata)
    std::uint8_t tile_compression = 2;      // written into the header only: tiles are stored as given
    std::uint8_t tile_type = 1;             // 1: vector tiles
    // Entries per leaf directory: 0 puts every entry into the root when the root stays within
    // 16 KiB (else leaves as big writers make them); a number forces leaves of that size.
    std::size_t leaf_size = 0;
    // Levels of leaves below the root when leaves are forced (1 to 4).
    int leaf_levels = 1;
    // Identical bytes are stored once; consecutive ids with identical bytes become one run.
    bool dedupe = false;
    // Second and later entries whose bytes follow the previous ones get the offset value 0.
    bool contiguous_offsets = true;
    std::optional<std::array<double, 4>> bounds;     // default: the whole Web Mercator world
    std::optional<std::uint8_t> min_zoom, max_zoom;  // default: from the tiles
    std::string metadata = "{}";
};

// Gzip of bytes (one member), as the archives and MBTiles store tiles.
std::string gzip(std::string_view bytes);

// The archive as bytes.
std::string write_archive(std::vector<Tile> tiles, const Options& options);

// Streams an archive to a file: `fill(i, out)` gives tile i's stored bytes when its turn
// comes, so a large archive never sits in memory. `tiles[i].data` holds only the length
// (its size), the bytes are asked for by index. False when the file cannot be written.
struct TileRef {
    std::uint8_t z = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t length = 0;
};
bool write_archive_file(const std::filesystem::path& path, const std::vector<TileRef>& tiles,
                        const std::function<void(std::size_t, std::string&)>& fill, const Options& options);

// The tile id, by the reference algorithm written independently of the reader (so a test
// comparing the two catches a slip in either).
std::uint64_t reference_tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y);

}  // namespace calvetrum_maps::writer
