#pragma once
// The reader of one PMTiles version 3 archive: a fixed header, a root directory, leaf
// directories and the tile data in one file. It never writes. One open archive serves any
// number of threads at once: every file access is a positional read, the decoded
// directories never change, and only the cache of leaf directories takes a lock, never
// while reading or decoding. Nothing larger than fixed limits is ever read from disk,
// inflated or decoded: a crafted archive counts as damaged instead of making the reader hold
// gigabytes, and one archive's directories take under 64 MiB.

#include <calvetrum_maps/platform/file.hpp>

#include <gas_core/base/result.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace calvetrum_maps {

// The error of every archive operation. The path is display text; `message()` is the text.
struct PmtilesError {
    enum class Kind { Read, NotPmtiles, Damaged };
    Kind kind = Kind::Read;
    std::string path;
    std::string system;  // Read only: the system's error text

    // "не удалось прочитать {}: {}", "{} — не файл карты PMTiles версии 3", "файл карты {} повреждён".
    std::string message() const;
    bool operator==(const PmtilesError&) const = default;
};

// One entry of a decoded directory; only the reader itself looks inside.
struct Entry;

// The bytes of a tile, handed out decompressed; none when the archive has no such tile.
using TileResult = gas_core::Result<std::optional<std::string>, PmtilesError>;

class Pmtiles {
public:
    // Opens and checks the file and reads its root directory.
    static gas_core::Result<std::shared_ptr<Pmtiles>, PmtilesError> open(const std::filesystem::path& path);

    // The tile at zoom z, column x from the west and row y from the north.
    TileResult tile(std::uint8_t z, std::uint32_t x, std::uint32_t y) const;

    const std::filesystem::path& path() const { return path_; }
    // [min longitude, min latitude, max longitude, max latitude] in degrees.
    const std::array<double, 4>& bounds() const { return bounds_; }
    std::uint8_t min_zoom() const { return min_zoom_; }
    std::uint8_t max_zoom() const { return max_zoom_; }

    Pmtiles(const Pmtiles&) = delete;
    Pmtiles& operator=(const Pmtiles&) = delete;

private:
    using SharedDirectory = std::shared_ptr<const std::vector<Entry>>;
    friend std::size_t cached_leaves(const Pmtiles& archive);
    friend std::uint64_t cached_leaf_bytes(const Pmtiles& archive);

    // The steps of a lookup.
    gas_core::Result<std::string, PmtilesError> read_bytes(std::uint64_t offset, std::uint64_t length,
                                                           std::uint64_t limit) const;
    gas_core::Result<std::string, PmtilesError> decompress(std::string bytes, bool gzip, std::uint64_t limit) const;
    gas_core::Result<SharedDirectory, PmtilesError> read_directory(std::uint64_t offset, std::uint64_t length) const;

    Pmtiles(std::filesystem::path path, platform::SharedReadFile file, std::uint64_t file_size);
    PmtilesError error(PmtilesError::Kind kind, std::string system = {}) const;
    SharedDirectory cached_leaf(std::uint64_t offset) const;
    void cache_leaf(std::uint64_t offset, SharedDirectory leaf) const;

    std::filesystem::path path_;
    std::string path_text_;
    platform::SharedReadFile file_;
    // Taken once at open: an archive is never extended in place (a new one is renamed over
    // it), so a range beyond this length cannot be read whole.
    std::uint64_t file_size_ = 0;
    std::array<double, 4> bounds_{};
    std::uint8_t min_zoom_ = 0;
    std::uint8_t max_zoom_ = 0;
    std::uint64_t leaf_offset_ = 0;
    std::uint64_t data_offset_ = 0;
    bool internal_gzip_ = false;
    bool tile_gzip_ = false;
    SharedDirectory root_;

    mutable std::mutex leaf_mutex_;
    mutable std::unordered_map<std::uint64_t, SharedDirectory> leaf_cache_;
    mutable std::uint64_t leaf_cache_used_ = 0;
    // Held while a large directory is inflated and decoded, so that many tile requests
    // missing large leaves at once do not each hold one.
    mutable std::mutex large_decode_mutex_;
};

}  // namespace calvetrum_maps
