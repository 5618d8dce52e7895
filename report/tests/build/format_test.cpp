/*
 * Compares the exact text of report numbers, coordinates, times and dates with literals, so a
 * change of one separator or rounded digit fails. Numbers take a decimal comma and grouped
 * thousands, while coordinates take a point and no grouping. For times, `from_minutes` turns a
 * count of minutes into an offset and a label, and `report_time` and `report_date` then apply that
 * offset to a UTC instant. The tests share no state, and the loops trace their row so that a
 * failure names its input.
 */
#include "build/format.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace gas_report::build {
namespace {

using gas_core::Date;
using gas_core::Instant;

TEST(Num, RoundsTiesToEvenGroupsByNoBreakSpaceAndKeepsTheSign) {
    struct Case {
        double value;
        unsigned decimals;
        const char* text;
    };
    const Case cases[] = {
        {1234567.891, 0, "1\u00A0234\u00A0568"},
        {1234567.891, 1, "1\u00A0234\u00A0567,9"},
        {999.6, 0, "1\u00A0000"},
        {12, 0, "12"},
        {0, 0, "0"},
        {-1234.5, 1, "-1\u00A0234,5"},
        {-0.4, 0, "-0"},  // rounds to zero, keeps its sign
        {-0.0, 0, "-0"},
        {5, 1, "5,0"},
        {2.5, 0, "2"},  // exact ties go to the even digit
        {3.5, 0, "4"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {0.125, 2, "0,12"},
        {0.15, 1, "0,1"},  // 0.15 is 0.1499999… in binary: no tie at all
        {2.675, 2, "2,67"},
        {4.96, 1, "5,0"},
        {100, 0, "100"},
        {1000, 0, "1\u00A0000"},
        {123456, 0, "123\u00A0456"},
        {-999999.5, 0, "-1\u00A0000\u00A0000"},
        {1e21, 0, "1\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000"},
        {12345.678, 3, "12\u00A0345,678"},  // fraction digits are never grouped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals);
        EXPECT_EQ(num(c.value, c.decimals), c.text);
    }
}

TEST(Num, LargestDoubleFitsWithAllItsDigits) {
    // This value has 309 integer digits, so 102 separators of two UTF-8 bytes and the ",0" bring
    // the text to 515 bytes, which any fixed buffer must hold.
    const std::string text = num(1.7976931348623157e308, 1);
    EXPECT_TRUE(text.starts_with("179\u00A0769\u00A0313")) << text;
    EXPECT_TRUE(text.ends_with(",0")) << text;
}

TEST(Coordinate, SixDecimalsWithAPoint) {
    EXPECT_EQ(coordinate(55.75), "55.750000");
    EXPECT_EQ(coordinate(37.6012783), "37.601278");
    EXPECT_EQ(coordinate(-0.0000004), "-0.000000");
    EXPECT_EQ(coordinate(-122.4194155), "-122.419415");  // just below the half in binary
}

TEST(ReportZone, OffsetAndLabel) {
    struct Case {
        std::int32_t minutes;
        std::int64_t offset;
        const char* label;
    };
    // Labels show minutes / 60 as a decimal with an explicit sign, even for zero: 345 / 60 gives
    // "+5.75". The rows at ±1439 are the last before the fallback.
    const Case cases[] = {
        {180, 10'800, "МСК"},
        {181, 10'860, "UTC+3.0166666666666666"},
        {240, 14'400, "UTC+4"},
        {0, 0, "UTC+0"},
        {-300, -18'000, "UTC-5"},
        {330, 19'800, "UTC+5.5"},
        {345, 20'700, "UTC+5.75"},
        {-1, -60, "UTC-0.016666666666666666"},
        {1439, 86'340, "UTC+23.983333333333334"},
        {-1439, -86'340, "UTC-23.983333333333334"},
        // Beyond a day the offset falls back to Moscow time, and so does its name.
        {1440, 10'800, "МСК"},
        {-1440, 10'800, "МСК"},
        {2000, 10'800, "МСК"},
        {INT_MAX, 10'800, "МСК"},  // minutes × 60 would overflow 32 bits
        {INT_MIN, 10'800, "МСК"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        const auto zone = ReportZone::from_minutes(c.minutes);
        EXPECT_EQ(zone.offset_seconds, c.offset);
        EXPECT_EQ(zone.label, c.label);
    }
}

TEST(ReportZone, TimesAndDatesAreShiftedThenPrinted) {
    struct Case {
        std::int32_t minutes;
        const char* utc;
        const char* time;
        const char* date;
    };
    // The shift must come before the split into date and time: 22:30 UTC plus three hours is 01:30
    // on the next day, here in the next year.
    const Case cases[] = {
        {180, "2025-12-31T22:30:00Z", "01:30:00", "01.01.2026"},
        {-300, "2025-01-01T02:00:00Z", "21:00:00", "31.12.2024"},
        {0, "2024-02-29T23:59:59.999Z", "23:59:59", "29.02.2024"},  // the fraction is cut, not rounded
        {345, "2024-05-01T04:00:17Z", "09:45:17", "01.05.2024"},
        {2000, "2024-05-01T22:00:00Z", "01:00:00", "02.05.2024"},  // fallback: three hours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        const auto zone = ReportZone::from_minutes(c.minutes);
        const auto t = gas_core::parse_rfc3339(c.utc);
        // Stops the test on a failed parse, since `*t` below needs a value.
        ASSERT_TRUE(t);
        EXPECT_EQ(zone.report_time(*t), c.time);
        EXPECT_EQ(zone.report_date(*t), c.date);
    }
}

TEST(Dates, StoredDatesAndTheLongDateLine) {
    EXPECT_EQ(report_date(Date{2025, 5, 14}), "14.05.2025");
    EXPECT_EQ(report_date(Date{99, 1, 2}), "02.01.0099");
    // Month names stand in the genitive, as Russian dates need, and start at index 0, hence `m -
    // 1` below.
    const char* months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    for (std::uint32_t m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(long_date(Date{2025, m, 5}), std::string("«05» ") + months[m - 1] + " 2025 г.");
    }
    EXPECT_EQ(long_date(Date{2026, 1, 31}), "«31» января 2026 г.");
}

}  // namespace
}  // namespace gas_report::build
