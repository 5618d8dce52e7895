// The maps state, assembled on every call from the catalog in force, the store and the
// downloads table.

#include <gas_app/commands/maps/state.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

namespace gas_app::commands::maps {

MapsState state_of(const Maps& maps) {
    MapsState s;
    s.catalog = load_catalog(maps.store());
    s.installed = maps.store().installed();
    s.downloading = maps.downloading();
    s.folder = gas_core::files::path_utf8(maps.store().folder());
    s.has_overview = maps.store().has_overview();
    return s;
}

}  // namespace gas_app::commands::maps
