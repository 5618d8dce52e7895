#include <gas_app/program.hpp>

namespace gas_app {

std::unique_ptr<CommandTable> program_table(Shell& shell, AppState* state) {
    auto table = std::make_unique<CommandTable>(shell, state);
    add_legal_commands(*table);
    return table;
}

}  // namespace gas_app
