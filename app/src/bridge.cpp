/*
 * Looks up commands by name, runs their bodies and turns each outcome, failures included, into an
 * Answer. invoke is the central path: it finds the entry, then runs the body on the caller's
 * thread or in a runtime task, and passes the result to the callback. call wraps invoke for
 * callers that want to wait. Tasks refer to the table's own entries, so the table must outlive
 * them.
 */
#include <gas_app/bridge.hpp>

#include <fmt/format.h>

#include <exception>
#include <future>
#include <memory>

namespace gas_app {

using gas_core::json::Json;

std::string command_not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

// Null stands for both an absent key and arguments that are not an object; a found pointer refers
// into the caller's JSON.
const Json* Args::find(std::string_view key) const {
    if (!object_->is_object()) return nullptr;
    auto it = object_->find(std::string(key));
    return it == object_->end() ? nullptr : &*it;
}

std::string Args::missing(std::string_view key) const {
    return invalid_args(key, command_, fmt::format("command {} missing required key {}", command_, key));
}

Answer reply(const Json& value) {
    try {
        return gas_core::json::write_compact(value);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Adding a name again replaces its earlier entry.
void CommandTable::add(std::string name, Runs runs, Body body) {
    entries_.insert_or_assign(std::move(name), Entry{runs, std::move(body)});
}

bool CommandTable::has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

std::optional<Runs> CommandTable::runs(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second.runs;
}

Answer CommandTable::run(const Entry& entry, std::string_view name, const Json& args) {
    Args reader(name, args);
    try {
        return entry.body(context_, reader);
    } catch (const std::exception& e) {
        // Bodies report failures as values; this only keeps a library's stray exception
        // from taking the program down.
        return std::unexpected(std::string(e.what()));
    }
}

void CommandTable::invoke(std::string_view name, Json args, Done done) {
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        done(std::unexpected(command_not_found(name)));
        return;
    }
    const Entry& entry = it->second;
    if (entry.runs == Runs::ui_thread) {
        // The callback has already run when invoke returns on this path, with no switch of
        // threads.
        done(run(entry, name, args));
        return;
    }
    // The task reads the arguments itself; the handler returns at once.
    auto shared_done = std::make_shared<Done>(std::move(done));
    // The name is copied because the view may end before the task runs, while the entry is held by
    // reference and must stay in place until then.
    bool started = context_.shell.runtime().spawn([this, &entry, command = std::string(name), args = std::move(args),
                                                   shared_done]() { (*shared_done)(run(entry, command, args)); });
    if (!started) (*shared_done)(std::unexpected(std::string("не удалось запустить задачу")));
}

// Blocks until the callback delivers; for a ui_thread command the answer is there before the wait
// begins.
Answer CommandTable::call(std::string_view name, Json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    invoke(name, std::move(args), [promise](Answer a) { promise->set_value(std::move(a)); });
    return future.get();
}

}  // namespace gas_app
