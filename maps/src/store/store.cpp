/*
 * Serves map tiles from one optional overview archive and from the region archives found in a
 * folder. A published region list is not edited in place: a rescan or a removal builds a new list
 * and swaps it in under the mutex. A tile lookup copies the shared pointer and reads without the
 * lock, so archives dropped meanwhile stay open until it ends. Region ids are file names without
 * their extension, checked before they become paths.
 */
#include <calvetrum_maps/store/store.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <system_error>

namespace calvetrum_maps {

namespace fs = std::filesystem;

namespace {

// Null stands both for no path given and for an archive that fails to open; the error is dropped,
// and overview lookups then find no tile.
std::shared_ptr<Pmtiles> open_overview(const std::optional<fs::path>& path) {
    if (!path) return nullptr;
    auto archive = Pmtiles::open(*path);
    return archive ? std::move(*archive) : nullptr;
}

}  // namespace

bool is_region_file_name(std::string_view id) {
    if (id.empty() || id.size() > max_region_id_bytes || id == "." || id == "..") return false;
#ifdef _WIN32
    // The length is spelled out because the literal holds a NUL, where a view built from the bare
    // pointer would end.
    constexpr std::string_view forbidden("/\\\0:", 4);
#else
    constexpr std::string_view forbidden("/\\\0", 3);
#endif
    if (id.find_first_of(forbidden) != std::string_view::npos) return false;
    return !gas_core::files::is_device_name(id);
}

bool is_plain_region_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '.') return false;
    const bool ascii = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
    // Plain letters can still spell a device name, so the wider check has to pass too.
    return ascii && is_region_file_name(id);
}

MapStore::MapStore(const std::optional<fs::path>& overview, fs::path folder)
    : folder_(std::move(folder)), overview_(open_overview(overview)), regions_(std::make_shared<const Regions>()) {
    rescan();
}

// Opens every archive again before taking the lock, so lookups go on against the old list
// meanwhile. A missing folder leaves the list empty, and a file that does not open is skipped.
void MapStore::rescan() {
    auto fresh = std::make_shared<Regions>();
    std::error_code ec;
    fs::directory_iterator it(folder_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        // extension() is empty for a name whose only dot leads, as ".pmtiles".
        if (name.extension() != fs::path(".pmtiles")) continue;
        auto id = gas_core::files::path_utf8_exact(name.stem());
        // An id that no import could give (a device name on Windows) and no removal accept.
        if (!id || !is_region_file_name(*id)) continue;
        auto archive = Pmtiles::open(it->path());
        if (!archive) continue;
        fresh->emplace_back(std::move(*id), std::move(*archive));
    }
    // Directory order is unspecified; sorting by id fixes which region answers first where several
    // hold the same tile.
    std::stable_sort(fresh->begin(), fresh->end(), [](const Region& a, const Region& b) { return a.first < b.first; });
    std::shared_ptr<const Regions> next = std::move(fresh);
    std::unique_lock lock(mutex_);
    regions_.swap(next);
    // The old list is released here, after the lock: its archives close once no request holds them.
    lock.unlock();
}

void MapStore::forget(std::string_view id) {
    // Held from the copy to the swap, so a list that a rescan publishes in between cannot be
    // overwritten by an older one.
    std::unique_lock lock(mutex_);
    auto kept = std::make_shared<Regions>();
    for (const auto& region : *regions_)
        if (region.first != id) kept->push_back(region);
    std::shared_ptr<const Regions> next = std::move(kept);
    regions_.swap(next);
    // Unlocks by hand because `next`, declared later, is destroyed before `lock` and would
    // otherwise close archives under it.
    lock.unlock();
}

std::shared_ptr<const MapStore::Regions> MapStore::regions() const {
    std::shared_lock lock(mutex_);
    return regions_;
}

bool MapStore::covers(const Pmtiles& archive, std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    if (z < archive.min_zoom() || z > archive.max_zoom()) return false;
    // n as a double: a zoom of up to 255 reaches here, and 1 << z would overflow.
    const double n = std::ldexp(1.0, z);
    constexpr double degrees = 57.29577951308232;
    // Tile 8/154/79 has n = 256, so it spans 36.5625 to 37.96875 degrees east. Rows count
    // southward, so y gives the north edge and y + 1 the south.
    const double west = x / n * 360.0 - 180.0;
    const double east = (x + 1.0) / n * 360.0 - 180.0;
    const double north = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * degrees;
    const double south = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * (y + 1.0) / n))) * degrees;
    const auto& b = archive.bounds();
    // Bounds run west, south, east, north. The comparisons are strict: a tile that only touches an
    // edge is not covered.
    return east > b[0] && b[2] > west && b[3] > south && north > b[1];
}

TileResult MapStore::tile(Source source, std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
    if (source == Source::overview) {
        if (!overview_ || !covers(*overview_, z, x, y)) return std::nullopt;
        return overview_->tile(z, x, y);
    }
    const auto list = regions();
    for (const auto& [id, archive] : *list) {
        if (!covers(*archive, z, x, y)) continue;
        auto found = archive->tile(z, x, y);
        // Bytes or an error end the search; only a tile the archive lacks passes on to the next
        // region.
        if (!found || *found) return found;
    }
    return std::nullopt;
}

std::vector<InstalledRegion> MapStore::installed() const {
    std::shared_lock lock(mutex_);
    std::vector<InstalledRegion> out;
    out.reserve(regions_->size());
    for (const auto& [id, archive] : *regions_) {
        std::error_code ec;
        const auto size = fs::file_size(archive->path(), ec);
        // A file whose size cannot be read is still listed, with size 0.
        out.push_back({id, ec ? 0 : static_cast<std::uint64_t>(size), archive->bounds(), archive->max_zoom()});
    }
    return out;
}

std::optional<fs::path> MapStore::region_path(std::string_view id, std::string_view extension) const {
    if (!is_region_file_name(id)) return std::nullopt;
    std::string name(id);
    // Appended rather than set with replace_extension, which would cut an id such as "a.b" down to
    // "a".
    name.append(extension);
    return folder_ / fs::path(name);
}

}  // namespace calvetrum_maps
