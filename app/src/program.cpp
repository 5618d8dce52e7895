#include <gas_app/program.hpp>
#include <gas_app/commands/maps.hpp>
#include <gas_app/commands/survey.hpp>

namespace gas_app {

std::unique_ptr<CommandTable> program_table(Shell& shell, AppState* state, commands::maps::Maps* maps) {
    auto table = std::make_unique<CommandTable>(shell, state);
    if (state) {
        add_prefs_commands(*table);
        add_site_commands(*table);
        add_import_commands(*table);
        add_track_commands(*table);
        add_analysis_commands(*table);
    }
    add_csv_commands(*table);
    add_legal_commands(*table);
    if (maps) add_maps_commands(*table, *maps);
    return table;
}

}  // namespace gas_app
