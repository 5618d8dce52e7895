#pragma once
// Command tables over a fresh data folder, as the shell installs them: `TableFixture` over an
// empty one, `SurveyFixture` over one holding one site with one survey, with a second folder
// for the files the tests hand to the commands.

#include "fake_shell.hpp"

#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace gas_test {

struct TableFixture : testing::Test {
    TempDir dir;  // the data folder
    FakeShell shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;

    TableFixture() {
        const gas_app::DataFolder data(dir.path());
        auto created = gas_app::AppState::create(data);
        EXPECT_TRUE(created);
        state = std::move(*created);
        table = gas_app::program_table(shell, data, state.get());
    }
    gas_app::Answer call(std::string_view name, const gas_core::json::Json& args) { return table->call(name, args); }
    gas_core::json::Json ok(std::string_view name, const gas_core::json::Json& args = gas_core::json::Json::object()) {
        auto a = table->call(name, args);
        EXPECT_THAT(a, IsOk()) << name;
        return a ? *gas_core::json::parse(*a) : gas_core::json::Json();
    }
};

struct SurveyFixture : TableFixture {
    TempDir input;
    std::string oid, sid;

    SurveyFixture() {
        oid = ok("object_create", {{"name", "Объект"}})["id"];
        sid = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}})["id"];
    }
    // The arguments of survey_import for this survey, with the request's other keys.
    gas_core::json::Json request(gas_core::json::Json extra) {
        gas_core::json::Json r = {{"object_id", oid}, {"survey_id", sid}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return {{"request", r}};
    }
};

}  // namespace gas_test
