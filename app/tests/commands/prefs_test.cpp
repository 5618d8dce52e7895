// The preferences commands on a fresh data folder.

#include "support/survey_fixture.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/devices/devices.hpp>
#include <gas_core/store/prefs.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;
namespace fs = std::filesystem;

struct PrefsCommands : gas_test::TableFixture {};

// The offset is 64-bit so that cases can hold numbers an i32 cannot, such as 2147483648.
Json profile(const std::string& id, std::int64_t offset) {
    return Json({{"id", id}, {"name", "P " + id}, {"format", {{"kind", "blv"}}}, {"utc_offset_minutes", offset}});
}

TEST_F(PrefsCommands, PrefsSaveDropsBuiltinProfiles) {
    Json prefs = to_json(gas_core::Preferences{});
    // The built-in id sits between two user profiles, so the check shows that it alone is dropped
    // and the others keep their order.
    prefs["profiles"] = Json::array({profile("csv-1", 0), profile("blv-ch4-400", 480), profile("csv-2", -60)});
    EXPECT_EQ(call("prefs_save", {{"prefs", prefs}}), gas_app::Answer("null"));
    auto got = ok("prefs_get")["profiles"];
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["id"], "csv-1");
    EXPECT_EQ(got[1]["id"], "csv-2");
    auto all = ok("profiles_list");
    // One built-in profile comes first, then the two saved ones: 1 + 2 = 3.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["id"], "blv-ch4-400");
    EXPECT_EQ(all[1]["id"], "csv-1");
}

// Two checks refuse here, each with its own text. Decoding turns away what is no i32, such as
// 2147483648 or a string; the range check then turns away offsets of a whole day or more, so 1440
// and -1440 fail while 1439 passes.
TEST_F(PrefsCommands, PrefsSaveRefusesWhatNoReaderTakes) {
    struct Case {
        Json prefs;
        std::string error;
    };
    Json base = to_json(gas_core::Preferences{});
    // The offset under test goes into the second profile, after a good one, so a check of the
    // first profile alone would not pass.
    auto with_profile = [&](std::int64_t offset) {
        Json p = base;
        p["profiles"] = Json::array({profile("csv-1", 0), profile("csv-2", offset)});
        return p;
    };
    Json float_offset = base;
    // A whole number written as floating point is still refused: the type counts, not the value.
    float_offset["display_utc_offset_minutes"] = 180.0;
    const Case cases[] = {
        {with_profile(1440), "Неверный часовой пояс прибора: 1440 мин."},
        {with_profile(-1440), "Неверный часовой пояс прибора: -1440 мин."},
        {with_profile(2147483647), "Неверный часовой пояс прибора: 2147483647 мин."},
        {with_profile(-2147483648LL), "Неверный часовой пояс прибора: -2147483648 мин."},
        {with_profile(2147483648LL),
         "invalid args `prefs` for command `prefs_save`: invalid value: integer `2147483648`, expected i32"},
        {float_offset,
         "invalid args `prefs` for command `prefs_save`: invalid type: floating point `180.0`, expected i32"},
        {Json("x"),
         "invalid args `prefs` for command `prefs_save`: invalid type: string \"x\", expected struct Preferences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(call("prefs_save", {{"prefs", c.prefs}}), std::unexpected(c.error));
        // A refused save must not create the file. This holds only while no save has succeeded, so
        // the accepted 1439 comes after the loop.
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    }
    EXPECT_EQ(call("prefs_save", {{"prefs", with_profile(1439)}}), gas_app::Answer("null"));
    // A missing key has a different text from a value of the wrong type, though both start with
    // the same words.
    EXPECT_EQ(call("prefs_save", {}),
              std::unexpected(std::string(
                  "invalid args `prefs` for command `prefs_save`: command prefs_save missing required key prefs")));
}

TEST_F(PrefsCommands, PrefsSaveFailureKeepsOldFile) {
    gas_core::Preferences old;
    old.display_utc_offset_minutes = 60;
    // The old file is written before the temporary path is blocked; the other way round this save
    // could fail too.
    ASSERT_TRUE(old.save(dir.path() / "prefs.json"));
    // A folder where the temporary file has to go makes the write fail.
    fs::create_directories(gas_core::files::temp_path_for(dir.path() / "prefs.json") / "x");
    auto a = call("prefs_save", {{"prefs", to_json(gas_core::Preferences{})}});
    ASSERT_FALSE(a);
    // Only the start is compared, since the reason after it comes from the failed write.
    EXPECT_THAT(a, FailsWith(testing::StartsWith("Настройки не сохранились: ")));
    // The 60 from the first save is still read back, so the failed write did not touch the earlier
    // file.
    EXPECT_EQ(ok("prefs_get")["display_utc_offset_minutes"], 60);
}

}  // namespace
