/*
 * Checks number(), which turns the text of one cell into a double or into nothing. A fixed table
 * sets out which spellings are accepted, and a pseudo-random run then compares results with
 * std::from_chars, once with a point and once with a comma.
 */
#include <gas_core/devices/cell_numbers.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace gd = gas_core::devices;

TEST(Number, CellRule) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    // A single comma acts as the decimal point. With a second separator, as in "1,234.5", the cell
    // is refused instead of being read as grouped digits.
    const Case cases[] = {
        {" 12,5 ", 12.5},
        {"-0,75", -0.75},
        {",5", 0.5},
        {"5,", 5.0},
        {"1e3", 1000.0},
        {"1.5", 1.5},
        {"+2", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-1E-2", -0.01},
        {"\t7\r", 7.0},
        {"\xC2\xA0"
         "3\xE3\x80\x80",
         3.0},            // no-break space and ideographic space
        {"1e-400", 0.0},  // underflows to zero, which is finite
        {"1,234.5", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1 234", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {",", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"\xEF\xBB\xBF"
         "1",
         std::nullopt},  // U+FEFF is not white space
        {"\xFF"
         "1",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gd::number(c.cell), c.expected) << '"' << c.cell << '"';
    }
    // Needs its own check because -0.0 == 0.0, so EXPECT_EQ would not notice a lost sign.
    EXPECT_TRUE(std::signbit(*gd::number("-0")));
}

TEST(Number, AgreesWithAFullConversionOnRandomDecimals) {
    // The plain-number shortcut must give the same double as a full conversion.
    std::uint64_t state = 12345;
    const auto next = [&] {
        // Unsigned overflow wraps, and the fixed start value repeats the same inputs on every run.
        // The shift drops the low bits, which are the least random in this kind of generator.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string s = next() % 4 == 0 ? "-" : "";
        // Up to 11 and 13 digits, so some inputs have more digits than a double can hold exactly
        // and rounding is tested too.
        const auto int_digits = next() % 12, frac_digits = next() % 14;
        for (std::uint64_t i = 0; i < int_digits; ++i) s += static_cast<char>('0' + next() % 10);
        if (frac_digits > 0 || int_digits == 0) s += '.';
        // With no digits on either side, one is added after the point, giving ".7" and not a lone
        // ".".
        for (std::uint64_t i = 0; i < frac_digits + (int_digits == 0); ++i) s += static_cast<char>('0' + next() % 10);
        double expected = 0;
        const char* first = s.data() + (s[0] == '-');
        std::from_chars(first, s.data() + s.size(), expected);
        if (s[0] == '-') expected = -expected;
        EXPECT_EQ(gd::number(s), expected) << s;
        std::string comma = s;
        std::replace(comma.begin(), comma.end(), '.', ',');
        EXPECT_EQ(gd::number(comma), expected) << comma;
    }
}
