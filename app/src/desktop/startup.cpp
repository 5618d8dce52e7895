#include <gas_app/startup.hpp>

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include <chrono>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace gas_app::startup {

std::string setup_failure(std::string_view error) {
    return fmt::format("Failed to setup app: error encountered during setup hook: {}", error);
}

bool should_maximize(const FitInput& in) {
    const double s = in.window_scale.value_or(in.monitor_scale);
    const double m = in.monitor_scale;
    const bool fits =
        in.inner.width / s + 60 <= in.work_area.width / m && in.inner.height / s + 60 <= in.work_area.height / m;
    return !fits;
}

// The window is shown on every path, even when the monitor or the size is unknown, and is
// maximized before that.
void fit_window(Window& window) {
    if (auto monitor = window.monitor()) {
        if (auto inner = window.inner_size()) {
            FitInput in{.inner = *inner,
                        .window_scale = window.scale_factor(),
                        .work_area = monitor->work_area,
                        .monitor_scale = monitor->scale};
            if (should_maximize(in)) (void)window.maximize();
        }
    }
    (void)window.show();
}

void bring_to_front(Window& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.focus();
}

std::string instance_unreachable(const std::filesystem::path& data_folder) {
    return fmt::format(
        "Программа уже запущена и работает с папкой данных {}, но переключиться на её окно не "
        "удалось. Перейдите в открытое окно Calvetrum Gas или закройте его и запустите программу снова.",
        gas_core::files::path_utf8(data_folder));
}

InstanceLock InstanceLock::take(const std::filesystem::path& root) {
    const DataFolder data(root);
    InstanceLock lock;
    std::error_code ec;
    std::filesystem::create_directories(data.root(), ec);
    auto taken = gas_core::files::FileLock::take(data.instance_lock(), std::chrono::milliseconds(0));
    if (!taken) return lock;
    if (!*taken) {
        lock.outcome_ = Outcome::held_elsewhere;
        return lock;
    }
    lock.lock_ = std::move(*taken);
    lock.outcome_ = Outcome::taken;
    return lock;
}

namespace {

constexpr std::size_t large_stack = 8u << 20;

struct Job {
    std::function<void()> work;
};

void run_job(Job& job) { job.work(); }

}  // namespace

#ifdef _WIN32
gas_core::Result<void> run_on_large_stack(std::function<void()> work) {
    Job job{std::move(work)};
    auto entry = [](void* p) -> unsigned {
        run_job(*static_cast<Job*>(p));
        return 0;
    };
    const auto handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(large_stack), entry, &job, 0, nullptr));
    if (!handle) return std::unexpected(std::string(thread_failure));
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    return {};
}
#else
gas_core::Result<void> run_on_large_stack(std::function<void()> work) {
    Job job{std::move(work)};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return std::unexpected(std::string(thread_failure));
    pthread_t thread;
    const bool ok = pthread_attr_setstacksize(&attr, large_stack) == 0 && pthread_create(
                                                                              &thread, &attr,
                                                                              [](void* p) -> void* {
                                                                                  run_job(*static_cast<Job*>(p));
                                                                                  return nullptr;
                                                                              },
                                                                              &job) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return std::unexpected(std::string(thread_failure));
    pthread_join(thread, nullptr);
    return {};
}
#endif

}  // namespace gas_app::startup
