#pragma once
// The program's start: `run` assembles the desktop shell, builds the application context,
// runs the event loop and ends the process with the loop's code. It never returns.

#include <gas_app/page_files.hpp>
#include <gas_app/shell_ops.hpp>
#include <gas_app/updater.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gas_app {

[[noreturn]] void run();

// What the self-test changes in the same start-up; the program itself uses the defaults.
struct RunOptions {
    pages::PageTable pages;                         // empty: the program's own page files
    std::optional<std::filesystem::path> data_dir;  // in place of the per-user folder
    std::optional<updater::Settings> updater;       // in place of the built-in settings
    bool error_dialogs = true;
    // Arguments of the copy a restart starts (the program's own takes none).
    std::vector<std::string> restart_arguments;
    // How long the old copy stays after starting the new one (shows the guard is free then).
    std::chrono::milliseconds restart_linger{0};
    std::map<std::string, shell_ops::ShellOps::Operation> extra_operations;
    // Told how long each command took from its arrival to its answer being ready.
    std::function<void(std::string_view command, std::chrono::nanoseconds)> command_timing;
    // Told when the set-up step has run; the function tells the main window's maximised
    // state whenever it is called on the UI thread.
    std::function<void(std::function<bool()> main_maximized)> after_setup;
};

[[noreturn]] void run_with(RunOptions options);

namespace pages {
// The program's page files, written by the build (the front end when built, else a
// placeholder page).
PageTable product_pages();
}  // namespace pages

}  // namespace gas_app
