#pragma once
// A plain thread-per-task runtime: each task gets a thread of its own. `wait_idle` lets a
// caller (the test runner, tests) wait until every started task has finished.

#include <gas_app/shell.hpp>

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace gas_app {

class ThreadRuntime final : public Runtime {
public:
    ThreadRuntime() = default;
    ThreadRuntime(const ThreadRuntime&) = delete;
    ThreadRuntime& operator=(const ThreadRuntime&) = delete;
    ~ThreadRuntime() override;  // waits for running tasks

    bool spawn(std::function<void()> task) override;
    void wait_idle();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

}  // namespace gas_app
