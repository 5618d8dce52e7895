/*
 * Pins the JSON text that the gas_core codecs write and the exact messages they give when reading
 * fails, together with the RFC 3339 and date parsers. A small record with its own codec carries
 * the record tests: to_json turns it into a tree, write_compact or write_stored turns the tree
 * into text, and read_text goes from text back to the record. Number output is checked by a table
 * of fixed texts and then by generated values compared with the standard library. The tests share
 * no state and can run in any order.
 */
#include <gas_core/base/json.hpp>
#include <gas_core/base/time.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace gj = gas_core::json;

namespace {

// One member for each way a field can behave: a has a default, b can be null, and c has to be
// given.
struct Pair {
    double a = 1.0;
    std::optional<std::int32_t> b;
    std::string c;
};

}  // namespace

template <>
struct gj::Codec<Pair> {
    // The order of the put calls is the order of the keys in the text, which the writing test
    // compares literally. An empty b is still written, as null, not left out.
    static Json write(const Pair& p) {
        Json o = Json::object();
        put(o, "a", p.a);
        put(o, "b", p.b);
        put(o, "c", p.c);
        return o;
    }
    static Read<Pair> read(const Json& j) {
        // The list names the fields in the order of the array form, so [2.5,3,"x"] reads as a, b,
        // c. It must match the members read below. A key outside the list, such as "zz", is no
        // error.
        auto f = RecordReader::open(j, "Pair", {"a", "b", "c"});
        if (!f) return std::unexpected(f.error());
        Pair p;
        // An object without a or b still reads, while one without c fails with "missing field
        // `c`".
        GAS_TRY(f->optional("a", p.a));
        GAS_TRY(f->optional("b", p.b));
        GAS_TRY(f->required("c", p.c));
        return p;
    }
};

TEST(Json, WritesStoredAndCompactForms) {
    Pair p{15.0, std::nullopt, "Объект"};
    EXPECT_EQ(gj::write_compact(gj::to_json(p)), R"({"a":15.0,"b":null,"c":"Объект"})");
    EXPECT_EQ(gj::write_stored(gj::to_json(p)), "{\n  \"a\": 15.0,\n  \"b\": null,\n  \"c\": \"Объект\"\n}");
    // An empty array stays on one line even in the stored form, which otherwise puts each element
    // on a line of its own.
    EXPECT_EQ(gj::write_stored(gj::Json::array()), "[]");
    EXPECT_EQ(gj::write_compact(gj::to_json(0.1)), "0.1");
    // JSON has no number for NaN or infinity, so both become null and the value is lost on the way
    // back.
    EXPECT_EQ(gj::write_compact(gj::to_json(std::nan(""))), "null");
    EXPECT_EQ(gj::write_compact(gj::to_json(std::numeric_limits<double>::infinity())), "null");
}

// The table fixes where the notation changes: 123456789012345.0 is still written out while 1e15
// takes an exponent, and 0.0001 is written out while 1e-5 becomes 1e-05. Whole numbers keep a
// ".0", exponents carry a sign and at least two digits, and negative zero keeps its sign.
TEST(Json, FloatsInTheirShortestForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {200.0, "200.0"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1234567890123456.0, "1.234567890123456e+15"},
        {1e20, "1e+20"},
        {-2.5e300, "-2.5e+300"},
        {0.0001, "0.0001"},
        {0.001234, "0.001234"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {0.1 + 0.2, "0.30000000000000004"},
        {37.25, "37.25"},
        // A value whose text from the former writer had a digit too many (35.141441775067626).
        {35.14144177506763, "35.14144177506763"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gj::write_compact(gj::to_json(c.value)), c.text) << c.text;
        EXPECT_EQ(gj::write_stored(gj::to_json(std::vector<double>{c.value})), std::string("[\n  ") + c.text + "\n]");
    }
    // Any bit pattern and route-like values: the text reads back to the value, and its digits
    // are those of the standard library's shortest scientific form.
    std::mt19937_64 random(7);
    for (int i = 0; i < 50000; ++i) {
        // Odd rounds take 64 random bits as a double, which covers subnormal and huge values. Even
        // rounds keep the top 53 bits, scale them by 2^-53 to a fraction below 1 and spread that
        // over about 30 to 60. The fixed seed repeats the same values on every run.
        const double d =
            i % 2 ? std::bit_cast<double>(random()) : 30 + static_cast<double>(random() >> 11) * 0x1p-53 * 30;
        // Random bits can form NaN or infinity, whose text is null and cannot be read back as a
        // number.
        if (!std::isfinite(d)) continue;
        const std::string text = gj::write_compact(gj::to_json(d));
        double back = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        // Parsing has to stop exactly at the end, or a correct prefix followed by stray characters
        // would pass.
        ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
        // Comparing bits instead of values tells -0.0 from 0.0 and allows no rounding difference.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d)) << text;
        char want[64];
        const auto end = std::to_chars(want, want + sizeof want, d, std::chars_format::scientific).ptr;
        // Reduces a number's text to its significant digits so that fixed and scientific notation
        // can be compared. "0.001234" gives 0001234 and then 1234, the same as "1.234e-03";
        // "200.0" gives 2000 and then 2, the same as "2e+02".
        auto digits = [](std::string_view t) {
            std::string out;
            for (char c : t.substr(0, t.find('e'))) {
                if (c >= '0' && c <= '9') out += c;
            }
            // The min keeps one digit when all are zeros: "0.0" gives "00", nothing but zeros is
            // found, and a single "0" is left instead of an empty string.
            out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
            while (out.size() > 1 && out.back() == '0') out.pop_back();
            return out;
        };
        // to_chars writes no terminating NUL, so the length has to come from the end pointer.
        ASSERT_EQ(digits(text), digits(std::string_view(want, static_cast<std::size_t>(end - want)))) << text;
    }
}

// A repeated key is refused at any depth: for {"c":{"k":1,"k":2}} the duplicate is reported, not
// the wrong type of c. An error of "?" asks only that reading fails, without fixing the message.
TEST(Json, ReadsRecordsInBothForms) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    } cases[] = {
        {R"({"c":"x"})", nullptr},
        {R"({"c":"x","zz":1})", nullptr},
        {R"({"a":2,"b":null,"c":"x"})", nullptr},
        {R"([2.5,3,"x"])", nullptr},
        {R"({"a":2})", "missing field `c`"},
        {R"({"c":"x","c":"y"})", "duplicate field `c`"},
        {R"({"c":{"k":1,"k":2}})", "duplicate field `k`"},
        {R"("x")", "invalid type: string \"x\", expected struct Pair"},
        {R"({"c":"x","b":180.0})", "invalid type: floating point `180.0`, expected i32"},
        {R"({"c":"x","b":3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {R"([1,2])", "invalid length 2, expected struct Pair with 3 elements"},
        {R"([1,2,"x",4])", "invalid length 4, expected fewer elements in array"},
        {R"({"c":"x"} junk)", "?"},
    };
    for (const auto& c : cases) {
        auto r = gj::read_text<Pair>(c.text);
        if (!c.error) {
            EXPECT_THAT(r, IsOk()) << c.text;
        } else if (std::string(c.error) == "?") {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

// Output is always in UTC, so an offset can move the date: 01:00 on 1 January at +03:00 is 22:00
// on 31 December of the year before. The fraction is padded to 3, 6 or 9 digits, as .5 becomes
// .500, and left out when zero.
TEST(Time, Rfc3339RoundTripsAndOffsets) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z"},
        {"2024-05-01T12:00:00.5Z", "2024-05-01T12:00:00.500Z"},
        {"2024-05-01T12:00:00.000001Z", "2024-05-01T12:00:00.000001Z"},
        {"2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00.123456789Z"},
        {"2024-05-01T15:00:00+03:00", "2024-05-01T12:00:00Z"},
        {"2024-01-01T01:00:00+03:00", "2023-12-31T22:00:00Z"},
        {"0099-05-01T12:00:00Z", "0099-05-01T12:00:00Z"},
    };
    for (const auto& c : cases) {
        auto t = gas_core::parse_rfc3339(c.in);
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(gas_core::format_rfc3339(*t), c.out);
    }
    // A day the month does not have, hour 24, a time without an offset and a bare date are all
    // refused.
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:00:00", "2024-05-01"}) {
        EXPECT_FALSE(gas_core::parse_rfc3339(bad)) << bad;
    }
    // Seconds before 1970 are negative, and -1 has to fall into the previous day, not round
    // towards zero.
    EXPECT_EQ(gas_core::format_rfc3339(gas_core::Instant{-1, 0}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(gas_core::to_instant({{1970, 1, 1}, 0, 0, 0, 0}).seconds, 0);
}

TEST(Json, RefusesByteOrderMark) {
    EXPECT_FALSE(gj::parse("\xEF\xBB\xBF{}"));
    EXPECT_TRUE(gj::parse(" {} "));
}

TEST(Time, DateReaderSaysWhyATextIsNoDate) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"2024-02-30", "input is out of range"},
        {"2024-13-01", "input is out of range"},
        {"2024-05", "premature end of input"},
        {"2024-05-01T00", "trailing input"},
        {"2024/05/01", "input contains invalid characters"},
        {"", "premature end of input"},
    };
    for (const auto& c : cases) {
        // The text becomes a JSON string value directly, without parsing, so the error comes from
        // the date reader alone.
        auto r = gj::from_json<gas_core::Date>(gj::Json(c.text));
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    EXPECT_EQ(gj::from_json<gas_core::Date>(gj::Json("2024-02-29")).value(), (gas_core::Date{2024, 2, 29}));
}
