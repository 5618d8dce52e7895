// gas_selftest --data DIR [options]
//
// Test-only: the program's own start-up (the real window, web view, schemes and commands)
// with an embedded test page that drives it and reports a verdict. Options:
//   --data DIR             the application data folder (required)
//   --page test|product|placeholder   the test page (default), the program's own page files,
//                          or the placeholder page shown when the front end is not built
//   --mode check|quick|measure|updater|restart|ask|open   what the test page does (quick: only
//                          the window state; restart: report, then restart the program;
//                          ask, open: show that native dialog and wait, for a look at it)
//   --fixtures DIR         files the test page imports (a device log and a photo)
//   --large-fixtures DIR   device logs whose analysis makes a large answer
//   --report FILE          where the page's verdict is written as JSON
//   --updater-endpoint URL --updater-key KEY --updater-ca FILE   in place of the built-in settings
//   --no-error-dialog      start-up failures only on the standard error stream
//   --timeout SECONDS      give up (exit 2) when no verdict has come by then (default 60)
// The process ends with the page's exit code: 0 when every check passed.

#include <gas_app/run.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace gas_app::pages {
PageTable selftest_pages();
PageTable placeholder_pages();
}

namespace {

using gas_core::json::Json;
namespace fs = std::filesystem;

int usage(const std::string& why) {
    std::cerr << "gas_selftest: " << why << "\n";
    return 2;
}

struct Timings {
    std::mutex mutex;
    std::map<std::string, double, std::less<>> last_ms;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    bool error_dialogs = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-error-dialog") {
            error_dialogs = false;
        } else if (a.starts_with("--") && i + 1 < argc) {
            opt[a.substr(2)] = argv[++i];
        } else {
            return usage("unknown argument " + a);
        }
    }
    if (!opt.contains("data")) return usage("--data is required");
    const std::string page = opt.contains("page") ? opt["page"] : "test";
    if (page != "test" && page != "product" && page != "placeholder")
        return usage("--page is test, product or placeholder");

    gas_app::RunOptions options;
    options.data_dir = gas_core::store::path_from_text(opt["data"]);
    options.pages = page == "test"      ? gas_app::pages::selftest_pages()
                    : page == "product" ? gas_app::pages::product_pages()
                                        : gas_app::pages::placeholder_pages();
    options.error_dialogs = error_dialogs;
    options.restart_arguments.assign(argv + 1, argv + argc);
    options.restart_linger = std::chrono::milliseconds(2000);
    if (opt.contains("updater-endpoint")) {
        options.updater = gas_app::updater::Settings{
            .endpoint = opt["updater-endpoint"],
            .public_key = opt["updater-key"],
            .ca_file = opt.contains("updater-ca") ? std::optional<fs::path>(opt["updater-ca"]) : std::nullopt,
            .platform = std::string(gas_app::updater::current_platform())};
    }

    auto* timings = new Timings;
    options.command_timing = [timings](std::string_view command, std::chrono::nanoseconds took) {
        std::lock_guard lock(timings->mutex);
        timings->last_ms[std::string(command)] = std::chrono::duration<double, std::milli>(took).count();
    };
    auto* maximized = new std::function<bool()>;
    options.after_setup = [maximized](std::function<bool()> query) { *maximized = std::move(query); };

    // A restart starts this program again with the same arguments; the new copy finds the
    // first one's report and only says it is there.
    std::string mode = opt.contains("mode") ? opt["mode"] : "check";
    std::string report = opt["report"];
    if (mode == "restart" && !report.empty() && fs::exists(gas_core::store::path_from_text(report))) {
        mode = "quick";
        report += ".restarted";
    }
    const Json config = {{"mode", mode},
                         {"fixtures", opt.contains("fixtures") ? opt["fixtures"] : ""},
                         {"largeFixtures", opt.contains("large-fixtures") ? opt["large-fixtures"] : ""},
                         {"data", opt["data"]}};
    using Done = gas_app::Done;
    options.extra_operations["selftest.config"] = [config](const Json&, Done done) { done(gas_app::reply(config)); };
    options.extra_operations["selftest.timing"] = [timings](const Json& args, Done done) {
        const std::string command = args.is_object() && args.contains("command") && args["command"].is_string()
                                        ? args["command"].get<std::string>()
                                        : std::string();
        std::lock_guard lock(timings->mutex);
        auto it = timings->last_ms.find(command);
        done(gas_app::reply(it == timings->last_ms.end() ? Json(nullptr) : Json(it->second)));
    };
    options.extra_operations["selftest.window"] = [maximized](const Json&, Done done) {
        done(gas_app::reply(Json{{"maximized", *maximized ? (*maximized)() : false}}));
    };
    options.extra_operations["selftest.finish"] = [report](const Json& args, Done done) {
        if (!report.empty()) {
            auto written = gas_core::files::write_safely(gas_core::store::path_from_text(report),
                                                         gas_core::json::write_stored(args));
            if (!written) return done(std::unexpected(written.error()));
        }
        done(gas_app::reply_null());
    };

    const int timeout = opt.contains("timeout") ? std::atoi(opt["timeout"].c_str()) : 60;
    std::thread([timeout] {
        std::this_thread::sleep_for(std::chrono::seconds(timeout));
        std::fprintf(stderr, "gas_selftest: no verdict after %d s\n", timeout);
        std::fflush(nullptr);
        std::_Exit(2);
    }).detach();

    gas_app::run_with(std::move(options));
}
