#pragma once
// The shell state of the data, import, analysis and report commands.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace gas_app {

class AppState {
public:
    // Opens the state on the application data folder: the preferences file "prefs.json"
    // inside it. The error is the ready message text.
    static std::expected<std::unique_ptr<AppState>, std::string> create(const std::filesystem::path& data_dir);

    const std::filesystem::path prefs_path;
    // Guards no data: serialises every command that changes stored records or preferences.
    std::mutex write_lock;

private:
    explicit AppState(std::filesystem::path prefs) : prefs_path(std::move(prefs)) {}
};

}  // namespace gas_app
