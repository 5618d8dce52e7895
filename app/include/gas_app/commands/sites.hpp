#pragma once
// Site and survey commands: thin layers over the store, under the write lock where they
// change anything.

#include <gas_app/bridge.hpp>

#include <gas_core/base/time.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/store/settings.hpp>

#include <string>

namespace gas_app::commands::sites {

// The argument `edit` of `survey_update`; only read.
struct SurveyEdit {
    gas_core::Date date;
    std::string title;
    gas_core::SurveyDetails details;
    gas_core::settings::AnalysisSettings settings;
};

// The survey with the edit applied: title trimmed, date, details and settings replaced;
// id, site, creation time, flights and photos kept.
gas_core::Survey apply_edit(gas_core::Survey survey, SurveyEdit edit);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::sites
