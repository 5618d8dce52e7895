/*
 * Runs the mapped CSV reader from separator guess to finished measurements, with texts built in
 * memory. A CsvMapping says which column holds what, and parse takes it with the text and the
 * clock offset in seconds. Rows that fail are tallied into warnings while at least half of the
 * rows read; past that, or with nothing read, the same tally is appended to an error. The Russian
 * messages are compared by their exact wording, so rewording one in the reader means changing it
 * here too.
 */
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/devices/codecs.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace csv = gas_core::devices::csv_mapped;
using gas_core::devices::CsvMapping;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// time;lat;lon;value with the common Russian date form.
CsvMapping basic(char32_t delimiter = U';', std::uint64_t skip_rows = 0) {
    // The unit and the optional columns (height, signal, range, satellites, scanning) keep their
    // defaults here; a test that needs them sets them on the returned copy.
    return CsvMapping{.delimiter = delimiter,
                      .skip_rows = skip_rows,
                      .time = 0,
                      .time_format = "%d.%m.%Y %H:%M:%S",
                      .lat = 1,
                      .lon = 2,
                      .value = 3};
}

// The two rows differ only in the time cell, so when kBad is rejected the reason is the time one,
// and the counts of good and broken rows can be set by repeating them.
const std::string kGood = "25.06.2026 11:03:16;55.75;37.61;12";
const std::string kBad = "25.06.2026 xx;55.75;37.61;12";

// Puts end after every row, the last one included, so the text finishes with a line break; no rows
// give an empty text.
std::string lines(const std::vector<std::string>& rows, const char* end = "\n") {
    std::string out;
    for (const auto& r : rows) out += r + end;
    return out;
}

}  // namespace

TEST(CsvGuess, Delimiter) {
    struct Case {
        std::string text;
        char32_t expected;
    };
    // A separator qualifies when its count is the same on the lines looked at and is at least two;
    // the highest count wins. In the seventh case the semicolon occurs three times and then twice,
    // so it drops out and the comma is returned as the fallback.
    const Case cases[] = {
        {"a;b;c\n1;2;3\n", U';'},
        {"a,b\n1,2\n", U','},                         // a count of 1 never qualifies
        {"a,b;c,d;e\n1,2;3,4;5\n", U','},             // tie: the comma comes first
        {"a,b,c\td\te\tf\n1,2,3\t4\t5\t6\n", U'\t'},  // two commas, three tabs
        {"a|b|c\n1|2|3\n", U'|'},
        {"a;b;c;d\n1;2;3\n", U','},  // counts differ between lines
        {"", U','},
        {" \n\t\n", U','},
        {"a;b;c\n\n  \n1;2;3\r\n", U';'},  // blank lines are not looked at
    };
    for (const auto& c : cases) EXPECT_EQ(csv::guess_delimiter(c.text), c.expected) << c.text;
    // Only the first ten non-blank lines count.
    std::string eleven = lines(std::vector<std::string>(10, "a;b;c")) + "x;y\n";
    // The eleventh line holds one semicolon against two in the others. Were it looked at, the
    // counts would differ and the guess would fall back to the comma.
    EXPECT_EQ(csv::guess_delimiter(eleven), U';');
}

TEST(CsvPreview, FirstNonBlankLinesCutAtTheGuess) {
    std::string text;
    // Each pass writes one row, an empty line and a line of three spaces. Twelve preview rows
    // therefore have to be gathered from well past the twelfth line, and the last of them is a12.
    for (int i = 1; i <= 20; ++i) text += " a" + std::to_string(i) + " ; b ;c\r\n\r\n   \n";
    const auto p = csv::preview(text, 12);
    EXPECT_EQ(p.delimiter, U';');
    ASSERT_EQ(p.rows.size(), 12u);
    // The source row is " a1 ; b ;c", so the cells come back trimmed.
    EXPECT_EQ(p.rows[0], (std::vector<std::string>{"a1", "b", "c"}));
    EXPECT_EQ(p.rows[11][0], "a12");
    // An empty text gives no rows at all, rather than one row with an empty cell.
    EXPECT_TRUE(csv::preview("", 12).rows.empty());
    // No quoting in the preview: the quoted separator cuts.
    EXPECT_EQ(csv::preview("\"a;b\";c\n1;2;3\n", 12).rows[0], (std::vector<std::string>{"\"a", "b\"", "c"}));
    // The separator goes out as a one-character JSON string, with the tab escaped. A single line
    // is enough for a guess: its two tabs qualify.
    EXPECT_EQ(gas_core::json::write_compact(gas_core::json::to_json(csv::preview("x\ty\tz\n", 1))),
              R"({"delimiter":"\t","rows":[["x","y","z"]]})");
}

TEST(CsvParse, ReadingFromAFullRow) {
    // Maps every optional column, so that the row below has nine cells, 0 to 8, and each one is
    // read.
    CsvMapping m = basic();
    m.unit = gas_core::Unit::LelM;
    m.height = 4;
    m.signal = 5;
    m.range = 6;
    m.satellites = 7;
    m.scanning = 8;
    m.value = 3;
    // The offset is what the device clock is ahead of UTC, so it is subtracted: 11:03:16 less
    // 10800 s, three hours, is 08:03:16Z. Decimal commas such as "55,75" stay within their cell
    // because the separator is the semicolon.
    auto r = csv::parse("25.06.2026 11:03:16; 55,75 ;37.61;1,5;12.5;900;31;7.9;2\n", m, 10800);
    ASSERT_THAT(r, IsOk());
    ASSERT_EQ(r->measurements.size(), 1u);
    const auto& a = r->measurements[0];
    EXPECT_EQ(gas_core::format_rfc3339(a.time), "2026-06-25T08:03:16Z");
    EXPECT_EQ(a.seq, 1u);
    EXPECT_EQ(a.lat, 55.75);
    EXPECT_EQ(a.value, 1.5);
    EXPECT_EQ(a.unit, gas_core::Unit::LelM);
    EXPECT_EQ(a.height, 12.5);
    EXPECT_EQ(a.signal, 900.0);
    EXPECT_EQ(a.range, 31.0);
    // A count cell is read as a number and its fraction dropped: 7.9 becomes 7.
    EXPECT_EQ(a.satellites, 7u);
    // A non-zero number means true; the cell here is 2.
    EXPECT_EQ(a.scanning, true);
    EXPECT_TRUE(r->warnings.empty());
}

TEST(CsvParse, OptionalCells) {
    CsvMapping m = basic();
    m.satellites = 4;
    m.scanning = 5;
    m.height = 9;  // beyond every record
    struct Case {
        std::string sats, scan;
        std::optional<std::uint32_t> satellites;
        std::optional<bool> scanning;
    };
    // Satellite counts are clamped to the range of 32 unsigned bits: -3 gives 0 and 1e12 gives
    // 4294967295. Text that is not a number leaves the field empty; the row still reads and adds
    // no warning, unlike an unreadable coordinate or value.
    for (const Case& c : {Case{"7.9", "0.0", 7u, false}, Case{"-3", "2", 0u, true}, Case{"word", "", {}, {}},
                          Case{"1e12", "x", 4294967295u, {}}}) {
        auto r = csv::parse(kGood + ";" + c.sats + ";" + c.scan + "\n", m, 0);
        ASSERT_THAT(r, IsOk());
        EXPECT_EQ(r->measurements[0].satellites, c.satellites) << c.sats;
        EXPECT_EQ(r->measurements[0].scanning, c.scanning) << c.scan;
        // The records have six cells, so column 9 does not exist; a missing optional cell is an
        // empty field, not a broken row.
        EXPECT_FALSE(r->measurements[0].height);
        EXPECT_TRUE(r->warnings.empty());
    }
}

TEST(CsvParse, RowReasons) {
    struct Case {
        std::string row;
        std::string reason;
    };
    // The order of checks decides which reason is reported: the time first, then the three
    // numbers, then the missing position fix, then the coordinate range. A cell that the row lacks
    // counts as empty, so the row with three cells gets the same reason as one with an unreadable
    // value.
    const Case cases[] = {
        {kBad, "время «25.06.2026 xx» не подходит под «%d.%m.%Y %H:%M:%S»"},
        {"only-one-cell", "время «only-one-cell» не подходит под «%d.%m.%Y %H:%M:%S»"},
        {";55.75;37.61;12", "время «» не подходит под «%d.%m.%Y %H:%M:%S»"},
        {"25.06.2026 11:03:16;55.75;37.61;NaN", "координаты или значение не разобрать"},
        {"25.06.2026 11:03:16;55.75;37.61;inf", "координаты или значение не разобрать"},
        {"25.06.2026 11:03:16;55.75;37.61", "координаты или значение не разобрать"},
        {"25.06.2026 11:03:16;0;0;x", "координаты или значение не разобрать"},  // value before the no-fix test
        {"25.06.2026 11:03:16;90.5;-180.25;1", "координаты вне Земли: 90.5, -180.25"},
        {"01.01.9999 23:00:00;1;1;1", ""},
        {"31.12.9999 23:30:00;1;1;1", "время вне допустимого"},  // 23:30 local at -3600 s is next year UTC
    };
    for (const auto& c : cases) {
        // The tested row stands between two good ones: one broken row of three is under half, so
        // the parse succeeds and the reason shows up in the warnings, with row number 2. The
        // offset of -3600 s moves times forward an hour, which takes 23:30 on the last day of 9999
        // into the year 10000.
        auto r = csv::parse(lines({kGood, c.row, kGood}), basic(), -3600);
        ASSERT_THAT(r, IsOk()) << c.row;
        if (c.reason.empty()) {
            EXPECT_TRUE(r->warnings.empty()) << c.row;
            continue;
        }
        EXPECT_EQ(r->warnings,
                  std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 2: " + c.reason + ")."})
            << c.row;
    }
}

TEST(CsvParse, RecordsNumbersAndSkipRows) {
    // skip_rows 1 passes the header over; the broken second line is record 2.
    auto skipped = csv::parse(lines({"time;lat;lon;value", kBad, kGood, kGood}), basic(U';', 1), 0);
    ASSERT_TRUE(skipped);
    // Two numberings differ here. The row number in a warning counts records from the start of the
    // text, skipped ones included, so kBad is 2. The seq of a measurement starts after the skipped
    // rows: kBad takes 1 and the first good row gets 2.
    EXPECT_NE(skipped->warnings[0].find("(первая — строка 2: время «25.06.2026 xx»"), std::string::npos);
    EXPECT_EQ(skipped->measurements[0].seq, 2u);  // counted rows, from 1, the broken one included

    // skip_rows 0: the header is a broken counted row; one of two is exactly half.
    auto header = csv::parse(lines({"time;lat;lon;value", kGood}), basic(), 0);
    ASSERT_THAT(header, IsOk());
    ASSERT_EQ(header->measurements.size(), 1u);
    EXPECT_EQ(header->measurements[0].seq, 2u);

    // Separator-only lines are not counted; empty lines are not records; CR, LF and CR LF end records.
    auto blanks = csv::parse(kGood + "\r\n ; ;\r\n\r\n\n" + kGood + "\r" + kGood, basic(), 0);
    ASSERT_TRUE(blanks);
    // The last record has no line break after it and is read all the same.
    ASSERT_EQ(blanks->measurements.size(), 3u);
    EXPECT_EQ(blanks->measurements[1].seq, 2u);
    EXPECT_EQ(blanks->measurements[2].seq, 3u);

    // Quoted cells keep separators, line breaks and doubled quotes; a record spans lines.
    CsvMapping q = basic(U',');
    // Column 3 holds the quoted text with a comma, doubled quotes and a line break, so the value
    // is taken from the column behind it. If the quoted part were cut anywhere, 12.5 would not
    // land in column 4.
    q.value = 4;
    auto quoted = csv::parse(
        "\"25.06.2026 11:03:16\",\"55,75\",37.61,\"a,\"\"b\"\"\nc\",\"12,5\"\n"
        "\"25.06.2026 11:03:17\",1,1,x,2\n",
        q, 0);
    ASSERT_THAT(quoted, IsOk());
    ASSERT_EQ(quoted->measurements.size(), 2u);
    EXPECT_EQ(quoted->measurements[0].lat, 55.75);
    EXPECT_EQ(quoted->measurements[0].value, 12.5);
    // The first record covers two lines of text, yet the next one has seq 2: records are counted,
    // not lines.
    EXPECT_EQ(quoted->measurements[1].seq, 2u);

    // File order, not time order.
    auto order = csv::parse(lines({"25.06.2026 12:00:00;1;1;2", "25.06.2026 11:00:00;1;1;1"}), basic(), 0);
    ASSERT_TRUE(order);
    // The row of 12:00 stays ahead of the row of 11:00.
    EXPECT_EQ(order->measurements[0].value, 2.0);
}

TEST(CsvParse, WholeFileRules) {
    // Both openings end in a space because the tally of skipped rows is joined straight on; with
    // nothing tallied the opening stands alone, trailing space included.
    const std::string no_reading = "По этому сопоставлению не прочиталось ни одного измерения. ";
    const std::string most_broken =
        "Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. ";
    struct Case {
        std::string text;
        CsvMapping mapping;
        std::string error;  // empty: accepted
    };
    // Having no measurement is tested ahead of the broken share: a lone kBad is wholly broken, yet
    // it gets the first opening. Rows without a position fix do not count as broken but give no
    // measurement either. The limit is more than half: five broken of ten pass, six of ten fail. A
    // separator that does not fit in one byte, such as U+2116, is refused although the row itself
    // is good.
    const Case cases[] = {
        {"", basic(), no_reading},
        {"time;lat;lon;value\n", basic(U';', 1), no_reading},
        {lines({"25.06.2026 11:03:16;0;0;1", "25.06.2026 11:03:17;0;0;1"}), basic(),
         no_reading + "Пропущено строк без координат: 2 — прибор ещё не видел спутников."},
        {lines({kBad}), basic(),
         no_reading + "Не удалось прочитать строк: 1 (первая — строка 1: время «25.06.2026 xx» не подходит под "
                      "«%d.%m.%Y %H:%M:%S»)."},
        {lines({kGood, kGood, kGood, kGood, kGood, kBad, kBad, kBad, kBad, kBad}), basic(), ""},
        {lines({kGood, kGood, kGood, kGood, kBad, kBad, kBad, kBad, kBad, kBad}), basic(),
         most_broken + "Не удалось прочитать строк: 6 (первая — строка 5: время «25.06.2026 xx» не подходит под "
                       "«%d.%m.%Y %H:%M:%S»)."},
        {kGood, basic(U'№'), "Разделитель должен быть обычным знаком."},
    };
    for (const auto& c : cases) {
        auto r = csv::parse(c.text, c.mapping, 0);
        if (c.error.empty()) {
            EXPECT_THAT(r, IsOk()) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(CsvParse, HighSeparatorByteRejectsRecordsThatItCuts) {
    // U+00A7 is C2 A7 in UTF-8: the separator byte A7 cuts the character, leaving a lone C2.
    const std::string section = "\xC2\xA7";
    const std::string cut = "25.06.2026 11:03:17" + section + "1" + section + "1" + section + "5";
    // The first row uses the bare byte A7, so its cells are plain ASCII and it reads. The literals
    // are split after each \xA7 because a hex escape takes every hex digit that follows; \xA71
    // would be one escape.
    auto r = csv::parse(lines({"25.06.2026 11:03:16\xA7"
                               "1\xA7"
                               "1\xA7"
                               "5",
                               cut}),
                        basic(U'\u00A7'), 0);
    // One broken row of two is exactly half, which is still accepted.
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->measurements.size(), 1u);
    ASSERT_EQ(r->warnings.size(), 1u);
    EXPECT_TRUE(r->warnings[0].starts_with("Не удалось прочитать строк: 1 (первая — строка 2: ")) << r->warnings[0];
    // A cut beyond the mapped columns rejects the record too, naming the cell.
    auto tail = csv::parse(lines({"25.06.2026 11:03:16\xA7"
                                  "1\xA7"
                                  "1\xA7"
                                  "5",
                                  "25.06.2026 11:03:16\xA7"
                                  "1\xA7"
                                  "1\xA7"
                                  "5\xA7x" +
                                      section}),
                           basic(U'\u00A7'), 0);
    ASSERT_THAT(tail, IsOk());
    // The fifth cell, counted from 1, is "x" with a lone C2 behind it. The four mapped cells are
    // fine, but the record is rejected as a whole.
    EXPECT_EQ(tail->warnings,
              std::vector<std::string>{
                  "Не удалось прочитать строк: 1 (первая — строка 2: ячейка 5 не является текстом UTF-8)."});
    // With both rows cut there is no measurement left, so the tally moves from the warnings into
    // the error.
    auto all = csv::parse(lines({cut, cut}), basic(U'\u00A7'), 0);
    ASSERT_FALSE(all);
    EXPECT_TRUE(all.error().message().starts_with(
        "По этому сопоставлению не прочиталось ни одного измерения. Не удалось прочитать строк: 2"));
}

TEST(CsvParse, TimeFormats) {
    struct Case {
        std::string format, cell;
        const char* expected;  // nullptr: broken
    };
    // With offset 0 the expected UTC time equals the time in the cell. Two-digit years turn over
    // between 69 and 70, giving 2069 and 1970, and a format without seconds gives second 0. The
    // format has to use up the whole cell and yield a real date with a time of day.
    const Case cases[] = {
        {"%d.%m.%Y %H:%M:%S", "25.06.2026 11:03:16", "2026-06-25T11:03:16Z"},
        {"%d.%m.%y %H:%M:%S", "25.06.69 11:03:16", "2069-06-25T11:03:16Z"},
        {"%d.%m.%y %H:%M:%S", "25.06.70 11:03:16", "1970-06-25T11:03:16Z"},
        {"%Y-%m-%dT%H:%M:%S", "2026-06-25T11:03:16", "2026-06-25T11:03:16Z"},
        {"%F %T", "2026-06-25 11:03:16", "2026-06-25T11:03:16Z"},
        {"%Y%m%d%H%M%S", "20260625110316", "2026-06-25T11:03:16Z"},
        {"%d/%m/%Y %H:%M", "25/06/2026 11:03", "2026-06-25T11:03:00Z"},
        {"%m/%d/%Y %H:%M:%S", "06/25/2026 11:03:16", "2026-06-25T11:03:16Z"},
        {"%d.%m.%Y %H:%M:%S", "25.06.2026 11:03", nullptr},
        {"%d.%m.%Y %H:%M:%S", "25.06.2026 11:03:16 extra", nullptr},
        {"%d.%m.%Y", "25.06.2026", nullptr},                           // no time of day
        {"%H:%M:%S", "11:03:16", nullptr},                             // no date
        {"%d.%m.%Y %H:%M:%S%z", "25.06.2026 11:03:16+0300", nullptr},  // not supported
        {"%d.%m.%Y %H:%M:%S", "31.06.2026 11:03:16", nullptr},
        {"", "", nullptr},
        {"%", "%", nullptr},
    };
    for (const auto& c : cases) {
        CsvMapping m = basic();
        m.time_format = c.format;
        // The second row is in the usual form whatever the format under test. If that format
        // cannot read it, it is one broken row of two, which is not enough to reject the text.
        auto r = csv::parse(lines({c.cell + ";1;1;1", "25.06.2026 11:03:16;1;1;1"}), m, 0);
        if (!c.expected) {
            // Where the tested format also fails on the second row, there is no measurement and
            // parse returns an error. Otherwise just the second row may have been read, so the
            // count has to be one.
            if (r) {
                EXPECT_EQ(r->measurements.size(), 1u) << c.format;
            }
            continue;
        }
        ASSERT_THAT(r, IsOk()) << c.format;
        EXPECT_EQ(gas_core::format_rfc3339(r->measurements[0].time), c.expected) << c.format;
    }
}

TEST(CsvParse, HostileInputGetsTheRowRules) {
    // A byte-order mark belongs to the first cell: the first record's time does not parse.
    auto bom = csv::parse("\xEF\xBB\xBF" + kGood + "\n" + kGood + "\n", basic(), 0);
    ASSERT_TRUE(bom);
    // The row that failed on its time still used up seq 1.
    EXPECT_EQ(bom->measurements.size(), 1u);
    EXPECT_EQ(bom->measurements[0].seq, 2u);

    // A 10 MB record and one with 100 000 cells are rows like any other.
    std::string wide = kGood;
    for (int i = 0; i < 100000; ++i) wide += ";x";
    auto big = csv::parse(lines({kGood, std::string(10'000'000, '7'), wide}), basic(), 0);
    ASSERT_TRUE(big);
    // The row of sevens fails on its time, while the wide one reads because its extra cells lie
    // beyond the mapped columns.
    EXPECT_EQ(big->measurements.size(), 2u);
    EXPECT_EQ(big->warnings.size(), 1u);

    // Beyond the mapped columns a million separators cost no memory per cell: alone they are
    // an empty record (not counted), with text after them a counted row.
    const std::string separators(1'000'000, ';');
    auto sparse = csv::parse(lines({kGood, separators, separators + "x", separators + "\"\"", kGood}), basic(), 0);
    ASSERT_THAT(sparse, IsOk());
    ASSERT_EQ(sparse->measurements.size(), 2u);
    // The first row is 1 and the one ending in x is 2, so the last is 3. The separators alone and
    // those followed by an empty quoted cell took no number, though the warning, which counts
    // records, still calls the x row the third.
    EXPECT_EQ(sparse->measurements[1].seq, 3u);
    EXPECT_EQ(sparse->warnings, std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 3: время «» "
                                                         "не подходит под «%d.%m.%Y %H:%M:%S»)."});

    // An unterminated quote runs to the end of the text: one record.
    auto open_quote = csv::parse(kGood + "\n\"" + kGood + "\n" + kGood + "\n", basic(), 0);
    ASSERT_TRUE(open_quote);
    // The open quote swallows the remaining line breaks, so the rest becomes a single first cell
    // that is no time: one broken row of two.
    EXPECT_EQ(open_quote->measurements.size(), 1u);

    // Quote, line-break and blank separators do not hang or crash the reader.
    for (char32_t sep : {U'"', U'\n', U'\r', U' ', U'\0'}) {
        // None of these separators cuts kGood at its semicolons, so the mapped columns cannot be
        // filled and the call has to come back with an error.
        auto r = csv::parse(lines({kGood, kGood}), basic(sep), 0);
        EXPECT_FALSE(r) << static_cast<int>(sep);
    }
}
