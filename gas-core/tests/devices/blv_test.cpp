/*
 * Feeds CSV text held in strings to blv::parse and checks the readings, warnings or error it
 * returns. Blank lines are skipped, the first line left is the header, and its names decide which
 * cell of a row holds what. A row then becomes a reading, is counted as having no position, or is
 * counted as unreadable, with the first unreadable line quoted in the message. Parsing fails when
 * no reading is left or when unreadable rows are more than half of the data rows, so many cases
 * add good rows just to keep the result a success.
 */
#include <gas_core/devices/blv.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace blv = gas_core::devices::blv;
using gas_core::devices::ParseError;

namespace {

// Clock offset in seconds, 8 * 3600. It is subtracted from the time in the file, so 12:00:00
// becomes 04:00:00Z.
constexpr std::int32_t kEightHours = 28800;
const std::string kHeader = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\n";

std::string utc(const gas_core::Instant& t) { return gas_core::format_rfc3339(t); }

// Rows of "time,lon,lat,data" under a minimal header.
std::string minimal(const std::vector<std::string>& rows) {
    std::string out = "Time,Longitude,Latitude,Data\n";
    for (const auto& r : rows) out += r + "\n";
    return out;
}

}  // namespace

TEST(BlvColumns, HeaderNamesAreTrimmedAndLowered) {
    const auto c =
        blv::Columns::from_header("Num, TIME ,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation,Data");
    EXPECT_EQ(c.num, 0u);
    EXPECT_EQ(c.time, 1u);
    EXPECT_EQ(c.data, 5u);  // the first equal name wins
    EXPECT_EQ(c.rotation, 9u);
    EXPECT_TRUE(blv::looks_like("\n \r\nNum, TIME ,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n"));
    // These four columns are enough for parse, as minimal() relies on, but not for looks_like.
    EXPECT_FALSE(blv::looks_like("Time,Longitude,Latitude,Data\n1,2,3,4\n"));
    EXPECT_FALSE(blv::looks_like(" \n\t\n"));
    EXPECT_FALSE(blv::looks_like(""));
    // A byte-order mark stays part of the first name.
    EXPECT_FALSE(blv::looks_like("\xEF\xBB\xBFTime,Longitude,Latitude,Data,Light\n"));
}

TEST(BlvParse, WholeFileFailures) {
    struct Case {
        std::string text;
        std::string error;
    };
    // "Longitude,Data" lacks both time and latitude, and the error names time alone. In the last
    // case one row of two is unreadable, which is exactly half, so the error is the two row counts
    // joined and not the message about a different format.
    const Case cases[] = {
        {"", "Файл пуст."},
        {"\n  \r\n\t\n", "Файл пуст."},
        {"Time,Longitude,Data\n", "Это не похоже на выгрузку BLV: в заголовке нет столбца «latitude»."},
        {"Longitude,Data\n", "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
        {"\xEF\xBB\xBFTime,Longitude,Latitude,Data\n",
         "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
        {"Time,Longitude,Latitude,Data\r\n", "В файле нет ни одного измерения с координатами."},
        {minimal({"2024-05-01 12:00:00,0,0,5", "2024-05-01 12:00:01,0,0,5"}),
         "В файле нет ни одного измерения с координатами."},
        {minimal({"2024-05-01 12:00:00,0,0,5", "bad,1,1,1"}),
         "Пропущено строк без координат: 1 — прибор ещё не видел спутников. "
         "Не удалось прочитать строк: 1 (первая — строка 3: время «bad» не разобрать)."},
    };
    for (const auto& c : cases) {
        auto r = blv::parse(c.text, kEightHours);
        // This has to stop the test on a success, because the next line reads error().
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
    EXPECT_EQ(blv::parse("", 0).error(), ParseError::empty());
}

TEST(BlvParse, TimeCells) {
    struct Case {
        const char* cell;
        const char* expected;  // UTC with offset 0, nullptr: broken row
    };
    // A two-digit year is not always moved to this century: 24 and 69 gain 2000, while 99 stays
    // the year 99. Month, day and hour may have one digit, but fractions of a second, hour 24 and
    // second 60 make the row unreadable.
    const Case cases[] = {
        {"24-05-01 12:00:00", "2024-05-01T12:00:00Z"},
        {"2024-05-01 12:00:00", "2024-05-01T12:00:00Z"},
        {" 2024-05-01 12:00:00\t", "2024-05-01T12:00:00Z"},
        {"69-05-01 12:00:00", "2069-05-01T12:00:00Z"},
        {"99-05-01 12:00:00", "0099-05-01T12:00:00Z"},
        {"2024-5-1 9:03:07", "2024-05-01T09:03:07Z"},
        {"2024-05-01 12:00:00.5", nullptr},
        {"2024-05-01", nullptr},
        {"2024-02-30 12:00:00", nullptr},
        {"2024-05-01 24:00:00", nullptr},
        {"2024-05-01 12:00:60", nullptr},
        {"12024-05-01 12:00:00", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // The second row is good in every case, so a bad cell makes one row of two unreadable and
        // parse still succeeds. Without a "num" column the readings keep file order whatever their
        // times, so the tested cell is at index 0 even when its year is 2069.
        auto r = blv::parse(minimal({std::string(c.cell) + ",37.5,55.75,10", "2024-05-01 12:00:00,37.5,55.75,10"}), 0);
        ASSERT_THAT(r, IsOk()) << c.cell;
        if (c.expected) {
            ASSERT_EQ(r->measurements.size(), 2u) << c.cell;
            EXPECT_EQ(utc(r->measurements[0].time), c.expected) << c.cell;
            EXPECT_TRUE(r->warnings.empty());
        } else {
            EXPECT_EQ(r->measurements.size(), 1u) << c.cell;
            ASSERT_EQ(r->warnings.size(), 1u) << c.cell;
            EXPECT_TRUE(r->warnings[0].starts_with("Не удалось прочитать строк: 1 (первая — строка 2: время «"))
                << r->warnings[0];
        }
    }
}

TEST(BlvParse, RowReasonsAndLineNumbers) {
    struct Case {
        std::string row;
        std::string reason;
    };
    // The message gives latitude before longitude, the reverse of the row, and writes 1e-7 out as
    // a plain decimal. A row too short to reach the data column counts as having an empty value
    // there.
    const Case cases[] = {
        {" x ,37.5,55.75,10", "время «x» не разобрать"},
        {"2024-05-01 12:00:00,37.5,abc,10", "координаты не разобрать"},
        {"2024-05-01 12:00:00,,55.75,10", "координаты не разобрать"},
        {"2024-05-01 12:00:00,-181,95.5,10", "координаты вне Земли: 95.5, -181"},
        {"2024-05-01 12:00:00,1e-7,90.25,10", "координаты вне Земли: 90.25, 0.0000001"},
        {"2024-05-01 12:00:00,37.5,55.75, n/a ", "значение «n/a» не разобрать"},
        {"2024-05-01 12:00:00,37.5,55.75", "значение «» не разобрать"},
        {"0000-01-01 00:00:00,37.5,55.75,1", ""},  // within range with offset 0
    };
    for (const auto& c : cases) {
        // Blank lines and the header count as physical lines: the row is on line 4.
        const std::string text = "\r\nTime,Longitude,Latitude,Data\r\n\r\n" + c.row + "\r\n" +
                                 "2024-05-01 12:00:00,37.5,55.75,1\r\n2024-05-01 12:00:00,37.5,55.75,1\r\n";
        auto r = blv::parse(text, 0);
        ASSERT_THAT(r, IsOk()) << c.row;
        if (c.reason.empty()) {
            EXPECT_TRUE(r->warnings.empty()) << c.row;
            continue;
        }
        ASSERT_EQ(r->warnings.size(), 1u) << c.row;
        EXPECT_EQ(r->warnings[0], "Не удалось прочитать строк: 1 (первая — строка 4: " + c.reason + ").");
    }
    // Exactly ±90 and ±180 pass; a clock offset pushing past the last representable year does not.
    auto edge = blv::parse(
        minimal({"2024-05-01 12:00:00,-180,90,1", "2024-05-01 12:00:00,180,-90,1", "9999-12-31 23:59:59,1,1,1"}),
        -3600);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->measurements.size(), 2u);
    EXPECT_EQ(edge->warnings,
              std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 4: время вне допустимого)."});
}

TEST(BlvParse, NoFixRowsAndTheHalfRule) {
    // lat 0 and lon 37.5 is a real position; both 0 is no fix (even with a bad value).
    auto r = blv::parse(minimal({"2024-05-01 12:00:00,37.5,0,1", "2024-05-01 12:00:00,0,0,x"}), 0);
    ASSERT_TRUE(r);
    // The zero position is tested before the value, so the row with "x" counts as no fix and not
    // as unreadable.
    EXPECT_EQ(r->measurements.size(), 1u);
    EXPECT_EQ(r->warnings,
              std::vector<std::string>{"Пропущено строк без координат: 1 — прибор ещё не видел спутников."});

    struct Case {
        int good, broken, no_fix;
        bool accepted;
    };
    // Unreadable rows are compared with all data rows, including those without a fix. Three of six
    // (2, 3, 1) is exactly half and passes, while three of five (1, 3, 1) is refused.
    for (const Case& c : {Case{5, 5, 0, true}, Case{4, 6, 0, false}, Case{2, 3, 1, true}, Case{1, 3, 1, false}}) {
        std::vector<std::string> rows;
        for (int i = 0; i < c.good; ++i) rows.push_back("2024-05-01 12:00:00,37.5,55.75,1");
        for (int i = 0; i < c.broken; ++i) rows.push_back("bad,37.5,55.75,1");
        for (int i = 0; i < c.no_fix; ++i) rows.push_back("2024-05-01 12:00:00,0,0,1");
        auto p = blv::parse(minimal(rows), 0);
        EXPECT_EQ(bool(p), c.accepted) << c.good << "/" << c.broken;
        if (!p) {
            EXPECT_TRUE(
                p.error().message().starts_with("Большая часть строк не читается — похоже, это другой формат. "));
            EXPECT_TRUE(p.error().message().ends_with("(первая — строка " + std::to_string(c.good + 2) +
                                                      ": время «bad» не разобрать)."))
                << p.error().message();
        }
    }
}

TEST(BlvParse, SequenceNumbers) {
    // "num" orders the readings; equal numbers keep file order.
    auto sorted = blv::parse(
        "Num,Time,Longitude,Latitude,Data\n3,2024-05-01 12:00:03,1,1,30\n"
        "1,2024-05-01 12:00:01,1,1,10\nx,2024-05-01 12:00:00,1,1,99\n"
        "2,2024-05-01 12:00:02,1,1,20\n3,2024-05-01 12:00:04,1,1,31\n"
        "-5,2024-05-01 12:00:05,1,1,0\n1e30,2024-05-01 12:00:06,1,1,1e30\n",
        0);
    // Values outside the unsigned range are clamped, not refused: -5 becomes 0 and 1e30 becomes
    // UINT64_MAX. Time plays no part in the order, since the 12:00:00 reading stays behind the
    // 12:00:03 one with the same number.
    ASSERT_TRUE(sorted);
    std::vector<std::pair<std::uint64_t, double>> got;
    for (const auto& m : sorted->measurements) got.emplace_back(m.seq, m.value);
    // The unreadable "num" on the third data row gives the row count 3.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, double>>{
                       {0, 0}, {1, 10}, {2, 20}, {3, 30}, {3, 99}, {3, 31}, {UINT64_MAX, 1e30}}));

    // Without "num": the data-row count, skipped rows included.
    auto counted = blv::parse(minimal({"2024-05-01 12:00:00,1,1,1", "bad,1,1,1", "", "2024-05-01 12:00:00,0,0,1",
                                       "2024-05-01 12:00:00,1,1,1"}),
                              0);
    ASSERT_TRUE(counted);
    // The bad row takes number 2 and the no-fix row number 3, while the empty string is a blank
    // line and takes none. The last reading is therefore 4.
    ASSERT_EQ(counted->measurements.size(), 2u);
    EXPECT_EQ(counted->measurements[0].seq, 1u);
    EXPECT_EQ(counted->measurements[1].seq, 4u);
}

TEST(BlvParse, FullRowAndOptionalColumns) {
    auto r = blv::parse(kHeader +
                            "7,2024-05-01 12:00:00,37.61,55.75,12.5,150,900,31.5,-1,0.5\n"
                            "8,2024-05-01 12:00:01,37.61,55.75,,150,,,7.9,0\n"
                            "9,2024-05-01 12:00:02,37.61,55.75,x,150,x,x,x,\n"
                            "10,2024-05-01 12:00:03,37.61,55.75\n",
                        kEightHours);
    ASSERT_THAT(r, IsOk());
    ASSERT_EQ(r->measurements.size(), 3u);
    const auto& a = r->measurements[0];
    EXPECT_EQ(a.seq, 7u);
    // 12:00:00 on the device clock less the eight-hour offset.
    EXPECT_EQ(utc(a.time), "2024-05-01T04:00:00Z");
    EXPECT_EQ(a.lat, 55.75);
    EXPECT_EQ(a.lon, 37.61);
    EXPECT_EQ(a.height, 12.5);
    EXPECT_EQ(a.value, 150.0);
    EXPECT_EQ(a.unit, gas_core::Unit::PpmM);
    EXPECT_EQ(a.signal, 900.0);
    EXPECT_EQ(a.range, 31.5);
    // The cell holds -1, and a negative count is raised to 0 instead of being dropped.
    EXPECT_EQ(a.satellites, 0u);
    // Any doubt about fractions is settled here: 0.5 is not zero, so it reads as true.
    EXPECT_EQ(a.scanning, true);
    const auto& b = r->measurements[1];
    EXPECT_FALSE(b.height);
    EXPECT_FALSE(b.signal);
    // 7.9 is cut down to 7, not rounded to 8.
    EXPECT_EQ(b.satellites, 7u);
    // An empty optional does not equal false, so this also proves that the cell "0" was read.
    EXPECT_EQ(b.scanning, false);
    const auto& c = r->measurements[2];
    // These are tests for presence, so a stored 0 or false would fail here too. A bad or empty
    // cell in an optional column loses that field alone and adds no warning.
    EXPECT_FALSE(c.height || c.signal || c.range || c.satellites || c.scanning);
    EXPECT_EQ(r->warnings.size(), 1u);  // the short fourth row has no value

    // Without "light" the export still reads; every reading lacks a signal.
    auto no_light = blv::parse(minimal({"2024-05-01 12:00:00,1,1,1"}), 0);
    ASSERT_TRUE(no_light);
    EXPECT_FALSE(no_light->measurements[0].signal);
}

TEST(BlvParse, HostileInputNeverFails) {
    // A 10 MB line, a very wide header over many short rows (each costs its own length, not
    // the header's), quotes (no quoting: every comma separates), LF and CR LF.
    std::string wide = "Time,Longitude,Latitude";
    // "Data" ends up behind 100,000 filler columns and the rows have three cells, so each row
    // lacks a value. Padding every row to the header's width would mean about two billion cells.
    for (int i = 0; i < 100000; ++i) wide += ",c" + std::to_string(i);
    wide += ",Data\n";
    for (int i = 0; i < 20000; ++i) wide += "2024-05-01 12:00:00,1,1\n";
    auto w = blv::parse(wide, 0);
    ASSERT_FALSE(w);
    EXPECT_THAT(w, FailsWith("Не удалось прочитать строк: 20000 (первая — строка 2: значение «» не разобрать)."));

    // The long line has no comma, so all of it is the time cell. It is one unreadable row of two,
    // and parse still succeeds.
    std::string huge = minimal({"2024-05-01 12:00:00,1,1,1"}) + std::string(10'000'000, '7') + "\n";
    auto h = blv::parse(huge, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->warnings.size(), 1u);

    auto quoted = blv::parse(
        "Time,Longitude,Latitude,Data\n\"2024-05-01 12:00:00\",1,1,1\n2024-05-01 12:00:00,\"1,5\",1,1\n"
        "2024-05-01 12:00:00,1,1,1\n2024-05-01 12:00:00,1,1,1\n",
        0);
    // Quotes stay in the cell, which spoils the time in the first row. In the second, "1,5" splits
    // at its comma and leaves a longitude that starts with a quote. Two bad rows of four is still
    // within the limit.
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->measurements.size(), 2u);
    EXPECT_EQ(quoted->warnings[0],
              "Не удалось прочитать строк: 2 (первая — строка 2: время «\"2024-05-01 12:00:00\"» не разобрать).");
}

TEST(BlvParse, LineEndsAndBlankLines) {
    // The same two readings, whatever the line ends and blank lines around them.
    const std::vector<std::string> texts = {
        "Time,Longitude,Latitude,Data\n2024-05-01 12:00:00,1,2,3\n2024-05-01 12:00:01,1,2,4\n",
        "Time,Longitude,Latitude,Data\r\n2024-05-01 12:00:00,1,2,3\r\n2024-05-01 12:00:01,1,2,4\r\n",
        "Time,Longitude,Latitude,Data\r\n2024-05-01 12:00:00,1,2,3\r\n2024-05-01 12:00:01,1,2,4",
        "\r\n \t\r\nTime,Longitude,Latitude,Data\n\n2024-05-01 12:00:00,1,2,3\n\xC2\xA0\n2024-05-01 "
        "12:00:01,1,2,4\r\n\r\n",
    };
    // The third text has no line end after its last row, which must still be read. The fourth
    // mixes both line ends and has a line holding just a no-break space, which counts as blank.
    for (const auto& text : texts) {
        auto r = blv::parse(text, 0);
        ASSERT_TRUE(r) << text;
        ASSERT_EQ(r->measurements.size(), 2u) << text;
        EXPECT_EQ(r->measurements[1].seq, 2u) << text;  // blank lines are not data rows
        EXPECT_EQ(r->measurements[1].value, 4.0);
        EXPECT_TRUE(r->warnings.empty());
    }
}
