// Route-file commands: the file is read without the lock; only storing the track holds it.

#include "common.hpp"

#include <gas_app/commands/survey.hpp>

#include <gas_core/store/store.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <mutex>

namespace gas_app::commands::survey {

using gas_core::json::Json;
using gas_core::json::to_json;

Json track_added(const gas_core::tracks::Track& track) {
    Json o = Json::object();
    o["kind"] = "added";
    o["track"] = to_json(track);
    return o;
}

Json track_need_crs(const std::string& message) {
    Json o = Json::object();
    o["kind"] = "need_crs";
    o["message"] = message;
    return o;
}

}  // namespace gas_app::commands::survey

namespace gas_app {

using gas_core::json::to_json;
namespace survey = commands::survey;

void add_track_commands(CommandTable& table) {
    table.add("tracks_list", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        auto list = c.state->store.tracks(object_id);
        if (!list) return std::unexpected(list.error().message());
        return reply(to_json(*list));
    });
    table.add("track_import", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        GAS_TRY_ASSIGN(auto options, args.required<gas_core::tracks::TrackOptions>("options"));
        auto read = gas_core::tracks::read(commands::path_of(path), options);
        if (!read) {
            if (read.error().kind == gas_core::tracks::TrackError::Kind::NeedCrs) {
                return reply(survey::track_need_crs(read.error().detail));
            }
            return std::unexpected(read.error().message());
        }
        gas_core::store::StoreResult<gas_core::tracks::Track> stored;
        {
            std::lock_guard lock(c.state->write_lock);
            stored = c.state->store.add_track(object_id, std::move(*read));
        }
        if (!stored) return std::unexpected(stored.error().message());
        return reply(survey::track_added(*stored));
    });
    table.add("track_delete", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto track_id, args.required<std::string>("trackId"));
        std::lock_guard lock(c.state->write_lock);
        auto deleted = c.state->store.delete_track(object_id, track_id);
        if (!deleted) return std::unexpected(deleted.error().message());
        return reply_null();
    });
}

}  // namespace gas_app
