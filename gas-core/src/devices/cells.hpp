#pragma once
// Cell-level helpers shared by the two log readers (private to the devices module).

#include <gas_core/base/files.hpp>
#include <gas_core/base/number.hpp>
#include <gas_core/base/time.hpp>

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace gas_core::devices {
std::optional<double> number(std::string_view cell);
}

namespace gas_core::devices::detail {

// Plain "[+-]?digits[(.|,)digits]" read exactly the quick way (`decimal::read_text`, a comma
// alone reading as a point): most cells of a log take this road, and for them it is what
// `devices::number` gives. Returns false when the cell needs the full reading.
inline bool read_simple_decimal(std::string_view s, double& out) {
    return decimal::read_text(s.data(), s.data() + s.size(), out, true);
}

// `devices::number` of a cell into `out`; false for none. The common case (no blanks, a
// plain number) is read inline. (A bool and a plain double, not an optional: the optional's
// two parts written apart and read back whole stall the processor in the row loops.)
[[gnu::always_inline]] inline bool cell_number(std::string_view cell, double& out) {
    if (!cell.empty()) {
        const auto front = static_cast<unsigned char>(cell.front());
        const auto back = static_cast<unsigned char>(cell.back());
        if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80 && read_simple_decimal(cell, out)) return true;
    }
    const auto v = devices::number(cell);
    if (!v) return false;
    out = *v;
    return true;
}

// How many bytes must be readable from a cell's start (its own and what follows it in
// memory) for `cell_number` to read it eight bytes at a time.
inline constexpr std::size_t kNumberReach = 17;

// The high bit of each byte of `x` that is no ASCII digit.
inline std::uint64_t non_digits(std::uint64_t x) {
    const std::uint64_t high = x & 0xF0F0F0F0F0F0F0F0ull;
    const std::uint64_t low = x & 0x0F0F0F0F0F0F0F0Full;
    // Non-zero in each byte that is no digit: a high half other than 3, or a low half above 9.
    const std::uint64_t bad = (high ^ 0x3030303030303030ull) | ((low + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
    return (((bad & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | bad) & 0x8080808080808080ull;
}

// Eight digits (the first, most significant, in the lowest byte; zero bytes count as 0) as
// their number.
inline std::uint64_t eight_digits(std::uint64_t x) {
    x = (x & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    x = (x & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (x & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

// `read_simple_decimal` for a cell of at most sixteen bytes after its sign (digits with at
// most one point or comma among them), eight bytes at a time; false (the caller then takes
// the plain road) for any other cell. At least kNumberReach bytes must be readable from the
// cell's start.
[[gnu::always_inline]] inline bool read_short_decimal(std::string_view s, double& out) {
    using decimal::kPow10;
    static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if constexpr (std::endian::native != std::endian::little) return false;
    const char* p = s.data();
    std::size_t n = s.size();
    bool negative = false;
    if (n != 0 && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        --n;
    }
    if (n - 1 >= 16) return false;  // empty, or too long
    std::uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    // A point or a comma: the byte's value with bit 1 set is that of a point.
    const auto is_point = [](std::uint64_t byte) { return ((byte & 0xFF) | 2) == '.'; };
    std::size_t digits = n, fraction = 0;
    std::uint64_t mantissa;
    if (n <= 8) {
        // The bytes of the cell that are no digit: none, or one point, taken out.
        const std::uint64_t odd = non_digits(lo) & (~std::uint64_t(0) >> (64 - 8 * n));
        if (odd) {
            if (odd & (odd - 1)) return false;
            const auto at = static_cast<unsigned>(std::countr_zero(odd)) & ~7u;  // bit of the point's byte
            if (!is_point(lo >> at) || n == 1) return false;
            const std::uint64_t keep = (std::uint64_t(1) << at) - 1;
            lo = (lo & keep) | ((lo >> 8) & ~keep);
            digits = n - 1;
            fraction = digits - at / 8;
        }
        mantissa = eight_digits(lo << (64 - 8 * digits));
    } else {
        const std::uint64_t odd_lo = non_digits(lo);
        const std::uint64_t odd_hi = non_digits(hi) & (~std::uint64_t(0) >> (128 - 8 * n));
        if (odd_lo | odd_hi) {
            const std::uint64_t odd = odd_lo | odd_hi;
            if ((odd_lo && odd_hi) || (odd & (odd - 1))) return false;
            const auto at = static_cast<unsigned>(std::countr_zero(odd)) & ~7u;
            if (odd_lo) {
                if (!is_point(lo >> at)) return false;
                const std::uint64_t keep = (std::uint64_t(1) << at) - 1;
                lo = (lo & keep) | ((lo >> 8) & ~keep) | (hi << 56);
                hi >>= 8;
                fraction = n - 1 - at / 8;
            } else {
                if (!is_point(hi >> at)) return false;
                const std::uint64_t keep = (std::uint64_t(1) << at) - 1;
                hi = (hi & keep) | ((hi >> 8) & ~keep);
                fraction = n - 9 - at / 8;
            }
            digits = n - 1;
        }
        // Eight digits in `lo`, the rest in `hi`.
        mantissa = eight_digits(lo);
        if (digits > 8) mantissa = mantissa * kScale[digits - 8] + eight_digits(hi << (128 - 8 * digits));
        if (mantissa > (1ull << 53)) return false;
    }
    const double v = fraction ? static_cast<double>(mantissa) / kPow10[fraction] : static_cast<double>(mantissa);
    out = negative ? -v : v;
    return true;
}

// `cell_number` where `readable` bytes lie in memory from the cell's start.
[[gnu::always_inline]] inline bool cell_number(std::string_view cell, double& out, std::size_t readable) {
    if (readable >= kNumberReach && read_short_decimal(cell, out)) return true;
    return cell_number(cell, out);
}

// Bit i set where byte i of the 16 bytes at `p` equals `c`.
inline unsigned match16(const char* p, char c) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == c) << i;
    return mask;
#endif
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
std::string_view trim_ascii_edges(std::string_view s);
inline std::string_view trim_ascii(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    if (s.empty() || (!blank(s.front()) && !blank(s.back()))) return s;
    return trim_ascii_edges(s);
}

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

// A pattern of `parse_time` taken apart once, for the many cells of one log.
class TimePattern {
public:
    TimePattern() = default;
    explicit TimePattern(std::string_view pattern);
    // The same as parse_time(cell, pattern).
    std::optional<CivilTime> parse(std::string_view cell) const;
    // The date of the last cell read with `local_instant`, and its day number.
    struct DayMemo {
        Date date;
        std::int64_t days = 0;
        bool known = false;
        // The cell that gave the date, when it had the fixed layout of digits and literals:
        // a later cell with the same bytes in the date's places has the same date.
        bool laid_known = false;
        char laid[32] = {};
    };
    // to_instant(*parse(cell)) (the civil time read as UTC), or none when parse gives none.
    // A run of cells of one date has its date checked and counted once. `readable`: how many
    // bytes lie in memory from the cell's start (the cell may then be read a block at once).
    std::optional<Instant> local_instant(std::string_view cell, DayMemo& memo, std::size_t readable = 0) const;

private:
    enum class Op : std::uint8_t {
        Literal,         // `c` itself
        Blanks,          // one or more ASCII blanks
        Digits,          // 1..`width` digits into `field`; `pad`: one blank may come first
        Year2,           // 1..2 digits, 69 and below in 2000-2069, the others in 1900-1999
        AmPm,            // "am" or "pm" in any case
        MonthName,       // English month name, whole (`width` 0) or its first three letters
        Fraction,        // `min`..`width` digits of a second
        PointFraction,   // a point, then exactly `width` digits
        MaybeFraction,   // nothing, or a point and 1..9 digits
    };
    enum Field : std::uint8_t { kYear, kMonth, kDay, kHour, kMinute, kSecond, kHour12, kDayOfYear, kFields };
    struct Step {
        Op op = Op::Literal;
        char c = 0;
        std::uint8_t width = 0;
        std::uint8_t min = 1;
        Field field = kYear;
        bool pad = false;
        std::uint32_t lowest = 0, highest = 0xFFFFFFFFu;  // range a Digits value must lie in
    };
    // What matching a cell found, before the fields are checked together.
    struct Matched {
        std::uint32_t value[kFields] = {};
        unsigned set = 0;  // bit per field
        std::uint32_t nanos = 0;
        bool have_nanos = false;
        bool pm = false, have_pm = false;
    };
    bool match(std::string_view cell, Matched& got, std::size_t readable = 0) const;
    std::optional<CivilTime> finish(Matched got) const;
    void add(Step step) { steps_.push_back(step); }
    bool add_specifier(char specifier, int depth);
    bool compile(std::string_view pattern, int depth);

    bool match_fixed(std::string_view cell, Matched& got) const;
    bool match_template(std::string_view cell, Matched& got, std::size_t readable) const;
    void lay_out();

    std::vector<Step> steps_;
    bool never_ = false;  // an unsupported specifier: no cell matches
    // When every step takes a fixed number of characters at its widest (digits written
    // with all their places, one blank), the length of such a cell and each step's place in
    // it: a cell of that length is read at those places, and only when that fails the
    // general way.
    std::size_t fixed_length_ = 0;
    std::vector<std::uint8_t> fixed_at_;
    // For a fixed layout of literals and digits only: the layout as bytes to compare a whole
    // cell with at once, which bytes must be equal and which must be digits.
    static constexpr std::size_t kTemplateBytes = 32;
    struct Template {
        char text[kTemplateBytes] = {};
        std::uint32_t literals = 0, digits = 0;
        // The numbers in it, in pattern order: place, digits, field, range.
        struct Number {
            std::uint8_t at = 0, width = 0;
            Field field = kYear;
            bool year2 = false;
            std::uint32_t lowest = 0, highest = 0;
        };
        Number fields[12];
        std::size_t field_count = 0;
        // Places of the year, month and day digits; set only when the layout names each of
        // them, an hour and a minute (and perhaps seconds) once, and nothing else: then a
        // cell whose date places hold the bytes of the day before needs only its clock read.
        std::uint32_t date_places = 0;
        std::uint8_t hour_at = 0, minute_at = 0, second_at = 0;
        bool has_second = false;
    };
    bool laid_out(std::string_view cell, std::size_t readable, char (&copy)[kTemplateBytes], const char*& bytes) const;
    std::optional<Template> template_;
};

// True for an instant inside the years the readers accept.
bool within_range(const Instant& t);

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
