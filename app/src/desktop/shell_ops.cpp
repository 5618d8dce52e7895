#include <gas_app/shell_ops.hpp>

#include <gas_core/base/files.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace gas_app::shell_ops {

namespace {

using gas_core::json::Json;

// Reads optional keys of one operation's argument object; the first failure is kept.
class Reader {
public:
    Reader(std::string_view op, const Json& args) : op_(op), args_(args) {
        if (!args.is_object() && !args.is_null())
            error_ = invalid_args("", op, gas_core::json::invalid_type(args, "a map"));
    }

    std::string text(const char* key, const std::string& fallback = {}) {
        return optional_text(key).value_or(fallback);
    }
    std::optional<std::string> optional_text(const char* key) {
        const Json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_string()) return fail(key, gas_core::json::invalid_type(*v, "a string")), std::nullopt;
        return v->get<std::string>();
    }
    bool flag(const char* key) {
        const Json* v = find(key);
        if (!v) return false;
        if (!v->is_boolean()) return fail(key, gas_core::json::invalid_type(*v, "a boolean")), false;
        return v->get<bool>();
    }
    std::vector<FileFilter> filters() {
        std::vector<FileFilter> out;
        const Json* v = find("filters");
        if (!v) return out;
        if (!v->is_array()) return fail("filters", gas_core::json::invalid_type(*v, "a sequence")), out;
        for (const auto& f : *v) {
            if (!f.is_object()) return fail("filters", gas_core::json::invalid_type(f, "a filter")), out;
            FileFilter filter;
            auto name = f.find("name");
            auto exts = f.find("extensions");
            if (name == f.end() || !name->is_string() || exts == f.end() || !exts->is_array())
                return fail("filters", "a filter needs a name and a list of extensions"), out;
            filter.name = name->get<std::string>();
            for (const auto& e : *exts) {
                if (!e.is_string()) return fail("filters", gas_core::json::invalid_type(e, "a string")), out;
                auto ext = e.get<std::string>();
                if (ext.starts_with('.')) ext.erase(0, 1);
                if (!ext.empty()) filter.extensions.push_back(std::move(ext));
            }
            out.push_back(std::move(filter));
        }
        return out;
    }
    std::optional<std::int64_t> integer(const char* key) {
        const Json* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_number_integer()) return fail(key, gas_core::json::invalid_type(*v, "an integer")), std::nullopt;
        return v->get<std::int64_t>();
    }
    void require(const char* key) {
        if (!find(key) && !error_) error_ = invalid_args(key, op_, gas_core::json::missing_field(key));
    }

    // The one place where a recorded error comes out; it takes precedence over the value. Call it
    // after the last getter, or later failures go unnoticed.
    template <class T>
    gas_core::Result<T> result(T value) const {
        if (error_) return std::unexpected(*error_);
        return value;
    }

private:
    const Json* find(const char* key) const {
        if (!args_.is_object()) return nullptr;
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    void fail(const char* key, const std::string& message) {
        if (!error_) error_ = invalid_args(key, op_, message);
    }

    std::string op_;
    const Json& args_;
    std::optional<std::string> error_;
};

// Starts `task` on the runtime; when it cannot be started, `done` fails at once.
void spawn_or_fail(Runtime& runtime, const std::shared_ptr<Done>& done, std::function<void()> task) {
    // done is shared because the task holds it as well. When spawn returns false the task does not
    // run, so the failure sent here is the only answer.
    if (!runtime.spawn(std::move(task))) (*done)(std::unexpected(std::string("не удалось запустить задачу")));
}

// The date and notes keys are left out, not set to null, when the release has none.
Json offer_json(const updater::Offer& offer) {
    Json out = {{"version", offer.release.version}, {"currentVersion", offer.current_version}};
    if (offer.release.pub_date) out["date"] = *offer.release.pub_date;
    if (offer.release.notes) out["body"] = *offer.release.notes;
    return out;
}

// A file dialog's request: its title, then the keys of its own kind, then its filters, read
// in that order (the first failure is the one answered).
template <class Request, class ReadOwn>
gas_core::Result<Request> read_file_dialog(std::string_view op, const Json& args, ReadOwn read_own) {
    Reader r(op, args);
    Request req;
    req.title = r.text("title");
    read_own(r, req);
    req.filters = r.filters();
    return r.result(std::move(req));
}

}  // namespace

gas_core::Result<OpenRequest> read_open(const Json& args) {
    return read_file_dialog<OpenRequest>("dialog.open", args, [](Reader& r, OpenRequest& req) {
        req.multiple = r.flag("multiple");
        req.directory = r.flag("directory");
    });
}

gas_core::Result<SaveRequest> read_save(const Json& args) {
    return read_file_dialog<SaveRequest>(
        "dialog.save", args, [](Reader& r, SaveRequest& req) { req.default_path = r.optional_text("defaultPath"); });
}

gas_core::Result<Question> read_question(const Json& args) {
    Reader r("dialog.ask", args);
    r.require("message");
    Question q;
    q.message = r.text("message");
    q.title = r.text("title", "Calvetrum Gas");
    const std::string kind = r.text("kind", "info");
    q.ok_label = r.text("okLabel", "ОК");
    q.cancel_label = r.text("cancelLabel", "Отмена");
    auto question = r.result(std::move(q));
    if (!question) return question;
    if (kind == "warning") {
        question->kind = QuestionKind::warning;
    } else if (kind == "error") {
        question->kind = QuestionKind::error;
    } else if (kind != "info") {
        return std::unexpected(
            invalid_args("kind", "dialog.ask", gas_core::json::unknown_variant(kind, {"info", "warning", "error"})));
    }
    return question;
}

// Accepts the prefix followed by 1 to 16 decimal digits and nothing else. "updater:download:42"
// passes; the bare prefix, "updater:download:4a" and a 17-digit number do not. The size test comes
// first, so all_of never sees an empty range, for which it would return true.
bool is_progress_channel(std::string_view event) {
    constexpr std::string_view prefix = "updater:download:";
    if (!event.starts_with(prefix) || event.size() == prefix.size() || event.size() > prefix.size() + 16) return false;
    return std::all_of(event.begin() + prefix.size(), event.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ShellOps::ShellOps(Shell& shell, NativeDialogs& dialogs, ProcessControl& process, std::optional<DataFolder> data,
                   updater::Settings updater)
    : shell_(shell), data_(std::move(data)), updater_(std::move(updater)) {
    operations_["dialog.open"] = [&dialogs](const Json& args, const Done& done) {
        auto req = read_open(args);
        if (!req) return done(std::unexpected(req.error()));
        dialogs.open(std::move(*req), [done](std::optional<std::vector<std::string>> paths) {
            done(reply(paths ? Json(*paths) : Json(nullptr)));
        });
    };
    operations_["dialog.save"] = [&dialogs](const Json& args, const Done& done) {
        auto req = read_save(args);
        if (!req) return done(std::unexpected(req.error()));
        dialogs.save(std::move(*req),
                     [done](std::optional<std::string> path) { done(reply(path ? Json(*path) : Json(nullptr))); });
    };
    operations_["dialog.ask"] = [&dialogs](const Json& args, const Done& done) {
        auto q = read_question(args);
        if (!q) return done(std::unexpected(q.error()));
        dialogs.ask(std::move(*q), [done](bool ok) { done(reply(Json(ok))); });
    };
    operations_["process.exit"] = [&process](const Json& args, const Done& done) {
        Reader r("process.exit", args);
        const auto code = r.integer("code");
        auto ok = r.result(code.value_or(0));
        if (!ok) return done(std::unexpected(ok.error()));
        done(reply_null());
        process.exit(static_cast<int>(*ok));
    };
    operations_["process.restart"] = [&process](const Json&, const Done& done) {
        done(reply_null());
        process.restart();
    };
    operations_["updater.check"] = [this](const Json&, Done done) { check_update(std::move(done)); };
    operations_["updater.downloadAndInstall"] = [this](const Json& args, Done done) {
        download_update(args, std::move(done));
    };
}

// Replaces an operation already registered under the same name, so a caller can override a
// built-in one.
void ShellOps::add(std::string name, Operation operation) { operations_[std::move(name)] = std::move(operation); }

// An unknown name is answered through done like any other failure, so the caller is not left
// waiting.
void ShellOps::handle(std::string_view name, const Json& args, Done done) {
    auto it = operations_.find(name);
    if (it == operations_.end()) return done(std::unexpected(command_not_found(name)));
    it->second(args, std::move(done));
}

// Answers from the runtime task with the offer, or null when there is no update.
void ShellOps::check_update(Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    spawn_or_fail(shell_.runtime(), shared, [this, shared] {
        auto found = updater::check(updater_, shell_.version());
        if (!found) return (*shared)(std::unexpected(found.error()));
        {
            // The lock covers just the assignment, not the check itself. A failed check has
            // already returned and leaves the earlier offer in place, while a successful check
            // that finds nothing clears it.
            std::lock_guard lock(offer_mutex_);
            offer_ = *found;
        }
        (*shared)(reply(*found ? offer_json(**found) : Json(nullptr)));
    });
}

void ShellOps::download_update(const Json& args, Done done) {
    Reader r("updater.downloadAndInstall", args);
    r.require("channel");
    auto channel = r.result(r.text("channel"));
    if (!channel) return done(std::unexpected(channel.error()));
    if (!is_progress_channel(*channel))
        return done(std::unexpected(invalid_args("channel", "updater.downloadAndInstall", "not a progress channel")));
    std::optional<updater::Offer> offer;
    {
        std::lock_guard lock(offer_mutex_);
        offer = offer_;
    }
    if (!offer) return done(std::unexpected(std::string("Сначала проверьте, есть ли обновление.")));
    if (!data_) return done(std::unexpected(std::string("Не удалось определить каталог данных программы")));

    auto shared = std::make_shared<Done>(std::move(done));
    spawn_or_fail(shell_.runtime(), shared,
                  [this, shared, offer = std::move(*offer), folder = data_->updates(), channel = std::move(*channel)] {
                      auto send = [&](const Json& payload) {
                          (void)shell_.emit(channel, gas_core::json::write_compact(payload));
                      };
                      updater::DownloadEvents events{
                          .started =
                              [&](std::optional<std::uint64_t> length) {
                                  Json e = {{"event", "Started"}};
                                  if (length) e["contentLength"] = *length;
                                  send(e);
                              },
                          .progress =
                              [&](std::uint64_t n) {
                                  send(Json{{"event", "Progress"}, {"chunkLength", n}});
                              },
                          .finished =
                              [&] {
                                  send(Json{{"event", "Finished"}});
                              },
                      };
                      auto kept = updater::download_and_keep(updater_, offer, folder, events);
                      if (!kept) return (*shared)(std::unexpected(kept.error()));
                      (*shared)(reply(Json{{"path", gas_core::files::path_utf8(*kept)}}));
                  });
}

}  // namespace gas_app::shell_ops
