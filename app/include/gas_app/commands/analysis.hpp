#pragma once
// The analysis command. Its answer is compact JSON text, written straight into one
// string: the same bytes as the JSON layer's compact writer gives for the analysis, without
// building a JSON value for each of the (many) map points.

#include <gas_app/bridge.hpp>

#include <gas_core/analysis/analysis.hpp>

#include <string>

namespace gas_app::commands::analysis {

std::string analysis_json(gas_core::analysis::SurveyAnalysis analysis);
// The same text from the analysis with its readings, each point made as it is written; the
// readings are let go as they are written.
std::string analysis_json(gas_core::analysis::AnalysisOfReadings analysis);

// `survey_analyze`: runs without the lock.
void add_commands(CommandTable& table);

}  // namespace gas_app::commands::analysis
