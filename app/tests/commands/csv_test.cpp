// The mapping dialog's commands on logs in the data folder.

#include "support/fixtures.hpp"
#include "support/survey_fixture.hpp"

#include <gas_core/base/files.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
namespace fs = std::filesystem;

struct CsvCommands : gas_test::TableFixture {
    // Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a
    // fatal assertion.
    fs::path write(const std::string& name, std::string_view text) {
        auto p = dir.path() / name;
        EXPECT_TRUE(gas_core::files::write_in_place(p, text));
        return p;
    }
};

// The column numbers follow the order of the header that csv_rows writes.
Json mapping() { return gas_test::csv_mapping(U';', 0, 1, 2, 3); }

// The row index doubles as the seconds field, so n must not exceed 60. Row 5 reads 10:00:05 with
// the value 50.
std::string csv_rows(int n) {
    std::string s = "time;lat;lon;value\n";
    for (int i = 0; i < n; ++i)
        s += "2024-05-17 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ";55.1;37.2;" +
             std::to_string(10 * i) + "\n";
    return s;
}

TEST_F(CsvCommands, CsvTryMapping) {
    auto three = write("three.csv", csv_rows(3));
    auto many = write("many.csv", csv_rows(40));
    auto r = ok("csv_try_mapping", {{"path", three.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", 180}});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 3);
    ASSERT_EQ(r[1].size(), 3u);
    // The log holds local time: 10:00:00 at 180 minutes ahead of UTC is 07:00:00Z.
    EXPECT_EQ(r[1][0]["time"], "2024-05-17T07:00:00Z");
    EXPECT_EQ(r[2], Json::array());
    auto m = ok("csv_try_mapping", {{"path", many.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", 1439}});
    EXPECT_EQ(m[0], 40);
    // All 40 rows are counted, but only the first five come back as a sample; index 4 holds 10 * 4
    // = 40.
    EXPECT_EQ(m[1].size(), 5u);
    EXPECT_EQ(m[1][4]["value"], 40.0);

    struct Case {
        Json offset;
        std::string error;
    };
    // 1439 passed above, so 1440, a full day, is the first refused offset. The i32 minimum still
    // fits the argument type and reaches the same range check, while 180.5 and 3000000000 already
    // fail when the argument is read.
    const Case bad[] = {
        {1440, "Неверный часовой пояс прибора: 1440 мин."},
        {-2147483648LL, "Неверный часовой пояс прибора: -2147483648 мин."},
        {180.5,
         "invalid args `utcOffsetMinutes` for command `csv_try_mapping`: invalid type: floating point `180.5`, "
         "expected i32"},
        {3000000000LL,
         "invalid args `utcOffsetMinutes` for command `csv_try_mapping`: invalid value: integer `3000000000`, expected "
         "i32"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(
            call("csv_try_mapping", {{"path", three.string()}, {"mapping", mapping()}, {"utcOffsetMinutes", c.offset}}),
            std::unexpected(c.error));
    }
    // The argument errors come before any file is read.
    auto missing = (dir.path() / "none.csv").string();
    EXPECT_THAT(call("csv_try_mapping", {{"path", missing}, {"mapping", mapping()}, {"utcOffsetMinutes", 180.5}}),
                FailsWith(testing::HasSubstr("invalid args `utcOffsetMinutes`")));
    // With a valid offset the same missing path now gives the file error, which shows the order of
    // the two checks.
    EXPECT_THAT(call("csv_try_mapping", {{"path", missing}, {"mapping", mapping()}, {"utcOffsetMinutes", 0}}),
                FailsWith(testing::StartsWith("Не удалось прочитать файл: ")));
    EXPECT_THAT(
        call("csv_try_mapping", {{"path", three.string()}, {"mapping", Json::object()}, {"utcOffsetMinutes", 0}}),
        FailsWith(
            testing::StartsWith("invalid args `mapping` for command `csv_try_mapping`: missing field `delimiter`")));
}

TEST_F(CsvCommands, CsvPreview) {
    std::string text = "a;b;c\n";
    // The byte 0xFF never occurs in UTF-8, so the third cell has to be replaced by U+FFFD, whose
    // encoding is EF BF BD.
    for (int i = 0; i < 20; ++i) text += "1;2;\xff\n";
    auto p = write("p.csv", text);
    auto r = ok("csv_preview", {{"path", p.string()}});
    EXPECT_EQ(r["delimiter"], ";");
    // The file has 21 lines with its header, so 12 is the preview's cut. Row 0 is the header,
    // which is why the replaced cell is looked up in row 1.
    ASSERT_EQ(r["rows"].size(), 12u);
    EXPECT_EQ(r["rows"][1][2], "\xef\xbf\xbd");
    // A missing file, a directory and an empty path share one message prefix.
    for (const std::string& path : {(dir.path() / "none.csv").string(), dir.path().string(), std::string()}) {
        auto a = call("csv_preview", {{"path", path}});
        ASSERT_FALSE(a);
        EXPECT_THAT(a, FailsWith(testing::StartsWith("Файл не читается: ")));
    }
}

}  // namespace
