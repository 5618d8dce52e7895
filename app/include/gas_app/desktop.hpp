#pragma once
// What a platform's desktop shell offers the start-up: one window with a web view showing
// the embedded page, the single-instance guard, custom URI schemes, two message channels from
// the page (commands and shell operations), native dialogs and process control. The start-up
// in `run` decides the order and the rules; a platform (platform/gtk today) supplies the
// mechanisms through `make_desktop`.

#include <gas_app/bridge.hpp>
#include <gas_app/config.hpp>
#include <gas_app/page_files.hpp>
#include <gas_app/schemes/http_response.hpp>
#include <gas_app/shell_ops.hpp>
#include <gas_app/startup.hpp>

#include <gas_core/base/json.hpp>

#include <chrono>
#include <gas_core/base/result.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_app::desktop {

using HttpResponse = schemes::HttpResponse;

// Hands the answer of one scheme request back to the shell; callable once, from any thread.
using Respond = std::function<void(HttpResponse)>;
// Called on the UI thread with the request's path (still percent-encoded); must return at once.
using SchemeHandler = std::function<void(std::string path, Respond respond)>;

// One message of the page on a channel: the name and the argument object.
using MessageHandler = std::function<void(std::string_view name, gas_core::json::Json args, Done done)>;

// Everything the shell reads to build the window: the configuration, the page files and the
// origin that alone may call anything.
struct AppContext {
    const config::AppConfig* config = nullptr;
    pages::PageTable pages;
    std::string page_origin;       // "app://localhost"
    bool developer_tools = false;  // debug builds only
    std::string dev_server;        // debug builds only: a page origin in place of the files
};

// True when `uri` is a page of the program: an address below the page origin, or below the
// development server's in a debug build. Only such a page is shown and may send messages.
bool is_page_address(const AppContext& context, std::string_view uri);

struct DesktopOptions {
    Runtime* runtime = nullptr;
    std::string identifier;
    std::string version;
    std::optional<std::filesystem::path> data_dir;  // tests: in place of the per-user folder
    bool error_dialogs = true;                      // tests: failures only on stderr
    std::vector<std::string> restart_arguments;     // tests: the new copy's arguments
    std::chrono::milliseconds restart_linger{0};    // tests: the old copy stays this long
};

class Desktop : public Shell, public shell_ops::NativeDialogs, public shell_ops::ProcessControl {
public:
    // The per-user application data folder, when it can be resolved: the root of the one
    // `DataFolder` that the start-up makes.
    virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
    // The second start's callback, run on the UI thread of the running copy.
    virtual void on_second_start(std::function<void(startup::Window* main)> callback) = 0;
    virtual void add_scheme(std::string scheme, SchemeHandler handler) = 0;
    // Runs once on the UI thread after window `main` exists (hidden) and before the page
    // loads; its failure stops the shell with the returned text.
    virtual void on_setup(std::function<gas_core::Result<void>(startup::Window* main)> setup) = 0;
    virtual void on_commands(MessageHandler handler) = 0;
    virtual void on_shell_operations(MessageHandler handler) = 0;
    // Builds the application and runs its event loop; answers the loop's exit code, or the
    // text of the failure that stopped it. A restart has released the guard and started the
    // new copy before this returns.
    virtual gas_core::Result<int> run(const AppContext& context) = 0;
    // Tests: the main window's state, for the self-test's report.
    virtual bool main_maximized() const = 0;
};

// The platform's desktop; none when it cannot be built.
std::unique_ptr<Desktop> make_desktop(const DesktopOptions& options);

// A start-up failure shown in a native error box where the platform can (a desktop program
// has no console); callers also write it to the standard error stream.
void show_startup_failure(std::string_view text);

}  // namespace gas_app::desktop
