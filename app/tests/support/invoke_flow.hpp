#pragma once
// A test fixture that drives commands through the gas_invoke runner against a temporary data
// folder, with a byte snapshot of that folder to show that a failure changed nothing.

#include "fixtures.hpp"
#include "invoke_runner.hpp"

#include <gas_core/base/files.hpp>

#include <support/matchers.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace gas_test {

inline std::string text(const gas_core::json::Json& j) { return gas_core::json::write_compact(j); }

struct InvokeFlow : testing::Test {
    using Json = gas_core::json::Json;
    gas_test::TempDir data, input;

    Json ok(const std::string& command, const Json& args = Json::object()) {
        auto r = invoke(data.path(), command, text(args));
        EXPECT_EQ(r.exit_code, 0) << command << ": " << r.raw;
        if (r.lines.empty()) return Json();
        EXPECT_EQ(r.last()["ok"], true) << r.raw;
        return r.last()["value"];
    }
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
        for (const auto& e : std::filesystem::recursive_directory_iterator(data.path())) {
            out[gas_test::utf8(e.path())] = e.is_regular_file() ? *gas_core::files::read_file(e.path()) : "<dir>";
        }
        return out;
    }

    struct Created {
        Json survey;
        std::string oid, sid;
    };
    // Creates the site "Газопровод «Север»" (name given with blanks round it) and an empty
    // survey "Облёт" of 2024-05-17 in it, checking both answers; returns the new survey and
    // the ids of both.
    Created create_site_and_survey() {
        auto site = ok("object_create", {{"name", "  Газопровод «Север»  "}});
        EXPECT_EQ(site["name"], "Газопровод «Север»");
        const std::string oid = site["id"];
        EXPECT_THAT(oid, gas_test::IsRecordId('o'));

        auto survey = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "Облёт"}});
        EXPECT_EQ(survey["object_id"], oid);
        EXPECT_EQ(survey["flights"], Json::array());
        const std::string sid = survey["id"];
        return {survey, oid, sid};
    }

    // Edits the survey (title trimmed, flights and photos kept as in `kept`), checks that a
    // bad edit changes nothing, then deletes the survey and the site twice each.
    void edit_then_delete(const std::string& oid, const std::string& sid, const Json& settings, const Json& kept,
                          const Json& created) {
        Json edit = {{"date", "2024-05-18"},
                     {"title", "  Повторный облёт "},
                     {"details", Json::object()},
                     {"settings", settings}};
        edit["details"]["customer"] = "ООО «Газ»";
        auto updated = ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", edit}});
        EXPECT_EQ(updated["title"], "Повторный облёт");
        EXPECT_EQ(updated["date"], "2024-05-18");
        EXPECT_EQ(updated["details"]["customer"], "ООО «Газ»");
        EXPECT_EQ(updated["flights"], kept["flights"]);
        EXPECT_EQ(updated["photos"], kept["photos"]);
        EXPECT_EQ(updated["created"], created);

        // The edit without settings names the missing field and leaves the survey as it was.
        auto before = snapshot();
        Json partial = edit;
        partial.erase("settings");
        EXPECT_EQ(fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", partial}}),
                  "invalid args `edit` for command `survey_update`: missing field `settings`");
        EXPECT_EQ(
            fails("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", 5}}),
            "invalid args `edit` for command `survey_update`: invalid type: integer `5`, expected struct SurveyEdit");
        EXPECT_EQ(snapshot(), before);
        // The array form in declared order is read too.
        Json as_array = Json::array({"2024-05-19", "Т", edit["details"], settings});
        EXPECT_EQ(ok("survey_update", {{"objectId", oid}, {"surveyId", sid}, {"edit", as_array}})["date"],
                  "2024-05-19");

        EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
        EXPECT_EQ(ok("survey_delete", {{"objectId", oid}, {"surveyId", sid}}), nullptr);
        EXPECT_EQ(fails("survey_get", {{"objectId", oid}, {"surveyId", sid}}),
                  "Обследование не найдено — возможно, его удалили.");
        EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
        EXPECT_EQ(ok("object_delete", {{"id", oid}}), nullptr);
        EXPECT_EQ(ok("objects_list"), Json::array());
    }
};

}  // namespace gas_test
