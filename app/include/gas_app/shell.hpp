#pragma once
// What the command bodies need from the desktop shell, and nothing more: events to every
// window, the resource folder, the program's version and the task runtime. The real shell and
// the test runner both implement it; the bodies never see a window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gas_app {

// Runs asynchronous command tasks beside the UI thread.
class Runtime {
public:
    virtual ~Runtime() = default;
    // Starts the task and returns at once. False when the task could not be started.
    virtual bool spawn(std::function<void()> task) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Sends an event with a compact JSON payload to all windows. Must never block or wait
    // for another thread: it is called while the write lock is held. False when the event
    // could not be sent; callers ignore that.
    virtual bool emit(std::string_view event, std::string payload_json) noexcept = 0;
    // The installation's resource folder, when it can be resolved.
    virtual std::optional<std::filesystem::path> resource_dir() const = 0;
    // The program's version as semantic-version text.
    virtual std::string version() const = 0;
    virtual Runtime& runtime() = 0;
};

// The program's own version, as built.
std::string_view program_version();

}  // namespace gas_app
