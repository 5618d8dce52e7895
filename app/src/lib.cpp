// The program's start-up: the order in which the desktop shell is assembled, the set-up step
// that creates the state every command works on, and how the process ends.

#include <gas_app/desktop.hpp>
#include <gas_app/program.hpp>
#include <gas_app/run.hpp>
#include <gas_app/runtime.hpp>
#include <gas_app/schemes/common.hpp>
#include <gas_app/schemes/photo.hpp>
#include <gas_app/schemes/pmt.hpp>
#include <gas_app/state.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace gas_app {

namespace {

using desktop::HttpResponse;
using startup::Window;

// Ends the process without running destructors: command tasks and scheme threads may still
// be running, and the state they use must outlive them.
[[noreturn]] void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

[[noreturn]] void fail(std::string_view text, bool dialog) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    if (dialog) desktop::show_startup_failure(text);
    end_process(startup::failure_exit_code);
}

// What the set-up step creates; lives until the process ends.
struct Running {
    std::atomic<AppState*> state{nullptr};
    std::atomic<commands::maps::Maps*> maps{nullptr};
    std::atomic<CommandTable*> table{nullptr};
};

gas_core::Result<desktop::AppContext> build_context(pages::PageTable pages) {
    desktop::AppContext context;
    context.config = &config::app_config();
    context.pages = pages;
    context.page_origin = "app://localhost";
#ifndef NDEBUG
    context.developer_tools = true;
    context.dev_server = GAS_DEV_SERVER;
#endif
    const std::string start = "/" + std::string(context.config->window.start_page);
    if (!pages::find(pages, start)) return std::unexpected(fmt::format("no page file {}", start));
    if (auto key = updater::read_public_key(context.config->updater.public_key); !key)
        return std::unexpected(std::string("the updater's public key is not a signing-tool key"));
    return context;
}

}  // namespace

void run() { run_with({}); }

void run_with(RunOptions options) {
    const auto& config = config::app_config();
    // 1. The shell with its defaults. The runtime and the shell are never destroyed.
    auto* runtime = new ThreadRuntime;
    desktop::DesktopOptions desktop_options{.runtime = runtime,
                                            .identifier = std::string(config.identity.identifier),
                                            .version = std::string(config.identity.version),
                                            .data_dir = options.data_dir,
                                            .error_dialogs = options.error_dialogs,
                                            .restart_arguments = options.restart_arguments,
                                            .restart_linger = options.restart_linger};
    desktop::Desktop* shell = make_desktop(desktop_options).release();
    if (!shell) fail(startup::run_failure, false);
    auto* running = new Running;
    // The data folder, named once for all that keep files in it; without one the set-up
    // step fails.
    std::optional<DataFolder> data;
    if (auto root = shell->app_data_dir()) data.emplace(std::move(*root));

    // 2. The single-instance guard: a second start brings this window forward.
    shell->on_second_start([](Window* main) {
        if (main) startup::bring_to_front(*main);
    });

    // 3.-5. Native dialogs, the self-updater and process control, on the shell channel.
    updater::Settings updater_settings =
        options.updater.value_or(updater::Settings{.endpoint = std::string(config.updater.endpoint),
                                                   .public_key = std::string(config.updater.public_key),
                                                   .ca_file = std::nullopt,
                                                   .platform = std::string(updater::current_platform())});
    auto* operations = new shell_ops::ShellOps(*shell, *shell, *shell, data, std::move(updater_settings));
    for (auto& [name, op] : options.extra_operations) operations->add(name, std::move(op));
    shell->on_shell_operations([operations](std::string_view name, const gas_core::json::Json& args, Done done) {
        operations->handle(name, args, std::move(done));
    });

    // 6.-7. The photo and tile schemes, each request answered on a thread of its own.
    shell->add_scheme("photo", [running](std::string path, desktop::Respond respond) {
        AppState* state = running->state.load();
        schemes::answer_on_new_thread(
            [state, path = std::move(path)] {
                return state ? schemes::photo_response(state->store, path) : HttpResponse{};
            },
            std::move(respond));
    });
    shell->add_scheme("pmt", [running](std::string path, desktop::Respond respond) {
        if (commands::maps::Maps* maps = running->maps.load()) {
            schemes::serve_tile(*maps, std::move(path), std::move(respond));
        } else {
            HttpResponse none;
            none.headers = {{"Access-Control-Allow-Origin", "*"}};
            respond(std::move(none));
        }
    });

    // 8. The set-up step: the state exists before the page can send anything.
    shell->on_setup(
        [shell, running, data, after = std::move(options.after_setup)](Window* main) -> gas_core::Result<void> {
            if (!data) return std::unexpected(startup::setup_failure("Не удалось определить каталог данных программы"));
            auto state = AppState::create(*data);
            if (!state) return std::unexpected(startup::setup_failure(state.error().message()));
            AppState* created = state->release();
            // The offline maps' state, right after AppState; it opens its own folders and never fails.
            auto* maps = new commands::maps::Maps(*data, *shell);
            running->table.store(program_table(*shell, data, created, maps).release());
            running->state.store(created);
            running->maps.store(maps);
            if (main) startup::fit_window(*main);
            if (after) after([shell] { return shell->main_maximized(); });
            return {};
        });

    // 9. The command table.
    shell->on_commands([running, timing = std::move(options.command_timing)](std::string_view name,
                                                                             gas_core::json::Json args, Done done) {
        CommandTable* table = running->table.load();
        if (!table) return done(std::unexpected(command_not_found(name)));
        if (timing) {
            done = [done = std::move(done), timing, command = std::string(name),
                    start = std::chrono::steady_clock::now()](Answer answer) {
                timing(command, std::chrono::steady_clock::now() - start);
                done(std::move(answer));
            };
        }
        table->invoke(name, std::move(args), std::move(done));
    });

    // 10. The application context, built on a start-up thread with a large stack.
    const pages::PageTable page_files = options.pages.empty() ? pages::product_pages() : options.pages;
    gas_core::Result<desktop::AppContext> context = std::unexpected(std::string());
    if (auto ran = startup::run_on_large_stack([&] { context = build_context(page_files); }); !ran)
        fail(ran.error().message(), options.error_dialogs);
    if (!context)
        fail(fmt::format("{}: {}", startup::context_failure, context.error().message()), options.error_dialogs);

    // 11. The event loop, until the window is closed; the process ends with its code.
    auto code = shell->run(*context);
    if (!code) fail(code.error().message(), options.error_dialogs);
    end_process(*code);
}

}  // namespace gas_app
