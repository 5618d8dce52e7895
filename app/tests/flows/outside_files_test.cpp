// Hostile and unusual files handed to the commands that read outside logs: the mapping
// dialog's two commands and the import answer at once with the file named, and a log of any
// size is previewed from its first lines only.

#include "support/fixtures.hpp"
#include "support/survey_fixture.hpp"

#include <gas_core/base/text.hpp>
#include <gas_core/devices/csv_mapped.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;
namespace fs = std::filesystem;

struct OutsideFiles : gas_test::SurveyFixture {
    Json import(Json folders, Json files) {
        return ok("survey_import", request({{"folders", folders}, {"files", files}}));
    }
};

Json mapping() { return gas_test::csv_mapping(U',', 1, 3, 2, 5); }

// Each path is refused by the preview, the mapping's trial and the import alike, naming why,
// and the regular log beside them is still imported.
TEST_F(OutsideFiles, PipesDevicesAndNulPathsAreRefusedWithTheirReason) {
    struct Case {
        std::string path;
        std::string name;  // as the import lists it
        std::string reason;
        bool chosen = true;  // chosen as a file for the import (the link leads to a file chosen already)
    };
    std::vector<Case> cases = {
        {(input.path() / std::string("a\0b.csv", 7)).string(), std::string("a\0b.csv", 7),
         "в пути есть нулевой символ"},
    };
#ifndef _WIN32
    // A pipe nobody writes to: opening it for reading the usual way would wait for ever.
    const fs::path fifo = input.path() / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo.string(), "pipe.csv", "это именованный канал, а не файл"});
    cases.push_back({"/dev/zero", "zero", "это устройство, а не файл"});
    const fs::path zero_link = input.path() / "zero.csv";
    fs::create_symlink("/dev/zero", zero_link);
    cases.push_back({zero_link.string(), "zero.csv", "это устройство, а не файл", false});
#endif
    const fs::path good = gas_test::put_file(input.path() / "good.csv", gas_test::blv_log(10));

    Json files = Json::array({good.string()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table->call("csv_preview", {{"path", c.path}}), std::unexpected("Файл не читается: " + c.reason));
        EXPECT_EQ(table->call("csv_try_mapping", {{"path", c.path}, {"mapping", mapping()}, {"utcOffsetMinutes", 0}}),
                  std::unexpected("Не удалось прочитать файл: " + c.reason));
        if (c.chosen) files.push_back(c.path);
    }
    const Json report = import(Json::array(), files)["report"];
    ASSERT_EQ(report["flights"].size(), 1u) << report.dump();
    EXPECT_EQ(report["flights"][0][0], "good.csv");
    Json failed = Json::array();
    for (const auto& c : cases) {
        if (c.chosen) failed.push_back(Json::array({c.name, c.name + ": Не удалось прочитать файл: " + c.reason}));
    }
    EXPECT_EQ(report["failed"], failed);
#ifndef _WIN32
    // The same pipe and link met inside a chosen folder are listed the same way.
    const Json again = import(Json::array({input.path().string()}), Json::array())["report"];
    EXPECT_EQ(again["already_loaded"], Json::array({"good.csv"}));
    EXPECT_EQ(again["failed"].size(), 2u) << again.dump();
#endif
    // The good log was stored once.
    EXPECT_EQ(ok("survey_get", {{"objectId", oid}, {"surveyId", sid}})["flights"].size(), 1u);
}

// A log named with 255 bytes, the longest a card's file system allows, is imported with the
// logs beside it.
TEST_F(OutsideFiles, LogNamedWithTheLongestNameIsImportedWithTheOthers) {
#ifdef _WIN32
    GTEST_SKIP() << "a 255-character name under the test folder passes the classic Windows path limit";
#else
    const std::string longest = std::string(251, 'l') + ".csv";
    gas_test::put_file(input.path() / "a.csv", gas_test::blv_log(10, 10));
    gas_test::put_file(input.path() / longest, gas_test::blv_log(10, 11));
    gas_test::put_file(input.path() / "z.csv", gas_test::blv_log(10, 12));
    const Json report = import(Json::array({input.path().string()}), Json::array())["report"];
    ASSERT_EQ(report["flights"].size(), 3u) << report.dump();
    EXPECT_EQ(report["flights"][1][0], longest);
    EXPECT_EQ(report["failed"], Json::array());
    const Json flights = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}})["flights"];
    ASSERT_EQ(flights.size(), 3u);
    for (const auto& f : flights) EXPECT_LE(f["stored"].get<std::string>().size(), 255u);
#endif
}

// The preview reads a log in pieces and stops after the lines it shows; what it shows is what
// a preview of the whole text shows, also where a line, a blank stretch or a character runs
// across the pieces' borders (every 64 KiB and every 1 MiB are tried). Of a line too long to
// show, its first 32 KiB are shown.
TEST_F(OutsideFiles, PreviewReadInPiecesEqualsThePreviewOfTheWholeText) {
    const std::size_t shown = std::size_t(32) << 10;
    std::string rows;
    for (int i = 0; i < 40000; ++i) rows += "время;широта;долгота;" + std::to_string(i) + "\n";
    std::string cells;
    while (cells.size() < (std::size_t(3) << 20)) cells += "x,";
    struct Case {
        std::string name;
        std::string text;
        std::string as_shown;  // the text whose whole preview the answer is, when not `text`
    };
    std::vector<Case> cases = {
        {"blank stretch", std::string((std::size_t(1) << 20) + 5, '\n') + " \r\n\t\r\n" + "a;b;c\n1;2;3\n" + rows, ""},
        {"long first line", std::string((std::size_t(2) << 20) + 3, 'x') + "я;ю\n" + "1;2\n",
         std::string(shown, 'x') + "\n1;2\n"},
        {"no line break", cells, cells.substr(0, shown)},
    };
    for (std::size_t border : {std::size_t(64) << 10, std::size_t(1) << 20}) {
        // A character whose two bytes lie on both sides of the border, and a lone lead byte
        // just before it, after blank lines and after short rows.
        cases.push_back({"character across a border", std::string(border - 1, '\n') + "\xD1\x8F;1\n" + rows, ""});
        cases.push_back(
            {"invalid bytes at a border", std::string(border - 2, ' ') + "\n\xD1\n\xFF\xFE;1\n" + rows, ""});
        std::string lines;
        while (lines.size() < border - 20) lines += "1;2;3\n";
        lines.resize(border - 1, ' ');
        cases.push_back({"rows across a border", lines + "\xD1\x8F;1\n" + rows, ""});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), std::size_t(1) << 20);
        const fs::path p = gas_test::put_file(input.path() / "p.csv", c.text);
        const std::string& whole_text = c.as_shown.empty() ? c.text : c.as_shown;
        const auto whole = gas_core::devices::csv_mapped::preview(gas_core::text::utf8_lossy(whole_text), 12);
        auto a = table->call("csv_preview", {{"path", p.string()}});
        ASSERT_THAT(a, IsOk());
        // Compared without printing: the texts run to megabytes.
        EXPECT_TRUE(*a == gas_core::json::write_compact(to_json(whole))) << a->substr(0, 300);
    }
}

}  // namespace
