#pragma once
// The answer of the analysis command: compact JSON text, written straight into one string,
// the same bytes as the JSON layer's compact writer gives for the analysis, without building
// a JSON value for each of the (many) map points.

#include <gas_core/analysis/analysis.hpp>

#include <string>

namespace gas_core::analysis {

std::string write_answer(SurveyAnalysis analysis);
// The same text from the analysis with its readings, each point made as it is written; the
// readings are let go as they are written.
std::string write_answer(AnalysisOfReadings analysis);

}  // namespace gas_core::analysis
