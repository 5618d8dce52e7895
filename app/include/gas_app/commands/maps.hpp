#pragma once
// The offline maps commands of the table. Their bodies live beside this header: the catalog
// (maps/catalog.hpp), the maps state (maps/state.hpp), the map server and the downloads
// (maps/download.hpp), the import and removal of maps (maps/import.hpp); the managed state
// `Maps` is gas_app/maps_state.hpp.

#include <gas_app/bridge.hpp>
#include <gas_app/maps_state.hpp>

namespace gas_app::commands::maps {

// The maps commands of the table, each given this one `Maps`.
void add_commands(CommandTable& table, Maps& maps);

}  // namespace gas_app::commands::maps
