/*
 * Checks how a command table finds a name, reads typed arguments from JSON and picks the thread a
 * command runs on. ProbeTable registers one shared body under a synchronous and an asynchronous
 * name, so both paths can be compared and completed bodies counted. The later tests build the
 * program's own table and pin the names it holds and how they run. Many expectations are exact
 * text, so a reworded error or a change in compact JSON output fails here.
 */
#include "support/fake_shell.hpp"

#include <gas_app/bridge.hpp>
#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <support/matchers.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using gas_app::Answer;
using gas_app::Args;
using gas_app::CommandTable;
using gas_app::Context;
using gas_app::Runs;
using gas_core::json::Json;

// Dereferences the result unchecked, so pass only text known to be valid JSON.
Json parse(std::string_view text) { return *gas_core::json::parse(text); }

// A table with one probe command whose body records what it read.
struct ProbeTable {
    // Must stay above the table, whose initializer takes it: members are built in declaration
    // order.
    gas_test::FakeShell shell;
    CommandTable table{shell, std::nullopt, nullptr};
    // Atomic because the asynchronous probe raises it from another thread.
    std::atomic<int> bodies_run{0};
    std::atomic<bool> ran_on_caller{false};

    ProbeTable() {
        // The reads run in a fixed order and the first failure leaves the body. An error therefore
        // names objectId before utcOffsetMinutes, and the counter rises only once all three reads
        // succeed.
        auto body = [this](Context&, const Args& args) -> Answer {
            GAS_TRY_ASSIGN(auto id, args.required<std::string>("objectId"));
            GAS_TRY_ASSIGN(auto offset, args.required<std::int32_t>("utcOffsetMinutes"));
            GAS_TRY_ASSIGN(auto map, args.optional<std::string>("mapJpegB64"));
            ++bodies_run;
            // An absent or null map becomes JSON null, so the answer keeps three elements: id o1
            // and offset 180 without a map give ["o1",180,null].
            Json out = Json::array({id, offset, map ? Json(*map) : Json(nullptr)});
            return gas_app::reply(out);
        };
        table.add("probe_sync", Runs::ui_thread, body);
        // Copies body, because the local goes away when the constructor returns while the table
        // keeps the command.
        table.add("probe_async", Runs::runtime, [this, body](Context& c, const Args& a) {
            // Recorded before any argument is read, so calls that fail on their arguments are
            // covered too.
            ran_on_caller = std::this_thread::get_id() == caller;
            return body(c, a);
        });
    }
    // Taken when the probe is built, so a test has to build it on the thread it calls from.
    std::thread::id caller = std::this_thread::get_id();
};

TEST(Bridge, ArgumentReading) {
    struct Case {
        const char* args;
        Answer expected;
    };
    const std::string cmd = "probe_sync";
    // The last two rows send the same number. Written as 3000000000 it is an integer above the i32
    // maximum of 2147483647, hence an invalid value; written as 3e9 it is read as floating point,
    // hence an invalid type.
    const Case cases[] = {
        {R"({"objectId":"o1","utcOffsetMinutes":180})", R"(["o1",180,null])"},
        {R"({"objectId":"o1","utcOffsetMinutes":-1439,"mapJpegB64":null,"extra":[1]})", R"(["o1",-1439,null])"},
        {R"({"objectId":"o1","utcOffsetMinutes":0,"mapJpegB64":"x"})", R"(["o1",0,"x"])"},
        {R"({"utcOffsetMinutes":180})",
         std::unexpected("invalid args `objectId` for command `probe_sync`: command probe_sync missing "
                         "required key objectId")},
        // The first failing key in table order is the one named.
        {R"({"utcOffsetMinutes":"x"})",
         std::unexpected("invalid args `objectId` for command `probe_sync`: command probe_sync missing "
                         "required key objectId")},
        {R"({"objectId":5,"utcOffsetMinutes":180})",
         std::unexpected("invalid args `objectId` for command `probe_sync`: invalid type: integer `5`, "
                         "expected a string")},
        {R"({"objectId":"o1","utcOffsetMinutes":180.5})",
         std::unexpected("invalid args `utcOffsetMinutes` for command `probe_sync`: invalid type: floating "
                         "point `180.5`, expected i32")},
        {R"({"objectId":"o1","utcOffsetMinutes":3000000000})",
         std::unexpected("invalid args `utcOffsetMinutes` for command `probe_sync`: invalid value: integer "
                         "`3000000000`, expected i32")},
        {R"({"objectId":"o1","utcOffsetMinutes":3e9})",
         std::unexpected("invalid args `utcOffsetMinutes` for command `probe_sync`: invalid type: floating "
                         "point `3000000000.0`, expected i32")},
    };
    ProbeTable p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(p.table.call(cmd, parse(c.args)), c.expected);
    }
    // Only the first three rows supply every argument correctly; the other six must fail before
    // the counter is raised.
    EXPECT_EQ(p.bodies_run, 3);
}

TEST(Bridge, UnknownNamesAreCaseSensitive) {
    ProbeTable p;
    for (const char* name : {"Probe_sync", "probe_sync ", "", "report_preview", "maps_state"}) {
        // The message repeats the name exactly as sent, including its case and a trailing blank.
        EXPECT_EQ(p.table.call(name, Json::object()), std::unexpected(std::string("Command ") + name + " not found"));
    }
    // Nothing of the report or maps subsystems is pretended in the program's table.
    gas_test::FakeShell shell;
    // Built with neither a data folder nor state. ProgramTableNames passes both and does find
    // report_preview and report_export.
    auto table = gas_app::program_table(shell, std::nullopt, nullptr);
    for (const char* name : {"report_preview", "report_export", "maps_state", "maps_refresh_catalog", "maps_download",
                             "maps_cancel", "maps_import", "maps_remove"}) {
        EXPECT_FALSE(table->has(name)) << name;
    }
}

TEST(Bridge, SyncAnswersBeforeReturningAsyncRunsInItsTask) {
    ProbeTable p;
    std::atomic<bool> answered{false};
    p.table.invoke("probe_sync", parse(R"({"objectId":"a","utcOffsetMinutes":1})"),
                   [&](Answer a) { answered = a.has_value(); });
    // Nothing waits between invoke and this check, so the callback must already have run inside
    // invoke.
    EXPECT_TRUE(answered);

    // An async command's arguments are read in its task, on another thread.
    auto bad = p.table.call("probe_async", parse(R"({"objectId":"a"})"));
    EXPECT_THAT(bad, FailsWith(testing::HasSubstr("missing required key utcOffsetMinutes")));
    EXPECT_FALSE(p.ran_on_caller);
    EXPECT_EQ(p.table.call("probe_async", parse(R"({"objectId":"a","utcOffsetMinutes":2})")),
              Answer(R"(["a",2,null])"));
}

TEST(Bridge, NonObjectArgumentsHaveNoKeys) {
    ProbeTable p;
    // An array is not refused as a wrong type; the first required key is simply reported missing.
    EXPECT_THAT(p.table.call("probe_sync", parse("[1,2]")),
                FailsWith(testing::HasSubstr("missing required key objectId")));
}

}  // namespace

namespace {

TEST(Bridge, ProgramTableNames) {
    gas_test::TempDir dir;
    gas_test::FakeShell shell;
    const gas_app::DataFolder data(dir.path());
    auto state = gas_app::AppState::create(data);
    ASSERT_TRUE(state);
    // The table gets a bare pointer, so the state must outlive it. Being declared earlier, the
    // state is destroyed later.
    auto table = gas_app::program_table(shell, data, state->get());
    struct Row {
        const char* name;
        gas_app::Runs runs;
    };
    const Row rows[] = {
        {"prefs_get", Runs::ui_thread},
        {"prefs_save", Runs::ui_thread},
        {"profiles_list", Runs::ui_thread},
        {"store_location", Runs::ui_thread},
        {"objects_list", Runs::ui_thread},
        {"object_create", Runs::ui_thread},
        {"object_save", Runs::ui_thread},
        {"object_delete", Runs::ui_thread},
        {"survey_create", Runs::ui_thread},
        {"survey_get", Runs::ui_thread},
        {"survey_update", Runs::ui_thread},
        {"survey_delete", Runs::ui_thread},
        {"survey_remove_flight", Runs::ui_thread},
        {"survey_import", Runs::runtime},
        {"survey_analyze", Runs::runtime},
        {"csv_preview", Runs::ui_thread},
        {"csv_try_mapping", Runs::ui_thread},
        {"tracks_list", Runs::ui_thread},
        {"track_import", Runs::ui_thread},
        {"track_delete", Runs::ui_thread},
        {"legal_notices", Runs::ui_thread},
        {"eula_state", Runs::ui_thread},
        {"eula_accept", Runs::ui_thread},
        {"report_preview", Runs::runtime},
        {"report_export", Runs::runtime},
    };
    for (const auto& r : rows) EXPECT_EQ(table->runs(r.name), r.runs) << r.name;
    // Together with the loop this closes the list: a command added to the program needs a row
    // here.
    EXPECT_EQ(table->size(), std::size(rows));
    // The answer is JSON text, so the expected path goes through the same writer to gain its
    // quotes and escapes.
    EXPECT_EQ(*table->call("store_location", Json::object()),
              gas_core::json::write_compact(Json((dir.path() / "store").string())));
}

}  // namespace
