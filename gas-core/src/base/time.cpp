/*
 * Converts between UTC instants, held as seconds and nanoseconds from 1970-01-01, and civil dates
 * and times, and reads and writes both as text. Either direction passes through a signed day count
 * from the same epoch, and remainders are floored so that the nanosecond part counts forward even
 * before 1970. The conversions do not check their input: the parsers validate fields before
 * converting, and other callers can use the validity checks first. Failed parsing yields an empty
 * optional, and no state is kept between calls.
 */
#include <gas_core/base/time.hpp>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <limits>

namespace gas_core {

bool is_leap_year(std::int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
    static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero makes a `day <= days_in_month(...)` test fail for days from 1 up, and the early return
    // keeps the table index in range.
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool is_valid_date(std::int32_t year, std::uint32_t month, std::uint32_t day) {
    return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

bool is_valid_civil(const CivilTime& t) {
    // Second 60 is refused, so a leap second cannot be represented.
    return is_valid_date(t.date.year, t.date.month, t.date.day) && t.hour < 24 && t.minute < 60 && t.second < 60 &&
           t.nanos < 1'000'000'000;
}

// Proleptic Gregorian day count (H. Hinnant's civil algorithms), valid for negative years.
std::int64_t days_from_civil(const Date& d) {
    std::int64_t y = d.year;
    const std::int64_t m = d.month;
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: y = -1 gives -400 /
    // 400 = -1 and yoe = 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. 1970-01-01 gives era 4 and doe 135080, together 719468,
    // so the result is 0.
    return era * 146097 + doe - 719468;
}

Date civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days so that 365 divides evenly into years. The last day of an era,
    // 146096, becomes 145999 and yields 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return Date{static_cast<std::int32_t>(y + (m <= 2)), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

Instant to_instant(const CivilTime& t) {
    const std::int64_t days = days_from_civil(t.date);
    return Instant{days * 86400 + t.hour * 3600 + t.minute * 60 + t.second, t.nanos};
}

CivilTime to_civil(const Instant& t) {
    std::int64_t days = t.seconds / 86400;
    std::int64_t rem = t.seconds % 86400;
    // Borrows a day for instants before 1970: -1 second becomes day -1 with 86399 left, that is
    // 1969-12-31T23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    CivilTime c;
    c.date = civil_from_days(days);
    c.hour = static_cast<std::uint32_t>(rem / 3600);
    c.minute = static_cast<std::uint32_t>(rem % 3600 / 60);
    c.second = static_cast<std::uint32_t>(rem % 60);
    c.nanos = t.nanos;
    return c;
}

// Nanoseconds add to the seconds even when those are negative: -1 s with 999'000'000 ns is -1 ms.
std::int64_t Instant::unix_millis() const { return seconds * 1000 + static_cast<std::int64_t>(nanos / 1'000'000); }

std::int64_t Instant::nanos_since(const Instant& other) const {
    // Years are bounded to ±9999, so the second difference fits easily; the product may not.
    const std::int64_t ds = seconds - other.seconds;
    // Both sides are widened to signed first, since an unsigned difference would wrap when the
    // other part is larger.
    const std::int64_t dn = static_cast<std::int64_t>(nanos) - static_cast<std::int64_t>(other.nanos);
    // The spare second leaves room for dn, so the final sum cannot overflow. Differences beyond
    // about 292 years saturate instead.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (ds > kLimit) return std::numeric_limits<std::int64_t>::max();
    if (ds < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return ds * 1'000'000'000 + dn;
}

Instant now_utc() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::int64_t s = ns / 1'000'000'000;
    std::int64_t n = ns % 1'000'000'000;
    if (n < 0) {
        n += 1'000'000'000;
        --s;
    }
    return Instant{s, static_cast<std::uint32_t>(n)};
}

namespace {

std::string format_year(std::int32_t year) {
    if (year >= 0 && year <= 9999) return fmt::format("{:04}", year);
    // Years outside 0 to 9999 carry a sign, as in "+12345" or "-0005"; parse_date does not accept
    // these forms.
    return fmt::format("{}{:04}", year < 0 ? '-' : '+', year < 0 ? -static_cast<std::int64_t>(year) : year);
}

// Reads exactly `n` ASCII digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t n, std::uint32_t& out) {
    // `out` is written only on success, so a failed read leaves the caller's value as it was.
    if (pos + n > s.size()) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string format_rfc3339(const Instant& t) {
    const CivilTime c = to_civil(t);
    std::string out = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", format_year(c.date.year), c.date.month,
                                  c.date.day, c.hour, c.minute, c.second);
    // Uses the shortest of 3, 6 or 9 digits that loses nothing: 500'000'000 gives ".500", 250'000
    // gives ".000250".
    if (c.nanos != 0) {
        if (c.nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", c.nanos / 1'000'000);
        } else if (c.nanos % 1000 == 0) {
            out += fmt::format(".{:06}", c.nanos / 1000);
        } else {
            out += fmt::format(".{:09}", c.nanos);
        }
    }
    out += 'Z';
    return out;
}

std::optional<Date> parse_date(std::string_view s) {
    std::uint32_t y = 0, m = 0, d = 0;
    // The length test comes first, which makes the fixed positions valid to read.
    if (s.size() != 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
        !digits(s, 8, 2, d)) {
        return std::nullopt;
    }
    if (!is_valid_date(static_cast<std::int32_t>(y), m, d)) return std::nullopt;
    return Date{static_cast<std::int32_t>(y), m, d};
}

std::string format_date(const Date& d) { return fmt::format("{}-{:02}-{:02}", format_year(d.year), d.month, d.day); }

std::optional<Instant> parse_rfc3339(std::string_view s) {
    // The shortest accepted form, "2024-01-01T00:00:00Z", has 20 characters, so positions up to 18
    // need no further checks.
    if (s.size() < 20) return std::nullopt;
    auto date = parse_date(s.substr(0, 10));
    if (!date) return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    CivilTime c;
    c.date = *date;
    if (!digits(s, 11, 2, c.hour) || s[13] != ':' || !digits(s, 14, 2, c.minute) || s[16] != ':' ||
        !digits(s, 17, 2, c.second)) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        std::uint32_t nanos = 0;
        std::size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the ninth are consumed but dropped, which truncates the fraction and
            // keeps `nanos` within 32 bits.
            if (count < 9) {
                nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
                ++count;
            }
            ++pos;
        }
        if (pos == start) return std::nullopt;
        // Scales a short fraction to nanoseconds: ".5" becomes 500'000'000.
        for (; count < 9; ++count) nanos *= 10;
        c.nanos = nanos;
    }
    if (pos >= s.size()) return std::nullopt;
    std::int64_t offset_seconds = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        std::uint32_t oh = 0, om = 0;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
            oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset_seconds = (static_cast<std::int64_t>(oh) * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // digits() lets through values up to 99, so the ranges must be checked before to_instant.
    if (c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    Instant t = to_instant(c);
    // Local time is UTC plus the offset, so 03:00+03:00 becomes 00:00Z.
    t.seconds -= offset_seconds;
    return t;
}

std::string format_offset(std::int32_t offset_minutes) {
    const std::int64_t m = offset_minutes;
    const std::int64_t a = m < 0 ? -m : m;
    // The sign is written apart from the hours, so -30 minutes keeps it: "-00:30".
    return fmt::format("{}{:02}:{:02}", m < 0 ? '-' : '+', a / 60, a % 60);
}

}  // namespace gas_core
