#pragma once
// A shell without a window for the tests: temporary folders, recorded events, real threads.

#include <gas_app/runtime.hpp>
#include <gas_app/shell.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace gas_test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("gas-app-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FakeShell final : public gas_app::Shell {
public:
    struct Event {
        std::string name;
        std::string payload;
    };

    bool emit(std::string_view event, std::string payload_json) noexcept override {
        if (on_emit) on_emit(event, payload_json);
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), std::move(payload_json)});
        return true;
    }
    std::optional<std::filesystem::path> resource_dir() const override { return resources; }
    std::string version() const override { return "0.1.1"; }
    gas_app::Runtime& runtime() override { return runtime_; }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::optional<std::filesystem::path> resources;
    // Called from the emitting thread before the event is recorded.
    std::function<void(std::string_view, const std::string&)> on_emit;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    gas_app::ThreadRuntime runtime_;
};

}  // namespace gas_test
