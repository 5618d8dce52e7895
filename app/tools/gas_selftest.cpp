// gas_selftest --data DIR [options]
//
// Test-only: the program's own start-up (the real window, web view, schemes and commands)
// with an embedded test page that drives it and reports a verdict. Options:
//   --data DIR             the application data folder (required)
//   --page test|product|placeholder   the test page (default), the program's own page files,
//                          or the placeholder page shown when the front end is not built
//   --drive FILE           with --page product: a script added to the program's own page that
//                          works the window as a user would; the open and save dialogs then
//                          answer what the script put in (journey.answer), a screenshot of
//                          the screen is taken on its word (journey.shot, --shots DIR), and
//                          its lines go to the standard output (journey.note)
//   --settings FILE        with --drive: a JSON file the script reads (journey.settings)
//   --native-dialogs       with --drive: the open and save dialogs are the real ones, for
//                          someone outside to answer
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

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gas_app::pages {
PageTable selftest_pages();
PageTable placeholder_pages();
}  // namespace gas_app::pages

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

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(gas_core::files::path_from_utf8(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's own page files with one more script, loaded at the end of its start page's
// body: the driver of a whole session in the real window.
class DrivenPages {
public:
    static std::optional<gas_app::pages::PageTable> make(const std::string& script_path) {
        auto script = read_text(script_path);
        if (!script) return std::nullopt;
        auto* pages = new DrivenPages;  // lives as long as the process
        for (const auto& file : gas_app::pages::product_pages()) {
            if (file.path != "/index.html") {
                pages->files_.push_back(file);
                continue;
            }
            auto html = gas_app::pages::content(file);
            if (!html) return std::nullopt;
            const auto end = html->rfind("</body>");
            if (end == std::string::npos) return std::nullopt;
            html->insert(end, "<script src=\"/journey-driver.js\"></script>\n");
            pages->add("/index.html", *html);
        }
        pages->add("/journey-driver.js", *script);
        std::sort(pages->files_.begin(), pages->files_.end(),
                  [](const auto& a, const auto& b) { return a.path < b.path; });
        return gas_app::pages::PageTable(pages->files_);
    }

private:
    void add(std::string path, const std::string& text) {
        std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
        std::string packed(size, '\0');
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                              reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                              reinterpret_cast<std::uint8_t*>(packed.data()));
        packed.resize(size);
        const std::string& p = text_.emplace_back(std::move(path));
        const std::string& b = text_.emplace_back(std::move(packed));
        files_.push_back({p, std::span(reinterpret_cast<const unsigned char*>(b.data()), b.size()), text.size()});
    }

    std::deque<std::string> text_;
    std::vector<gas_app::pages::PageFile> files_;
};

// What the driver wants the next open or save dialog to answer, and what that dialog was
// asked, for the driver to look at.
struct ScriptedDialogs {
    std::mutex mutex;
    Json next = nullptr;
    Json asked = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    bool error_dialogs = true;
    bool native_dialogs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-error-dialog") {
            error_dialogs = false;
        } else if (a == "--native-dialogs") {
            native_dialogs = true;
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
    options.data_dir = gas_core::files::path_from_utf8(opt["data"]);
    options.pages = page == "test"      ? gas_app::pages::selftest_pages()
                    : page == "product" ? gas_app::pages::product_pages()
                                        : gas_app::pages::placeholder_pages();
    const bool driven = opt.contains("drive");
    if (driven) {
        if (page != "product") return usage("--drive goes with --page product");
        auto pages = DrivenPages::make(opt["drive"]);
        if (!pages) return usage("cannot read " + opt["drive"] + " or the program's start page");
        options.pages = *pages;
    }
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
    if (mode == "restart" && !report.empty() && fs::exists(gas_core::files::path_from_utf8(report))) {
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
            auto written = gas_core::files::write_safely(gas_core::files::path_from_utf8(report),
                                                         gas_core::json::write_stored(args));
            if (!written) return done(std::unexpected(written.error()));
        }
        done(gas_app::reply_null());
    };

    if (driven) {
        auto* dialogs = new ScriptedDialogs;
        auto scripted = [dialogs](const char* kind) {
            return [dialogs, kind](const Json& args, Done done) {
                Json answer;
                {
                    std::lock_guard lock(dialogs->mutex);
                    dialogs->asked = Json{{"dialog", kind}, {"args", args}};
                    answer = std::exchange(dialogs->next, Json(nullptr));
                }
                done(gas_app::reply(answer));
            };
        };
        if (!native_dialogs) {
            options.extra_operations["dialog.open"] = scripted("open");
            options.extra_operations["dialog.save"] = scripted("save");
        }
        options.extra_operations["journey.answer"] = [dialogs](const Json& args, Done done) {
            std::lock_guard lock(dialogs->mutex);
            dialogs->next = args.is_object() && args.contains("answer") ? args["answer"] : Json(nullptr);
            done(gas_app::reply(std::exchange(dialogs->asked, Json(nullptr))));
        };
        Json settings = Json::object();
        if (opt.contains("settings")) {
            auto text = read_text(opt["settings"]);
            auto parsed = gas_core::json::parse(text.value_or(""));
            if (!text || !parsed || !parsed->is_object()) return usage("cannot read the settings " + opt["settings"]);
            settings = *parsed;
        }
        options.extra_operations["journey.settings"] = [settings](const Json&, Done done) {
            done(gas_app::reply(settings));
        };
        options.extra_operations["journey.note"] = [](const Json& args, Done done) {
            const std::string text = args.is_object() && args.contains("text") && args["text"].is_string()
                                         ? args["text"].get<std::string>()
                                         : std::string();
            std::printf("journey| %s\n", text.c_str());
            std::fflush(stdout);
            done(gas_app::reply_null());
        };
        const std::string shots = opt.contains("shots") ? opt["shots"] : std::string("build/artifacts/journey");
        options.extra_operations["journey.shot"] = [shots](const Json& args, Done done) {
            std::string name = args.is_object() && args.contains("name") && args["name"].is_string()
                                   ? args["name"].get<std::string>()
                                   : std::string("shot");
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
            // The whole X screen, as a user sees it; taken off the UI thread.
            std::thread([shots, name, done] {
                const std::string path = shots + "/" + name + ".png";
                const std::string command = "import -window root '" + path + "' 2>/dev/null";
                const int status = std::system(command.c_str());
                if (status == 0) return done(gas_app::reply(Json(path)));
                done(std::unexpected(gas_core::Error("no screenshot " + path)));
            }).detach();
        };
    }

    const int timeout = opt.contains("timeout") ? std::atoi(opt["timeout"].c_str()) : 60;
    std::thread([timeout] {
        std::this_thread::sleep_for(std::chrono::seconds(timeout));
        std::fprintf(stderr, "gas_selftest: no verdict after %d s\n", timeout);
        std::fflush(nullptr);
        std::_Exit(2);
    }).detach();

    gas_app::run_with(std::move(options));
}
