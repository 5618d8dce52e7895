#include "gtk_desktop.hpp"
#include "answer_script.hpp"
#include "glib_error.hpp"

#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace gas_platform_gtk {

namespace {

using gas_core::json::Json;

// The running executable, which a restart starts again; the system's text when it cannot be read.
gas_core::Result<std::string> executable_path() {
    GlibError error;
    gchar* path = g_file_read_link("/proc/self/exe", error.out());
    if (!path) return std::unexpected(error.text());
    std::string out(path);
    g_free(path);
    return out;
}

// The window icon, 16 x 16 RGBA: a brand-blue disc with a light drop in it.
const guint8* window_icon() {
    static std::array<guint8, 16 * 16 * 4> pixels = [] {
        std::array<guint8, 16 * 16 * 4> p{};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const double dx = x - 7.5, dy = y - 7.5;
                guint8* px = &p[(y * 16 + x) * 4];
                if (dx * dx + dy * dy > 7.6 * 7.6) continue;
                // The drop: a circle below and a point above it.
                const double cy = dy - 1.5;
                const bool drop =
                    (dx * dx + cy * cy <= 3.2 * 3.2) || (dy < -1.5 && dy > -6 && std::abs(dx) < (dy + 6) * 0.7);
                px[0] = drop ? 0xf2 : 0x1f;
                px[1] = drop ? 0xf7 : 0x5f;
                px[2] = drop ? 0xff : 0xa8;
                px[3] = 0xff;
            }
        }
        return p;
    }();
    return pixels.data();
}

// Answers at or above this size go to the page by a script of their own rather than as the
// message's reply: a reply is made into a script value in this process and copied as one,
// and that engine lets go of it only when it next collects; a script is handed over as plain
// text. Answers that come after their message's handler has returned go the same way.
constexpr std::size_t large_answer = 64u << 10;

// A text longer than this goes to the page in pieces of at most this size, two at a time: each
// piece is sent once the page has taken the one before the one before it. WebKit copies a
// script several times on its way, so a route's answer of hundreds of megabytes sent at once
// would be held many times over in both processes, and the page could not read it as it
// comes; with one piece on its way while the page takes the other, neither process waits.
constexpr std::size_t answer_piece = 1u << 20;
constexpr int pieces_on_the_way = 2;

// An answer's text on its way to the page, piece by piece.
struct PiecedAnswer {
    WebKitWebView* view = nullptr;
    double token = 0;
    std::string text;
    std::size_t sent = 0;  // bytes of `text` handed over so far
    int on_the_way = 0;
    bool failed = false;
};

void send_pieces(const std::shared_ptr<PiecedAnswer>& answer);

// The end of a call into the page. The page is the one to be told and cannot be, so a failure
// (a script error in the page, the page gone) goes to the standard error stream.
void on_event_delivered(GObject* view, GAsyncResult* result, gpointer event) {
    std::unique_ptr<std::string> name(static_cast<std::string*>(event));
    GlibError error;
    if (JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out())) {
        g_object_unref(value);
        return;
    }
    report_on_stderr(fmt::format("Событие «{}» не дошло до страницы: {}", *name, error.text()));
}

// The end of a piece's call: the next piece follows, unless the page is gone.
void on_piece_delivered(GObject* view, GAsyncResult* result, gpointer pieced) {
    std::unique_ptr<std::shared_ptr<PiecedAnswer>> held(static_cast<std::shared_ptr<PiecedAnswer>*>(pieced));
    PiecedAnswer& answer = **held;
    --answer.on_the_way;
    GlibError error;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out())) {
        g_object_unref(value);
        send_pieces(*held);
        return;
    }
    if (answer.failed) return;
    answer.failed = true;
    report_on_stderr(fmt::format("Ответ на сообщение страницы № {} не дошёл до неё: {}",
                                 static_cast<std::uint64_t>(answer.token), error.text()));
}

void on_answer_delivered(GObject* view, GAsyncResult* result, gpointer token) {
    GlibError error;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out())) {
        g_object_unref(value);
        return;
    }
    report_on_stderr(
        fmt::format("Ответ на сообщение страницы № {} не дошёл до неё: {}", GPOINTER_TO_SIZE(token), error.text()));
}

void run_script(WebKitWebView* view, const std::string& script, GAsyncReadyCallback done, gpointer data) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, done, data);
}

// The next pieces of the answer, up to two on their way, the last with the whole rest. A piece
// never ends inside a character: each is text of its own.
void send_pieces(const std::shared_ptr<PiecedAnswer>& answer) {
    while (!answer->failed && answer->on_the_way < pieces_on_the_way && answer->sent < answer->text.size()) {
        const std::string_view text = answer->text;
        const std::size_t end = piece_end(text, answer->sent, answer_piece);
        const bool last = end == text.size();
        const std::string script =
            answer_script(last ? "__gasShellAnswer" : "__gasShellPiece", static_cast<std::uint64_t>(answer->token),
                          text.substr(answer->sent, end - answer->sent));
        answer->sent = end;
        if (last) {
            const double token = answer->token;
            answer->text = std::string();  // every piece is a script of its own by now
            run_script(answer->view, script, &on_answer_delivered, GSIZE_TO_POINTER(static_cast<gsize>(token)));
            return;
        }
        ++answer->on_the_way;
        run_script(answer->view, script, &on_piece_delivered, new std::shared_ptr<PiecedAnswer>(answer));
    }
}

// Gives the message its reply value and lets go of the value.
void reply_value(WebKitScriptMessageReply* reply, JSCValue* value) {
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

void finish_scheme_request(WebKitURISchemeRequest* request, const desktop::HttpResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, answer.status, soup_status_get_phrase(answer.status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

// ---- MainQueue -------------------------------------------------------------------------------

void MainQueue::post(std::function<void()> work) {
    // May be called from any thread. However many pieces of work arrive before the loop gets to
    // them, one idle source is pending: the first post schedules it and the later ones just join
    // the queue.
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    if (!scheduled_) {
        scheduled_ = true;
        // Default priority, in place of the lower one idle sources usually have, keeps answers
        // from waiting behind redraws. Should the loop fire before this lock is released, `drain`
        // waits for it.
        g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
    }
}

// Runs on the UI thread and empties the queue in the order of posting.
gboolean MainQueue::drain(gpointer self) {
    auto* q = static_cast<MainQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
        // The work is taken out under the lock but run without it. A piece of work may thus post
        // more without locking the same mutex twice; as the flag is already cleared, that post
        // schedules a new source and runs in a later turn.
        std::lock_guard lock(q->mutex_);
        batch.swap(q->work_);
        q->scheduled_ = false;
    }
    for (auto& work : batch) work();
    // The source serves one batch; the next post adds another.
    return G_SOURCE_REMOVE;
}

// ---- MainWindow ------------------------------------------------------------------------------

std::optional<startup::Window::Monitor> MainWindow::monitor() const {
    // Null until the window is realised; the monitor then counts as unknown and the window stays
    // unfitted.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!m) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    // A whole number here: a work area of 1920 x 1040 at scale 2 is handed over as 3840 x 2080.
    const int scale = gdk_monitor_get_scale_factor(m);
    // GTK gives logical sizes; the fit rule takes physical ones with their scale.
    return Monitor{.work_area = {static_cast<double>(area.width) * scale, static_cast<double>(area.height) * scale},
                   .scale = static_cast<double>(scale)};
}

std::optional<startup::Size> MainWindow::inner_size() const {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    // A size that is not positive is reported as unknown, so the fit rule does not work with it.
    if (w <= 0 || h <= 0) return std::nullopt;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return startup::Size{static_cast<double>(w) * scale, static_cast<double>(h) * scale};
}

// GTK has a scale for every widget, so this never answers none.
std::optional<double> MainWindow::scale_factor() const {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// A request to the window manager that GTK gives no result for. True means it was made, not that
// the window is already maximised; the same goes for the operations below.
bool MainWindow::maximize() {
    gtk_window_maximize(window_);
    return true;
}

bool MainWindow::show() {
    gtk_widget_show(GTK_WIDGET(window_));
    return true;
}

bool MainWindow::unminimize() {
    gtk_window_deiconify(window_);
    return true;
}

bool MainWindow::focus() {
    gtk_window_present(window_);
    return true;
}

// ---- GtkDesktop ------------------------------------------------------------------------------

struct GtkDesktop::Channel {
    // What a page message's signal handler gets as its data: the desktop and the handler of that
    // one channel.
    GtkDesktop* desktop;
    // Points at the desktop's own member rather than a copy, so the handler in place when a
    // message arrives is the one that is called.
    desktop::MessageHandler* handler;
};

struct GtkDesktop::Scheme {
    GtkDesktop* desktop;
    // Points into `schemes_`, so that entry must stay in place while the web view can still ask
    // for the scheme.
    desktop::SchemeHandler* handler;
};

GtkDesktop::GtkDesktop(desktop::DesktopOptions options)
    : options_(std::move(options)), executable_(executable_path()) {}

bool GtkDesktop::emit(std::string_view event, std::string payload_json) noexcept {
    try {
        queue_.post([this, event = std::string(event), payload = std::move(payload_json)] {
            if (!view_) return;
            GVariantDict args;
            g_variant_dict_init(&args, nullptr);
            g_variant_dict_insert(&args, "name", "s", event.c_str());
            g_variant_dict_insert(&args, "payload", "s", payload.c_str());
            webkit_web_view_call_async_javascript_function(view_, "window.__gasShellEvent(name, payload);", -1,
                                                           g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                           &on_event_delivered, new std::string(event));
        });
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::filesystem::path> GtkDesktop::app_data_dir() const {
    // A folder given in the options is used as it stands, without the identifier added.
    if (options_.data_dir) return options_.data_dir;
    const char* base = g_get_user_data_dir();
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / options_.identifier;
}

std::optional<std::filesystem::path> GtkDesktop::resource_dir() const {
    if (!executable_) return std::nullopt;
    return std::filesystem::path(*executable_).parent_path();
}

void GtkDesktop::exit(int code) {
    // The code is kept because quitting carries none; `run` returns it after the loop has ended.
    // Before `run` has made the application there is no loop to end.
    exit_code_ = code;
    if (app_) g_application_quit(G_APPLICATION(app_));
}

void GtkDesktop::restart() {
    // The new copy is started while this one still runs: when it cannot be, this copy goes on
    // with its window and its page as they are, and says why.
    if (auto started = start_new_copy(); !started) {
        show_failure("Программа не перезапустилась", started.error().message(),
                     "Работа продолжается в этом окне. Закройте программу и запустите её снова.");
        return;
    }
    restart_ = true;
    exit(0);
}

// Must come before `run`: the schemes are registered with WebKit once, while the window is built.
// Adding the same name again replaces its handler.
void GtkDesktop::add_scheme(std::string scheme, desktop::SchemeHandler handler) {
    schemes_[std::move(scheme)] = std::move(handler);
}

bool GtkDesktop::main_maximized() const { return window_ && gtk_window_is_maximized(window_); }

// Needs the context that `run` sets, so it must not be called earlier.
bool GtkDesktop::is_page_address(std::string_view uri) const { return desktop::is_page_address(*context_, uri); }

gas_core::Result<int> GtkDesktop::run(const desktop::AppContext& context) {
    context_ = &context;
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(startup::run_failure));
    app_ = gtk_application_new(options_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    if (!app_) return std::unexpected(std::string(startup::run_failure));
    g_signal_connect(app_, "startup", G_CALLBACK(&GtkDesktop::on_startup), this);
    g_signal_connect(app_, "activate", G_CALLBACK(&GtkDesktop::on_activate), this);
    // Registered here rather than inside the run, which would only print GLib's reason; a
    // missing message bus is no failure (the data folder's lock guards the start then).
    GlibError error;
    if (!g_application_register(G_APPLICATION(app_), nullptr, error.out())) {
        // The failure keeps its own text; GLib's reason goes beside it.
        report_on_stderr(error.text());
        return std::unexpected(std::string(startup::run_failure));
    }
    // The second copy's arguments are not used; passing them would make GLib refuse them as
    // files to open.
    std::string name = executable_ ? *executable_ : std::string("calvetrum-gas");
    char* argv[] = {name.data(), nullptr};
    const int status = g_application_run(G_APPLICATION(app_), 1, argv);
    if (failure_) {
        // A start after this one must not hand itself over to a copy that is only showing
        // why it stopped.
        release_guard();
        return std::unexpected(*failure_);
    }
    if (status != 0 && !activated_) return std::unexpected(std::string(startup::run_failure));
    if (restart_) std::this_thread::sleep_for(options_.restart_linger);
    return exit_code_;
}

bool GtkDesktop::release_guard() {
    // A new copy must find the name and the lock free, or it would hand its start to this
    // copy or be refused.
    instance_lock_.reset();
    // GLib lets go of the name itself when its loop ends and the application is no longer
    // registered; an older GLib keeps it until asked.
    if (!g_application_get_is_registered(G_APPLICATION(app_))) return false;
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_));
    if (!bus) return false;
    GlibError error;
    GVariant* r =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "ReleaseName", g_variant_new("(s)", options_.identifier.c_str()),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, error.out());
    if (!r) {
        report_on_stderr(fmt::format("Имя программы на шине сеанса не освободилось: {}", error.text()));
        return false;
    }
    guint32 released = 0;
    g_variant_get(r, "(u)", &released);
    g_variant_unref(r);
    if (!g_dbus_connection_flush_sync(bus, nullptr, error.out()))
        report_on_stderr(fmt::format("Шина сеанса не приняла освобождение имени программы: {}", error.text()));
    return released == 1;  // DBUS_RELEASE_NAME_REPLY_RELEASED
}

void GtkDesktop::take_guard_again(bool name_released) {
    if (const auto data = app_data_dir()) {
        auto lock = startup::InstanceLock::take(*data);
        if (lock.outcome() == startup::InstanceLock::Outcome::held_elsewhere)
            report_on_stderr(
                fmt::format("Папку данных {} заняла другая копия программы, пока эта пыталась "
                            "перезапуститься",
                            gas_core::files::path_utf8(*data)));
        instance_lock_.emplace(std::move(lock));
    }
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_));
    if (!name_released || !bus) return;
    GlibError error;
    GVariant* r =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", options_.identifier.c_str(), 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, error.out());
    if (!r) {
        report_on_stderr(fmt::format("Имя программы на шине сеанса не вернулось: {}", error.text()));
        return;
    }
    guint32 owner = 0;
    g_variant_get(r, "(u)", &owner);
    g_variant_unref(r);
    // 1: the name is this copy's again, 4: it never stopped being. Otherwise another start
    // took it meanwhile, and the next one goes to that copy rather than to this window.
    if (owner != 1 && owner != 4)
        report_on_stderr("Имя программы на шине сеанса заняла другая копия, пока эта пыталась перезапуститься");
}

gas_core::Result<void> GtkDesktop::start_new_copy() {
    if (!executable_)
        return std::unexpected(fmt::format("Не удалось перезапустить программу: путь к ней не читается: {}",
                                           executable_.error().message()));
    std::vector<char*> argv{executable_->data()};
    for (auto& a : options_.restart_arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool name_released = release_guard();
    GlibError error;
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, error.out()))
        return {};
    take_guard_again(name_released);
    return std::unexpected(fmt::format("Не удалось перезапустить программу: {}", error.text()));
}

void GtkDesktop::on_startup(GApplication*, gpointer self) {
    auto* d = static_cast<GtkDesktop*>(self);
    if (!d->take_instance_lock()) return;
    if (auto built = d->build_window(); !built) {
        report_on_stderr(built.error().message());
        d->failure_ = std::string(startup::run_failure);
        g_application_quit(G_APPLICATION(d->app_));
    }
}

bool GtkDesktop::take_instance_lock() {
    // Only the copy that owns the bus name gets here, or any copy when there is no bus: then
    // the lock is the only thing that keeps two windows off one folder.
    const auto data = app_data_dir();
    if (!data) return true;  // the set-up step says why
    auto lock = startup::InstanceLock::take(*data);
    if (lock.outcome() == startup::InstanceLock::Outcome::held_elsewhere) {
        failure_ = startup::instance_unreachable(*data);
        g_application_quit(G_APPLICATION(app_));
        return false;
    }
    // A folder that cannot be locked is reported by the set-up step when the store cannot
    // use it either; a file system without locks leaves only the bus's guard, as before.
    instance_lock_.emplace(std::move(lock));
    return true;
}

gas_core::Result<void> GtkDesktop::build_window() {
    WebKitWebContext* web = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_web_context_register_uri_scheme(web, "app", &GtkDesktop::on_app_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    for (auto& [name, handler] : schemes_) {
        webkit_web_context_register_uri_scheme(web, name.c_str(), &GtkDesktop::on_async_scheme,
                                               new Scheme{this, &handler}, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    // Nothing is ever downloaded into the window.
    g_signal_connect(web, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) { webkit_download_cancel(d); }),
                     nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string only_page = context_->page_origin + "/*";
    std::string dev_page = context_->dev_server.empty() ? std::string() : context_->dev_server + "/*";
    const char* allow[] = {only_page.c_str(), dev_page.empty() ? nullptr : dev_page.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(page_interface_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    for (auto [name, handler] : {std::pair{"invoke", &commands_}, std::pair{"shell", &shell_operations_}}) {
        // A page without its channels could call nothing, so either failing stops the start.
        const std::string signal = std::string("script-message-with-reply-received::") + name;
        auto* channel = new Channel{this, handler};
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr) ||
            g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkDesktop::on_message), channel) == 0) {
            delete channel;
            g_object_unref(content);
            return std::unexpected(fmt::format("канал сообщений страницы «{}» не открылся", name));
        }
    }

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, context_->developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, context_->developer_tools);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkDesktop::on_decide_policy), this);
    // A page that does not load leaves the window empty and has no one else to tell. A load
    // given up for another one is no failure.
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) -> gboolean {
                         if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
                             report_on_stderr(fmt::format("Страница {} не загрузилась: {}", uri ? uri : "",
                                                          error && error->message ? error->message : ""));
                         return FALSE;
                     }),
                     nullptr);
    // window.open and target links make no new window.
    g_signal_connect(
        view_, "create",
        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);

    const auto& w = context_->config->window;
    window_ = GTK_WINDOW(gtk_application_window_new(app_));
    gtk_window_set_title(window_, std::string(w.title).c_str());
    gtk_window_set_default_size(window_, w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(window_icon(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // Realised but hidden: the set-up step reads its monitor before showing it.
    gtk_widget_realize(GTK_WIDGET(window_));
    main_.emplace(window_);
    // Events, late answers and dialogs find no window once it is closed: the loop may still
    // run queued work after that, and a dialog may still answer.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* d = static_cast<GtkDesktop*>(self);
                         d->view_ = nullptr;
                         d->window_ = nullptr;
                     }),
                     this);
    return {};
}

void GtkDesktop::on_activate(GApplication*, gpointer self) {
    auto* d = static_cast<GtkDesktop*>(self);
    if (d->failure_) return;
    if (d->activated_) {
        if (d->second_start_) d->second_start_(d->window_ ? &*d->main_ : nullptr);
        return;
    }
    d->activated_ = true;
    if (d->setup_) {
        if (auto done = d->setup_(d->window_ ? &*d->main_ : nullptr); !done) {
            d->failure_ = done.error().message();
            g_application_quit(G_APPLICATION(d->app_));
            return;
        }
    }
    if (!d->view_) return;
    const std::string start = std::string(d->context_->config->window.start_page);
    const std::string address =
        (d->context_->dev_server.empty() ? d->context_->page_origin : d->context_->dev_server) + "/" + start;
    webkit_web_view_load_uri(d->view_, address.c_str());
}

gboolean GtkDesktop::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    GtkDesktop* d = channel->desktop;
    // Only the program's own page may call anything.
    const char* uri = d->view_ ? webkit_web_view_get_uri(d->view_) : nullptr;
    if (!uri || !d->is_page_address(uri)) {
        webkit_script_message_reply_return_error_message(reply, "refused: not the program's page");
        return TRUE;
    }
    std::optional<gas_core::json::Read<Json>> parsed;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        parsed = gas_core::json::parse(text);
        g_free(text);
    }
    const Json* message = parsed && *parsed ? &**parsed : nullptr;
    if (!message || !message->is_object() || !message->contains("name") || !(*message)["name"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, "refused: not a message of the page interface");
        return TRUE;
    }
    const std::string name = (*message)["name"].get<std::string>();
    Json args = message->contains("args") ? (*message)["args"] : Json::object();

    // The reply is always given before this handler returns. The script engine of this
    // process that reads a reply's value is one WebKit shares between messages and replaces
    // after some seconds without use; a value made for a message whose answer came later (a
    // dialog left open, a long import) would belong to an engine already replaced, and
    // reading it from the new one corrupts the engine's memory. A later answer goes to the
    // page by a call of its own, naming the number given as the reply.
    const double token = static_cast<double>(++d->next_answer_);
    auto in_handler = std::make_shared<bool>(true);
    auto early = std::make_shared<std::optional<Answer>>();
    Done done = [d, token, in_handler, early](Answer answer) {
        // Only the UI thread reads the flag. Another thread's answer waits in the queue, which
        // the UI thread drains only after this handler has given the reply.
        if (d->on_ui_thread() && *in_handler) {
            *early = std::move(answer);
            return;
        }
        d->queue_.post([d, token, answer = std::move(answer)]() mutable { d->send_answer(token, std::move(answer)); });
    };
    if (*channel->handler) {
        (*channel->handler)(name, std::move(args), std::move(done));
    } else {
        done(std::unexpected(command_not_found(name)));
    }
    *in_handler = false;

    JSCContext* js = jsc_value_get_context(value);
    if (!*early) {
        reply_value(reply, jsc_value_new_number(js, token));
    } else if (!**early) {
        webkit_script_message_reply_return_error_message(reply, (*early)->error().message().c_str());
    } else if ((*early)->value().size() >= large_answer && d->view_) {
        // The text (its first piece) goes first; the reply that follows on the same channel
        // names it by number (see page_interface.js).
        d->send_answer(token, std::move(**early));
        reply_value(reply, jsc_value_new_number(js, token));
    } else {
        reply_value(reply, jsc_value_new_string(js, (*early)->value().c_str()));
    }
    return TRUE;
}

void GtkDesktop::send_answer(double token, Answer answer) {
    if (!view_) return;  // the window is gone, and the page with it
    if (answer) {
        auto pieced = std::make_shared<PiecedAnswer>();
        pieced->view = view_;
        pieced->token = token;
        pieced->text = std::move(*answer);
        send_pieces(pieced);
        return;
    }
    // A failure's text may carry a file name's bytes as they are; a script takes only UTF-8.
    const std::string& message = answer.error().message();
    gchar* text = g_utf8_make_valid(message.c_str(), static_cast<gssize>(message.size()));
    run_script(view_, answer_script("__gasShellFailure", static_cast<std::uint64_t>(token), text), &on_answer_delivered,
               GSIZE_TO_POINTER(static_cast<gsize>(token)));
    g_free(text);
}

gboolean GtkDesktop::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
    auto* d = static_cast<GtkDesktop*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // Only the program's own page is ever shown: a link, a dropped file or a script
            // sending the window elsewhere goes nowhere.
            if (uri && d->is_page_address(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// Answers the page's own files at once on the UI thread, so the request needs no extra reference.
// An address that is not the page's gets the default answer, status 404 with an empty body, still
// carrying the content security policy.
void GtkDesktop::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
    auto* d = static_cast<GtkDesktop*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    desktop::HttpResponse answer;
    if (uri && d->is_page_address(uri)) {
        answer = pages::page_response(d->context_->pages, webkit_uri_scheme_request_get_path(request));
    } else {
        answer.headers = {{"Content-Security-Policy", std::string(pages::content_security_policy())}};
    }
    finish_scheme_request(request, answer);
}

void GtkDesktop::on_async_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* scheme = static_cast<Scheme*>(data);
    GtkDesktop* d = scheme->desktop;
    // Kept until answered, so the request is never gone when its answer comes; WebKit itself
    // drops the answer of a request whose page has gone meanwhile. The answer is finished on
    // the UI thread, and only the first one (a second would let go of the request twice).
    g_object_ref(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto respond = [d, request, answered](desktop::HttpResponse answer) {
        if (answered->exchange(true)) return;
        d->queue_.post([request, answer = std::move(answer)] {
            finish_scheme_request(request, answer);
            g_object_unref(request);
        });
    };
    (*scheme->handler)(path ? path : "", std::move(respond));
}

}  // namespace gas_platform_gtk

namespace gas_app::desktop {

std::unique_ptr<Desktop> make_desktop(const DesktopOptions& options) {
    return std::make_unique<gas_platform_gtk::GtkDesktop>(options);
}

// Tells the user of a failed start without needing a GtkDesktop or a running loop. Without a
// display it returns silently.
void show_startup_failure(std::string_view text) {
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string message(text);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                               "Программа Calvetrum Gas не запустилась");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Calvetrum Gas");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Runs a loop of its own and blocks until the dialog is closed, so the process does not end
    // before the text can be read.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace gas_app::desktop
