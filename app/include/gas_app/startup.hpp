#pragma once
// The platform-free rules of the program's start: the texts of its failures, the window fit,
// the answer to a second start, the lock of the data folder, and the start-up thread with its
// large stack.

#include <gas_app/data_folder.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/result.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gas_app::startup {

// Every start-up failure ends the process with this code.
inline constexpr int failure_exit_code = 101;

inline constexpr std::string_view thread_failure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_failure = "The generated application context failed during creation";
inline constexpr std::string_view run_failure = "error while running Calvetrum Gas";
// "Failed to setup app: error encountered during setup hook: {error}".
std::string setup_failure(std::string_view error);

struct Size {
    double width = 0;
    double height = 0;
};

// What the fit rule reads; sizes in physical pixels.
struct FitInput {
    Size inner;                          // the window's inner size
    std::optional<double> window_scale;  // none when the window's own cannot be read
    Size work_area;                      // the monitor less its task bar and docks
    double monitor_scale = 1;
};

// True when the window's logical inner size plus 60 exceeds the work area's logical size in
// width or in height; a size equal to the work area fits.
bool should_maximize(const FitInput& in);

// The window operations the start-up uses; each may fail.
class Window {
public:
    virtual ~Window() = default;
    struct Monitor {
        Size work_area;  // physical pixels
        double scale = 1;
    };
    virtual std::optional<Monitor> monitor() const = 0;
    virtual std::optional<Size> inner_size() const = 0;  // physical pixels
    virtual std::optional<double> scale_factor() const = 0;
    virtual bool maximize() = 0;
    virtual bool show() = 0;
    virtual bool unminimize() = 0;
    virtual bool focus() = 0;
};

// Maximises the window when it does not fit its monitor, then shows it in every case; an
// unknown monitor or size leaves it unfitted. Failures to maximise or show are ignored.
void fit_window(Window& window);

// The second start: restore from the minimised state, show, give the focus; each is tried
// even when the one before failed.
void bring_to_front(Window& window);

// The text of a start refused because another copy holds the data folder's lock while the
// message bus could not hand this start over to it.
std::string instance_unreachable(const std::filesystem::path& data_folder);

// The lock of the data folder, held for as long as this object or the process lives: the
// single-instance guard that needs no message bus. The system lets go of it when the
// process ends, however it ends; programs this process starts do not inherit it.
class InstanceLock {
public:
    enum class Outcome {
        taken,
        held_elsewhere,  // another process (or another lock in this one) has it
        unavailable,     // the folder or the file cannot be had
    };

    // Takes the lock on the instance lock file of the data folder `root` without waiting,
    // creating the folder and the file when they are missing.
    static InstanceLock take(const std::filesystem::path& root);

    Outcome outcome() const { return outcome_; }
    // Lets go of the lock at once (a restart's new copy must find it free).
    void release() noexcept {
        lock_.reset();
        outcome_ = Outcome::unavailable;
    }

private:
    InstanceLock() = default;
    Outcome outcome_ = Outcome::unavailable;
    std::optional<gas_core::files::FileLock> lock_;
};

// Runs `work` on a new thread with an 8 MiB stack and waits for it. Fails with
// `thread_failure` when the thread cannot be created.
gas_core::Result<void> run_on_large_stack(std::function<void()> work);

}  // namespace gas_app::startup
