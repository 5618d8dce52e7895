/*
 * Starts a command in a separate process and hands back its exit code with its standard output,
 * both raw and as one JSON value per line. invoke puts the arguments in order; run_invoke forks,
 * reads the pipe to its end, waits for the child and only then splits the text. Events can be
 * picked out by their "event" key, while last() needs at least one line of output.
 */
#pragma once
// Runs the gas_invoke test runner as a child process and collects its output lines.

#include <gas_core/base/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gas_test {

struct InvokeRun {
    int exit_code = -1;
    std::vector<gas_core::json::Json> lines;  // every stdout line, parsed
    std::string raw;

    const gas_core::json::Json& last() const { return lines.back(); }
    std::vector<gas_core::json::Json> events() const {
        std::vector<gas_core::json::Json> out;
        for (const auto& l : lines)
            if (l.contains("event")) out.push_back(l);
        return out;
    }
};

inline InvokeRun run_invoke(const std::vector<std::string>& argv_in) {
    std::vector<std::string> argv_s{GAS_INVOKE};
    argv_s.insert(argv_s.end(), argv_in.begin(), argv_in.end());
    std::vector<char*> argv;
    // The pointers lead into argv_s, which must not change from here until execv.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent keeps its own write end open, read would never report the end of the
    // output.
    close(fds[1]);
    InvokeRun run;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.raw.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // The wait comes after the pipe is drained: a child with much to say would block on a full
    // pipe and never exit.
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t start = 0;
    while (start < run.raw.size()) {
        auto end = run.raw.find('\n', start);
        if (end == std::string::npos) end = run.raw.size();
        auto parsed = gas_core::json::parse(std::string_view(run.raw).substr(start, end - start));
        run.lines.push_back(parsed ? *parsed : gas_core::json::Json("<unparsable line>"));
        start = end + 1;
    }
    return run;
}

// gas_invoke --data DATA [--resources RES] COMMAND ARGS
inline InvokeRun invoke(const std::filesystem::path& data, const std::string& command,
                        const std::string& args = "{}",
                        std::optional<std::filesystem::path> resources = std::nullopt) {
    std::vector<std::string> a{"--data", data.string()};
    if (resources) {
        a.push_back("--resources");
        a.push_back(resources->string());
    }
    a.push_back(command);
    a.push_back(args);
    return run_invoke(a);
}

}  // namespace gas_test
