#pragma once
// The one reader of decimal numbers in outside text (coordinate-system descriptions, route files).

#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_core {

// A decimal number as a whole piece of text: [+-]? (d+ [.d*] | .d+) ([eE][+-]?d+)?, or
// "inf", "infinity", "nan" in any case with an optional sign. Too large a magnitude gives an
// infinity, too small a zero. Anything else (blanks included) is not a number.
std::optional<double> parse_number(std::string_view s);

}  // namespace gas_core

// Plain decimals read without the general reader.
//
// A number of at most 19 digits whose digits, read as one integer m, are at most 2^53, with
// k <= 22 of them after the point, is m / 10^k: m and 10^k are exact doubles, so one
// correctly rounded division gives the double nearest to the text, which is what any exact
// reader gives. Most numbers of logs and route files are of this kind; anything else (an
// exponent, more digits, ...) is left to the general reader.
namespace gas_core::decimal {

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits with at most one point, as `scan` finds them.
struct Plain {
    std::uint64_t digits = 0;
    unsigned fraction = 0;  // digits after the point
    unsigned leading = 0;   // digits before it
    bool point = false;
    const char* end = nullptr;
};

// Digits and at most one point ('.', or ',' as well when `comma`) from `p` (a sign is the
// caller's), up to `end` or the first other character; false when they are too many to be
// read exactly this way.
inline bool scan(const char* p, const char* end, Plain& out, bool comma = false) {
    std::uint64_t m = 0;
    const char* const first = p;
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    out.leading = static_cast<unsigned>(p - first);
    if (p != end && (*p == '.' || (comma && *p == ','))) {
        out.point = true;
        const char* const after = ++p;
        while (p != end && static_cast<unsigned char>(*p - '0') <= 9) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        out.fraction = static_cast<unsigned>(p - after);
    }
    // Up to 19 digits the integer cannot wrap; beyond 2^53 it is no longer exact.
    if (out.leading + out.fraction > 19 || m > (std::uint64_t{1} << 53) || out.fraction > 22) return false;
    out.digits = m;
    out.end = p;
    return true;
}

// The value m / 10^k of scanned digits, without sign.
inline double value(const Plain& d) {
    const auto m = static_cast<double>(d.digits);
    return d.fraction ? m / kPow10[d.fraction] : m;
}

// A whole text in the plain form [+-]? digits [. digits], at least one digit in all, read
// into `out` with its sign (so "-0" is -0.0); false when it is not of that form or not
// exactly readable this way.
inline bool read_text(const char* p, const char* end, double& out, bool comma = false) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    Plain d;
    if (!scan(p, end, d, comma) || d.end != end || d.leading + d.fraction == 0) return false;
    const double v = value(d);
    out = negative ? -v : v;
    return true;
}

}  // namespace gas_core::decimal
