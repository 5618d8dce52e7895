// Hostile and unusual files handed to the commands that read outside logs: the mapping
// dialog's two commands and the import answer at once with the file named, and a log of any
// size is previewed from its first lines only.

#include "fake_shell.hpp"
#include "fixtures.hpp"

#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/text.hpp>
#include <gas_core/devices/csv_mapped.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;
namespace fs = std::filesystem;

struct OutsideFiles : testing::Test {
    gas_test::TempDir dir, input;
    gas_test::FakeShell shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;
    std::string oid, sid;

    OutsideFiles() {
        shell.data = dir.path();
        state = std::move(*gas_app::AppState::create(dir.path()));
        table = gas_app::program_table(shell, state.get());
        oid = ok("object_create", {{"name", "Объект"}})["id"];
        sid = ok("survey_create", {{"objectId", oid}, {"date", "2024-05-17"}, {"title", "t"}})["id"];
    }
    Json ok(std::string_view name, const Json& args) {
        auto a = table->call(name, args);
        EXPECT_THAT(a, IsOk()) << name;
        return a ? *gas_core::json::parse(*a) : Json();
    }
    Json import(Json folders, Json files) {
        return ok("survey_import", {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", folders}, {"files", files}}}});
    }
};

Json mapping() {
    gas_core::CsvMapping m;
    m.delimiter = U',';
    m.skip_rows = 1;
    m.time = 1;
    m.time_format = "%Y-%m-%d %H:%M:%S";
    m.lat = 3;
    m.lon = 2;
    m.value = 5;
    return to_json(m);
}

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
        {(input.path() / std::string("a\0b.csv", 7)).string(), std::string("a\0b.csv", 7), "в пути есть нулевой символ"},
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
    EXPECT_EQ(again["flights"].size(), 1u);
    EXPECT_EQ(again["failed"].size(), 2u) << again.dump();
#endif
    EXPECT_EQ(ok("survey_get", {{"objectId", oid}, {"surveyId", sid}})["flights"].size(), 2u);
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
// across the pieces' borders.
TEST_F(OutsideFiles, PreviewReadInPiecesEqualsThePreviewOfTheWholeText) {
    const std::size_t piece = std::size_t(1) << 20;
    std::string cyrillic_rows;
    for (int i = 0; i < 30000; ++i) cyrillic_rows += "время;широта;долгота;" + std::to_string(i) + "\n";
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"blank stretch", std::string(piece + 5, '\n') + " \r\n\t\r\n" + "a;b;c\n1;2;3\n"},
        {"long first line", std::string(piece * 2 + 3, 'x') + "я;ю\n" + "1;2\n"},
        {"characters across borders", std::string(piece - 1, 'q') + "\n" + cyrillic_rows},
        {"invalid bytes across a border", std::string(piece - 2, 'w') + "\xD1\n\xFF\xFE;1\n" + cyrillic_rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), piece);
        const fs::path p = gas_test::put_file(input.path() / "p.csv", c.text);
        const auto whole = gas_core::devices::csv_mapped::preview(gas_core::text::utf8_lossy(c.text), 12);
        auto a = table->call("csv_preview", {{"path", p.string()}});
        ASSERT_THAT(a, IsOk());
        EXPECT_EQ(*a, gas_core::json::write_compact(to_json(whole)));
    }
}

}  // namespace
