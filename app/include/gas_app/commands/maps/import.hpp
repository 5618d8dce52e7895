#pragma once
// The import of map archives from files the user picks, and the removal of installed maps.

#include <gas_app/commands/maps/state.hpp>
#include <gas_app/maps_state.hpp>

#include <gas_core/base/result.hpp>

#include <string>
#include <vector>

namespace gas_app::commands::maps {

// The bodies of the commands (the table adds the argument reading).
gas_core::Result<MapsState> import_maps(Maps& maps, const std::vector<std::string>& paths);
gas_core::Result<MapsState> remove_map(Maps& maps, const std::string& id);

}  // namespace gas_app::commands::maps
