#pragma once
// The open base-map archives: the optional built-in overview map and the regional maps
// installed in the maps folder, and the choice of the archive that serves a tile.
//
// A tile lookup holds the read lock only to take the current list; the archives are read
// outside it. `rescan` and `forget` build a new list and swap it in under the write lock, so
// an archive dropped from the list stays usable by the requests that already hold it.

#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calvetrum_maps {

// The two tile sources of the map view.
enum class Source { overview, detail };

// One installed regional map as the front end sees it.
struct InstalledRegion {
    std::string id;
    std::uint64_t size = 0;  // the file's length now; 0 when it cannot be read
    std::array<double, 4> bounds{};
    std::uint8_t max_zoom = 0;
    bool operator==(const InstalledRegion&) const = default;
};

// True for an id that names a file of the maps folder and nothing else, on every system:
// "{id}.pmtiles" and "{id}.part". It is a plain file name: not empty, at most
// `max_region_id_bytes` bytes, without "/", "\\" or NUL (nor ":" on Windows, a drive or a
// stream there), not "." or "..", and not a Windows device name. The ids of imported files
// and of installed maps, whatever their script, are such names.
bool is_region_file_name(std::string_view id);
inline constexpr std::size_t max_region_id_bytes = 255 - 8;  // a file name of 255 bytes with ".pmtiles"

// True for a region id from a map server's catalog that may become a file name: a plain
// file name of 1 to 64 characters of ASCII letters, digits, ".", "_" and "-", not starting
// with ".". (A catalog is not trusted with anything wider.)
bool is_plain_region_id(std::string_view id);

class MapStore {
public:
    // Opens the overview map when a path is given (an archive that does not open is left
    // out, silently) and scans the maps folder.
    MapStore(const std::optional<std::filesystem::path>& overview, std::filesystem::path folder);
    MapStore(const MapStore&) = delete;
    MapStore& operator=(const MapStore&) = delete;

    // Reloads the regional archives: every "{id}.pmtiles" of the folder (extension exactly
    // in lower case, id valid text and a plain file name) that opens, in id order by bytes.
    void rescan();
    // Drops a region's archive from the list before its file is replaced or deleted.
    void forget(std::string_view id);

    // The tile from the overview map, or from the first regional map in id order whose
    // zooms and bounds cover the tile and that holds it (an error there is the answer).
    TileResult tile(Source source, std::uint8_t z, std::uint32_t x, std::uint32_t y) const;

    std::vector<InstalledRegion> installed() const;

    const std::filesystem::path& folder() const { return folder_; }
    bool has_overview() const { return overview_ != nullptr; }
    // "{id}{extension}" in the maps folder; none for an id that is not a plain file name.
    std::optional<std::filesystem::path> region_path(std::string_view id, std::string_view extension) const;

    // Whether an archive's zooms and bounds cover tile (z, x, y); edges that only touch do not.
    static bool covers(const Pmtiles& archive, std::uint8_t z, std::uint32_t x, std::uint32_t y);

private:
    using Region = std::pair<std::string, std::shared_ptr<Pmtiles>>;
    using Regions = std::vector<Region>;

    std::shared_ptr<const Regions> regions() const;

    const std::filesystem::path folder_;
    const std::shared_ptr<Pmtiles> overview_;
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const Regions> regions_;
};

}  // namespace calvetrum_maps
