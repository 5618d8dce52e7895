#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/tracks.hpp>

#include <gas_core/base/json_fast.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <mutex>

namespace gas_app::commands::tracks {

namespace {

// The text of an added route's answer before and after the route, which is written in its
// place as it is stored.
struct RoutePlace {
    std::size_t at = 0;
    void write(gas_core::json::fast::Writer& w, const gas_core::tracks::Track&) { at = w.size(); }
};

std::pair<std::string, std::string> added_frame() {
    gas_core::json::fast::Writer w(0);
    RoutePlace place;
    gas_core::json::fast::write(w, TrackImport{TrackAdded{}}, place);
    std::string text = w.take();
    return {text.substr(0, place.at), text.substr(place.at)};
}

}  // namespace

void add_commands(CommandTable& table) {
    table.add("tracks_list", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        auto list = c.state->store.tracks_bridge(object_id);
        if (!list) return std::unexpected(std::move(list).error());
        return std::move(*list);
    });
    table.add("track_import", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto options, args.required<gas_core::tracks::TrackOptions>("options"));
        auto read = gas_core::tracks::read(path_from_utf8(path), options);
        if (!read) {
            if (read.error().kind == gas_core::tracks::TrackError::Kind::NeedCrs) {
                return reply(gas_core::json::to_json(TrackImport{TrackNeedsCrs{read.error().detail}}));
            }
            return std::unexpected(read.error().message());
        }
        // The answer is written as the record is stored, in one pass, each number once, and
        // each line let go once both texts hold it: the route is never held as values and as
        // text at once.
        const auto [before, after] = added_frame();
        std::string out;
        gas_core::store::StoreResult<gas_core::tracks::Track> stored;
        {
            GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
            stored =
                c.state->store.add_track(object_id, std::move(*read),
                                         [&](gas_core::tracks::Track& t, const gas_core::store::Store::StoredPut& put) {
                                             out = before;
                                             gas_core::tracks::write_texts(out, std::move(t), put);
                                         });
        }
        if (!stored) return std::unexpected(std::move(stored).error());
        out += after;
        return out;
    });
    table.add("track_delete", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto track_id, args.required<std::string>("trackId"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        return answer(c.state->store.delete_track(object_id, track_id));
    });
}

}  // namespace gas_app::commands::tracks
