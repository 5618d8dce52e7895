/*
 * Tests the device layer from a single number cell up to whole logs read from disk. A
 * DeviceProfile joins a format, BLV or mapped CSV, with a clock offset in minutes; read_flight
 * reads the file, checks the offset and hands the text to the reader for that format, which fills
 * a Flight or gives a ParseError. detect and layout_for work the other way, finding a profile from
 * the start of a log. Messages and JSON are compared as exact text. Small inputs are written to a
 * temporary directory, while the fixtures come from GAS_TEST_DATA.
 */
#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace gd = gas_core::devices;
namespace gj = gas_core::json;
using gas_core::DeviceProfile;
using gas_core::Format;

namespace {

// Writes in binary mode so that CR LF and invalid bytes reach the reader unchanged. The stream is
// a temporary that closes at the end of its statement, so the bytes are in the file before the
// path is returned. A repeated name overwrites the earlier file.
std::filesystem::path temp_file(const std::string& name, const std::string& bytes) {
    auto dir = std::filesystem::temp_directory_path() / "gas_devices_test";
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(Number, CellRule) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    // One comma may stand in for the decimal point, but a comma next to a point, or a second
    // comma, makes the cell no number, so grouped thousands are refused rather than misread. White
    // space is dropped at the ends only. Overflow gives nothing, while underflow gives zero. Some
    // literals are split because a hex escape would otherwise take the digit after it.
    const Case cases[] = {
        {" 12,5 ", 12.5}, {"-0,75", -0.75}, {",5", 0.5}, {"5,", 5.0}, {"1e3", 1000.0}, {"1.5", 1.5},
        {"+2", 2.0}, {".5", 0.5}, {"5.", 5.0}, {"-1E-2", -0.01}, {"\t7\r", 7.0},
        {"\xC2\xA0" "3\xE3\x80\x80", 3.0},  // no-break space and ideographic space
        {"1e-400", 0.0},                      // underflows to zero, which is finite
        {"1,234.5", std::nullopt}, {"1,2,3", std::nullopt}, {"1 234", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt}, {".", std::nullopt}, {",", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-Infinity", std::nullopt}, {"1e400", std::nullopt}, {"-1e400", std::nullopt},
        {"1e", std::nullopt}, {"1e+", std::nullopt}, {"0x10", std::nullopt}, {"++1", std::nullopt},
        {"1.2.3", std::nullopt}, {"\xEF\xBB\xBF" "1", std::nullopt},  // U+FEFF is not white space
        {"\xFF" "1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gd::number(c.cell), c.expected) << '"' << c.cell << '"';
    }
    // Comparing with == cannot tell -0.0 from 0.0, so the sign bit is looked at directly.
    EXPECT_TRUE(std::signbit(*gd::number("-0")));
}

TEST(Skipped, WarningsInOrderWithFirstReason) {
    // Every call to broken adds to the count, but only the first row number and reason are kept;
    // rows 9 and 12 show up just in the total of 3. Rows without coordinates are a bare counter
    // that readers raise themselves.
    gd::Skipped tally;
    tally.broken(5, "время «x» не разобрать");
    tally.broken(9, "координаты не разобрать");
    tally.broken(12, "другое");
    tally.no_coordinates += 2;
    // The line about missing coordinates comes first even though the broken rows were tallied
    // before it.
    EXPECT_EQ(tally.into_warnings(),
              (std::vector<std::string>{
                  "Пропущено строк без координат: 2 — прибор ещё не видел спутников.",
                  "Не удалось прочитать строк: 3 (первая — строка 5: время «x» не разобрать)."}));
    // A tally with nothing in it yields no lines, so a flawless log has an empty list of warnings.
    EXPECT_TRUE(gd::Skipped{}.into_warnings().empty());
}

TEST(ParseError, Texts) {
    // The io kind puts its own opening before the detail when the message is built; a text error
    // is passed on word for word.
    EXPECT_EQ(gd::ParseError::io("нет такого файла").message(), "Не удалось прочитать файл: нет такого файла");
    EXPECT_EQ(gd::ParseError::empty().message(), "Файл пуст.");
    EXPECT_EQ(gd::ParseError::text("Текст.").message(), "Текст.");
}

TEST(Flight, StartAndEndAreEarliestAndLatest) {
    gd::Flight f;
    // Without measurements there is no start or end, so both are optional and have to be tested
    // before use.
    EXPECT_FALSE(f.started());
    EXPECT_FALSE(f.ended());
    // The times are out of order on purpose: taking the first and last measurement would give 50
    // and 30 instead of 10 and 90.
    for (std::int64_t s : {50, 10, 90, 30}) f.measurements.push_back({.time = gas_core::Instant{s, 0}});
    EXPECT_EQ(f.started()->seconds, 10);
    EXPECT_EQ(f.ended()->seconds, 90);
}

TEST(DeviceProfile, BuiltinAndOffset) {
    const auto p = DeviceProfile::blv_ch4_400();
    EXPECT_EQ(p.id, "blv-ch4-400");
    EXPECT_EQ(p.name, "BLV BL-CH4 400");
    EXPECT_TRUE(p.format.is_blv());
    EXPECT_EQ(p.utc_offset_minutes, 480);
    EXPECT_EQ(DeviceProfile::builtin(), std::vector<DeviceProfile>{p});

    struct Case {
        std::int32_t minutes;
        std::optional<std::int32_t> seconds;
    };
    // The offset must stay within a day either way: 1439 min gives 1439 * 60 = 86340 s, and 1440
    // is refused. The two extremes would overflow 32 bits when multiplied by 60, so the range has
    // to be settled before a 32-bit product is formed.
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
    // Signal, range, satellites and scanning are left unset to show how empty columns are written.
    gd::CsvMapping m{.delimiter = U';', .skip_rows = 1, .time = 0, .time_format = "%d.%m.%Y %H:%M:%S",
                     .lat = 1, .lon = 2, .value = 3, .unit = gas_core::Unit::LelM, .height = 4};
    DeviceProfile csv{"csv-1719300000000", "Другой прибор", Format::csv(m), 180};
    // The mapping fields sit in the format object right beside kind, not in an object of their
    // own, and unset columns are written as null instead of being left out. The order of the
    // fields is part of the comparison.
    const std::string text = gj::write_compact(gj::to_json(csv));
    EXPECT_EQ(text,
              R"({"id":"csv-1719300000000","name":"Другой прибор","format":{"kind":"csv","delimiter":";",)"
              R"("skip_rows":1,"time":0,"time_format":"%d.%m.%Y %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"LelM",)"
              R"("height":4,"signal":null,"range":null,"satellites":null,"scanning":null},"utc_offset_minutes":180})");
    EXPECT_EQ(gj::read_text<DeviceProfile>(text), csv);
    const auto builtin = DeviceProfile::blv_ch4_400();
    EXPECT_EQ(gj::write_compact(gj::to_json(builtin)),
              R"({"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480})");
    // The stored form is a second way of writing the same value; reading it back must give an
    // equal profile too.
    EXPECT_EQ(gj::read_text<DeviceProfile>(gj::write_stored(gj::to_json(builtin))), builtin);
}

TEST(DeviceProfile, JsonReaderErrors) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: reads
    };
    // Unknown fields are passed over, both in the profile and in a blv format, where even a
    // delimiter of the wrong type does no harm. Kind names are case-sensitive, and 1.0 is not
    // taken as an integer. An array is accepted in place of an object, its elements taken in the
    // order of the fields.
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
    // Leaves out the optional columns altogether; that reads the same as giving them as null.
    const std::string full =
        R"({"delimiter":";","skip_rows":1,"time":0,"time_format":"%d.%m.%Y %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"PpmM"})";
    auto ok = gj::read_text<gd::CsvMapping>(full);
    ASSERT_THAT(ok, IsOk());
    EXPECT_EQ(ok->delimiter, U';');
    EXPECT_FALSE(ok->height);

    struct Case {
        std::string json;
        std::string error;  // empty: reads
    };
    // The delimiter has to be one character, not one byte, so "№" reads here although the CSV
    // reader later refuses it as a separator. A repeated field is reported before the missing
    // ones: the case with two skip_rows also lacks time_format and more. The array form needs all
    // 13 elements, with null for unset columns; seven are too few.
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
         R"("height":null,"signal":5,"x":1})", ""},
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

TEST(ReadFlight, NameDeviceAndOffsets) {
    // The log carries local time with no zone. The built-in profile is 480 min ahead of UTC, so
    // 12:00 becomes 04:00Z.
    const std::string log =
        "Num,Time,Longitude,Latitude,Data,Light\r\n1,2024-05-01 12:00:00,37.5,55.75,120,900\r\n";
    const auto path = temp_file("log.csv", log);
    auto flight = gd::read_flight(path, DeviceProfile::blv_ch4_400());
    ASSERT_THAT(flight, IsOk());
    // The name kept in the flight is the last part of the path, and the device is the profile's
    // name, not its id.
    EXPECT_EQ(flight->file_name, "log.csv");
    EXPECT_EQ(flight->device, "BLV BL-CH4 400");
    ASSERT_EQ(flight->measurements.size(), 1u);
    EXPECT_EQ(gas_core::format_rfc3339(flight->measurements[0].time), "2024-05-01T04:00:00Z");

    auto utc = DeviceProfile::blv_ch4_400();
    utc.utc_offset_minutes = 0;
    auto same = gd::read_flight(path, utc);
    ASSERT_TRUE(same);
    // The same cell read with offset 0 stays at 12:00Z, eight hours after 04:00Z.
    EXPECT_EQ(same->measurements[0].time.seconds - flight->measurements[0].time.seconds, 8 * 3600);

    auto bad = DeviceProfile::blv_ch4_400();
    bad.utc_offset_minutes = -1440;
    EXPECT_EQ(gd::read_flight(path, bad).error(), gd::ParseError::text("Неверный часовой пояс прибора: -1440 мин."));
    // The file is read before the offset is checked.
    auto missing = gd::read_flight(path.parent_path() / "absent.csv", bad);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, gd::ParseError::Kind::Io);
    EXPECT_TRUE(missing.error().message().starts_with("Не удалось прочитать файл: "));
}

TEST(ReadFlight, MappedProfileFailureBecomesMessage) {
    const auto path = temp_file("other.txt", "a;b;c\n");
    // Columns that are not set keep their defaults. The only row, "a;b;c", has no year for %Y to
    // read, so no measurement comes out.
    gd::CsvMapping m{.delimiter = U';', .time_format = "%Y"};
    auto r = gd::read_flight(path, DeviceProfile{"csv-1", "x", Format::csv(m), 0});
    ASSERT_FALSE(r);
    // An error from the mapped reader arrives as plain text: its wording is in detail and no
    // opening about files is put before it.
    EXPECT_EQ(r.error().kind, gd::ParseError::Kind::Message);
    EXPECT_TRUE(r.error().detail.starts_with("По этому сопоставлению не прочиталось ни одного измерения."));
}

TEST(ReadFlight, InvalidUtf8IsReadAndBinaryFails) {
    // The byte FF cannot occur in UTF-8. It is replaced rather than failing the file, so it spoils
    // just the cell it stands in.
    const std::string log = "Time,Longitude,Latitude,Data\n2024-05-01 12:00:00,37.5,55.75,12\xFF\n"
                            "2024-05-01 12:00:01,37.5,55.75,13\n";
    auto r = gd::read_flight(temp_file("bad-utf8.csv", log), DeviceProfile::blv_ch4_400());
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->measurements.size(), 1u);
    // The warning quotes the cell with U+FFFD, the bytes EF BF BD, in place of FF. The header is
    // row 1, so the spoiled row is 2.
    EXPECT_EQ(r->warnings,
              std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 2: значение «12\xEF\xBF\xBD» не разобрать)."});

    std::string binary;
    // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values, 16 times over in 4096
    // bytes. The content is the same on each run, which keeps a failure repeatable.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    auto b = gd::read_flight(temp_file("binary.bin", binary), DeviceProfile::blv_ch4_400());
    ASSERT_FALSE(b);
    EXPECT_TRUE(b.error().message().starts_with("Это не похоже на выгрузку BLV")) << b.error().message();
    // An empty file has an error of its own and is not reported as something that does not look
    // like a BLV export.
    EXPECT_EQ(gd::read_flight(temp_file("empty.csv", ""), DeviceProfile::blv_ch4_400()).error(), gd::ParseError::empty());
}

TEST(Detect, OnlyBlvExportsWithinTheFirstBlock) {
    // The second file lacks the Light column and is turned down, though read_flight accepts such a
    // header when the user picks the BLV profile: detection asks for more than reading does.
    const std::string header = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n";
    EXPECT_EQ(gd::detect(temp_file("a.csv", header)), DeviceProfile::blv_ch4_400());
    EXPECT_FALSE(gd::detect(temp_file("b.csv", "Num,Time,Longitude,Latitude,Data\n")));
    EXPECT_FALSE(gd::detect(temp_file("c.csv", std::string(4096, '\n') + header)));
    const std::string light_last = "Time,Longitude,Latitude,Data,Light";  // 34 bytes
    // The look at the file ends after 4096 bytes. 4062 + 34 = 4096, so the header just fits; one
    // more line break pushes the last letter of Light outside, and the column is no longer
    // recognised.
    EXPECT_TRUE(gd::detect(temp_file("d.csv", std::string(4062, '\n') + light_last + "\n")));
    EXPECT_FALSE(gd::detect(temp_file("e.csv", std::string(4063, '\n') + light_last + "\n")));
    // A file that cannot be opened gives no profile, not an error.
    EXPECT_FALSE(gd::detect(std::filesystem::temp_directory_path() / "gas_devices_test" / "none.csv"));
}

// A saved column layout fits a log when every row among the log's first records reads.
TEST(LayoutFor, TheFirstLayoutThatReadsTheStartWithoutABrokenRow) {
    // The base layout that matches the log below; each of the others changes a single field of it,
    // so a refusal can be traced to that field.
    const gd::CsvMapping dots{.delimiter = U';', .skip_rows = 1, .time = 0, .time_format = "%d.%m.%Y %H:%M:%S",
                              .lat = 1, .lon = 2, .value = 3, .unit = gas_core::Unit::PpmM};
    gd::CsvMapping dashes = dots;
    dashes.time_format = "%Y-%m-%d %H:%M:%S";
    gd::CsvMapping no_header = dots;
    no_header.skip_rows = 0;
    gd::CsvMapping numero = dots;
    numero.delimiter = U'\u2116';
    // Uses the id as the name too, so a case can name its expected layout by one string.
    const auto csv = [](std::string id, const gd::CsvMapping& m, std::int32_t minutes = 180) {
        return DeviceProfile{id, id, Format::csv(m), minutes};
    };
    const std::string log = "Время;Широта;Долгота;Конц\n25.06.2026 09:30:00;55,80;37,60;12,5\n"
                            "25.06.2026 09:30:05;55,81;37,61;13,5\n";
    std::string rows_then_broken = log;
    // The log already has two rows, so counting from 2 brings the text to exactly kLayoutTrialRows
    // data rows under the header.
    for (std::uint64_t i = 2; i < gd::kLayoutTrialRows; ++i) rows_then_broken += "25.06.2026 09:31:00;55,8;37,6;1\n";
    // The time has no seconds, which the format of dots requires.
    const std::string broken_row = "25.06.2026 09:31;55,8;37,6;1\n";
    struct Case {
        const char* what;
        std::string head;
        bool whole;
        std::vector<DeviceProfile> layouts;
        const char* fits;  // the id of the layout taken, or nullptr
    };
    // One broken row is enough to turn a layout down, which is stricter than parse with its half.
    // Rows without a fix do count as read, but a header with nothing under it proves nothing. The
    // rfind case cuts off the last good row and puts the broken one in its place, so it is still
    // within the trial. When whole is false the final record may be cut short and is left out;
    // when it is true the same text is a broken row.
    const Case cases[] = {
        {"the one that fits", log, true, {csv("dashes", dashes), csv("dots", dots)}, "dots"},
        {"the first of two that fit", log, true, {csv("new", dots), csv("old", dots)}, "new"},
        {"a header line read as a row is broken", log, true, {csv("no-header", no_header)}, nullptr},
        {"nothing but the header", "Время;Широта;Долгота;Конц\n", true, {csv("dots", dots)}, nullptr},
        {"rows before a position fix read", "h\n25.06.2026 09:30:00;0;0;1\n", true, {csv("dots", dots)}, "dots"},
        {"one broken row among good ones", log + broken_row + log, true, {csv("dots", dots)}, nullptr},
        {"a broken row just after the rows tried", rows_then_broken + broken_row, true, {csv("dots", dots)}, "dots"},
        {"a broken row as the last row tried", rows_then_broken.substr(0, rows_then_broken.rfind("25.")) + broken_row, true,
         {csv("dots", dots)}, nullptr},
        {"a record cut at the end of the start is not read", log + "25.06.2026 09:3", false, {csv("dots", dots)}, "dots"},
        {"the same record ending the whole log is", log + "25.06.2026 09:3", true, {csv("dots", dots)}, nullptr},
        {"a clock offset out of range", log, true, {csv("far", dots, 1440), csv("dots", dots)}, "dots"},
        {"a separator the reader refuses", log, true, {csv("numero", numero)}, nullptr},
        {"the built-in profile is no layout", log, true, {DeviceProfile::blv_ch4_400()}, nullptr},
        {"invalid bytes in a cell it reads", "h\n25.06.2026 09:30:00;55,80;37,60;1\xFF\n", true, {csv("dots", dots)}, nullptr},
        {"no layouts", log, true, {}, nullptr},
    };
    for (const auto& c : cases) {
        // Adds the description of the case to each failure inside the loop, since the line number
        // is the same for all of them.
        SCOPED_TRACE(c.what);
        const DeviceProfile* got = gd::layout_for(c.head, c.whole, c.layouts);
        if (!c.fits) {
            // The id is only streamed when the check fails, which means got is not null, so a null
            // pointer is not dereferenced here.
            EXPECT_EQ(got, nullptr) << got->id;
        } else {
            // ASSERT leaves the test at once, so the next line does not run with a null pointer.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->id, c.fits);
        }
    }
}

TEST(Fixtures, BlvExportWithWindowsLineEnds) {
    const std::filesystem::path path = std::filesystem::path(GAS_TEST_DATA) / "devices" / "blv_export.csv";
    EXPECT_EQ(gd::detect(path), DeviceProfile::blv_ch4_400());
    auto f = gd::read_flight(path, DeviceProfile::blv_ch4_400());
    ASSERT_THAT(f, IsOk());
    EXPECT_EQ(f->file_name, "blv_export.csv");
    // 16 measurements, 3 rows without a fix and 1 broken one make 20 data rows.
    ASSERT_EQ(f->measurements.size(), 16u);
    // The first three rows were the ones without a position fix. They give no measurement but are
    // counted, so seq starts at 4.
    EXPECT_EQ(f->measurements.front().seq, 4u);
    // The log itself says 16:03:14; the built-in profile takes off eight hours.
    EXPECT_EQ(gas_core::format_rfc3339(*f->started()), "2024-06-25T08:03:14Z");
    EXPECT_EQ(gas_core::format_rfc3339(*f->ended()), "2024-06-25T08:03:30Z");
    EXPECT_EQ(f->measurements.front().lon, 37.617123);
    EXPECT_EQ(f->measurements.front().satellites, 13u);
    EXPECT_EQ(f->warnings, (std::vector<std::string>{
                               "Пропущено строк без координат: 3 — прибор ещё не видел спутников.",
                               "Не удалось прочитать строк: 1 (первая — строка 13: значение «ERR» не разобрать)."}));
}

TEST(Fixtures, MappedLogWithWindowsLineEnds) {
    const std::filesystem::path path = std::filesystem::path(GAS_TEST_DATA) / "devices" / "mapped_log.txt";
    EXPECT_FALSE(gd::detect(path));
    // The title line holds one semicolon, so no separator qualifies and the guess is the comma.
    EXPECT_EQ(gd::csv_mapped::guess_delimiter(gas_core::text::utf8_lossy(*gas_core::files::read_file(path))), U',');
    // Two rows are skipped, the title and the column names. Range and scanning are left unmapped.
    gd::CsvMapping m{.delimiter = U';', .skip_rows = 2, .time = 0, .time_format = "%d.%m.%Y %H:%M:%S", .lat = 1,
                     .lon = 2, .value = 3, .unit = gas_core::Unit::PpmM, .height = 4, .signal = 5, .satellites = 6};
    auto f = gd::read_flight(path, DeviceProfile{"csv-1750838596000", "ДЛС-2", Format::csv(m), 180});
    ASSERT_THAT(f, IsOk());
    EXPECT_EQ(f->device, "ДЛС-2");
    ASSERT_EQ(f->measurements.size(), 9u);
    std::vector<std::uint64_t> seqs;
    for (const auto& r : f->measurements) seqs.push_back(r.seq);
    // The separator-only line is not counted; the broken and the no-fix rows are.
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 10, 11}));
    const auto& first = f->measurements.front();
    // 11:03:17 on the device clock, less the 180 min of the profile.
    EXPECT_EQ(gas_core::format_rfc3339(first.time), "2026-06-25T08:03:17Z");
    EXPECT_EQ(first.lat, 55.751274);
    EXPECT_EQ(first.height, 18.1);
    EXPECT_EQ(first.satellites, 9u);
    // An unmapped column leaves its field empty.
    EXPECT_FALSE(first.range);
    // The numbers missing from seqs are 1, the row without a fix, and 9, the broken one. The
    // warning calls the latter row 12 because it counts records: 2 skipped, 9 counted and the
    // separator-only line.
    EXPECT_EQ(f->warnings,
              (std::vector<std::string>{
                  "Пропущено строк без координат: 1 — прибор ещё не видел спутников.",
                  "Не удалось прочитать строк: 1 (первая — строка 12: координаты или значение не разобрать)."}));
}

TEST(Number, AgreesWithAFullConversionOnRandomDecimals) {
    // The plain-number shortcut must give the same double as a full conversion.
    std::uint64_t state = 12345;
    // A linear congruential generator with a fixed seed, so a failing number comes up again on the
    // next run. The product wraps modulo 2^64, which is well defined for unsigned types. The low
    // bits of such a generator repeat after short cycles, so just the upper 31 are used.
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string s = next() % 4 == 0 ? "-" : "";
        // Up to 11 digits before the point and 13 or more after it: some numbers fit a double's
        // precision with ease, others have more digits than it can hold, so both the shortcut and
        // the full conversion should be met.
        const auto int_digits = next() % 12, frac_digits = next() % 14;
        for (std::uint64_t i = 0; i < int_digits; ++i) s += static_cast<char>('0' + next() % 10);
        // With no digits before the point, a point and one additional fraction digit are forced. A
        // bare "." or an empty string, which are not numbers, cannot arise, and s[0] below exists.
        if (frac_digits > 0 || int_digits == 0) s += '.';
        for (std::uint64_t i = 0; i < frac_digits + (int_digits == 0); ++i) s += static_cast<char>('0' + next() % 10);
        double expected = 0;
        // The magnitude is converted without its sign and negated afterwards. Rounding to nearest
        // is symmetric, so this gives the same double as converting the signed text.
        const char* first = s.data() + (s[0] == '-');
        std::from_chars(first, s.data() + s.size(), expected);
        if (s[0] == '-') expected = -expected;
        EXPECT_EQ(gd::number(s), expected) << s;
        // The comma spelling must give the identical double, not merely a close one.
        std::string comma = s;
        std::replace(comma.begin(), comma.end(), '.', ',');
        EXPECT_EQ(gd::number(comma), expected) << comma;
    }
}
