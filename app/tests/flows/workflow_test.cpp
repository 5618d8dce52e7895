// The whole work flow through the test runner, as the shell would drive it.

#include "support/fake_shell.hpp"
#include "support/invoke_flow.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
using gas_test::invoke;
using gas_test::text;
namespace fs = std::filesystem;

struct Workflow : gas_test::InvokeFlow {};

TEST_F(Workflow, SiteSurveyImportListRemove) {
    auto [survey, oid, sid] = create_site_and_survey();

    // Two logs and one photo in a folder; the import reports each file, then closes.
    auto folder = input.path() / "card";
    gas_test::put_file(folder / "a.csv", gas_test::blv_log(50, 18));
    gas_test::put_file(folder / "b.csv", gas_test::blv_log(40, 19));
    gas_test::put_file(folder / "IMG_20240517180010.jpg", gas_test::jpeg_bytes("p1"));
    Json request = {{"object_id", oid}, {"survey_id", sid}, {"folders", {folder.string()}}};
    auto run = invoke(data.path(), "survey_import", text({{"request", request}}));
    ASSERT_EQ(run.exit_code, 0) << run.raw;
    auto events = run.events();
    ASSERT_EQ(events.size(), 4u) << run.raw;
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
    EXPECT_EQ(result.begin().key(), "survey");
    EXPECT_EQ(result["survey"]["flights"].size(), 2u);
    EXPECT_EQ(result["survey"]["photos"], Json::array({"IMG_20240517180010.jpg"}));
    EXPECT_EQ(result["report"]["flights"], Json::parse(R"([["a.csv",50],["b.csv",40]])"));
    EXPECT_EQ(result["report"]["photos_added"], 1);

    auto got = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}});
    EXPECT_EQ(got, result["survey"]);

    // The analysis of the imported survey: every reading as a map point.
    auto analysis = ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});
    ASSERT_EQ(analysis["flights"].size(), 2u);
    EXPECT_EQ(analysis["flights"][0]["points"].size() + analysis["flights"][1]["points"].size(), 90u);
    EXPECT_EQ(analysis["photos"].size(), 1u);
    EXPECT_EQ(analysis["photos_unplaced"], 0);
    EXPECT_FALSE(analysis["search"]["hotspots"].empty() && analysis["search"]["spikes"].empty());
    EXPECT_EQ(analysis["tracks"], Json::array());

    // A route of the site reaches the analysis.
    const fs::path route = fs::path(GAS_SOURCE_DIR) / "gas-core" / "tests" / "data" / "tracks" / "route.geojson";
    auto added =
        ok("track_import", {{"objectId", oid}, {"path", route.string()}, {"options", {{"crs", {{"kind", "auto"}}}}}});
    EXPECT_EQ(added["kind"], "added");
    EXPECT_EQ(ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}})["tracks"], Json::array({added["track"]}));
    EXPECT_EQ(fails("survey_analyze", {{"objectId", oid}, {"surveyId", "s1"}}),
              "Обследование не найдено — возможно, его удалили.");
    EXPECT_EQ(
        fails("survey_analyze", {{"objectId", oid}}),
        "invalid args `surveyId` for command `survey_analyze`: command survey_analyze missing required key surveyId");

    auto list = ok("objects_list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["object"]["id"], oid);
    EXPECT_EQ(list[0]["surveys"][0]["flights"], 2);
    EXPECT_EQ(list[0]["surveys"][0]["photos"], 1);

    // Removing a flight that is not there changes nothing.
    auto before = snapshot();
    EXPECT_EQ(fails("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", "zzz.csv"}}),
              "Такого полёта в обследовании нет.");
    EXPECT_EQ(snapshot(), before);
    const std::string stored = got["flights"][0]["stored"];
    auto removed = ok("survey_remove_flight", {{"objectId", oid}, {"surveyId", sid}, {"stored", stored}});
    EXPECT_EQ(removed["flights"].size(), 1u);
    EXPECT_FALSE(fs::exists(data.path() / "store" / "objects" / oid / "surveys" / sid / "raw" / stored));
    EXPECT_EQ(ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}})["flights"].size(), 1u);

    // A stored log gone from disk: the analysis still answers, with a warning for it.
    const std::string left = removed["flights"][0]["stored"];
    fs::remove(data.path() / "store" / "objects" / oid / "surveys" / sid / "raw" / left);
    auto unreadable = ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});
    ASSERT_EQ(unreadable["flights"].size(), 1u);
    EXPECT_EQ(unreadable["flights"][0]["points"], Json::array());
    EXPECT_THAT(unreadable["flights"][0]["warnings"][0].get<std::string>(), testing::StartsWith("Файл не читается: "));
    EXPECT_EQ(unreadable["bounds"], nullptr);

    edit_then_delete(oid, sid, got["settings"], removed, survey["created"]);
}

// A detector the user mapped once is read by itself from every later card, and a card
// imported again (the repair after an import cut short) adds no flight twice.
TEST_F(Workflow, SavedLayoutOnTheNextCardAndACardImportedTwice) {
    auto [survey, oid, sid] = create_site_and_survey();

    Json prefs = ok("prefs_get");
    prefs["profiles"].push_back(Json::parse(R"({"id":"csv-1715900000000","name":"ГА-2","format":{"kind":"csv",
        "delimiter":";","skip_rows":1,"time":0,"time_format":"%d.%m.%Y %H:%M:%S","lat":1,"lon":2,"value":3,
        "unit":"PpmM","height":null,"signal":null,"range":null,"satellites":null,"scanning":null},
        "utc_offset_minutes":180})"));
    EXPECT_EQ(ok("prefs_save", {{"prefs", prefs}}), nullptr);

    std::string ga2 = "Время;Широта;Долгота;Конц\n";
    for (int i = 0; i < 30; ++i) {
        ga2 += fmt::format("17.05.2024 19:00:{:02};55,76{:02};37,62{:02};{}\n", i, i, i, i == 15 ? 3000 : 20 + i % 5);
    }
    const fs::path card = input.path() / "card";
    gas_test::put_file(card / "data" / "a.csv", gas_test::blv_log(50, 18));
    gas_test::put_file(card / "data" / "ga2.txt", ga2);
    gas_test::put_file(card / "data" / "empty.csv", "");
    const Json request = {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {card.string()}}}}};

    const Json first = ok("survey_import", request);
    EXPECT_EQ(first["report"]["flights"], Json::parse(R"([["a.csv",50],["ga2.txt",30]])"));
    EXPECT_EQ(first["report"]["failed"], Json::parse(R"([["empty.csv","empty.csv: Файл пуст."]])"));
    EXPECT_EQ(first["report"]["unknown"], Json::array());
    ASSERT_EQ(first["survey"]["flights"].size(), 2u);
    EXPECT_EQ(first["survey"]["flights"][1]["profile"]["name"], "ГА-2");
    const Json analysis = ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});

    const Json second = ok("survey_import", request);
    EXPECT_EQ(second["report"]["flights"], Json::array());
    EXPECT_EQ(second["report"]["already_loaded"], Json::parse(R"(["a.csv","ga2.txt"])"));
    EXPECT_EQ(second["survey"], first["survey"]);
    // Nothing counted twice: the analysis is the one of the first import.
    EXPECT_EQ(ok("survey_analyze", {{"objectId", oid}, {"surveyId", sid}}), analysis);

    // The mapping dialog is not offered an empty log, and would say so.
    EXPECT_EQ(fails("csv_preview", {{"path", (card / "data" / "empty.csv").string()}}), "Файл пуст.");
}

}  // namespace
