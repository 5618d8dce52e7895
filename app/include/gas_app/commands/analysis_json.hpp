#pragma once
// The answer of the analysis command as compact JSON text, written straight into one
// string: the same bytes as the JSON layer's compact writer gives for the analysis, without
// building a JSON value for each of the (many) map points.

#include <gas_core/analysis/analysis.hpp>

#include <string>

namespace gas_app::commands::survey {

std::string analysis_json(gas_core::analysis::SurveyAnalysis analysis);

}  // namespace gas_app::commands::survey
