// The analysis command: no lock; the answer's points are written straight into the text.

#include "common.hpp"

#include <gas_app/commands/analysis_json.hpp>
#include <gas_app/commands/survey.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/store/store.hpp>

namespace gas_app {

// Registers the one command that runs a survey's analysis. Both ids are taken from the arguments
// before the store is touched, and the first failure ends the command with its message.
void add_analysis_commands(CommandTable& table) {
    table.add("survey_analyze", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        auto survey = c.state->store.survey(object_id, survey_id);
        if (!survey) return std::unexpected(survey.error().message());
        auto analysis = gas_core::analysis::analyze(c.state->store, *survey);
        if (!analysis) return std::unexpected(analysis.error().message());
        // The result is moved because analysis_json takes it by value and empties the flights'
        // point lists. What comes back is already JSON text, so it becomes the answer without
        // going through reply.
        return commands::survey::analysis_json(std::move(*analysis));
    });
}

}  // namespace gas_app
