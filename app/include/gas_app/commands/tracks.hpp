#pragma once
// Route-file commands: the file is read without the lock; only storing the track holds it.

#include <gas_app/bridge.hpp>

#include <gas_core/tracks/track.hpp>

#include <string>
#include <variant>

namespace gas_app::commands::tracks {

// The answer of `track_import`: the route as stored, or the question of its coordinate
// system (the file does not say it).
struct TrackAdded {
    gas_core::tracks::Track track;
};
struct TrackNeedsCrs {
    std::string message;
};
using TrackImport = std::variant<TrackAdded, TrackNeedsCrs>;

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::tracks
