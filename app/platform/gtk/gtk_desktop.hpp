#pragma once
// The desktop shell on GTK 3 and WebKitGTK: one GtkApplication (its D-Bus name hands a second
// start over to the running copy; the data folder's lock refuses one that the bus cannot hand
// over), one hidden-at-first window holding one web view, the page files on
// the secure `app` scheme, and the page's two message channels.

#include <gas_app/desktop.hpp>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gas_platform_gtk {

using namespace gas_app;

// Work handed to the UI thread from any thread, run in the order it was handed over, so that
// a command's progress events always reach the page before its answer.
class MainQueue {
public:
    void post(std::function<void()> work);

private:
    static gboolean drain(gpointer self);
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool scheduled_ = false;
};

class MainWindow final : public startup::Window {
public:
    explicit MainWindow(GtkWindow* window) : window_(window) {}
    std::optional<Monitor> monitor() const override;
    std::optional<startup::Size> inner_size() const override;
    std::optional<double> scale_factor() const override;
    bool maximize() override;
    bool show() override;
    bool unminimize() override;
    bool focus() override;

private:
    GtkWindow* window_;
};

class GtkDesktop final : public desktop::Desktop {
public:
    explicit GtkDesktop(desktop::DesktopOptions options);

    // Shell
    bool emit(std::string_view event, std::string payload_json) noexcept override;
    std::optional<std::filesystem::path> app_data_dir() const override;
    std::optional<std::filesystem::path> resource_dir() const override;
    std::string version() const override { return options_.version; }
    Runtime& runtime() override { return *options_.runtime; }

    // NativeDialogs (dialogs.cpp)
    void open(shell_ops::OpenRequest request,
              std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void save(shell_ops::SaveRequest request, std::function<void(std::optional<std::string>)> done) override;
    void ask(shell_ops::Question question, std::function<void(bool)> done) override;

    // ProcessControl
    void exit(int code) override;
    void restart() override;

    // Desktop
    void on_second_start(std::function<void(startup::Window*)> callback) override {
        second_start_ = std::move(callback);
    }
    void add_scheme(std::string scheme, desktop::SchemeHandler handler) override;
    void on_setup(std::function<gas_core::Result<void>(startup::Window*)> setup) override { setup_ = std::move(setup); }
    void on_commands(desktop::MessageHandler handler) override { commands_ = std::move(handler); }
    void on_shell_operations(desktop::MessageHandler handler) override { shell_operations_ = std::move(handler); }
    gas_core::Result<int> run(const desktop::AppContext& context) override;
    bool main_maximized() const override;

private:
    struct Channel;
    struct Scheme;

    static void on_startup(GApplication* app, gpointer self);
    static void on_activate(GApplication* app, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer channel);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_async_scheme(WebKitURISchemeRequest* request, gpointer scheme);

    bool take_instance_lock();
    gas_core::Result<void> build_window();
    // A message's answer by a call into the page, for the number its reply gave (UI thread).
    void send_answer(double token, Answer answer);
    bool is_page_address(std::string_view uri) const;
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
    // Lets go of the data folder's lock and the bus name; true when the name was this copy's.
    bool release_guard();
    // After a restart that started nothing: the lock and, when it was let go of, the name again.
    void take_guard_again(bool name_released);
    // Starts the copy a restart hands over to, with the guard let go of first; on failure the
    // guard is this copy's again.
    gas_core::Result<void> start_new_copy();
    // A failure of a step the page cannot be told of: on the standard error stream, and with
    // what the user can do in a box over the window (dialogs.cpp).
    void show_failure(std::string_view headline, const std::string& failure, std::string_view advice);

    desktop::DesktopOptions options_;
    const desktop::AppContext* context_ = nullptr;
    std::thread::id ui_thread_ = std::this_thread::get_id();
    gas_core::Result<std::string> executable_;
    MainQueue queue_;

    GtkApplication* app_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::optional<MainWindow> main_;
    std::optional<startup::InstanceLock> instance_lock_;
    bool activated_ = false;
    int exit_code_ = 0;
    bool restart_ = false;
    std::optional<std::string> failure_;

    std::function<void(startup::Window*)> second_start_;
    std::function<gas_core::Result<void>(startup::Window*)> setup_;
    desktop::MessageHandler commands_;
    desktop::MessageHandler shell_operations_;
    std::map<std::string, desktop::SchemeHandler> schemes_;
    std::uint64_t next_answer_ = 0;  // numbers of answers sent by a call (UI thread only)
};

// The page interface script (page_interface.js), compiled in.
extern const char* const page_interface_script;

}  // namespace gas_platform_gtk
