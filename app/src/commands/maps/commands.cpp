// The maps commands of the table: each reads its arguments and calls its body.

#include <gas_app/commands/maps.hpp>

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/download.hpp>
#include <gas_app/commands/maps/import.hpp>
#include <gas_app/commands/maps/state.hpp>

#include <string>
#include <vector>

namespace gas_app::commands::maps {

namespace {
// Shared ending of the commands that change the maps: success answers with the whole new state, so
// the caller need not ask for maps_state afterwards.
Answer state_answer(const gas_core::Result<MapsState>& r) {
    if (!r) return std::unexpected(r.error());
    return reply(gas_core::json::to_json(*r));
}
}  // namespace

// The handlers hold a reference to `maps`, not a copy, so it must outlive the table and every call
// made through it.
void add_commands(CommandTable& table, Maps& maps) {
    table.add("maps_state", Runs::ui_thread,
              [&maps](Context&, const Args&) { return reply(gas_core::json::to_json(state_of(maps))); });
    table.add("maps_refresh_catalog", Runs::runtime,
              [&maps](Context&, const Args&) { return state_answer(refresh_catalog(maps)); });
    // Returns only when the download has ended. Until then progress goes out through the shell as
    // events, and maps_cancel with the same id can end it early.
    table.add("maps_download", Runs::runtime, [&maps](Context& c, const Args& args) -> Answer {
        auto id = args.required<std::string>("id");
        if (!id) return std::unexpected(id.error());
        return state_answer(download_region(maps, c.shell, *id));
    });
    // Answers null whether or not a download with this id was running. A download that is stopped
    // this way reports it as the error of its own maps_download call.
    table.add("maps_cancel", Runs::ui_thread, [&maps](Context&, const Args& args) -> Answer {
        auto id = args.required<std::string>("id");
        if (!id) return std::unexpected(id.error());
        cancel(maps, *id);
        return reply_null();
    });
    table.add("maps_import", Runs::runtime, [&maps](Context&, const Args& args) -> Answer {
        auto paths = args.required<std::vector<std::string>>("paths");
        if (!paths) return std::unexpected(paths.error());
        return state_answer(import_maps(maps, *paths));
    });
    table.add("maps_remove", Runs::ui_thread, [&maps](Context&, const Args& args) -> Answer {
        auto id = args.required<std::string>("id");
        if (!id) return std::unexpected(id.error());
        return state_answer(remove_map(maps, *id));
    });
}

}  // namespace gas_app::commands::maps
