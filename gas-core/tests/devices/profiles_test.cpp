/*
 * Covers the profiles that tell a reader how to treat a log: the clock offset, the JSON form,
 * recognising a BLV export by its first bytes, and choosing a saved CSV layout by trial reading.
 * Most tests walk a table of cases, and a failing case names itself through its JSON text or a
 * trace. The offset is checked when it is asked for, not when the profile is built, so profiles
 * with a bad offset can exist and the choice of a layout has to pass over them.
 */
#include <gas_core/devices/profiles.hpp>
#include <gas_core/devices/codecs.hpp>

#include "devices/temp_file.hpp"

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gd = gas_core::devices;
namespace gj = gas_core::json;
using gas_core::DeviceProfile;
using gas_core::Format;

TEST(DeviceProfile, BuiltinAndOffset) {
    const auto p = DeviceProfile::blv_ch4_400();
    EXPECT_EQ(p.id, "blv-ch4-400");
    EXPECT_EQ(p.name, "BLV BL-CH4 400");
    EXPECT_TRUE(p.format.is_blv());
    EXPECT_EQ(p.utc_offset_minutes, 480);
    EXPECT_EQ(DeviceProfile::builtin(), std::vector<DeviceProfile>{p});

    struct Case {
        std::int32_t minutes;
        // Seconds expected from offset(), or empty when the minutes must be refused.
        std::optional<std::int32_t> seconds;
    };
    // The offset must stay under one full day either way: 1439 * 60 = 86340 is the largest result.
    // The INT32 limits would overflow 32 bits if they were multiplied by 60 before the range
    // check.
    for (const Case& c : {Case{1439, 86340}, Case{-1439, -86340}, Case{0, 0}, Case{1440, {}}, Case{-1440, {}},
                          Case{INT32_MAX, {}}, Case{INT32_MIN, {}}}) {
        DeviceProfile q = p;
        q.utc_offset_minutes = c.minutes;
        auto r = q.offset();
        if (c.seconds) {
            EXPECT_EQ(r, *c.seconds);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "Неверный часовой пояс прибора: " + std::to_string(c.minutes) + " мин.");
        }
    }
}

TEST(DeviceProfile, JsonRoundTripBothFormats) {
    gd::CsvMapping m{.delimiter = U';',
                     .skip_rows = 1,
                     .time = 0,
                     .time_format = "%d.%m.%Y %H:%M:%S",
                     .lat = 1,
                     .lon = 2,
                     .value = 3,
                     .unit = gas_core::Unit::LelM,
                     .height = 4};
    // The mapping sets height but no other optional column, so the text below shows both a filled
    // and a null one.
    DeviceProfile csv{"csv-1719300000000", "Другой прибор", Format::csv(m), 180};
    const std::string text = gj::write_compact(gj::to_json(csv));
    EXPECT_EQ(text,
              R"({"id":"csv-1719300000000","name":"Другой прибор","format":{"kind":"csv","delimiter":";",)"
              R"("skip_rows":1,"time":0,"time_format":"%d.%m.%Y %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"LelM",)"
              R"("height":4,"signal":null,"range":null,"satellites":null,"scanning":null},"utc_offset_minutes":180})");
    // Reading back alone would not notice a key renamed in writer and reader alike, which is why
    // the text is compared as well.
    EXPECT_EQ(gj::read_text<DeviceProfile>(text), csv);
    const auto builtin = DeviceProfile::blv_ch4_400();
    EXPECT_EQ(gj::write_compact(gj::to_json(builtin)),
              R"({"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480})");
    // The form made by write_stored has to read back to the same profile too.
    EXPECT_EQ(gj::read_text<DeviceProfile>(gj::write_stored(gj::to_json(builtin))), builtin);
}

TEST(DeviceProfile, JsonReaderErrors) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: reads
    };
    // Unknown keys are ignored, even a delimiter of the wrong type inside a blv format, because
    // that kind has no such field. Missing and repeated keys are errors, kinds are matched with
    // their case, and 1.0 is not taken for an integer. A profile may also be an array with its
    // values in field order.
    const Case cases[] = {
        {R"({"id":"a","name":"b","format":{"kind":"blv"}})", "missing field `utc_offset_minutes`"},
        {R"({"name":"b","format":{"kind":"blv"},"utc_offset_minutes":0})", "missing field `id`"},
        {R"({"id":"a","id":"c","name":"b","format":{"kind":"blv"},"utc_offset_minutes":0})", "duplicate field `id`"},
        {R"({"id":"a","name":"b","format":{"kind":"blv"},"utc_offset_minutes":0,"extra":[1]})", nullptr},
        {R"({"id":"a","name":"b","format":{"kind":"blv","delimiter":5},"utc_offset_minutes":0})", nullptr},
        {R"({"id":"a","name":"b","format":{},"utc_offset_minutes":0})", "missing field `kind`"},
        {R"({"id":"a","name":"b","format":{"kind":"BLV"},"utc_offset_minutes":0})",
         "unknown variant `BLV`, expected one of `blv` or `csv`"},
        {R"({"id":"a","name":"b","format":{"kind":"csv","delimiter":","},"utc_offset_minutes":0})",
         "missing field `skip_rows`"},
        {R"({"id":"a","name":"b","format":{"kind":"blv"},"utc_offset_minutes":1.0})",
         "invalid type: floating point `1.0`, expected i32"},
        {R"(["a","b",{"kind":"blv"},0])", nullptr},
    };
    for (const auto& c : cases) {
        auto r = gj::read_text<DeviceProfile>(c.json);
        if (c.error) {
            ASSERT_FALSE(r) << c.json;
            EXPECT_EQ(r.error(), c.error) << c.json;
        } else {
            EXPECT_THAT(r, IsOk()) << c.json;
        }
    }
}

TEST(CsvMapping, JsonReaderRules) {
    const std::string full =
        R"({"delimiter":";","skip_rows":1,"time":0,"time_format":"%d.%m.%Y %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"PpmM"})";
    auto ok = gj::read_text<gd::CsvMapping>(full);
    ASSERT_THAT(ok, IsOk());
    EXPECT_EQ(ok->delimiter, U';');
    // An optional column left out of the object reads as empty and is no error.
    EXPECT_FALSE(ok->height);

    struct Case {
        std::string json;
        std::string error;  // empty: reads
    };
    // When several fields are missing, the first in field order is named: an object with only
    // skip_rows reports delimiter. The delimiter must be one character, not one byte, so the
    // three-byte № reads here even though it cannot serve as a separator later. An object may
    // leave out the optional columns, but an array needs all 13 places, with null for the unused
    // ones. An empty time_format is accepted at this stage.
    const Case cases[] = {
        {R"({"skip_rows":1})", "missing field `delimiter`"},
        {R"({"delimiter":",","time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})",
         "missing field `skip_rows`"},
        {R"({"delimiter":",","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3})",
         "missing field `unit`"},
        {R"({"delimiter":",;","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})",
         "invalid value: string \",;\", expected a character"},
        {R"({"delimiter":"","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})",
         "invalid value: string \"\", expected a character"},
        {R"({"delimiter":"№","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})", ""},
        {R"({"delimiter":",","skip_rows":-1,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"delimiter":",","skip_rows":0,"time":1e0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM"})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"delimiter":",","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"ppm"})",
         "unknown variant `ppm`, expected one of `PpmM` or `LelM`"},
        {R"({"delimiter":",","skip_rows":0,"skip_rows":1,"time":0})", "duplicate field `skip_rows`"},
        {R"({"delimiter":",","skip_rows":0,"time":0,"time_format":"","lat":1,"lon":2,"value":3,"unit":"PpmM",)"
         R"("height":null,"signal":5,"x":1})",
         ""},
        {R"("a")", "invalid type: string \"a\", expected struct CsvMapping"},
        {R"([",",0,0,"%Y",1,2,3,"PpmM",null,null,null,null,4])", ""},
        {R"([",",0,0,"%Y",1,2,3])", "invalid length 7, expected struct CsvMapping with 13 elements"},
    };
    for (const auto& c : cases) {
        auto r = gj::read_text<gd::CsvMapping>(c.json);
        if (!c.error.empty()) {
            ASSERT_FALSE(r) << c.json;
            EXPECT_EQ(r.error(), c.error) << c.json;
        } else {
            EXPECT_THAT(r, IsOk()) << c.json;
        }
    }
}

TEST(Detect, OnlyBlvExportsWithinTheFirstBlock) {
    const std::string header = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n";
    EXPECT_EQ(gd::detect_head(header), DeviceProfile::blv_ch4_400());
    // This header differs from a recognised one by lacking Light. Time, position and data columns
    // alone are too common to tell a BLV export by.
    EXPECT_FALSE(gd::detect_head("Num,Time,Longitude,Latitude,Data\n"));
    // The line breaks fill the first 4096 bytes, so the header starts just past the part that is
    // looked at.
    EXPECT_FALSE(gd::detect_head(std::string(4096, '\n') + header));
    const std::string light_last = "Time,Longitude,Latitude,Data,Light";  // 34 bytes
    // 4062 + 34 = 4096, so the last letter of Light is the last byte looked at. One more line
    // break in front cuts the name to Ligh, and the column is no longer found.
    EXPECT_TRUE(gd::detect_head(std::string(4062, '\n') + light_last + "\n"));
    EXPECT_FALSE(gd::detect_head(std::string(4063, '\n') + light_last + "\n"));
    EXPECT_FALSE(gd::detect_head(""));
}

// A saved column layout fits a log when every row among the log's first records reads.
TEST(LayoutFor, TheFirstLayoutThatReadsTheStartWithoutABrokenRow) {
    // The variants below each change one field of this mapping, so a case that fails to fit does
    // so for a known reason.
    const gd::CsvMapping dots{.delimiter = U';',
                              .skip_rows = 1,
                              .time = 0,
                              .time_format = "%d.%m.%Y %H:%M:%S",
                              .lat = 1,
                              .lon = 2,
                              .value = 3,
                              .unit = gas_core::Unit::PpmM};
    gd::CsvMapping dashes = dots;
    dashes.time_format = "%Y-%m-%d %H:%M:%S";
    gd::CsvMapping no_header = dots;
    no_header.skip_rows = 0;
    gd::CsvMapping numero = dots;
    // U+2116 is above 255, too large for a separator that has to fit in one byte.
    numero.delimiter = U'\u2116';
    // The id doubles as the name, and 180 minutes is a valid offset, so only a case that passes
    // its own minutes tests the offset.
    const auto csv = [](std::string id, const gd::CsvMapping& m, std::int32_t minutes = 180) {
        return DeviceProfile{id, id, Format::csv(m), minutes};
    };
    // The numbers have decimal commas, which the semicolon separator leaves free. The log holds
    // one header and two rows.
    const std::string log =
        "Время;Широта;Долгота;Конц\n25.06.2026 09:30:00;55,80;37,60;12,5\n"
        "25.06.2026 09:30:05;55,81;37,61;13,5\n";
    std::string rows_then_broken = log;
    // The log already has two rows, so counting from 2 brings the total to exactly
    // kLayoutTrialRows.
    for (std::uint64_t i = 2; i < gd::kLayoutTrialRows; ++i) rows_then_broken += "25.06.2026 09:31:00;55,8;37,6;1\n";
    // The time has no seconds, so it does not match the format in dots.
    const std::string broken_row = "25.06.2026 09:31;55,8;37,6;1\n";
    struct Case {
        const char* what;
        std::string head;
        // True when head is the entire log, so its last record is complete even without a line
        // break. False means the cut may have fallen inside that record, which is then left out of
        // the trial.
        bool whole;
        std::vector<DeviceProfile> layouts;
        const char* fits;  // the id of the layout taken, or nullptr
    };
    // Layouts are tried in the order given, and the first that fits wins. A single broken row
    // among those tried rules a layout out, although read_flight itself puts up with some. Rows
    // without a position fix count as read, but a header alone proves nothing. Appending
    // broken_row puts it just after the trial rows. Cutting the text at the last "25.", where the
    // final row begins, and then adding broken_row makes it the last row tried.
    const Case cases[] = {
        {"the one that fits", log, true, {csv("dashes", dashes), csv("dots", dots)}, "dots"},
        {"the first of two that fit", log, true, {csv("new", dots), csv("old", dots)}, "new"},
        {"a header line read as a row is broken", log, true, {csv("no-header", no_header)}, nullptr},
        {"nothing but the header", "Время;Широта;Долгота;Конц\n", true, {csv("dots", dots)}, nullptr},
        {"rows before a position fix read", "h\n25.06.2026 09:30:00;0;0;1\n", true, {csv("dots", dots)}, "dots"},
        {"one broken row among good ones", log + broken_row + log, true, {csv("dots", dots)}, nullptr},
        {"a broken row just after the rows tried", rows_then_broken + broken_row, true, {csv("dots", dots)}, "dots"},
        {"a broken row as the last row tried",
         rows_then_broken.substr(0, rows_then_broken.rfind("25.")) + broken_row,
         true,
         {csv("dots", dots)},
         nullptr},
        {"a record cut at the end of the start is not read",
         log + "25.06.2026 09:3",
         false,
         {csv("dots", dots)},
         "dots"},
        {"the same record ending the whole log is", log + "25.06.2026 09:3", true, {csv("dots", dots)}, nullptr},
        {"a clock offset out of range", log, true, {csv("far", dots, 1440), csv("dots", dots)}, "dots"},
        {"a separator the reader refuses", log, true, {csv("numero", numero)}, nullptr},
        {"the built-in profile is no layout", log, true, {DeviceProfile::blv_ch4_400()}, nullptr},
        {"invalid bytes in a cell it reads",
         "h\n25.06.2026 09:30:00;55,80;37,60;1\xFF\n",
         true,
         {csv("dots", dots)},
         nullptr},
        {"no layouts", log, true, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceProfile* got = gd::layout_for(c.head, c.whole, c.layouts);
        if (!c.fits) {
            // The streamed part is evaluated only when the check fails, that is when got is not
            // null, so the id can be read there.
            EXPECT_EQ(got, nullptr) << got->id;
        } else {
            // An ASSERT is needed here because it leaves the test before the next line would
            // follow a null pointer.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->id, c.fits);
        }
    }
}
