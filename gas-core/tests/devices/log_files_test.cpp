/*
 * Runs whole log files through read_flight, from bytes on disk to measurements, warnings or a
 * ParseError. Small logs are written with temp_file, while two larger ones come from the
 * GAS_TEST_DATA folder. The profile passed in picks the format and the clock offset, so one path
 * can be read again with another profile to show what the profile alone changes.
 */
#include <gas_core/devices/log_files.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include "devices/temp_file.hpp"

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gd = gas_core::devices;
using gas_core::DeviceProfile;
using gas_core::Format;

TEST(ReadFlight, NameDeviceAndOffsets) {
    const std::string log = "Num,Time,Longitude,Latitude,Data,Light\r\n1,2024-05-01 12:00:00,37.5,55.75,120,900\r\n";
    const auto path = temp_file("log.csv", log);
    auto flight = gd::read_flight(path, DeviceProfile::blv_ch4_400());
    ASSERT_THAT(flight, IsOk());
    EXPECT_EQ(flight->file_name, "log.csv");
    EXPECT_EQ(flight->device, "BLV BL-CH4 400");
    ASSERT_EQ(flight->measurements.size(), 1u);
    // The profile's offset is 480 minutes, so 12:00:00 on the device clock is 04:00:00 UTC.
    EXPECT_EQ(gas_core::format_rfc3339(flight->measurements[0].time), "2024-05-01T04:00:00Z");

    auto utc = DeviceProfile::blv_ch4_400();
    utc.utc_offset_minutes = 0;
    auto same = gd::read_flight(path, utc);
    ASSERT_TRUE(same);
    // With a zero offset the logged time already counts as UTC, which puts the same row 8 hours
    // later.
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
    // None of the cells a, b and c can match %Y, so no measurement comes out whichever column is
    // taken as the time.
    gd::CsvMapping m{.delimiter = U';', .time_format = "%Y"};
    auto r = gd::read_flight(path, DeviceProfile{"csv-1", "x", Format::csv(m), 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, gd::ParseError::Kind::Message);
    // The reason may go on with the warnings about skipped rows, so only its start is compared.
    EXPECT_TRUE(r.error().detail.starts_with("По этому сопоставлению не прочиталось ни одного измерения."));
}

TEST(ReadFlight, InvalidUtf8IsReadAndBinaryFails) {
    const std::string log =
        "Time,Longitude,Latitude,Data\n2024-05-01 12:00:00,37.5,55.75,12\xFF\n"
        "2024-05-01 12:00:01,37.5,55.75,13\n";
    auto r = gd::read_flight(temp_file("bad-utf8.csv", log), DeviceProfile::blv_ch4_400());
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->measurements.size(), 1u);
    // The bad byte is reported as U+FFFD, the bytes EF BF BD. One broken row out of two is exactly
    // half, which is not yet enough to reject the file.
    EXPECT_EQ(r->warnings,
              std::vector<std::string>{
                  "Не удалось прочитать строк: 1 (первая — строка 2: значение «12\xEF\xBF\xBD» не разобрать)."});

    std::string binary;
    // 37 is odd, so i * 37 passes through all 256 byte values before it repeats. The 4096 bytes
    // hold 16 such rounds, with zero bytes, line breaks and invalid UTF-8 among them.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    auto b = gd::read_flight(temp_file("binary.bin", binary), DeviceProfile::blv_ch4_400());
    ASSERT_FALSE(b);
    EXPECT_TRUE(b.error().message().starts_with("Это не похоже на выгрузку BLV")) << b.error().message();
    EXPECT_EQ(gd::read_flight(temp_file("empty.csv", ""), DeviceProfile::blv_ch4_400()).error(),
              gd::ParseError::empty());
}

TEST(Fixtures, BlvExportWithWindowsLineEnds) {
    const std::filesystem::path path = std::filesystem::path(GAS_TEST_DATA) / "devices" / "blv_export.csv";
    EXPECT_EQ(gd::detect_head(*gas_core::files::read_file(path)), DeviceProfile::blv_ch4_400());
    auto f = gd::read_flight(path, DeviceProfile::blv_ch4_400());
    ASSERT_THAT(f, IsOk());
    EXPECT_EQ(f->file_name, "blv_export.csv");
    ASSERT_EQ(f->measurements.size(), 16u);
    EXPECT_EQ(f->measurements.front().seq, 4u);
    // The device clock runs 480 minutes ahead of UTC, so this row was logged at 16:03:14.
    EXPECT_EQ(gas_core::format_rfc3339(*f->started()), "2024-06-25T08:03:14Z");
    EXPECT_EQ(gas_core::format_rfc3339(*f->ended()), "2024-06-25T08:03:30Z");
    // The doubles are compared exactly, so the reader has to round the decimal text to the same
    // value the compiler gives the literal.
    EXPECT_EQ(f->measurements.front().lon, 37.617123);
    EXPECT_EQ(f->measurements.front().satellites, 13u);
    EXPECT_EQ(f->warnings, (std::vector<std::string>{
                               "Пропущено строк без координат: 3 — прибор ещё не видел спутников.",
                               "Не удалось прочитать строк: 1 (первая — строка 13: значение «ERR» не разобрать)."}));
}

TEST(Fixtures, MappedLogWithWindowsLineEnds) {
    const std::filesystem::path path = std::filesystem::path(GAS_TEST_DATA) / "devices" / "mapped_log.txt";
    EXPECT_FALSE(gd::detect_head(*gas_core::files::read_file(path)));
    // The title line holds one semicolon, so no separator qualifies and the guess is the comma.
    EXPECT_EQ(gd::csv_mapped::guess_delimiter(gas_core::text::utf8_lossy(*gas_core::files::read_file(path))), U',');
    // Columns are counted from zero. range and scanning are not mapped, and the first two records
    // are skipped before any row is read.
    gd::CsvMapping m{.delimiter = U';',
                     .skip_rows = 2,
                     .time = 0,
                     .time_format = "%d.%m.%Y %H:%M:%S",
                     .lat = 1,
                     .lon = 2,
                     .value = 3,
                     .unit = gas_core::Unit::PpmM,
                     .height = 4,
                     .signal = 5,
                     .satellites = 6};
    auto f = gd::read_flight(path, DeviceProfile{"csv-1750838596000", "ДЛС-2", Format::csv(m), 180});
    ASSERT_THAT(f, IsOk());
    EXPECT_EQ(f->device, "ДЛС-2");
    ASSERT_EQ(f->measurements.size(), 9u);
    std::vector<std::uint64_t> seqs;
    for (const auto& r : f->measurements) seqs.push_back(r.seq);
    // The separator-only line is not counted; the broken and the no-fix rows are.
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 10, 11}));
    const auto& first = f->measurements.front();
    EXPECT_EQ(gas_core::format_rfc3339(first.time), "2026-06-25T08:03:17Z");
    EXPECT_EQ(first.lat, 55.751274);
    EXPECT_EQ(first.height, 18.1);
    EXPECT_EQ(first.satellites, 9u);
    EXPECT_FALSE(first.range);
    EXPECT_EQ(f->warnings,
              (std::vector<std::string>{
                  "Пропущено строк без координат: 1 — прибор ещё не видел спутников.",
                  "Не удалось прочитать строк: 1 (первая — строка 12: координаты или значение не разобрать)."}));
}
