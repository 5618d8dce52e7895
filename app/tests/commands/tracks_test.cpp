// Route-file commands through the test runner.

#include "support/fake_shell.hpp"
#include "support/invoke_runner.hpp"

#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <support/matchers.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using gas_core::json::Json;
using gas_test::invoke;
namespace fs = std::filesystem;

// The sample routes are read from the source tree, so the build has to define GAS_SOURCE_DIR as a
// path string.
const fs::path kRoutes = fs::path(GAS_SOURCE_DIR) / "gas-core" / "tests" / "data" / "tracks";

std::string text(const Json& j) { return gas_core::json::write_compact(j); }

// Two separate temporary folders: the route files to import lie in input, apart from the data
// folder the commands work on.
struct TracksFlow : testing::Test {
    gas_test::TempDir data, input;
    std::string oid;

    // Runs before each test, so every test starts with one site, whose id is in oid. GoogleTest's
    // fatal ASSERT macros cannot be used in a constructor.
    TracksFlow() { oid = call("object_create", {{"name", "Трасса"}}).last()["value"]["id"]; }
    // Every call names the same data folder, so what one command stored is there for the next.
    gas_test::InvokeRun call(const std::string& command, const Json& args) {
        return invoke(data.path(), command, text(args));
    }
};

TEST_F(TracksFlow, NeedCrsThenAddedListDelete) {
    // A shapefile without its .prj: "auto" asks for a coordinate system and stores nothing.
    fs::copy_file(kRoutes / "route_gk7_noprj.shp", input.path() / "route.shp");
    const std::string shp = (input.path() / "route.shp").string();
    auto need = call("track_import", {{"objectId", oid}, {"path", shp}, {"options", {{"crs", {{"kind", "auto"}}}}}});
    // Asking for a coordinate system is a successful answer, not an error: the exit code is 0 and
    // the question travels in the value, told from a finished import by its kind.
    ASSERT_EQ(need.exit_code, 0) << need.raw;
    auto answer = need.last()["value"];
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer.begin().key(), "kind");
    EXPECT_EQ(answer["kind"], "need_crs");
    EXPECT_THAT(answer["message"].get<std::string>(), testing::HasSubstr("route.shp"));
    EXPECT_EQ(call("tracks_list", {{"objectId", oid}}).last()["value"], Json::array());

    // The question stored nothing, so the import is simply called again with the same path, this
    // time with the coordinate system spelled out.
    Json gk = {{"crs", {{"kind", "gauss_kruger"}, {"datum", "sk42"}, {"zone", 7}}}, {"swap_axes", false}};
    auto added = call("track_import", {{"objectId", oid}, {"path", shp}, {"options", gk}});
    ASSERT_EQ(added.exit_code, 0) << added.raw;
    auto track = added.last()["value"];
    EXPECT_EQ(track["kind"], "added");
    const std::string tid = track["track"]["id"];
    EXPECT_THAT(tid, gas_test::IsRecordId('t'));
    EXPECT_FALSE(track["track"]["lines"].empty());

    auto list = call("tracks_list", {{"objectId", oid}}).last()["value"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], track["track"]);

    // An id of the wrong form is an error, but a well-formed id that is no longer there is not:
    // the second delete of tid below answers just like the first.
    EXPECT_EQ(call("track_delete", {{"objectId", oid}, {"trackId", "t-1"}}).last()["error"],
              "Неверный идентификатор: t-1");
    EXPECT_EQ(call("track_delete", {{"objectId", oid}, {"trackId", tid}}).last(),
              Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(call("track_delete", {{"objectId", oid}, {"trackId", tid}}).last(),
              Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(call("tracks_list", {{"objectId", oid}}).last()["value"], Json::array());
}

TEST_F(TracksFlow, Failures) {
    // The site and the options are good here, so the missing file is the one thing left to
    // complain about.
    auto missing = call("track_import", {{"objectId", oid},
                                         {"path", (input.path() / "none.kml").string()},
                                         {"options", {{"crs", {{"kind", "wgs84"}}}}}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_THAT(missing.last()["error"].get<std::string>(), testing::StartsWith("Файл не читается: "));
    // There is no x.kml at this path either, yet the expected error is about the options: they are
    // checked before the file is read.
    auto bad_options =
        call("track_import", {{"objectId", oid}, {"path", "x.kml"}, {"options", {{"crs", {{"kind", "utm"}}}}}});
    EXPECT_THAT(bad_options.last()["error"].get<std::string>(),
                testing::StartsWith("invalid args `options` for command `track_import`: "));
    // The route file exists and the missing site is the only fault. In the lock test below both
    // are missing and the answer names the file, so the file is read before the site is looked up.
    auto no_site = call(
        "track_import",
        {{"objectId", "o1"}, {"path", (kRoutes / "route.kml").string()}, {"options", {{"crs", {{"kind", "auto"}}}}}});
    EXPECT_EQ(no_site.last()["error"], "Объект не найден — возможно, его удалили.");
    EXPECT_EQ(call("tracks_list", {{"objectId", "../x"}}).last()["error"], "Неверный идентификатор: ../x");
}

TEST(TracksLock, ReadingTheRouteTakesNoLock) {
    gas_test::TempDir dir;
    gas_test::FakeShell shell;
    const gas_app::DataFolder data(dir.path());
    auto state = std::move(*gas_app::AppState::create(data));
    auto table = gas_app::program_table(shell, data, state.get());
    // Taken before the other thread starts; taken later, the command could have finished its
    // reading while the lock was still free and the test would prove nothing.
    std::lock_guard held(state->write_lock);
    // The async policy matters: a deferred call would not start until get(), and wait_for would
    // report deferred instead of ready.
    auto f = std::async(std::launch::async, [&] {
        return table->call("track_import", {{"objectId", "o1"},
                                            {"path", (dir.path() / "none.kml").string()},
                                            {"options", {{"crs", {{"kind", "auto"}}}}}});
    });
    // The 60 seconds are an upper bound, not a delay: wait_for returns as soon as the command has
    // answered. A command that wanted the lock before reading would still be waiting when they run
    // out.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THAT(f.get(), FailsWith(testing::StartsWith("Файл не читается: ")));
}

}  // namespace
