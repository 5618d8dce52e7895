/*
 * Gives tests the runner's exit code and its output as parsed JSON. invoke() puts the options
 * before the command and its arguments, run_invoke() starts the program and splits what it
 * printed, and InvokeRun holds the result with the raw text for failure messages.
 */
#pragma once
// Runs the gas_invoke test runner as a child process and collects its output lines.

#include <gas_core/base/json.hpp>

#include <support/paths.hpp>
#include <support/process.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gas_test {

struct InvokeRun {
    int exit_code = -1;
    std::vector<gas_core::json::Json> lines;  // every stdout line, parsed
    std::string raw;

    // Needs at least one line: back() on an empty vector is undefined.
    const gas_core::json::Json& last() const { return lines.back(); }
    std::vector<gas_core::json::Json> events() const {
        std::vector<gas_core::json::Json> out;
        for (const auto& l : lines)
            if (l.contains("event")) out.push_back(l);
        return out;
    }
};

inline InvokeRun run_invoke(const std::vector<std::string>& argv_in) {
    auto process = run_process(u8path(GAS_INVOKE), argv_in);
    InvokeRun run;
    run.exit_code = process.exit_code;
    run.raw = std::move(process.out);
    std::size_t start = 0;
    while (start < run.raw.size()) {
        auto end = run.raw.find('\n', start);
        // A last line without a newline still counts, and a final newline adds no empty entry:
        // "a\nb" and "a\nb\n" both give two lines.
        if (end == std::string::npos) end = run.raw.size();
        auto parsed = gas_core::json::parse(std::string_view(run.raw).substr(start, end - start));
        // A line that does not parse keeps its place as a string, so the count and order stay
        // true.
        run.lines.push_back(parsed ? *parsed : gas_core::json::Json("<unparsable line>"));
        start = end + 1;
    }
    return run;
}

// gas_invoke --data DATA [--resources RES] COMMAND ARGS
inline InvokeRun invoke(const std::filesystem::path& data, const std::string& command, const std::string& args = "{}",
                        std::optional<std::filesystem::path> resources = std::nullopt) {
    std::vector<std::string> a{"--data", utf8(data)};
    if (resources) {
        a.push_back("--resources");
        a.push_back(utf8(*resources));
    }
    a.push_back(command);
    a.push_back(args);
    return run_invoke(a);
}

}  // namespace gas_test
