// The maps state, assembled on every call from the catalog in force, the store and the
// downloads table.

#include <gas_app/commands/maps/state.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

namespace gas_app::commands::maps {

using gas_core::json::Json;

Json to_json(const MapsState& state) {
    Json installed = Json::array();
    for (const auto& r : state.installed)
        installed.push_back(Json{{"id", r.id}, {"size", r.size}, {"bounds", bounds_json(r.bounds)}, {"max_zoom", r.max_zoom}});
    return Json{{"catalog", to_json(state.catalog)},
                {"installed", std::move(installed)},
                {"downloading", state.downloading},
                {"has_overview", state.has_overview},
                {"folder", state.folder}};
}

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
