/*
 * Runs each task on a detached thread and counts the unfinished ones under a mutex, so wait_idle
 * and the destructor can block until the count is zero.
 */
#include <gas_app/runtime.hpp>

#include <system_error>
#include <thread>

namespace gas_app {

std::string_view program_version() { return GAS_APP_VERSION; }

ThreadRuntime::~ThreadRuntime() { wait_idle(); }

bool ThreadRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the thread exists; otherwise wait_idle could see zero while a task was
        // starting.
        ++running_;
    }
    try {
        std::thread([this, task = std::move(task)]() mutable {
            task();
            task = nullptr;  // drop captured state before the runtime counts us as done
            std::lock_guard lock(mutex_);
            if (--running_ == 0) idle_.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        // No thread was started, so the count is taken back here.
        if (--running_ == 0) idle_.notify_all();
        return false;
    }
}

void ThreadRuntime::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace gas_app
