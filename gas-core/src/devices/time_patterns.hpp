#pragma once
// Reading the time cells of a log with a strftime-style pattern (private to the devices
// module).

#include <gas_core/base/time.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gas_core::devices::detail {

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
        Literal,        // `c` itself
        Blanks,         // one or more ASCII blanks
        Digits,         // 1..`width` digits into `field`; `pad`: one blank may come first
        Year2,          // 1..2 digits, 69 and below in 2000-2069, the others in 1900-1999
        AmPm,           // "am" or "pm" in any case
        MonthName,      // English month name, whole (`width` 0) or its first three letters
        Fraction,       // `min`..`width` digits of a second
        PointFraction,  // a point, then exactly `width` digits
        MaybeFraction,  // nothing, or a point and 1..9 digits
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

}  // namespace gas_core::devices::detail
