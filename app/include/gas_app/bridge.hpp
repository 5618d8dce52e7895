#pragma once
// The command bridge: the table of named commands, how their arguments are read and how
// their answers and failures leave. The shell hands every invocation to `CommandTable`.

#include <gas_app/data_folder.hpp>
#include <gas_app/shell.hpp>

#include <gas_core/base/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_app {

class AppState;

// One answer of a command: its result as compact JSON text, or the message text of its failure.
using Answer = gas_core::Result<std::string>;
using Done = std::function<void(Answer)>;

// The texts of the bridge itself.
std::string command_not_found(std::string_view command);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);

// The top-level arguments of one invocation. Each read names its key; a failure comes back
// as the whole invalid-args text, ready to answer.
class Args {
public:
    Args(std::string_view command, const gas_core::json::Json& object) : command_(command), object_(&object) {}

    const gas_core::json::Json* find(std::string_view key) const;

    template <class T>
    gas_core::Result<T> required(std::string_view key) const {
        const auto* v = find(key);
        if (!v) return std::unexpected(missing(key));
        auto r = gas_core::json::Codec<T>::read(*v);
        if (!r) return std::unexpected(invalid_args(key, command_, r.error().message()));
        return std::move(*r);
    }
    // A missing key and null both give none.
    template <class T>
    gas_core::Result<std::optional<T>> optional(std::string_view key) const {
        const auto* v = find(key);
        if (!v || v->is_null()) return std::optional<T>{};
        auto r = gas_core::json::Codec<T>::read(*v);
        if (!r) return std::unexpected(invalid_args(key, command_, r.error().message()));
        return std::optional<T>{std::move(*r)};
    }
    // Reads with a caller's reader (for records read by a function rather than a codec).
    template <class F>
    auto required_with(std::string_view key, F&& reader) const
        -> gas_core::Result<typename std::invoke_result_t<F, const gas_core::json::Json&>::value_type> {
        const auto* v = find(key);
        if (!v) return std::unexpected(missing(key));
        auto r = reader(*v);
        if (!r) return std::unexpected(invalid_args(key, command_, r.error().message()));
        return std::move(*r);
    }

    std::string_view command() const { return command_; }

private:
    std::string missing(std::string_view key) const;

    std::string command_;
    const gas_core::json::Json* object_;
};

// What a body gets besides its arguments.
struct Context {
    Shell& shell;
    std::optional<DataFolder> data;  // none only in tables built without a data folder
    AppState* state;                 // null only in tables built without the store
};

// A body reads its arguments (in table order, stopping at the first failure) and runs.
using Body = std::function<Answer(Context&, const Args&)>;

enum class Runs { ui_thread, runtime };

// Writes a result as the compact JSON answer.
Answer reply(const gas_core::json::Json& value);
inline Answer reply_null() { return std::string("null"); }

class CommandTable {
public:
    CommandTable(Shell& shell, std::optional<DataFolder> data, AppState* state)
        : context_{shell, std::move(data), state} {}
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    void add(std::string name, Runs runs, Body body);
    bool has(std::string_view name) const;
    // Every command's name, in name order.
    std::vector<std::string> names() const;
    std::optional<Runs> runs(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }

    // Handles one invocation. `done` is called exactly once: before `invoke` returns for an
    // unknown name and for UI-thread commands, later from the task's thread otherwise.
    void invoke(std::string_view name, gas_core::json::Json args, Done done);

    // Runs one command and waits for its answer (tests and the runner).
    Answer call(std::string_view name, gas_core::json::Json args);

private:
    struct Entry {
        Runs runs;
        Body body;
    };
    Answer run(const Entry& entry, std::string_view name, const gas_core::json::Json& args);

    Context context_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace gas_app
