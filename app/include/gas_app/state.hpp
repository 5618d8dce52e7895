#pragma once
// The shell state of the data, import, analysis and report commands.

#include <gas_core/store/store.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace gas_app {

class AppState {
public:
    // Opens the store in the sub-folder "store" of the application data folder (creating it
    // and its "objects" folder) and takes "prefs.json" beside it; the preferences are not
    // read here. The error is the store's display text.
    static gas_core::Result<std::unique_ptr<AppState>> create(const std::filesystem::path& data_dir);

    const gas_core::Store store;
    const std::filesystem::path prefs_path;
    // Guards no data: serialises every command that changes stored records or preferences.
    std::mutex write_lock;

private:
    AppState(gas_core::Store s, std::filesystem::path prefs) : store(std::move(s)), prefs_path(std::move(prefs)) {}
};

}  // namespace gas_app
