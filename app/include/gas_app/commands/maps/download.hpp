#pragma once
// The map server: the HTTP client of the maps commands and its user texts, the refresh of
// the catalog, and the region downloads (resumed, cancellable, checked against the
// catalog's digest before they are installed).

#include <gas_app/commands/maps/catalog.hpp>
#include <gas_app/commands/maps/state.hpp>
#include <gas_app/maps_state.hpp>
#include <gas_app/shell.hpp>

#include <calvetrum_maps/net/digest.hpp>
#include <calvetrum_maps/net/http.hpp>

#include <gas_core/base/result.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gas_app::commands::maps {

using calvetrum_maps::sha256_file;
using ProgressFn = std::function<void(std::uint64_t received)>;

// The payload of the event "maps:progress": bytes of a region's file received so far.
struct MapsProgress {
    std::string id;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
};

// A new client for one command, or "Не удалось подготовить сетевой запрос: {}"; with a time
// limit for each whole request.
gas_core::Result<std::unique_ptr<calvetrum_maps::http::Client>> client(
    const Maps& maps, std::optional<std::chrono::milliseconds> time_limit = std::nullopt);
std::string network_message(const calvetrum_maps::http::Error& error);

// The outcome of one attempt at one server.
struct Fetch {
    enum class End { complete, next, failed };
    End end = End::complete;
    std::string message;
};
// The body is written in pieces of `kPiece` bytes (the last one shorter), whatever sizes
// the network hands it in, and `progress` is called once per piece written.
inline constexpr std::size_t kPiece = 256u << 10;
Fetch fetch_part(calvetrum_maps::http::Client& client, const std::string& url, const std::filesystem::path& part,
                 std::uint64_t size, const std::atomic<bool>& cancel, const ProgressFn& progress,
                 const Disk& disk = {});
gas_core::Result<void> install_part(Maps& maps, const CatalogRegion& region, const std::filesystem::path& part);
gas_core::Result<void> download(Maps& maps, const CatalogRegion& region, const std::atomic<bool>& cancel,
                                const ProgressFn& progress);

// The bodies of the commands (the table adds the argument reading and the events).
gas_core::Result<MapsState> refresh_catalog(Maps& maps);
gas_core::Result<MapsState> download_region(Maps& maps, Shell& shell, const std::string& id);
void cancel(Maps& maps, std::string_view id);

}  // namespace gas_app::commands::maps
