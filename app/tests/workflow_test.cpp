// The whole work flow through the test runner, as the shell would drive it.

#include "fake_shell.hpp"
#include "fixtures.hpp"
#include "invoke_runner.hpp"

#include <gas_core/files.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
using gas_test::invoke;
namespace fs = std::filesystem;

// Arguments go to the runner as JSON text, so the tests build them as values and write them out
// here.
std::string text(const Json& j) { return gas_core::json::write_compact(j); }

// Runs commands one at a time against the same data folder, so whatever one step leaves for the
// next has to be stored there. The helpers check both the exit code and the ok flag, then hand
// back the value or the error text.
struct Workflow : testing::Test {
    gas_test::TempDir data, input;

    Json ok(const std::string& command, const Json& args = Json::object()) {
        auto r = invoke(data.path(), command, text(args));
        EXPECT_EQ(r.exit_code, 0) << command << ": " << r.raw;
        // With no output there is no last line to look at, so a null value is returned and the
        // test goes on to report its own mismatches.
        if (r.lines.empty()) return Json();
        EXPECT_EQ(r.last()["ok"], true) << r.raw;
        return r.last()["value"];
    }
    // The counterpart of ok for commands that must be refused: exit code 1, ok false, and the
    // message returned for an exact comparison.
    std::string fails(const std::string& command, const Json& args) {
        auto r = invoke(data.path(), command, text(args));
        EXPECT_EQ(r.exit_code, 1) << command << ": " << r.raw;
        if (r.lines.empty()) return {};
        EXPECT_EQ(r.last()["ok"], false) << r.raw;
        return r.last().value("error", "");
    }
    // Every file under the data folder with its bytes, to show that a failure changed nothing.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(data.path())) {
            // Folders are recorded with a marker in place of bytes, so an empty folder that was
            // added or removed also shows up as a difference. The map sorts by path, so the order
            // of the directory walk does not matter.
            out[e.path().string()] = e.is_regular_file() ? *gas_core::files::read_file(e.path()) : "<dir>";
        }
        return out;
    }
};

TEST_F(Workflow, SiteSurveyImportListRemove) {
    auto site = ok("object_create", {{"name", "  Газопровод «Север»  "}});
    // Spaces around the name are trimmed before it is stored.
    EXPECT_EQ(site["name"], "Газопровод «Север»");
    const std::string oid = site["id"];
    EXPECT_THAT(oid, testing::MatchesRegex("o[0-9]{20}"));

    auto survey = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "Облёт"}});
    const std::string sid = survey["id"];
    EXPECT_EQ(survey["object_id"], oid);
    EXPECT_EQ(survey["flights"], Json::array());

    // Two logs and one photo in a folder; the import reports each file, then closes.
    auto folder = input.path() / "card";
    // The first argument is the number of readings. The 50 here and the 40 below come back in the
    // import report and add up to the 90 map points of the analysis.
    gas_test::put_file(folder / "a.csv", gas_test::blv_log(50, 18));
    gas_test::put_file(folder / "b.csv", gas_test::blv_log(40, 19));
    gas_test::put_file(folder / "IMG_20240517180010.jpg", gas_test::jpeg_bytes("p1"));
    Json request = {{"object_id", oid}, {"survey_id", sid}, {"folders", {folder.string()}}};
    // invoke is called directly because ok returns only the final value, and the progress events
    // are needed here.
    auto run = invoke(data.path(), "survey_import", text({{"request", request}}));
    ASSERT_EQ(run.exit_code, 0) << run.raw;
    auto events = run.events();
    // Three files give four events, one before each file and a closing one. The assertion stops
    // the test here, so the indexing below stays in range.
    ASSERT_EQ(events.size(), 4u) << run.raw;
    // done counts the files already finished when current is announced, so it starts at 0. It
    // reaches total only in the closing event, where current is empty.
    const Json expected[] = {
        {{"done", 0}, {"total", 3}, {"current", "a.csv"}},
        {{"done", 1}, {"total", 3}, {"current", "b.csv"}},
        {{"done", 2}, {"total", 3}, {"current", "IMG_20240517180010.jpg"}},
        {{"done", 3}, {"total", 3}, {"current", ""}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i]["event"], "import:progress");
        EXPECT_EQ(events[i]["payload"], expected[i]) << i;
    }
    // Keys in order: the event line's payload text itself.
    EXPECT_NE(run.raw.find(R"({"event":"import:progress","payload":{"done":0,"total":3,"current":"a.csv"}})"),
              std::string::npos);
    auto result = run.last()["value"];
    ASSERT_EQ(result.size(), 2u);
    // The first key is checked by position because the order of keys in the answer matters, not
    // just their presence.
    EXPECT_EQ(result.begin().key(), "survey");
    EXPECT_EQ(result["survey"]["flights"].size(), 2u);
    EXPECT_EQ(result["survey"]["photos"], Json::array({"IMG_20240517180010.jpg"}));
    EXPECT_EQ(result["report"]["flights"], Json::parse(R"([["a.csv",50],["b.csv",40]])"));
    EXPECT_EQ(result["report"]["photos_added"], 1);

    auto got = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}});
    // Reading the survey back gives exactly what the import returned, so the returned survey
    // matches the stored one.
    EXPECT_EQ(got, result["survey"]);

    // The analysis of the imported survey: every reading as a map point.
    auto analysis = ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});
    ASSERT_EQ(analysis["flights"].size(), 2u);
    // The points are summed over both flights, so the check holds whichever flight comes first: 50
    // + 40 = 90.
    EXPECT_EQ(analysis["flights"][0]["points"].size() + analysis["flights"][1]["points"].size(), 90u);
    EXPECT_EQ(analysis["photos"].size(), 1u);
    EXPECT_EQ(analysis["photos_unplaced"], 0);
    // One of the two lists may be empty, but not both: the search has to find something in these
    // logs.
    EXPECT_FALSE(analysis["search"]["hotspots"].empty() && analysis["search"]["spikes"].empty());
    EXPECT_EQ(analysis["tracks"], Json::array());

    // A route of the site reaches the analysis.
    const fs::path route = fs::path(GAS_SOURCE_DIR) / "gas-core" / "tests" / "data" / "tracks" / "route.geojson";
    auto added = ok("track_import", {{"objectId", oid}, {"path", route.string()}, {"options", {{"crs", {{"kind", "auto"}}}}}});
    EXPECT_EQ(added["kind"], "added");
    // The analysis carries the same track record that the import returned.
    EXPECT_EQ(ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}})["tracks"],
              Json::array({added["track"]}));
    // A survey that does not exist gives a message meant for the user, while the missing argument
    // below gives one naming the key and the command.
    EXPECT_EQ(fails("survey_analyze", {{"objectId", oid}, {"surveyId", "s1"}}),
              "Обследование не найдено — возможно, его удалили.");
    EXPECT_EQ(fails("survey_analyze", {{"objectId", oid}}),
              "invalid args `surveyId` for command `survey_analyze`: command survey_analyze missing required key surveyId");

    auto list = ok("objects_list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["object"]["id"], oid);
    // The list gives the number of flights and photos, where the survey itself holds the arrays.
    EXPECT_EQ(list[0]["surveys"][0]["flights"], 2);
    EXPECT_EQ(list[0]["surveys"][0]["photos"], 1);

    // Removing a flight that is not there changes nothing.
    auto before = snapshot();
    EXPECT_EQ(fails("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "zzz.csv"}}),
              "Такого полёта в обследовании нет.");
    EXPECT_EQ(snapshot(), before);
    // Flights are removed by their stored name, which is also the file name in the survey's raw
    // folder.
    const std::string stored = got["flights"][0]["stored"];
    auto removed = ok("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", stored}});
    EXPECT_EQ(removed["flights"].size(), 1u);
    EXPECT_FALSE(fs::exists(data.path() / "store" / "objects" / oid / "surveys" / sid / "raw" / stored));
    EXPECT_EQ(ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}})["flights"].size(), 1u);

    // A stored log gone from disk: the analysis still answers, with a warning for it.
    const std::string left = removed["flights"][0]["stored"];
    // The file is deleted behind the application's back, so the survey still lists the flight but
    // its log cannot be read.
    fs::remove(data.path() / "store" / "objects" / oid / "surveys" / sid / "raw" / left);
    auto unreadable = ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});
    ASSERT_EQ(unreadable["flights"].size(), 1u);
    EXPECT_EQ(unreadable["flights"][0]["points"], Json::array());
    EXPECT_THAT(unreadable["flights"][0]["warnings"][0].get<std::string>(), testing::StartsWith("Файл не читается: "));
    // The only flight left has no points, so there is nothing to draw bounds around.
    EXPECT_EQ(unreadable["bounds"], nullptr);

    // An edit: title trimmed, flights and photos kept.
    Json edit = {{"date", "2024-05-18"}, {"title", "  Повторный облёт "}, {"details", Json::object()},
                 {"settings", got["settings"]}};
    edit["details"]["customer"] = "ООО «Газ»";
    auto updated = ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", edit}});
    EXPECT_EQ(updated["title"], "Повторный облёт");
    EXPECT_EQ(updated["date"], "2024-05-18");
    EXPECT_EQ(updated["details"]["customer"], "ООО «Газ»");
    // Flights and photos are not part of the edit. They are compared with the survey as it stood
    // after the removal, since that was the last change to them.
    EXPECT_EQ(updated["flights"], removed["flights"]);
    EXPECT_EQ(updated["photos"], removed["photos"]);
    EXPECT_EQ(updated["created"], survey["created"]);

    // The edit without settings names the missing field and leaves the survey as it was.
    before = snapshot();
    // The snapshot just taken already includes the successful update, so the two refused edits
    // below must leave that state as it is, byte for byte.
    Json partial = edit;
    partial.erase("settings");
    EXPECT_EQ(fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", partial}}),
              "invalid args `edit` for command `survey_update`: missing field `settings`");
    // A value of the wrong type is refused with a message that names the value and the expected
    // type.
    EXPECT_EQ(fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", 5}}),
              "invalid args `edit` for command `survey_update`: invalid type: integer `5`, expected struct SurveyEdit");
    EXPECT_EQ(snapshot(), before);
    // The array form in declared order is read too.
    Json as_array = Json::array({"2024-05-19", "Т", edit["details"], got["settings"]});
    // Values in the array form are matched by position: date, title, details, settings.
    EXPECT_EQ(ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", as_array}})["date"], "2024-05-19");

    EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
    // Deleting again succeeds with the same null value, so a repeated request is harmless. The
    // site's deletion below behaves alike.
    EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
    // Unlike deleting, reading a survey that is gone is an error.
    EXPECT_EQ(fails("survey_get", {{"objectId", oid}, {"surveyId", sid}}),
              "Обследование не найдено — возможно, его удалили.");
    EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
    EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
    EXPECT_EQ(ok("objects_list"), Json::array());
}

}  // namespace
