/*
 * Registers one command that looks up a survey by its object and survey ids, analyzes its readings
 * with the store at hand and turns the result into the answer; the first step that fails ends the
 * command with its error.
 */
#include "common.hpp"

#include <gas_app/commands/analysis.hpp>

#include <gas_core/analysis/answer.hpp>
#include <gas_core/store/store.hpp>

namespace gas_app::commands::analysis {

void add_commands(CommandTable& table) {
    table.add("survey_analyze", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto survey, c.state->store.survey(object_id, survey_id));
        GAS_TRY_ASSIGN(auto analysis, gas_core::analysis::analyze_readings(c.state->store, survey));
        return gas_core::analysis::write_answer(std::move(analysis));
    });
}

}  // namespace gas_app::commands::analysis
