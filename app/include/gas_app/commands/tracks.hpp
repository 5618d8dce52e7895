#pragma once
// Route-file commands: the file is read without the lock; only storing the track holds it.

#include <gas_app/bridge.hpp>

namespace gas_app::commands::tracks {

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::tracks
