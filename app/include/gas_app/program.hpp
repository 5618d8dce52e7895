#pragma once
// The program's command table, as the shell installs it.

#include <gas_app/bridge.hpp>

#include <memory>

namespace gas_app {

namespace commands::maps {
class Maps;
}

// The maps commands are in the table when `maps` is given.
std::unique_ptr<CommandTable> program_table(Shell& shell, std::optional<DataFolder> data, AppState* state,
                                            commands::maps::Maps* maps = nullptr);

}  // namespace gas_app
