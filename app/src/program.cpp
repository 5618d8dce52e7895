#include <gas_app/program.hpp>
#include <gas_app/commands/report.hpp>
#include <gas_app/commands/survey.hpp>

namespace gas_app {

std::unique_ptr<CommandTable> program_table(Shell& shell, AppState* state) {
    auto table = std::make_unique<CommandTable>(shell, state);
    if (state) {
        add_prefs_commands(*table);
        add_site_commands(*table);
        add_import_commands(*table);
        add_track_commands(*table);
        add_analysis_commands(*table);
        add_report_commands(*table);
    }
    add_csv_commands(*table);
    add_legal_commands(*table);
    return table;
}

}  // namespace gas_app
