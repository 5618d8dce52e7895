/*
 * Checks parse_time, which reads a time cell by a strptime-like pattern. The first test writes
 * patterns and cells to a file, lets a Python script read the same cells with datetime.strptime,
 * and compares the answers line by line, so both sides must print times in one form and in the
 * same order. The second test holds fixed answers for patterns Python lacks or reads differently.
 * Both turn a result into text through one helper, where a refused cell becomes "none".
 */
#include "devices/time_patterns.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// "YYYY-MM-DDTHH:MM:SS.ffffff" of a read time, or "none".
std::string shown(const std::optional<gas_core::CivilTime>& t) {
    if (!t) return "none";
    // The division cuts nanoseconds down to the six digits Python prints: 123456789 becomes
    // 123456. Digits past the microsecond are therefore invisible here.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}", t->date.year, t->date.month, t->date.day, t->hour,
                       t->minute, t->second, t->nanos / 1000);
}

}  // namespace

// Where Python's datetime.strptime has the same specifier (or, for the pointed fractions,
// ".%f"), it judges the reading: the same time, or a refusal by both.
TEST(TimePatterns, AgreeWithPythonStrptime) {
#ifdef _WIN32
    GTEST_SKIP() << "python, the judge, has no Windows build here";
#else
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3 to judge";
#endif
    // The two patterns differ where ours takes the point into the fraction, as "%.f" does, while
    // Python needs a literal point before "%f".
    struct Case {
        std::string ours, python, cell;
    } cases[] = {
        {"%d.%m.%Y %H:%M:%S%.f", "%d.%m.%Y %H:%M:%S.%f", "25.06.2026 11:03:16.123"},
        {"%d.%m.%Y %H:%M:%S%.f", "%d.%m.%Y %H:%M:%S.%f", "25.06.2026 11:03:16.5"},
        {"%Y-%m-%d %H:%M:%S%.3f", "%Y-%m-%d %H:%M:%S.%f", "2026-06-25 11:03:16.120"},
        {"%Y-%m-%d %H:%M:%S%.6f", "%Y-%m-%d %H:%M:%S.%f", "2026-06-25 11:03:16.123456"},
        {"%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S.%f", "2026-06-25 11:03:16.000001"},
        {"%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S.%f", "2026-06-25 11:03:16."},
        {"%d %b %Y %H:%M:%S", "%d %b %Y %H:%M:%S", "25 Jun 2026 11:03:16"},
        {"%d %b %Y %H:%M:%S", "%d %b %Y %H:%M:%S", "25 jun 2026 11:03:16"},
        {"%d %b %Y %H:%M:%S", "%d %b %Y %H:%M:%S", "25 Jux 2026 11:03:16"},
        {"%d %B %Y %H:%M", "%d %B %Y %H:%M", "25 June 2026 11:03"},
        {"%d %B %Y %H:%M", "%d %B %Y %H:%M", "1 SEPTEMBER 2026 11:03"},
        {"%d %B %Y %H:%M", "%d %B %Y %H:%M", "25 Jun 2026 11:03"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 11:03:16 PM"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 12:00:00 AM"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 12:30:00 pm"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 1:05:00 am"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 13:00:00 PM"},
        {"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %I:%M:%S %p", "2026-06-25 00:10:00 AM"},
        {"%Y %j %H:%M", "%Y %j %H:%M", "2026 176 11:03"},
        {"%Y %j %H:%M", "%Y %j %H:%M", "2024 366 00:00"},
        {"%Y %j %H:%M", "%Y %j %H:%M", "2026 1 00:00"},
        {"%Y %j %H:%M", "%Y %j %H:%M", "2026 000 00:00"},
        {"%m/%d/%Y %I:%M %p", "%m/%d/%Y %I:%M %p", "06/25/2026 09:15 PM"},
    };
    std::string input;
    // One line for each case, with a tab between pattern and cell. Neither may hold a tab or a
    // line break, or the script would split it wrongly.
    for (const auto& c : cases) input += c.python + "\t" + c.cell + "\n";
    // Prints exactly one line for each input line, a time in the form of shown() or "none", so
    // answers can be matched to cases by position alone.
    const std::string script =
        "import sys, datetime\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    p, c = line.split('\\t')\n"
        "    try:\n"
        "        print(datetime.datetime.strptime(c, p).strftime('%Y-%m-%dT%H:%M:%S.%f'))\n"
        "    except ValueError:\n"
        "        print('none')\n";
    // The process id keeps runs at the same time from writing into each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("gas-strptime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "judge.py") << script; }
    { std::ofstream(dir / "cases.txt") << input; }
    const std::string command =
        "/usr/bin/python3 '" + (dir / "judge.py").string() + "' < '" + (dir / "cases.txt").string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // The output is read to its end before pclose, which then waits for Python and gives its exit
    // status. A script that breaks ends with a status other than 0 and fails there, not as a list
    // of wrong times.
    std::string answers;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) answers.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0);
    std::filesystem::remove_all(dir);
    std::istringstream lines(answers);
    for (const auto& c : cases) {
        std::string judged;
        // A missing line fails here, so a short output cannot pass.
        ASSERT_TRUE(std::getline(lines, judged));
        EXPECT_EQ(shown(gas_core::devices::detail::parse_time(c.cell, c.ours)), judged) << c.ours << " on " << c.cell;
    }
}

// The specifiers Python does not have, and where the reading knowingly differs from it.
TEST(TimePatterns, SpecifiersOfOurOwn) {
    using gas_core::devices::detail::parse_time;
    // The expected texts have six fraction digits because they are compared with shown().
    const struct {
        std::string pattern, cell, expected;
    } cases[] = {
        {"%e.%m.%Y %k:%M", " 5.06.2026  9:03", "2026-06-05T09:03:00.000000"},
        {"%e.%m.%Y %l:%M %p", "15.06.2026 12:03 AM", "2026-06-15T00:03:00.000000"},
        {"%d %h %Y %H:%M", "25 Dec 2026 23:59", "2026-12-25T23:59:00.000000"},
        {"%Y-%m-%d %H:%M:%S%.9f", "2026-06-25 11:03:16.123456789", "2026-06-25T11:03:16.123456"},
        {"%Y-%m-%d %H:%M:%S%.f", "2026-06-25 11:03:16", "2026-06-25T11:03:16.000000"},  // the point may be missing
        {"%Y-%m-%d %H:%M:%S%.3f", "2026-06-25 11:03:16.12", "none"},                    // exactly three digits
        {"%Y-%m-%d %H:%M:%S.%3f", "2026-06-25 11:03:16.120", "2026-06-25T11:03:16.120000"},
        {"%Y-%m-%d %H:%M:%S.%f", "2026-06-25 11:03:16.1234567891", "none"},  // ten digits
        {"%Y-%m-%d %I:%M", "2026-06-25 11:03", "none"},                      // the 12-hour clock needs %p
        {"%Y %j %H:%M", "2026 366 00:00", "none"},                           // Python rolls over into 2027
        {"%Y-%m-%d %j %H:%M", "2026-06-25 176 11:03", "2026-06-25T11:03:00.000000"},
        {"%Y-%m-%d %j %H:%M", "2026-06-26 176 11:03", "none"},  // the two days disagree
    };
    for (const auto& c : cases) EXPECT_EQ(shown(parse_time(c.cell, c.pattern)), c.expected) << c.pattern;
    // shown() drops the last three digits, so the full nanoseconds are checked on the field
    // itself.
    const auto nanos = parse_time("2026-06-25 11:03:16.123456789", "%Y-%m-%d %H:%M:%S.%f");
    ASSERT_TRUE(nanos);
    EXPECT_EQ(nanos->nanos, 123456789u);
}
