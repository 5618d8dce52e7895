// The page's list of commands (the keys of `Commands` in ui/src/bridge/commands.ts, which
// types every call of the page) names exactly the commands of the program's table.

#include "support/fake_shell.hpp"

#include <gas_app/maps_state.hpp>
#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keys of `export interface Commands { ... }`: the lines two spaces in that name one.
std::vector<std::string> page_commands(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    const std::regex key(R"(^  ([a-z_]+): )");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("export interface Commands {")) {
            inside = true;
        } else if (inside && line.starts_with("}")) {
            break;
        } else if (std::smatch m; inside && std::regex_search(line, m, key)) {
            out.push_back(m[1]);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Program, PageListsEveryCommandOfTheTable) {
    const auto text = gas_core::files::read_file(GAS_PAGE_COMMANDS);
    ASSERT_TRUE(text) << GAS_PAGE_COMMANDS;
    const std::vector<std::string> page = page_commands(*text);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(std::adjacent_find(page.begin(), page.end()), page.end()) << "a command listed twice";

    gas_test::TempDir dir;
    gas_test::FakeShell shell;
    const gas_app::DataFolder data(dir.path());
    auto state = gas_app::AppState::create(data);
    ASSERT_TRUE(state);
    gas_app::commands::maps::Maps maps(gas_app::commands::maps::Maps::Paths{std::nullopt, dir.path() / "maps"});
    auto table = gas_app::program_table(shell, data, state->get(), &maps);
    const std::vector<std::string> program = table->names();

    for (const auto& name : program) {
        EXPECT_TRUE(std::binary_search(page.begin(), page.end(), name)) << name << " is not in the page's list";
    }
    for (const auto& name : page) EXPECT_TRUE(table->has(name)) << name << " is not a command of the program";
}

}  // namespace
