// The log readers against the plain readers of reference_readers.hpp, on generated logs full
// of awkward cells, read whole and fed in small pieces.

#include "devices/reference_readers.hpp"
#include "devices/blv_internal.hpp"
#include "devices/csv_mapped_internal.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using gas_core::devices::LogReadings;

// A SplitMix64 generator: the state moves on by an odd constant, wrapping at 64 bits, and the rest
// scrambles a copy of it. The same seed gives the same sequence on each platform, so a failing log
// comes back on the next run. The standard distributions would not promise that.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be zero, since the remainder would then divide by zero. The
    // slight bias of the remainder does not matter for ranges this small.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& from) {
        return from[below(N)];
    }
};

// The first two entries have to stay plain, readable numbers: the generators draw from
// kNumbers[below(2)] to keep rows readable and from the whole table for the awkward cells. 1e400
// and 1e-400 lie outside the range of a double, and 9007199254740993 is 2^53 + 1, the first whole
// number a double cannot hold. The no-break space and the 7 are two literals because a hex escape
// would swallow the digit.
const std::array<std::string, 44> kNumbers = {"55.7012345",
                                              "37.5012345",
                                              "-37.5",
                                              "0",
                                              "0.0",
                                              "-0",
                                              "12,5",
                                              " 12.5 ",
                                              "1e3",
                                              "1E-2",
                                              "1e400",
                                              "1e-400",
                                              "nan",
                                              "inf",
                                              "-Infinity",
                                              "",
                                              " ",
                                              "abc",
                                              "+5",
                                              ".5",
                                              "5.",
                                              ",5",
                                              "1,234.5",
                                              "1,2,3",
                                              "1 234",
                                              "95.5",
                                              "-181",
                                              "90",
                                              "-90",
                                              "180",
                                              "180.0000001",
                                              "\xC2\xA0"
                                              "7",
                                              "12345678.12345678",
                                              "123456789.5",
                                              "1.123456789",
                                              "9007199254740993",
                                              "9007199254740992",
                                              "-",
                                              "1e",
                                              "\xFF",
                                              "25.3",
                                              "17",
                                              "842",
                                              "0.000000000000000000000001234"};

// The first four entries must stay readable times, because blv_log takes them by index for the
// ordinary rows. The others try two-digit years, missing leading zeros, surrounding blanks, a day
// that does not exist, hours and minutes out of range, and a byte that is not valid UTF-8.
const std::array<std::string, 20> kBlvTimes = {"2024-05-01 12:00:00",
                                               "2024-05-01 12:00:01",
                                               "2024-05-01 23:59:59",
                                               "2024-05-02 00:00:00",
                                               "24-05-01 12:00:00",
                                               "69-05-01 12:00:00",
                                               "99-05-01 12:00:00",
                                               "2024-5-1 9:03:07",
                                               " 2024-05-01 12:00:00\t",
                                               "2024-02-30 12:00:00",
                                               "2024-05-01 24:00:00",
                                               "2024-05-01 12:60:00",
                                               "2024-05-01 12:00:00.5",
                                               "2024-05-01",
                                               "",
                                               "bad",
                                               "9999-12-31 23:59:59",
                                               "0000-01-01 00:00:00",
                                               "10000-01-01 00:00:00",
                                               "2024-05-01 12:00:0\xFF"};

std::string blv_log(Random& rnd) {
    // The last two headers are the rare ones, and their place at the end matters: the draw below
    // cuts them off by shortening the range.
    static const std::array<std::string, 6> headers = {
        "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation",
        " num , TIME ,LONGITUDE,latitude,Data",
        "Time,Latitude,Longitude,Data,Light,GPS,Rotation,Num,Distance,Height,Data",
        "Time,Longitude,Latitude,Data",
        "Time,Longitude,Data,Height",
        "\xEF\xBB\xBFTime,Longitude,Latitude,Data"};
    std::string out;
    if (rnd.below(4) == 0) out += " \t\r\n\n";
    // One time in eight the range is all 6 headers, otherwise 6 - 2 = 4, which leaves out the one
    // without a latitude and the one with a byte order mark. Too many logs without a latitude
    // would leave few rows to compare.
    const std::string& header = headers[rnd.below(headers.size() - (rnd.below(8) == 0 ? 0 : 2))];
    const std::size_t width = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
    out += header + (rnd.below(2) ? "\r\n" : "\n");
    const std::size_t rows = rnd.below(30);
    // find(...) == 0 asks whether the header begins with that text. "Num,Time,..." and " num ,
    // TIME ,..." do not, so their times go to column 1.
    const std::size_t time_column = header.find("Time,Lat") == 0 || header.find("Time,Lon") == 0 ? 0 : 1;
    for (std::size_t r = 0; r < rows; ++r) {
        if (rnd.below(12) == 0) {
            out += rnd.below(2) ? "  \r\n" : "\n";
            continue;
        }
        // One row in six has a random length from 0 to width + 2 cells, so rows are cut short or
        // run up to two cells too long.
        const std::size_t cells = rnd.below(6) == 0 ? rnd.below(width + 3) : width;
        for (std::size_t c = 0; c < cells; ++c) {
            if (c) out += ',';
            // One time in six even the time column falls through to the number branches, which
            // puts a number where a time belongs.
            if (c == time_column && rnd.below(6) != 0) {
                out += rnd.below(3) ? kBlvTimes[rnd.below(4)] : rnd.pick(kBlvTimes);
            } else if (rnd.below(5) == 0) {
                out += std::to_string(rnd.below(40));
            } else {
                out += rnd.below(3) ? kNumbers[rnd.below(2)] : rnd.pick(kNumbers);
            }
        }
        // The second draw happens only for the last row, and a zero leaves out its line end, so
        // some logs stop in the middle of a line. Line ends are chosen row by row, which mixes
        // CRLF and LF in one log.
        if (r + 1 < rows || rnd.below(3)) out += rnd.below(3) == 0 ? "\r\n" : "\n";
    }
    return out;
}

// Feeds `text` to `reader` in pieces of random size, as the file loop does.
template <class Reader>
void feed_in_pieces(Reader& reader, std::string_view text, Random& rnd) {
    // Holds what the reader has not used yet. An unfinished line stays here and is offered again
    // with the next piece joined to it.
    std::string held;
    std::size_t pos = 0;
    while (true) {
        // Takes 1 to 40 bytes but no more than are left, so the loop moves on until the end. For
        // an empty text it takes 0, `last` is true at once, and the reader still gets its one
        // closing call.
        const std::size_t take = std::min(text.size() - pos, 1 + rnd.below(40));
        held.append(text.substr(pos, take));
        pos += take;
        const bool last = pos == text.size();
        const std::size_t used = reader.feed(held, last);
        // A reader that reports done() gets no more input, even if text is left. The caller then
        // asks it for finish().
        if (last || reader.done()) return;
        held.erase(0, used);
    }
}

// The sizes are compared first, so got.measurements[i] stays in range. An ASSERT leaves only this
// function, at the first difference, which keeps the whole log from being printed once for each
// reading. Callers learn of it through HasFatalFailure.
void expect_same(const LogReadings& got, const LogReadings& want, const std::string& text) {
    ASSERT_EQ(got.measurements.size(), want.measurements.size()) << text;
    for (std::size_t i = 0; i < want.measurements.size(); ++i) {
        ASSERT_EQ(got.measurements[i], want.measurements[i]) << "reading " << i << " of\n" << text;
    }
    EXPECT_EQ(got.warnings, want.warnings) << text;
}

// The readings of an answer, whether it is the readings themselves or carries them.
template <class Answer>
const LogReadings& readings_of(const Answer& a) {
    // The branch not taken is dropped at compile time, so an answer type without `readings` still
    // compiles. The result refers into the argument and lives no longer than it.
    if constexpr (requires { a.readings; }) return a.readings;
    else return a;
}

// A reader's answer to the whole text and its answer piece by piece (fed to `reader`) against the
// reference's `want`: the same readings, or the same error.
template <class Got, class Reader, class Want>
void expect_agree(const Got& got, Reader& reader, const std::string& text, Random& rnd, const Want& want) {
    // The message is built only on a mismatch, when exactly one side holds an error. If `want` has
    // a value the error is in `got`, otherwise in `want`, so error() is called on the side that
    // has one.
    ASSERT_EQ(got.has_value(), want.has_value()) << text << (want ? got.error().message() : want.error().message());
    feed_in_pieces(reader, text, rnd);
    auto pieces = reader.finish();
    if (!want) {
        EXPECT_EQ(got.error(), want.error()) << text;
        ASSERT_FALSE(pieces);
        EXPECT_EQ(pieces.error(), want.error()) << text;
        return;
    }
    expect_same(readings_of(*got), *want, text);
    ASSERT_TRUE(pieces) << text;
    expect_same(readings_of(*pieces), *want, text);
}

}  // namespace

TEST(ReaderReference, BlvAgreesOnGeneratedLogs) {
    // The fixed seed makes the 600 logs the same on each run. One more or one fewer draw in
    // blv_log changes all that follow it, and with them the number accepted below.
    Random rnd{7};
    int accepted = 0;
    for (int i = 0; i < 600; ++i) {
        const std::string text = blv_log(rnd);
        // below(172799) gives 0 to 172798, so the offset runs from -86399 to 86399 seconds, one
        // second short of a day either way.
        const std::int32_t offset = static_cast<std::int32_t>(rnd.below(172799)) - 86399;
        const auto want = gas_reference::blv(text, offset);
        const auto got = gas_core::devices::blv::parse(text, offset);
        // The reader keeps state between feeds, so each log needs a new one.
        gas_core::devices::blv::Reader reader(offset);
        expect_agree(got, reader, text, rnd, want);
        // A failed ASSERT in the helper returns from the helper only. Without this check the loop
        // would go on after the first log that disagrees.
        if (HasFatalFailure()) return;
        accepted += want.has_value();
    }
    EXPECT_GT(accepted, 200);  // the generated logs are mostly readable, so the rows are compared
}

namespace {

// A time format with eight cells to read by it. The first two cells must be readable, since the
// mapped test takes them for the ordinary rows; the others may break the format.
struct Layout {
    const char* format;
    std::array<std::string, 8> times;
};

const std::array<Layout, 4> kLayouts = {{
    {"%d.%m.%Y %H:%M:%S",
     {"25.06.2026 11:03:16", "25.06.2026 11:03:17", "26.06.2026 00:00:00", "5.6.2026 1:3:16", "31.02.2026 10:00:00",
      "25.06.2026  11:03:16", "25.06.2026 11:03", ""}},
    {"%Y-%m-%d %H:%M:%S",
     {"2026-06-25 11:03:16", "2026-06-25 11:03:17", "2026-06-25 23:59:59", "9999-12-31 23:59:59", "0000-01-01 00:00:00",
      "2026-06-25 11:03:16.5", "2026-13-01 00:00:00", "x"}},
    {"%F %T%.f",
     {"2026-06-25 11:03:16", "2026-06-25 11:03:16.25", "2026-06-25 11:03:16.123456789", "2026-06-25 11:03:16.",
      "2026-06-25 11:03:16.1234567890", "2026-06-25T11:03:16", "2026-06-25 11:03:16", ""}},
    {"%d.%m.%y %H:%M",
     {"25.06.26 11:03", "25.06.26 11:04", "25.06.70 11:03", "25.06.69 11:03", "25.06.2026 11:03", "25.6.26 1:3",
      "25.06.26 24:00", "25.06.26"}},
}};

// The first four are the usual separators and are drawn two times in three. The rest are awkward:
// a blank that also stands inside the times, the quote itself, the line feed, and two characters
// of two and three bytes in UTF-8.
const std::array<std::string, 9> kSeparators = {",", ";", "\t", "|", " ", "\"", "\n", "\xC2\xA7", "\xE2\x84\x96"};

// Quotes one cell in ten. Half of those also get the separator, a doubled quote and a line break
// inside: 17 with ";" becomes "17;""x, a line break, then y". One in four has text after the
// closing quote.
std::string quoted(const std::string& cell, Random& rnd, const std::string& sep) {
    if (rnd.below(10) != 0) return cell;
    std::string inner = cell;
    if (rnd.below(2)) inner += sep + "\"\"x\r\ny";
    return "\"" + inner + "\"" + (rnd.below(4) == 0 ? " tail" : "");
}

}  // namespace

TEST(ReaderReference, MappedAgreesOnGeneratedLogs) {
    Random rnd{11};
    int accepted = 0;
    for (int i = 0; i < 600; ++i) {
        const Layout& layout = rnd.pick(kLayouts);
        const std::string& sep = rnd.below(3) ? kSeparators[rnd.below(4)] : rnd.pick(kSeparators);
        gas_core::CsvMapping m;
        std::size_t at = 0;
        m.delimiter = gas_core::text::next_code_point(sep, at);
        // Skips 0 to 2 rows, while the title line is there only half the time. So the skipping may
        // fit exactly, eat the first readings, or leave the title to be read as data.
        m.skip_rows = rnd.below(3);
        m.time_format = layout.format;
        // One time in six the column is drawn from 0 to 4 and may be the one already used for the
        // latitude, the longitude or the value.
        m.time = rnd.below(6) ? 0 : rnd.below(5);
        m.lat = 1;
        m.lon = 2;
        m.value = rnd.below(8) ? 3 : rnd.below(6);
        m.unit = rnd.below(2) ? gas_core::Unit::PpmM : gas_core::Unit::LelM;
        if (rnd.below(2)) m.height = 4;
        if (rnd.below(2)) m.signal = 5;
        // A full row has columns 0 to 7, so a draw of 8 names a column past its end.
        if (rnd.below(2)) m.range = rnd.below(9);
        if (rnd.below(2)) m.satellites = 6;
        if (rnd.below(2)) m.scanning = 7;
        std::string text = rnd.below(2) ? "Title line\r\n" : "";
        const std::size_t rows = rnd.below(30);
        for (std::size_t r = 0; r < rows; ++r) {
            if (rnd.below(12) == 0) {
                text += rnd.below(2) ? "\r\n" : sep + " " + sep + "\n";
                continue;
            }
            const std::size_t cells = rnd.below(6) == 0 ? rnd.below(11) : 8;
            for (std::size_t c = 0; c < cells; ++c) {
                if (c) text += sep;
                std::string cell;
                if (c == m.time && rnd.below(12) != 0) {
                    cell = rnd.below(8) ? layout.times[rnd.below(2)] : rnd.pick(layout.times);
                } else if (c == 6 || c == 7) {
                    cell = rnd.below(2) ? std::to_string(rnd.below(20)) : rnd.pick(kNumbers);
                } else {
                    cell = rnd.below(10) ? kNumbers[rnd.below(2)] : rnd.pick(kNumbers);
                }
                text += quoted(cell, rnd, sep);
            }
            // Two line ends in three are not CRLF, and one in eight of those is a lone carriage
            // return. The last row goes without any line end one time in three.
            if (r + 1 < rows || rnd.below(3)) text += rnd.below(3) == 0 ? "\r\n" : rnd.below(8) == 0 ? "\r" : "\n";
        }
        const std::int32_t offset = static_cast<std::int32_t>(rnd.below(172799)) - 86399;
        const auto want = gas_reference::mapped(text, m, offset);
        const auto got = gas_core::devices::csv_mapped::parse(text, m, offset);
        gas_core::devices::csv_mapped::Reader reader(m, offset);
        expect_agree(got, reader, text, rnd, want);
        if (HasFatalFailure()) return;
        accepted += want.has_value();
    }
    // Guards against a generator that yields mostly refused logs, for which only the errors would
    // be compared and not the readings.
    EXPECT_GT(accepted, 200);
}
