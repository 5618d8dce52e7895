// Every command with arguments of every kind: each answers a value or a message, never
// crashes (this runs under the sanitizers), and touches nothing outside its data folder.

#include "support/fake_shell.hpp"
#include "support/fixtures.hpp"

#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

using gas_core::json::Json;

// One site and one survey are made first, so that the random calls meet ids that exist. The same
// state serves all rounds: what one call saves or deletes is what the next one finds. A round may
// send the id of a site that an earlier one deleted, and that too must be answered.
TEST(RandomArguments, EveryCommandAnswers) {
    // The data folder, the resources and the input files lie under dir. The commands learn of
    // outside only through their arguments, so a change there means that one of them wrote to a
    // path it was given.
    gas_test::TempDir dir, outside;
    gas_test::FakeShell shell;
    const gas_app::DataFolder data(dir.path() / "data");
    shell.resources = dir.path() / "resources";
    gas_test::put_file(dir.path() / "resources" / "EULA-ru.txt", "E");
    auto state = std::move(*gas_app::AppState::create(data));
    // The table works on the state through a pointer, so the state has to outlive it; declared in
    // this order, the table is destroyed first.
    auto table = gas_app::program_table(shell, data, state.get());
    const std::string oid = Json::parse(*table->call("object_create", {{"name", "x"}}))["id"];
    const std::string sid =
        Json::parse(*table->call("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}}))["id"];
    const auto files = dir.path() / "files";
    gas_test::put_file(files / "a.csv", gas_test::blv_log(30));
    gas_test::put_file(files / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("x"));
    gas_test::put_file(files / "bad.csv", "\xff\xfe\x00garbage");
    gas_test::put_file(outside.path() / "keep.txt", "keep");

    // Wrong types, numbers just past the 32-bit range on both sides, names that climb out of a
    // folder, real files, and objects shaped like real arguments. The string with a zero byte is
    // built with its length, 3, since a bare literal would end after "a".
    const std::vector<Json> values = {
        nullptr,
        true,
        0,
        -1,
        180.5,
        3e9,
        2147483648LL,
        -2147483649LL,
        1439,
        1440,
        "",
        "o1",
        oid,
        sid,
        "../x",
        "..",
        "a/b",
        "a\\b",
        std::string("a\0b", 3),
        std::string(100000, 'z'),
        "blv-ch4-400",
        "2024-05-17",
        "2024-13-01",
        files.string(),
        (files / "a.csv").string(),
        outside.path().string(),
        (outside.path() / "keep.txt").string(),
        (files / "bad.csv").string(),
        (files / "IMG_20240517180005.jpg").string(),
        (files / "none").string(),
        Json::array(),
        Json::array({1, "a"}),
        Json::array({files.string()}),
        Json::object(),
        Json({{"kind", "auto"}}),
        Json({{"crs", {{"kind", "wgs84"}}}}),
        Json({{"object_id", oid}, {"survey_id", sid}, {"files", {(files / "a.csv").string()}}}),
        Json({{"id", oid}, {"name", "y"}}),
        Json({{"delimiter", ","},
              {"skip_rows", 1},
              {"time", 1},
              {"time_format", "%Y-%m-%d %H:%M:%S"},
              {"lat", 3},
              {"lon", 2},
              {"value", 5},
              {"unit", "PpmM"}}),
        Json({{"date", "2024-05-17"}, {"title", "t"}, {"details", Json::object()}, {"settings", Json::object()}}),
    };
    const std::vector<std::string> keys = {
        "prefs",  "name",    "object", "id",      "objectId",         "surveyId", "date",    "title", "edit",
        "stored", "request", "path",   "mapping", "utcOffsetMinutes", "options",  "trackId", "extra"};
    std::vector<std::string> commands = {"prefs_get",
                                         "prefs_save",
                                         "profiles_list",
                                         "store_location",
                                         "objects_list",
                                         "object_create",
                                         "object_save",
                                         "object_delete",
                                         "survey_create",
                                         "survey_get",
                                         "survey_update",
                                         "survey_delete",
                                         "survey_remove_flight",
                                         "survey_import",
                                         "survey_analyze",
                                         "csv_preview",
                                         "csv_try_mapping",
                                         "tracks_list",
                                         "track_import",
                                         "track_delete",
                                         "legal_notices",
                                         "eula_state",
                                         "eula_accept",
                                         "nope"};
    // The fixed seed and the plain remainder give the same draws with every standard library,
    // which a distribution class does not promise, so a failing round can be repeated. Adding a
    // key, a value or a command shifts the draws that follow.
    std::mt19937 rng(12345);
    for (int i = 0; i < 1500; ++i) {
        const auto& command = commands[rng() % commands.size()];
        Json args = Json::object();
        for (const auto& k : keys) {
            // About a third of the keys is left out, which tries missing arguments. objectId is
            // thus oid in at least 2/3 x 1/2 = 1/3 of the rounds, and oid and sid go together in
            // about one round in nine.
            if (rng() % 3 == 0) continue;
            // Mostly the ids of the live site and survey, so that bodies run deep.
            if (k == "objectId" && rng() % 2) args[k] = oid;
            else if (k == "surveyId" && rng() % 2) args[k] = sid;
            else args[k] = values[rng() % values.size()];
        }
        auto a = table->call(command, args);
        if (a) EXPECT_TRUE(gas_core::json::parse(*a)) << command;
        else EXPECT_FALSE(a.error().message().empty()) << command;
    }
    EXPECT_EQ(*gas_core::files::read_file(outside.path() / "keep.txt"), "keep");
}

}  // namespace
