#pragma once
// The analysis command: its answer is the core's (`gas_core/analysis/answer.hpp`).

#include <gas_app/bridge.hpp>

namespace gas_app::commands::analysis {

// `survey_analyze`: runs without the lock.
void add_commands(CommandTable& table);

}  // namespace gas_app::commands::analysis
