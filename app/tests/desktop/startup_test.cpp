/*
 * Tests what happens around the window and the data folder at start-up. Whether the window must be
 * maximised is first checked as plain arithmetic, then through a fake window that records the
 * calls made on it. Further tests cover the large-stack thread and the message texts. The instance
 * lock is tried within one process, against a forked child that is killed, and beside a spawned
 * program that outlives the release; these parts use POSIX calls.
 */
#include "support/fake_shell.hpp"

#include <gas_app/startup.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawn below.
extern char** environ;

namespace {

using gas_app::startup::FitInput;
using gas_app::startup::should_maximize;

TEST(WindowFit, Table) {
    struct Case {
        const char* what;
        FitInput in;
        bool maximize;
    };
    // Each input gives the window size and scale, then the work area and its scale. Sizes are
    // compared after division by their scale, with 60 added to the window: 1920x1040 at 1.5 is
    // 1280x693, less than the 1500 that a width of 1440 needs, so the window is maximised. In the
    // row with 2998 at scale 2 the area is 1499 wide, one short of 1500.
    const Case cases[] = {
        {"1440x900 on 1920x1040 at 1.5 (1280x693 logical)", {{1440 * 1.5, 900 * 1.5}, 1.5, {1920, 1040}, 1.5}, true},
        {"1440x900 on 2560x1400 at 1.0", {{1440, 900}, 1.0, {2560, 1400}, 1.0}, false},
        {"size plus 60 equal to the work area fits", {{1440, 900}, 1.0, {1500, 960}, 1.0}, false},
        {"one pixel narrower", {{1440, 900}, 1.0, {1499, 960}, 1.0}, true},
        {"one pixel lower", {{1440, 900}, 1.0, {1500, 959}, 1.0}, true},
        {"equal at scale 2", {{2880, 1800}, 2.0, {3000, 1920}, 2.0}, false},
        {"window scale unknown: the monitor's is taken", {{2880, 1800}, std::nullopt, {3000, 1920}, 2.0}, false},
        {"window scale unknown, too small", {{2880, 1800}, std::nullopt, {2998, 1920}, 2.0}, true},
        {"window at scale 1 on a scale-2 monitor", {{1440, 900}, 1.0, {3000, 1920}, 2.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(should_maximize(c.in), c.maximize);
    }
}

// Records what the start-up asked of the window; each operation answers as told.
struct FakeWindow final : gas_app::startup::Window {
    std::optional<Monitor> mon;
    std::optional<gas_app::startup::Size> size;
    std::optional<double> scale = 1.0;
    bool ops_succeed = true;
    std::vector<std::string> calls;

    std::optional<Monitor> monitor() const override { return mon; }
    std::optional<gas_app::startup::Size> inner_size() const override { return size; }
    std::optional<double> scale_factor() const override { return scale; }
    bool maximize() override { return record("maximize"); }
    bool show() override { return record("show"); }
    bool unminimize() override { return record("unminimize"); }
    bool focus() override { return record("focus"); }
    // Notes the call before giving the result, so that a failing operation still appears in calls.
    bool record(const char* what) {
        calls.emplace_back(what);
        return ops_succeed;
    }
};

TEST(WindowFit, ShownInEveryCaseMaximisedOnlyWhenTooLarge) {
    using Calls = std::vector<std::string>;
    struct Case {
        const char* what;
        std::optional<FakeWindow::Monitor> monitor;
        std::optional<gas_app::startup::Size> size;
        bool ops_succeed;
        Calls expected;
    };
    // One pixel short of 1440 + 60 = 1500, so the 1440x900 window is just too large for it.
    const FakeWindow::Monitor small{{1499, 960}, 1.0};
    const FakeWindow::Monitor large{{1920, 1080}, 1.0};
    // Where the monitor or the size is unknown there is nothing to compare, so the window is shown
    // as it is. Maximising comes before showing, and its failure must not keep the window hidden.
    const Case cases[] = {
        {"fits", large, gas_app::startup::Size{1440, 900}, true, {"show"}},
        {"too large", small, gas_app::startup::Size{1440, 900}, true, {"maximize", "show"}},
        {"failures ignored", small, gas_app::startup::Size{1440, 900}, false, {"maximize", "show"}},
        {"no monitor", std::nullopt, gas_app::startup::Size{1440, 900}, true, {"show"}},
        {"no size", small, std::nullopt, true, {"show"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w;
        w.mon = c.monitor;
        w.size = c.size;
        w.ops_succeed = c.ops_succeed;
        gas_app::startup::fit_window(w);
        EXPECT_EQ(w.calls, c.expected);
    }
}

TEST(SecondStart, RestoresShowsFocusesInOrderEvenWhenOneFails) {
    FakeWindow w;
    w.ops_succeed = false;
    gas_app::startup::bring_to_front(w);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST(StartupThread, RunsTheWorkOnAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool ran = false;
    // stack and ran are plain locals read right after this call, so it has to return only when the
    // work is finished.
    auto r = gas_app::startup::run_on_large_stack([&] {
        ran = true;
        pthread_attr_t attr;
        // Reads the attributes of the running thread, a GNU extension. If it fails, stack stays 0
        // and the size check below fails.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE(ran);
    EXPECT_GE(stack, 8u << 20);
}

TEST(StartupTexts, SetupFailureWrapsTheError) {
    EXPECT_EQ(gas_app::startup::setup_failure("Ошибка доступа к хранилищу: x"),
              "Failed to setup app: error encountered during setup hook: Ошибка доступа к хранилищу: x");
}

using gas_app::startup::InstanceLock;
using Outcome = InstanceLock::Outcome;

TEST(InstanceLock, OneHolderPerFolderUntilReleased) {
    gas_test::TempDir tmp;
    // A data folder not made yet, with a Cyrillic name and a space in it.
    const auto folder = tmp.path() / "Данные программы" / "com.calvetrum.gas";
    auto first = InstanceLock::take(folder);
    ASSERT_EQ(first.outcome(), Outcome::taken);
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.lock"));
    // The lock also excludes a second take within the same process, not just in another one. The
    // locks taken in these one-line checks are temporaries, gone at the end of each statement.
    EXPECT_EQ(InstanceLock::take(folder).outcome(), Outcome::held_elsewhere);
    EXPECT_EQ(InstanceLock::take(tmp.path() / "another").outcome(), Outcome::taken);

    // The move hands the lock over: it must stay held although first no longer owns it, and it is
    // then released through moved.
    InstanceLock moved = std::move(first);
    EXPECT_EQ(InstanceLock::take(folder).outcome(), Outcome::held_elsewhere);
    moved.release();
    EXPECT_EQ(InstanceLock::take(folder).outcome(), Outcome::taken);
    // The file left by an earlier run is no lock by itself.
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.lock"));
}

TEST(InstanceLock, UnavailableWhereNoFolderCanBe) {
    gas_test::TempDir tmp;
    // A regular file stands where the parent folder would have to be, so the data folder cannot be
    // made. That outcome is kept apart from a lock held by someone else.
    std::ofstream(tmp.path() / "plain") << "a file";
    EXPECT_EQ(InstanceLock::take(tmp.path() / "plain" / "data").outcome(), Outcome::unavailable);
}

TEST(InstanceLock, FreedWhenItsProcessIsKilled) {
    gas_test::TempDir tmp;
    int ready[2];
    // The pipe lets the child report that it has tried for the lock; without it the parent could
    // get there first.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = InstanceLock::take(tmp.path());
        const char taken = lock.outcome() == Outcome::taken ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        // Keeps the child alive with the lock until the signal comes. _exit after it skips the
        // exit handlers inherited from the test program.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies without reporting makes
    // read return 0 instead of blocking for ever.
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(InstanceLock::take(tmp.path()).outcome(), Outcome::held_elsewhere);
    // SIGKILL cannot be caught, so no destructor runs in the child and the lock has to be freed by
    // the system.
    kill(child, SIGKILL);
    // Waits until the child is really gone; without it the next take could run while the child
    // still held the lock.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(InstanceLock::take(tmp.path()).outcome(), Outcome::taken);
}

TEST(InstanceLock, NotKeptByAProgramThisOneStarts) {
    // A restart starts the new copy while the old one still runs; the screenshots and the
    // updater start programs too. None of them may go on holding the lock.
    gas_test::TempDir tmp;
    auto lock = InstanceLock::take(tmp.path());
    ASSERT_EQ(lock.outcome(), Outcome::taken);
    pid_t child = 0;
    // Writable arrays, because argv takes char pointers that are not const.
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_path, seconds, nullptr};
    // With no file actions or attributes given, the child inherits every descriptor not marked
    // close-on-exec, which is how it could keep the lock.
    ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
    lock.release();
    // The child is still asleep at this point, so success here shows that release alone freed the
    // lock.
    EXPECT_EQ(InstanceLock::take(tmp.path()).outcome(), Outcome::taken);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(StartupTexts, RefusedSecondStartNamesTheFolder) {
    EXPECT_EQ(gas_app::startup::instance_unreachable("/home/геодезист/.local/share/com.calvetrum.gas"),
              "Программа уже запущена и работает с папкой данных /home/геодезист/.local/share/com.calvetrum.gas, "
              "но переключиться на её окно не удалось. Перейдите в открытое окно Calvetrum Gas или закройте его "
              "и запустите программу снова.");
}

}  // namespace
