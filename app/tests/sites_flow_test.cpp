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

std::string text(const Json& j) { return gas_core::json::write_compact(j); }

// Each command runs in a process of its own on the same `data` folder, so one step sees the work
// of another only through what was saved to disk. Every test gets fresh folders.
struct SitesFlow : testing::Test {
    gas_test::TempDir data, input;

    // Expects exit code 0 and a last output line with "ok" true, and returns that line's "value".
    // Without any output it returns a null Json, because last() needs a line. The checks are
    // EXPECTs, so the flow goes on after a failure.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        auto r = invoke(data.path(), command, text(args));
        EXPECT_EQ(r.exit_code, 0) << command << ": " << r.raw;
        if (r.lines.empty()) return Json();
        EXPECT_EQ(r.last()["ok"], true) << r.raw;
        return r.last()["value"];
    }
    // The counterpart of ok(): expects exit code 1 and "ok" false, and returns the error text. The
    // result is empty when there was no output or the last line has no "error".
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
            // Folders are recorded too, so an empty folder made or removed by a refused command
            // also shows as a difference. The map sorts by path, which makes two snapshots
            // comparable whatever order the iterator gives.
            out[e.path().string()] = e.is_regular_file() ? *gas_core::files::read_file(e.path()) : "<dir>";
        }
        return out;
    }
};

TEST_F(SitesFlow, SitesAndSurveys) {
    auto site = ok("object_create", {{"name", "  Газопровод «Север»  "}});
    EXPECT_EQ(site["name"], "Газопровод «Север»");
    const std::string oid = site["id"];
    // The whole id has to match, so a longer one fails too.
    EXPECT_THAT(oid, testing::MatchesRegex("o[0-9]{20}"));

    auto survey = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "Облёт"}});
    const std::string sid = survey["id"];
    EXPECT_EQ(survey["object_id"], oid);
    EXPECT_EQ(survey["flights"], Json::array());

    auto got = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}});
    // The survey read back by a second process equals the answer of survey_create, so that answer
    // is what was stored.
    EXPECT_EQ(got, survey);

    auto list = ok("objects_list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["object"]["id"], oid);
    EXPECT_EQ(list[0]["surveys"][0]["id"], sid);

    auto before = snapshot();
    EXPECT_EQ(fails("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "zzz.csv"}}),
              "Такого полёта в обследовании нет.");
    EXPECT_EQ(snapshot(), before);
    // Nothing has been removed here despite the name: this is the survey as survey_get returned
    // it, the baseline for the flights and photos after the edit.
    auto removed = got;
    // An edit: title trimmed, flights and photos kept.
    Json edit = {{"date", "2024-05-18"}, {"title", "  Повторный облёт "}, {"details", Json::object()},
                 {"settings", got["settings"]}};
    edit["details"]["customer"] = "ООО «Газ»";
    auto updated = ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", edit}});
    EXPECT_EQ(updated["title"], "Повторный облёт");
    EXPECT_EQ(updated["date"], "2024-05-18");
    EXPECT_EQ(updated["details"]["customer"], "ООО «Газ»");
    // The edit has no flights or photos of its own, so the update must carry them over from the
    // stored survey.
    EXPECT_EQ(updated["flights"], removed["flights"]);
    EXPECT_EQ(updated["photos"], removed["photos"]);
    EXPECT_EQ(updated["created"], survey["created"]);

    // The edit without settings names the missing field and leaves the survey as it was.
    before = snapshot();
    // Works on a copy because `edit` is needed whole below, where its details go into the array
    // form.
    Json partial = edit;
    partial.erase("settings");
    EXPECT_EQ(fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", partial}}),
              "invalid args `edit` for command `survey_update`: missing field `settings`");
    EXPECT_EQ(fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", 5}}),
              "invalid args `edit` for command `survey_update`: invalid type: integer `5`, expected struct SurveyEdit");
    EXPECT_EQ(snapshot(), before);
    // The array form in declared order is read too.
    Json as_array = Json::array({"2024-05-19", "Т", edit["details"], got["settings"]});
    // Without keys each value is taken by its place: date, title, details, settings. The date
    // moving from 2024-05-18 to 2024-05-19 shows that this edit was applied.
    EXPECT_EQ(ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", as_array}})["date"], "2024-05-19");

    EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
    // Deleting what is already gone succeeds with null, while reading it is an error. The same
    // holds for the site below.
    EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
    EXPECT_EQ(fails("survey_get", {{"objectId", oid}, {"surveyId", sid}}),
              "Обследование не найдено — возможно, его удалили.");
    EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
    EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
    EXPECT_EQ(ok("objects_list"), Json::array());
}

TEST_F(SitesFlow, BadArgumentsChangeNothing) {
    auto site = ok("object_create", {{"name", "Объект"}});
    const std::string oid = site["id"];
    auto survey = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}});
    const std::string sid = survey["id"];
    // Lies outside the store folder, so a command whose path climbs out and touches it would
    // change the snapshot.
    gas_test::put_file(data.path() / "outside.json", "{}");
    // Taken once and compared after every case, so a change made by one case also fails those
    // after it.
    auto before = snapshot();
    struct Case {
        const char* command;
        Json args;
        // Empty when the wording is not checked; the exit code and the unchanged folder still are.
        std::string error;
    };
    // Used for both the id and the title in one case, which makes a single command line argument
    // of just over 120000 bytes.
    const std::string huge(60000, 'x');
    // Ids with "..", a slash or a backslash, and the empty id, are refused as malformed, while
    // "o1" is well formed and gets as far as "not found". The strings with a zero byte are built
    // with an explicit length: std::string("o1\0/..", 6) keeps all six bytes, where a plain
    // literal would end at "o1".
    const Case cases[] = {
        {"survey_get", {{"objectId", oid}},
         "invalid args `surveyId` for command `survey_get`: command survey_get missing required key surveyId"},
        {"object_create", {{"name", 5}}, "invalid args `name` for command `object_create`: invalid type: integer `5`, expected a string"},
        {"object_create", {{"name", "   "}}, "Укажите название объекта."},
        {"object_delete", {{"id", "../x"}}, "Неверный идентификатор: ../x"},
        {"object_delete", {{"id", ".."}}, "Неверный идентификатор: .."},
        {"object_delete", {{"id", "a\\b"}}, "Неверный идентификатор: a\\b"},
        {"object_delete", {{"id", ""}}, "Неверный идентификатор: "},
        {"survey_delete", {{"objectId", oid}, {"surveyId", "../../" + oid}}, "Неверный идентификатор: ../../" + oid},
        {"survey_create", {{"objectId", oid}, {"date", "2024-02-30"}, {"title", "t"}}, ""},
        {"survey_create", {{"objectId", "o1"}, {"date", "2024-05-17"}, {"title", "t"}}, "Объект не найден — возможно, его удалили."},
        {"survey_create", {{"objectId", huge}, {"date", "2024-05-17"}, {"title", huge}}, ""},
        {"survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "../survey.json"}}, ""},
        {"object_save", {{"object", {{"id", "../.."}, {"name", "x"}}}}, ""},
        {"object_save", {{"object", Json::array({oid})}}, ""},
        {"object_delete", {{"id", std::string("o1\0/..", 6)}}, ""},
        {"csv_preview", {{"path", std::string("a\0b", 3)}}, ""},
        {"csv_preview", {{"path", (data.path() / "store").string()}}, ""},
        {"survey_import", {{"request", {{"object_id", oid}}}},
         "invalid args `request` for command `survey_import`: missing field `survey_id`"},
        {"survey_import", {{"request", "x"}},
         "invalid args `request` for command `survey_import`: invalid type: string \"x\", expected struct ImportRequest"},
        {"survey_import", {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {"/nonexistent"}}}}}, ""},
        {"survey_import", {{"request", {{"object_id", "../" + oid}, {"survey_id", sid}, {"files", {"/nonexistent/a.jpg"}}}}},
         "Неверный идентификатор: ../" + oid},
        {"survey_import", {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {1}}}}},
         "invalid args `request` for command `survey_import`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        // Cut to 200 bytes so that the case with the huge strings does not flood the failure
        // message.
        SCOPED_TRACE(std::string(c.command) + " " + text(c.args).substr(0, 200));
        auto r = invoke(data.path(), c.command, text(c.args));
        EXPECT_EQ(r.exit_code, 1) << r.raw;
        if (!c.error.empty()) EXPECT_EQ(r.last()["error"], c.error);
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
