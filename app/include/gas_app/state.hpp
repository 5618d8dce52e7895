#pragma once
// The shell state of the data, import, analysis and report commands.

#include <gas_app/data_folder.hpp>

#include <gas_core/store/store.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace gas_app {

class AppState {
public:
    // Opens the data folder's store (creating it and its "objects" folder) and takes its
    // preferences file; the preferences are not read here. What an import interrupted by the
    // end of its process left in the store is removed, unless another process holds the
    // store now. The error is the store's display text.
    static gas_core::Result<std::unique_ptr<AppState>> create(const DataFolder& data);

    const gas_core::Store store;
    const std::filesystem::path prefs_path;
    // Guards no data: serialises, within this process, every command that changes stored
    // records or preferences. Commands take it through `lock_writes`.
    std::mutex write_lock;

    // What a changing command holds from its first store step to its last: `write_lock`,
    // then the store's lock against other processes on the same data folder (the window
    // and a test runner, or two windows), released in the opposite order.
    class WriteHold {
    public:
        WriteHold(std::unique_lock<std::mutex> local, gas_core::store::WriteLock shared)
            : local_(std::move(local)), shared_(std::move(shared)) {}

    private:
        std::unique_lock<std::mutex> local_;
        gas_core::store::WriteLock shared_;
    };
    // Waits for `write_lock` as long as another command of this process holds it, then up
    // to `store::kWriteWait` for another process; the error is the store's text for that.
    gas_core::Result<WriteHold> lock_writes();

private:
    AppState(gas_core::Store s, std::filesystem::path prefs) : store(std::move(s)), prefs_path(std::move(prefs)) {}
};

}  // namespace gas_app
