#pragma once
// A command table over a fresh data folder holding one site with one survey, and a second
// folder for the files the tests hand to the commands.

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

struct SurveyFixture : testing::Test {
    TempDir dir, input;
    FakeShell shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;
    std::string oid, sid;

    SurveyFixture() {
        const gas_app::DataFolder data(dir.path());
        state = std::move(*gas_app::AppState::create(data));
        table = gas_app::program_table(shell, data, state.get());
        oid = ok("object_create", {{"name", "Объект"}})["id"];
        sid = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}})["id"];
    }
    gas_core::json::Json ok(std::string_view name, const gas_core::json::Json& args) {
        auto a = table->call(name, args);
        EXPECT_THAT(a, IsOk()) << name;
        return a ? *gas_core::json::parse(*a) : gas_core::json::Json();
    }
    // The arguments of survey_import for this survey, with the request's other keys.
    gas_core::json::Json request(gas_core::json::Json extra) {
        gas_core::json::Json r = {{"object_id", oid}, {"survey_id", sid}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return {{"request", r}};
    }
};

}  // namespace gas_test
