#include <gas_app/state.hpp>

namespace gas_app {

std::expected<std::unique_ptr<AppState>, std::string> AppState::create(const std::filesystem::path& data_dir) {
    return std::unique_ptr<AppState>(new AppState(data_dir / "prefs.json"));
}

}  // namespace gas_app
