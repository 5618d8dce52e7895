// The site and survey commands through the test runner, as the shell would drive them.

#include "support/fake_shell.hpp"
#include "support/invoke_flow.hpp"

#include <gtest/gtest.h>

namespace {

using gas_test::invoke;
using gas_test::text;

// Adds nothing to the shared fixture; the type exists so that these tests form a suite under their
// own name.
struct SitesFlow : gas_test::InvokeFlow {};

TEST_F(SitesFlow, SitesAndSurveys) {
    auto [survey, oid, sid] = create_site_and_survey();

    auto got = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}});
    // Whole documents are compared, so a field lost, added or changed between the answer at
    // creation and the later read fails here without being named.
    EXPECT_EQ(got, survey);

    auto list = ok("objects_list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["object"]["id"], oid);
    EXPECT_EQ(list[0]["surveys"][0]["id"], sid);

    // Taken before the refused command: the error text alone would not show whether something had
    // been written before the refusal.
    auto before = snapshot();
    EXPECT_EQ(fails("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "zzz.csv"}}),
              "Такого полёта в обследовании нет.");
    EXPECT_EQ(snapshot(), before);
    edit_then_delete(oid, sid, got["settings"], got, survey["created"]);
}

TEST_F(SitesFlow, BadArgumentsChangeNothing) {
    // A real site and survey are made first, so that rows using oid and sid fail for the one fault
    // they carry and not for a missing parent.
    auto site = ok("object_create", {{"name", "Объект"}});
    const std::string oid = site["id"];
    auto survey = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}});
    const std::string sid = survey["id"];
    // Written before the snapshot is taken, so that its own appearance cannot count as a change.
    gas_test::put_file(data.path() / "outside.json", "{}");
    auto before = snapshot();
    struct Case {
        const char* command;
        Json args;
        // An empty string means the wording is not compared; the exit code and the unchanged
        // snapshot are still checked for such a row.
        std::string error;
    };
    // Two copies in one command come to 120,000 characters, far above the Windows limit named
    // below.
    const std::string huge(60000, 'x');
    // Strings with a zero byte are built with an explicit length: from the bare literal "o1\0/.."
    // std::string would stop at the zero and keep just "o1", while the length 6 keeps the slash
    // and dots behind it. The date 2024-02-30 has the right form but is no calendar day.
    const Case cases[] = {
        {"survey_get",
         {{"objectId", oid}},
         "invalid args `surveyId` for command `survey_get`: command survey_get missing required key surveyId"},
        {"object_create",
         {{"name", 5}},
         "invalid args `name` for command `object_create`: invalid type: integer `5`, expected a string"},
        {"object_create", {{"name", "   "}}, "Укажите название объекта."},
        {"object_delete", {{"id", "../x"}}, "Неверный идентификатор: ../x"},
        {"object_delete", {{"id", ".."}}, "Неверный идентификатор: .."},
        {"object_delete", {{"id", "a\\b"}}, "Неверный идентификатор: a\\b"},
        {"object_delete", {{"id", ""}}, "Неверный идентификатор: "},
        {"survey_delete", {{"objectId", oid}, {"surveyId", "../../" + oid}}, "Неверный идентификатор: ../../" + oid},
        {"survey_create", {{"objectId", oid}, {"date", "2024-02-30"}, {"title", "t"}}, ""},
        {"survey_create",
         {{"objectId", "o1"}, {"date", "2024-05-17"}, {"title", "t"}},
         "Объект не найден — возможно, его удалили."},
#ifndef _WIN32  // longer than a Windows command line (32,767 characters) can be
        {"survey_create", {{"objectId", huge}, {"date", "2024-05-17"}, {"title", huge}}, ""},
#endif
        {"survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "../survey.json"}}, ""},
        {"object_save", {{"object", {{"id", "../.."}, {"name", "x"}}}}, ""},
        {"object_save", {{"object", Json::array({oid})}}, ""},
        {"object_delete", {{"id", std::string("o1\0/..", 6)}}, ""},
        {"csv_preview", {{"path", std::string("a\0b", 3)}}, ""},
        {"csv_preview", {{"path", gas_test::utf8(data.path() / "store")}}, ""},
        {"survey_import",
         {{"request", {{"object_id", oid}}}},
         "invalid args `request` for command `survey_import`: missing field `survey_id`"},
        {"survey_import",
         {{"request", "x"}},
         "invalid args `request` for command `survey_import`: invalid type: string \"x\", expected struct "
         "ImportRequest"},
        {"survey_import", {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {"/nonexistent"}}}}}, ""},
        {"survey_import",
         {{"request", {{"object_id", "../" + oid}, {"survey_id", sid}, {"files", {"/nonexistent/a.jpg"}}}}},
         "Неверный идентификатор: ../" + oid},
        {"survey_import",
         {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {1}}}}},
         "invalid args `request` for command `survey_import`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        // Cut to 200 characters because the row with the two huge strings would otherwise put some
        // 120,000 into the failure output.
        SCOPED_TRACE(std::string(c.command) + " " + text(c.args).substr(0, 200));
        auto r = invoke(data.path(), c.command, text(c.args));
        EXPECT_EQ(r.exit_code, 1) << r.raw;
        if (!c.error.empty()) {
            EXPECT_EQ(r.last()["error"], c.error);
        }
        // Compared after each row and not once at the end, so the trace names the first command
        // that changed the data. All rows share one folder, so such a change also fails the rows
        // after it.
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
