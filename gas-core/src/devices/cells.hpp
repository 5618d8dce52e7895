#pragma once
// Cell-level helpers shared by the two log readers (private to the devices module).

#include <gas_core/base/files.hpp>
#include <gas_core/base/time.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::devices {
std::optional<double> number(std::string_view cell);
}

namespace gas_core::devices::detail {

// Plain "[+-]?digits[.digits]" with a mantissa below 2^53 and at most 22 fraction digits:
// mantissa / 10^k is then one correctly rounded division of two exact doubles, the same
// result as a full conversion. Most cells of a log take this road. Returns false when the
// cell needs the full reading.
inline bool read_simple_decimal(std::string_view s, double& out, char point_char = '.') {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s.data();
    const char* const end = p + s.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const first = p;
    std::uint64_t mantissa = 0;  // may wrap for over 19 digits; such cells are refused below
    while (p != end) {
        const auto d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (d > 9) break;
        mantissa = mantissa * 10 + d;
        ++p;
    }
    std::size_t digits = static_cast<std::size_t>(p - first);
    std::size_t fraction = 0;
    if (p != end) {
        if (*p != point_char) return false;
        const char* const point = ++p;
        while (p != end) {
            const auto d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
            if (d > 9) return false;
            mantissa = mantissa * 10 + d;
            ++p;
        }
        fraction = static_cast<std::size_t>(end - point);
        digits += fraction;
    }
    if (digits == 0 || digits > 19 || mantissa > (1ull << 53) || fraction > 22) return false;
    const double v = fraction ? static_cast<double>(mantissa) / kPow10[fraction] : static_cast<double>(mantissa);
    out = negative ? -v : v;
    return true;
}

// `devices::number` with the common case (no blanks, a plain number) inlined.
[[gnu::always_inline]] inline std::optional<double> cell_number(std::string_view cell) {
    if (!cell.empty()) {
        const auto front = static_cast<unsigned char>(cell.front());
        const auto back = static_cast<unsigned char>(cell.back());
        if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) {
            if (double v; read_simple_decimal(cell, v)) return v;
            // A decimal comma: a text with a comma never reads as it stands, and with the
            // comma read as a point it is this same plain number.
            if (double v; read_simple_decimal(cell, v, ',')) return v;
        }
    }
    return devices::number(cell);
}

// Unicode White_Space trimming that works on any bytes: readers may be handed text that was
// never validated, and a malformed sequence at an edge is simply not white space.
std::string_view trim_unicode(std::string_view s);
// The same, returning at once for the usual cell that starts and ends with visible ASCII.
inline std::string_view trim_cell(std::string_view s) {
    if (!s.empty()) {
        const auto front = static_cast<unsigned char>(s.front());
        const auto back = static_cast<unsigned char>(s.back());
        if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return s;
    }
    return trim_unicode(s);
}
inline bool is_blank(std::string_view s) { return trim_unicode(s).empty(); }

// Trims the ASCII blanks of delimited records: space, tab, line feed, form feed, return.
std::string_view trim_ascii(std::string_view s);

// Reads a cell with a strftime-style pattern; the whole cell must be used up. Supported:
// %Y (1-4 digits), %y (1-2 digits; up to 69 is 20yy, from 70 on 19yy), %m, %d, %H, %M, %S
// (1-2 digits), %e and %k (day and hour, a blank allowed before one digit), %I and %l (the
// 12-hour clock, 1-12; needs %p), %p (AM or PM in any case), %j (day of the year, 1-3
// digits), %b and %h (English month abbreviations), %B (English month names; both in any
// case), fractions of a second: %f (1-9 digits), %.f (an optional point with 1-9 digits),
// %.3f, %.6f, %.9f (a point and exactly 3, 6 or 9 digits), %3f, %6f, %9f (exactly that many
// digits); %F (%Y-%m-%d), %T (%H:%M:%S), %R (%H:%M), %D (%m/%d/%y), %n, %t and a blank (one
// or more blanks), %% (a percent sign); other characters match themselves. The pattern must
// name a year, a month and day (or a day of the year), an hour and a minute; seconds and
// their fraction default to 0. Anything else, or an impossible date or time, gives none.
std::optional<CivilTime> parse_time(std::string_view cell, std::string_view pattern);

// The detector's local time less its offset, or none outside the years Instant covers.
std::optional<Instant> local_to_utc(const CivilTime& local, std::int32_t offset_seconds);

// Plain decimal, the shortest text that reads back to the same value, no exponent and no
// trailing ".0": 95.5, -181, 90.25.
std::string plain_decimal(double value);

// Saturating conversions of a cell's number: fraction dropped, negatives to 0, too large to
// the type's maximum.
std::uint64_t saturate_u64(double value);
std::uint32_t saturate_u32(double value);

// Whether bytes are valid UTF-8, with a quick pass over the ASCII that makes up most logs.
bool is_valid_text(std::string_view bytes);

// Cell text for a message: malformed UTF-8 replaced so the message stays valid text.
std::string message_text(std::string_view cell);

// The reason of a row whose position lies off the globe: "координаты вне Земли: {lat}, {lon}"
// with both numbers in plain decimal.
std::string off_earth_reason(double lat, double lon);

// Warning texts joined by one blank, as the whole-file failures quote them.
std::string joined(const std::vector<std::string>& texts);

// Reserves room for `count` readings; a reservation the system refuses is skipped (the list
// then grows as rows are read), so an estimate from a hostile file cannot end the program.
template <class T>
void reserve_readings(std::vector<T>& list, std::size_t count) {
    try {
        list.reserve(count);
        // Tens of thousands of fresh pages would otherwise each cost a fault while filled.
        files::advise_large_block(list.data(), list.capacity() * sizeof(T));
    } catch (const std::exception&) {
    }
}
// Line feeds in a text.
std::size_t count_line_feeds(std::string_view text);

}  // namespace gas_core::devices::detail
