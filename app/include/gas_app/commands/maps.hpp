#pragma once
// The offline maps of the shell: the managed state `Maps`, the map catalog, the maps state
// answered by every maps command, and the command `maps_state`.

#include <gas_app/bridge.hpp>
#include <gas_app/shell.hpp>

#include <calvetrum_maps/net/digest.hpp>
#include <calvetrum_maps/net/http.hpp>
#include <calvetrum_maps/store/store.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/base/result.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
gas_core::json::Json to_json(const Catalog& catalog);

// The catalog compiled into the program (the map server's text of its date).
std::string_view builtin_catalog_text();

// The name of the saved copy of the server's catalog in the maps folder.
inline constexpr std::string_view kSavedCatalogFile = "catalog.json";

// A region whose size and digest the catalog does not give cannot be checked after a
// download: the catalog must be refreshed first. The built-in catalog ships such regions.
bool needs_catalog_refresh(const CatalogRegion& region);
// Succeeds for a region that can be downloaded as listed; else the message asking the user
// to refresh the list.
gas_core::Result<void> check_downloadable(const CatalogRegion& region);

// The room a download or an import must find on the disk of the maps folder before it
// writes: what is still to come and a margin, so that a map never fills the disk that the
// store is saved on. Tests give another measure of the free space.
struct Disk {
    // The free bytes for the program on the disk of a folder; none when unknown (nothing is
    // then refused). Empty: the system's own answer.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)> free_space;
    std::uint64_t margin = 32ull << 20;
    // The message refusing `bytes` more in `folder`; none when they fit.
    std::optional<std::string> no_room(const std::filesystem::path& folder, std::uint64_t bytes) const;
};

// The map server: its base addresses ("https://host", tried in order) and how the client
// is built. The product always uses the built-in ones; only tests change them.
struct Network {
    std::vector<std::string> servers = builtin_servers();
    calvetrum_maps::http::Options client;
    // The longest the catalog request may take whole, however the server trickles it.
    std::chrono::milliseconds catalog_time_limit{60'000};
    Disk disk;
    static std::vector<std::string> builtin_servers();
};

// The shell's state of the offline maps: the map store and the table of running downloads.
class Maps {
public:
    struct Paths {
        std::optional<std::filesystem::path> overview;  // resource folder / "maps" / "overview.pmtiles"
        std::filesystem::path folder;                   // app data / "maps", else temp / "calvetrum-gas" / "maps"
    };
    static Paths paths_for(const Shell& shell);

    // Creates the maps folder (a failure is ignored) and opens the store; never fails.
    explicit Maps(const Paths& paths);
    explicit Maps(const Shell& shell) : Maps(paths_for(shell)) {}
    Maps(const Maps&) = delete;
    Maps& operator=(const Maps&) = delete;

    calvetrum_maps::MapStore& store() { return store_; }
    const calvetrum_maps::MapStore& store() const { return store_; }

    // The downloads table: region id to a cancel flag that any thread may set.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    // A new flag for the region, or none while one of its downloads is running.
    CancelFlag begin_download(std::string_view id);
    void end_download(std::string_view id);
    // Sets the region's flag when it is downloading; false otherwise.
    bool cancel_download(std::string_view id);
    std::vector<std::string> downloading() const;
    bool is_downloading(std::string_view id) const;

    const Network& network() const { return network_; }
    // Tests only: another server and trust (set before any command runs).
    void set_network(Network network) { network_ = std::move(network); }

private:
    calvetrum_maps::MapStore store_;
    Network network_;
    mutable std::mutex downloads_mutex_;
    std::map<std::string, CancelFlag, std::less<>> downloads_;
};

struct MapsState {
    Catalog catalog;
    std::vector<calvetrum_maps::InstalledRegion> installed;
    std::vector<std::string> downloading;
    bool has_overview = false;
    std::string folder;
};
gas_core::json::Json to_json(const MapsState& state);

// The catalog in force: the saved copy unless it is missing, damaged, or older than the
// built-in one. Never fails, says nothing.
Catalog load_catalog(const calvetrum_maps::MapStore& store);
MapsState state_of(const Maps& maps);

// The network side: the catalog from the map server, region downloads with resume, the
// import of archive files and the removal of installed maps.
using calvetrum_maps::sha256_file;
using ProgressFn = std::function<void(std::uint64_t received)>;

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
gas_core::Result<MapsState> import_maps(Maps& maps, const std::vector<std::string>& paths);
gas_core::Result<MapsState> remove_map(Maps& maps, const std::string& id);

// The text refusing an id that cannot name a file in the maps folder: for a catalog's id,
// which must be plain ASCII, or for the name of an imported file or an installed map.
std::string refused_id(std::string_view id);
std::string refused_file_name(std::string_view id);

// The maps commands of the table, each given this one `Maps`.
void add_commands(CommandTable& table, Maps& maps);

}  // namespace gas_app::commands::maps
