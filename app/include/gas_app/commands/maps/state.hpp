#pragma once
// The maps state: the answer of every maps command but the cancel, made anew from the
// catalog in force, the installed maps and the running downloads.

#include <gas_app/commands/maps/catalog.hpp>
#include <gas_app/maps_state.hpp>

#include <calvetrum_maps/store/store.hpp>

#include <string>
#include <vector>

namespace gas_app::commands::maps {

struct MapsState {
    Catalog catalog;
    std::vector<calvetrum_maps::InstalledRegion> installed;
    std::vector<std::string> downloading;
    bool has_overview = false;
    std::string folder;
};

// Never fails, says nothing.
MapsState state_of(const Maps& maps);

}  // namespace gas_app::commands::maps
