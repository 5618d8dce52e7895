#pragma once
// The program's command table, as the shell installs it.

#include <gas_app/bridge.hpp>

#include <memory>

namespace gas_app {

std::unique_ptr<CommandTable> program_table(Shell& shell, AppState* state);

}  // namespace gas_app
