#pragma once
// The shell of the test tools that run the program's commands without a window: the resource
// folder they were given, the program's version, real threads, and each event handed on as
// the one JSON line {"event":NAME,"payload":...}.

#include <gas_app/runtime.hpp>
#include <gas_app/shell.hpp>

#include <gas_core/base/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gas_tools {

class ToolShell final : public gas_app::Shell {
public:
    // `send` gets each event's line, from the thread that emits it.
    ToolShell(std::optional<std::filesystem::path> resources, std::function<void(std::string line)> send)
        : resources_(std::move(resources)), send_(std::move(send)) {}

    bool emit(std::string_view event, std::string payload_json) noexcept override {
        try {
            send_("{\"event\":" + gas_core::json::write_compact(gas_core::json::Json(std::string(event))) +
                  ",\"payload\":" + payload_json + "}");
            return true;
        } catch (...) {
            return false;
        }
    }
    std::optional<std::filesystem::path> resource_dir() const override { return resources_; }
    std::string version() const override { return std::string(gas_app::program_version()); }
    gas_app::Runtime& runtime() override { return runtime_; }
    // Waits until the tasks the commands started have ended.
    void wait() { runtime_.wait_idle(); }

private:
    std::optional<std::filesystem::path> resources_;
    std::function<void(std::string)> send_;
    gas_app::ThreadRuntime runtime_;
};

}  // namespace gas_tools
