/*
 * Opens the application state over its store, clearing leftovers before anyone gets the state, and
 * hands out write access.
 */
#include <gas_app/state.hpp>

namespace gas_app {

gas_core::Result<std::unique_ptr<AppState>> AppState::create(const DataFolder& data) {
    auto store = gas_core::Store::open(data.store());
    if (!store) return std::unexpected(store.error().message());
    store->remove_leftovers();
    return std::unique_ptr<AppState>(new AppState(std::move(*store), data.prefs()));
}

// The local lock is taken first, and is released again if the store's lock fails.
gas_core::Result<AppState::WriteHold> AppState::lock_writes() {
    std::unique_lock local(write_lock);
    auto shared = store.lock_writes();
    if (!shared) return std::unexpected(shared.error().message());
    return WriteHold(std::move(local), std::move(*shared));
}

}  // namespace gas_app
