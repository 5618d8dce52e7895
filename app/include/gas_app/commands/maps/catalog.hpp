#pragma once
// The map catalog: the regions that can be downloaded, its reader and writer, the catalog
// compiled into the program, and the choice of the catalog in force.

#include <calvetrum_maps/store/store.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/base/result.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gas_app::commands::maps {

// One region of the map catalog.
struct CatalogRegion {
    std::string id;
    std::string name;
    std::string district;
    std::string file;  // the file name on the map server
    std::uint64_t size = 0;
    std::string sha256;  // 64 hexadecimal digits, compared without regard to case
    std::array<double, 4> bounds{};
    bool operator==(const CatalogRegion&) const = default;
};

struct Catalog {
    std::string built;  // year-month-day, compared as bytes
    std::vector<CatalogRegion> regions;
    bool operator==(const Catalog&) const = default;
};

// Reads a catalog: every key of both records required and of its exact type ("size" a
// non-negative integer, "bounds" exactly four numbers); keys not named are ignored. The
// error is the reason, for tests and logs of the caller.
gas_core::Result<Catalog> read_catalog(const gas_core::json::Json& value);
gas_core::Result<Catalog> parse_catalog(std::string_view text);

// The catalog compiled into the program: src/commands/maps/regions.json, the 86 regions of
// the map server's catalog of the date in "built", in the server's order with their names
// and districts. Sizes, digests and bounds belong to the server's catalog of that date.
// Where they are not known the region carries size 0 and an empty digest (and zero bounds):
// such a region cannot be checked after a download, so it must come from a refreshed
// catalog first. Replace the file by the server's regions.json of a release, byte for byte.
std::string_view builtin_catalog_text();

// The name of the saved copy of the server's catalog in the maps folder.
inline constexpr std::string_view kSavedCatalogFile = "catalog.json";

// A region whose size and digest the catalog does not give cannot be checked after a
// download: the catalog must be refreshed first. The built-in catalog ships such regions.
bool needs_catalog_refresh(const CatalogRegion& region);
// Succeeds for a region that can be downloaded as listed; else the message asking the user
// to refresh the list.
gas_core::Result<void> check_downloadable(const CatalogRegion& region);

// The catalog in force: the saved copy unless it is missing, damaged, or older than the
// built-in one. Never fails, says nothing.
Catalog load_catalog(const calvetrum_maps::MapStore& store);

}  // namespace gas_app::commands::maps
