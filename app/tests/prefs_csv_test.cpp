/*
 * These tests drive the preferences and CSV commands through the program's command table, as JSON
 * arguments in and JSON text or an error string out. A fixture gives each test its own temporary
 * data folder, state and table, so a saved prefs.json doesn't carry over between tests. Small
 * builders produce profiles, a column mapping and matching CSV rows. The tests compare many error
 * texts in full, so a change of wording in the commands shows up here.
 */
#include "fake_shell.hpp"

#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gas_core/devices/devices.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/store/prefs.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;
namespace fs = std::filesystem;

// The table holds commands bound to a raw pointer to the state, so the state is declared first and
// destroyed after it. The temporary directory outlives both.
struct Commands : testing::Test {
    gas_test::TempDir dir;
    gas_test::FakeShell shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;

    // Uses EXPECT because the ASSERT macros return from the enclosing function and can't be used
    // in a constructor.
    Commands() {
        const gas_app::DataFolder data(dir.path());
        auto s = gas_app::AppState::create(data);
        EXPECT_TRUE(s);
        state = std::move(*s);
        table = gas_app::program_table(shell, data, state.get());
    }
    gas_app::Answer call(std::string_view name, const Json& args) { return table->call(name, args); }
    // For calls that must succeed: a failed call is recorded as a non-fatal failure and yields a
    // null Json, so the test runs on. Use call() where the error itself is under test.
    Json ok(std::string_view name, const Json& args = Json::object()) {
        auto a = call(name, args);
        EXPECT_THAT(a, IsOk()) << name;
        return a ? *gas_core::json::parse(*a) : Json();
    }
    // Puts the file straight into the data folder, beside prefs.json, so a test file must not take
    // that name.
    fs::path write(const std::string& name, std::string_view text) {
        auto p = dir.path() / name;
        EXPECT_TRUE(gas_core::files::write_in_place(p, text));
        return p;
    }
};

// The offset is 64-bit so that tests can send values that don't fit the command's 32-bit field,
// such as 2147483648.
Json profile(const std::string& id, std::int64_t offset) {
    return Json({{"id", id}, {"name", "P " + id}, {"format", {{"kind", "blv"}}}, {"utc_offset_minutes", offset}});
}

TEST_F(Commands, PrefsSaveDropsBuiltinProfiles) {
    Json prefs = to_json(gas_core::Preferences{});
    // The built-in id sits between two user profiles, so the checks below also show that dropping
    // it keeps the order of the others.
    prefs["profiles"] = Json::array({profile("csv-1", 0), profile("blv-ch4-400", 480), profile("csv-2", -60)});
    EXPECT_EQ(call("prefs_save", {{"prefs", prefs}}), gas_app::Answer("null"));
    auto got = ok("prefs_get")["profiles"];
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["id"], "csv-1");
    EXPECT_EQ(got[1]["id"], "csv-2");
    auto all = ok("profiles_list");
    // One built-in profile plus the two saved ones. The built-in comes first although it was not
    // stored.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["id"], "blv-ch4-400");
    EXPECT_EQ(all[1]["id"], "csv-1");
}

TEST_F(Commands, PrefsSaveRefusesWhatNoReaderTakes) {
    struct Case {
        Json prefs;
        std::string error;
    };
    Json base = to_json(gas_core::Preferences{});
    auto with_profile = [&](std::int64_t offset) {
        Json p = base;
        // The profile under test is second, after a valid one, so a check of the first profile
        // alone would not pass.
        p["profiles"] = Json::array({profile("csv-1", 0), profile("csv-2", offset)});
        return p;
    };
    Json float_offset = base;
    float_offset["display_utc_offset_minutes"] = 180.0;
    // Two stages refuse these values. Offsets that fit 32 bits but lie outside -1439 to 1439 get
    // the time zone message, even at the 32-bit limits. 2147483648 is one above the 32-bit maximum
    // and already fails while the arguments are read, as does 180.0, which is refused for being a
    // floating point number although it is whole.
    const Case cases[] = {
        {with_profile(1440), "Неверный часовой пояс прибора: 1440 мин."},
        {with_profile(-1440), "Неверный часовой пояс прибора: -1440 мин."},
        {with_profile(2147483647), "Неверный часовой пояс прибора: 2147483647 мин."},
        {with_profile(-2147483648LL), "Неверный часовой пояс прибора: -2147483648 мин."},
        {with_profile(2147483648LL),
         "invalid args `prefs` for command `prefs_save`: invalid value: integer `2147483648`, expected i32"},
        {float_offset, "invalid args `prefs` for command `prefs_save`: invalid type: floating point `180.0`, expected i32"},
        {Json("x"), "invalid args `prefs` for command `prefs_save`: invalid type: string \"x\", expected struct Preferences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(call("prefs_save", {{"prefs", c.prefs}}), std::unexpected(c.error));
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    }
    // 1439 is the largest offset accepted. This call must stay after the loop, because it creates
    // the prefs.json whose absence the loop checks.
    EXPECT_EQ(call("prefs_save", {{"prefs", with_profile(1439)}}), gas_app::Answer("null"));
    EXPECT_EQ(call("prefs_save", {}), std::unexpected(std::string(
        "invalid args `prefs` for command `prefs_save`: command prefs_save missing required key prefs")));
}

TEST_F(Commands, PrefsSaveFailureKeepsOldFile) {
    gas_core::Preferences old;
    old.display_utc_offset_minutes = 60;
    // Saved directly, not through the command, and after the fixture created its state, so
    // prefs_get has to read the file when called to see the 60.
    ASSERT_TRUE(old.save(dir.path() / "prefs.json"));
    // A folder where the temporary file has to go makes the write fail.
    fs::create_directories(gas_core::files::temp_path_for(dir.path() / "prefs.json") / "x");
    auto a = call("prefs_save", {{"prefs", to_json(gas_core::Preferences{})}});
    ASSERT_FALSE(a);
    EXPECT_THAT(a, FailsWith(testing::StartsWith("Настройки не сохранились: ")));
    // The refused save carried default preferences; reading 60 back shows that the earlier file
    // was not replaced.
    EXPECT_EQ(ok("prefs_get")["display_utc_offset_minutes"], 60);
}

// Column numbers count from zero and, with the semicolon and the one skipped header row, match the
// layout csv_rows writes. Change the two together.
Json mapping() {
    gas_core::CsvMapping m;
    m.delimiter = U';';
    m.skip_rows = 1;
    m.time = 0;
    m.time_format = "%Y-%m-%d %H:%M:%S";
    m.lat = 1;
    m.lon = 2;
    m.value = 3;
    return to_json(m);
}

// Row i has second i and value 10 * i, so a value tells which row it came from: 40 is row 4. Keep
// n at 60 or below, since i also fills the two-digit seconds field.
std::string csv_rows(int n) {
    std::string s = "time;lat;lon;value\n";
    for (int i = 0; i < n; ++i) s += "2024-05-17 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ";55.1;37.2;" + std::to_string(10 * i) + "\n";
    return s;
}

TEST_F(Commands, CsvTryMapping) {
    auto three = write("three.csv", csv_rows(3));
    auto many = write("many.csv", csv_rows(40));
    auto r = ok("csv_try_mapping", {{"path", three.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", 180}});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 3);
    ASSERT_EQ(r[1].size(), 3u);
    // The file says 10:00:00 in device time; taking off the offset of 180 minutes gives 07:00:00
    // UTC.
    EXPECT_EQ(r[1][0]["time"], "2024-05-17T07:00:00Z");
    EXPECT_EQ(r[2], Json::array());
    auto m = ok("csv_try_mapping", {{"path", many.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", 1439}});
    EXPECT_EQ(m[0], 40);
    // All 40 rows are counted but just five come back as a sample. The last of them has value 40,
    // which is row 4, so the sample is the start of the file.
    EXPECT_EQ(m[1].size(), 5u);
    EXPECT_EQ(m[1][4]["value"], 40.0);

    struct Case {
        Json offset;
        std::string error;
    };
    const Case bad[] = {
        {1440, "Неверный часовой пояс прибора: 1440 мин."},
        {-2147483648LL, "Неверный часовой пояс прибора: -2147483648 мин."},
        {180.5, "invalid args `utcOffsetMinutes` for command `csv_try_mapping`: invalid type: floating point `180.5`, expected i32"},
        {3000000000LL, "invalid args `utcOffsetMinutes` for command `csv_try_mapping`: invalid value: integer `3000000000`, expected i32"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(call("csv_try_mapping", {{"path", three.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", c.offset}}),
                  std::unexpected(c.error));
    }
    // The argument errors come before any file is read.
    auto missing = (dir.path() / "none.csv").string();
    EXPECT_THAT(call("csv_try_mapping", {{"path", missing}, {"mapping", mapping()}, {"utcOffsetMinutes", 180.5}}),
                FailsWith(testing::HasSubstr("invalid args `utcOffsetMinutes`")));
    // The same missing path with a valid offset does give the read error, which makes the check
    // above meaningful: there the bad offset won over an unreadable file.
    EXPECT_THAT(call("csv_try_mapping", {{"path", missing}, {"mapping", mapping()}, {"utcOffsetMinutes", 0}}),
                FailsWith(testing::StartsWith("Не удалось прочитать файл: ")));
    EXPECT_THAT(call("csv_try_mapping", {{"path", three.string()}, {"mapping", Json::object()}, {"utcOffsetMinutes", 0}}),
                FailsWith(testing::StartsWith("invalid args `mapping` for command `csv_try_mapping`: missing field `delimiter`")));
}

TEST_F(Commands, CsvPreview) {
    std::string text = "a;b;c\n";
    for (int i = 0; i < 20; ++i) text += "1;2;\xff\n";
    auto p = write("p.csv", text);
    auto r = ok("csv_preview", {{"path", p.string()}});
    EXPECT_EQ(r["delimiter"], ";");
    ASSERT_EQ(r["rows"].size(), 12u);
    // Row 0 is the header, so this is the first data row. Its lone 0xFF byte is not valid UTF-8
    // and comes back as U+FFFD, the replacement character, instead of failing the preview.
    EXPECT_EQ(r["rows"][1][2], "\xef\xbf\xbd");
    // A missing file, a folder and an empty path all give the same error prefix.
    for (const std::string& path : {(dir.path() / "none.csv").string(), dir.path().string(), std::string()}) {
        auto a = call("csv_preview", {{"path", path}});
        ASSERT_FALSE(a);
        EXPECT_THAT(a, FailsWith(testing::StartsWith("Файл не читается: ")));
    }
}

}  // namespace
