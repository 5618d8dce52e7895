#pragma once
// The shell's state of the offline maps, `Maps`: the map store, the table of running
// downloads, and the map server and disk measure the downloads use. The `pmt` scheme needs
// only this; the maps commands are in gas_app/commands/maps.hpp and the headers beside it.

#include <gas_app/data_folder.hpp>
#include <gas_app/shell.hpp>

#include <calvetrum_maps/net/http.hpp>
#include <calvetrum_maps/store/store.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_app::commands::maps {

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
        std::filesystem::path folder;                   // the data folder's maps folder
    };
    static Paths paths_for(const DataFolder& data, const Shell& shell);

    // Creates the maps folder (a failure is ignored) and opens the store; never fails.
    explicit Maps(const Paths& paths);
    Maps(const DataFolder& data, const Shell& shell) : Maps(paths_for(data, shell)) {}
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

}  // namespace gas_app::commands::maps
