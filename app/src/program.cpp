/*
 * Builds the program's command table from whichever parts of the program are available. Commands
 * that work on the application state are registered only when a state is given, the map commands
 * only when maps are given, and the CSV and legal ones in every case.
 */
#include <gas_app/program.hpp>

#include <gas_app/commands/analysis.hpp>
#include <gas_app/commands/csv.hpp>
#include <gas_app/commands/import.hpp>
#include <gas_app/commands/legal.hpp>
#include <gas_app/commands/maps.hpp>
#include <gas_app/commands/prefs.hpp>
#include <gas_app/commands/report.hpp>
#include <gas_app/commands/sites.hpp>
#include <gas_app/commands/tracks.hpp>

namespace gas_app {

std::unique_ptr<CommandTable> program_table(Shell& shell, std::optional<DataFolder> data, AppState* state,
                                            commands::maps::Maps* maps) {
    auto table = std::make_unique<CommandTable>(shell, std::move(data), state);
    if (state) {
        commands::prefs::add_commands(*table);
        commands::sites::add_commands(*table);
        commands::import::add_commands(*table);
        commands::tracks::add_commands(*table);
        commands::analysis::add_commands(*table);
        commands::report::add_commands(*table);
    }
    commands::csv::add_commands(*table);
    commands::legal::add_commands(*table);
    // The map commands get the object by reference, while the table itself is handed only the
    // state pointer.
    if (maps) commands::maps::add_commands(*table, *maps);
    return table;
}

}  // namespace gas_app
