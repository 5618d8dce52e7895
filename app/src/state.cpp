/*
 * Builds the application state over one data directory; if its store does not open, the message is
 * returned instead.
 */
#include <gas_app/state.hpp>

namespace gas_app {

gas_core::Result<std::unique_ptr<AppState>> AppState::create(const std::filesystem::path& data_dir) {
    auto store = gas_core::Store::open(data_dir / "store");
    if (!store) return std::unexpected(store.error().message());
    return std::unique_ptr<AppState>(new AppState(std::move(*store), data_dir / "prefs.json"));
}

}  // namespace gas_app
