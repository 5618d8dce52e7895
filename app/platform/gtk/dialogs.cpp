// Native dialogs. Every one is shown without blocking the event loop (the answer comes through
// its "response" signal), so commands and events keep flowing while it is open. A dialog
// answers from inside its own event handling (a key press, a click); it is let go of, and its
// answer sent, only once that event is done with, from the main loop: destroyed in the middle
// of it, the dialog would have the rest of the event delivered to widgets no longer realised.

#include "glib_error.hpp"
#include "gtk_desktop.hpp"

#include <gas_core/store/store.hpp>

#include <fmt/format.h>

#include <cctype>
#include <functional>
#include <memory>

namespace gas_platform_gtk {

namespace {

// "csv" matches "*.[cC][sS][vV]": GTK's patterns are case-sensitive, file names on a survey
// card are not.
std::string any_case_pattern(std::string_view extension) {
    // The result is a glob pattern: "mp3" becomes "*.[mM][pP]3", and an empty extension gives just
    // "*.".
    std::string pattern = "*.";
    // Reading the bytes as unsigned char matters: std::isalpha is undefined for the negative
    // values a plain char can give to bytes above 0x7F.
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // These characters have a meaning of their own in a glob, and inside brackets they
            // stand for themselves: "a?" becomes "*.[aA][?]".
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

// Turns each requested filter into one GTK filter with a pattern per extension. An empty list adds
// nothing, so the chooser then shows files of every kind.
void add_filters(GtkFileChooser* chooser, const std::vector<shell_ops::FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
}

std::string utf8_of(const char* file_name) {
    // A name the system's file-name encoding does not cover is answered as its own bytes, as
    // the core gives every other file name: nothing has failed, so nothing is told.
    GlibError error;
    gchar* utf8 = g_filename_to_utf8(file_name, -1, nullptr, nullptr, error.out());
    std::string out = utf8 ? utf8 : gas_core::files::path_utf8(std::filesystem::path(file_name));
    g_free(utf8);
    return out;
}

// A dialog's one answer: `answering` reads what was chosen while the dialog still has it and
// gives the work that lets go of the dialog and answers, which the main loop runs next.
using Answering = std::function<std::function<void()>(gint response)>;

struct Response {
    MainQueue* queue;
    Answering answering;
};

void on_response(GObject* dialog, gint response, gpointer data) {
    std::unique_ptr<Response> r(static_cast<Response*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);  // one answer only
    r->queue->post(r->answering(response));
}

void respond_once(gpointer dialog, MainQueue& queue, Answering answering) {
    auto* response = new Response{&queue, std::move(answering)};
    g_signal_connect(dialog, "response", G_CALLBACK(&on_response), response);
}

}  // namespace

void GtkDesktop::open(shell_ops::OpenRequest request,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
    const bool folder = request.directory;
    const std::string title = !request.title.empty() ? request.title : folder ? "Выбор папки" : "Открыть";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), window_, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        folder ? "Выбрать" : "Открыть", "Отмена");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!folder) add_filters(chooser, request.filters);
    respond_once(dialog, queue_, [dialog, done = std::move(done)](gint response) -> std::function<void()> {
        std::optional<std::vector<std::string>> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
            paths.emplace();
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            for (GSList* f = files; f; f = f->next) paths->push_back(utf8_of(static_cast<char*>(f->data)));
            g_slist_free_full(files, g_free);
        }
        return [dialog, done, paths = std::move(paths)] {
            g_object_unref(dialog);
            done(paths);
        };
    });
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDesktop::save(shell_ops::SaveRequest request, std::function<void(std::optional<std::string>)> done) {
    const std::string title = request.title.empty() ? "Сохранить" : request.title;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, request.filters);
    if (request.default_path) {
        const auto path = gas_core::files::path_from_utf8(*request.default_path);
        // A folder that is gone leaves the dialog where GTK opens it; the name is still offered.
        if (path.is_absolute() && path.has_parent_path() &&
            !gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str()))
            report_on_stderr(
                fmt::format("Окно сохранения не открыло папку {}", gas_core::files::path_utf8(path.parent_path())));
        const std::string name = gas_core::files::path_utf8(path.filename());
        if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    respond_once(dialog, queue_, [dialog, done = std::move(done)](gint response) -> std::function<void()> {
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                path = utf8_of(file);
                g_free(file);
            }
        }
        return [dialog, done, path = std::move(path)] {
            g_object_unref(dialog);
            done(path);
        };
    });
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDesktop::ask(shell_ops::Question question, std::function<void(bool)> done) {
    const GtkMessageType type = question.kind == shell_ops::QuestionKind::error     ? GTK_MESSAGE_ERROR
                                : question.kind == shell_ops::QuestionKind::warning ? GTK_MESSAGE_WARNING
                                                                                    : GTK_MESSAGE_INFO;
    GtkWidget* dialog =
        gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                               GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.ok_label.c_str(), GTK_RESPONSE_OK);
    // Held until the answer is sent: the main window's end would otherwise destroy and free
    // the dialog while its answer is still queued.
    g_object_ref_sink(dialog);
    respond_once(dialog, queue_, [dialog, done = std::move(done)](gint response) -> std::function<void()> {
        gtk_widget_hide(dialog);
        return [dialog, done, ok = response == GTK_RESPONSE_OK] {
            gtk_widget_destroy(dialog);
            g_object_unref(dialog);
            done(ok);
        };
    });
    gtk_widget_show(dialog);
}

void GtkDesktop::show_failure(std::string_view headline, const std::string& failure, std::string_view advice) {
    report_on_stderr(failure);
    if (!window_ || !options_.error_dialogs) return;
    GtkWidget* dialog = gtk_message_dialog_new(
        window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
        "%.*s", static_cast<int>(headline.size()), headline.data());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s\n\n%.*s", failure.c_str(),
                                             static_cast<int>(advice.size()), advice.data());
    gtk_window_set_title(GTK_WINDOW(dialog), "Calvetrum Gas");
    g_object_ref_sink(dialog);  // held as the question is, until its end is run
    respond_once(dialog, queue_, [dialog](gint) -> std::function<void()> {
        gtk_widget_hide(dialog);
        return [dialog] {
            gtk_widget_destroy(dialog);
            g_object_unref(dialog);
        };
    });
    gtk_widget_show(dialog);
}

}  // namespace gas_platform_gtk
