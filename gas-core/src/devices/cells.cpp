#include "cells.hpp"

#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace gas_core::devices::detail {

namespace {

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length of the White_Space character that starts `s`, or 0.
std::size_t space_at_start(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    if (ascii_space(b(0))) return 1;
    if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() >= 3) {
        const unsigned c0 = b(0), c1 = b(1), c2 = b(2);
        if (c0 == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
        if (c0 == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;  // U+2000..200A, 2028, 2029, 202F
        if (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
        if (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Length of the White_Space character that ends `s`, or 0.
std::size_t space_at_end(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(static_cast<unsigned char>(s.back()))) return 1;
    for (std::size_t len : {2u, 3u}) {
        if (s.size() >= len && space_at_start(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

// Reads 1..max_digits decimal digits.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t max_digits, std::uint32_t& out) {
    std::size_t start = pos;
    std::uint32_t v = 0;
    while (pos < s.size() && pos - start < max_digits && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(s[pos] - '0');
        ++pos;
    }
    if (pos == start) return false;
    out = v;
    return true;
}

struct Fields {
    std::optional<std::int32_t> year;
    std::optional<std::uint32_t> month, day, hour, minute, second, nanos;
    std::optional<std::uint32_t> hour12;       // %I, %l: 1..12
    std::optional<bool> pm;                    // %p
    std::optional<std::uint32_t> day_of_year;  // %j: 1..366
};

constexpr std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `cell` at `pos` begins with `word` in any ASCII case; moves past it.
bool take_word(std::string_view cell, std::size_t& pos, std::string_view word) {
    if (cell.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower_ascii(cell[pos + i]) != word[i]) return false;
    }
    pos += word.size();
    return true;
}

// An English month name, whole (%B) or its first three letters (%b, %h).
bool read_month_name(std::string_view cell, std::size_t& pos, bool full, std::uint32_t& out) {
    for (std::uint32_t m = 0; m < 12; ++m) {
        const std::string_view name = full ? kMonths[m] : kMonths[m].substr(0, 3);
        if (take_word(cell, pos, name)) {
            out = m + 1;
            return true;
        }
    }
    return false;
}

// 1..max digits of a fraction of a second, as nanoseconds (".5" is half a second); digits
// beyond the ninth are refused.
bool read_fraction(std::string_view cell, std::size_t& pos, std::size_t min_digits, std::size_t max_digits,
                   std::uint32_t& nanos) {
    const std::size_t start = pos;
    std::uint32_t v = 0;
    while (pos < cell.size() && pos - start < max_digits && cell[pos] >= '0' && cell[pos] <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(cell[pos] - '0');
        ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits < min_digits || digits == 0) return false;
    for (std::size_t i = digits; i < 9; ++i) v *= 10;
    nanos = v;
    return true;
}

// A blank that the space-padded fields (%e, %k, %l) allow before one digit.
void skip_pad(std::string_view cell, std::size_t& pos) {
    if (pos < cell.size() && cell[pos] == ' ') ++pos;
}

bool in_range(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; }

bool match(std::string_view cell, std::size_t& pos, std::string_view pattern, Fields& f, int depth);

bool match_specifier(std::string_view cell, std::size_t& pos, char specifier, Fields& f, int depth) {
    std::uint32_t v = 0;
    switch (specifier) {
        case 'Y':
            if (!read_digits(cell, pos, 4, v)) return false;
            f.year = static_cast<std::int32_t>(v);
            return true;
        case 'y':
            if (!read_digits(cell, pos, 2, v)) return false;
            f.year = static_cast<std::int32_t>(v <= 69 ? 2000 + v : 1900 + v);
            return true;
        case 'm': if (!read_digits(cell, pos, 2, v)) return false; f.month = v; return true;
        case 'd': if (!read_digits(cell, pos, 2, v)) return false; f.day = v; return true;
        case 'e':
            if (pos < cell.size() && cell[pos] == ' ') ++pos;
            if (!read_digits(cell, pos, 2, v)) return false;
            f.day = v;
            return true;
        case 'H': if (!read_digits(cell, pos, 2, v)) return false; f.hour = v; return true;
        case 'k':
            skip_pad(cell, pos);
            if (!read_digits(cell, pos, 2, v)) return false;
            f.hour = v;
            return true;
        case 'I':
        case 'l':
            if (specifier == 'l') skip_pad(cell, pos);
            if (!read_digits(cell, pos, 2, v) || !in_range(v, 1, 12)) return false;
            f.hour12 = v;
            return true;
        case 'p':
            if (take_word(cell, pos, "am")) return f.pm = false, true;
            if (take_word(cell, pos, "pm")) return f.pm = true, true;
            return false;
        case 'j':
            if (!read_digits(cell, pos, 3, v) || !in_range(v, 1, 366)) return false;
            f.day_of_year = v;
            return true;
        case 'b':
        case 'h':
        case 'B':
            if (!read_month_name(cell, pos, specifier == 'B', v)) return false;
            f.month = v;
            return true;
        case 'f':
            if (!read_fraction(cell, pos, 1, 9, v)) return false;
            f.nanos = v;
            return true;
        case 'M': if (!read_digits(cell, pos, 2, v)) return false; f.minute = v; return true;
        case 'S': if (!read_digits(cell, pos, 2, v)) return false; f.second = v; return true;
        case 'F': return depth == 0 && match(cell, pos, "%Y-%m-%d", f, 1);
        case 'T': return depth == 0 && match(cell, pos, "%H:%M:%S", f, 1);
        case 'R': return depth == 0 && match(cell, pos, "%H:%M", f, 1);
        case 'D': return depth == 0 && match(cell, pos, "%m/%d/%y", f, 1);
        case '%':
            if (pos < cell.size() && cell[pos] == '%') return ++pos, true;
            return false;
        default: return false;  // not supported: the pattern matches nothing
    }
}

bool match(std::string_view cell, std::size_t& pos, std::string_view pattern, Fields& f, int depth) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == '%') {
            if (++i == pattern.size()) return false;
            const char specifier = pattern[i];
            // Fractions of a second: %.f (an optional point and 1-9 digits), %.3f, %.6f,
            // %.9f (a point and exactly that many digits), %3f, %6f, %9f (the digits alone).
            const bool dotted = specifier == '.';
            if (dotted || ((specifier == '3' || specifier == '6' || specifier == '9') && i + 1 < pattern.size() &&
                           pattern[i + 1] == 'f')) {
                std::size_t width = 0;
                std::size_t end = dotted ? i + 1 : i;
                if (end < pattern.size() && (pattern[end] == '3' || pattern[end] == '6' || pattern[end] == '9')) {
                    width = static_cast<std::size_t>(pattern[end] - '0');
                    ++end;
                }
                if (end >= pattern.size() || pattern[end] != 'f') return false;
                i = end;
                std::uint32_t nanos = 0;
                if (dotted && width == 0) {
                    // The point and its digits may be missing altogether.
                    if (pos < cell.size() && cell[pos] == '.') {
                        ++pos;
                        if (!read_fraction(cell, pos, 1, 9, nanos)) return false;
                        f.nanos = nanos;
                    }
                    continue;
                }
                if (dotted) {
                    if (pos >= cell.size() || cell[pos] != '.') return false;
                    ++pos;
                }
                if (!read_fraction(cell, pos, width, width, nanos)) return false;
                f.nanos = nanos;
                continue;
            }
            if (specifier == 'n' || specifier == 't') {
                if (pos >= cell.size() || !ascii_space(static_cast<unsigned char>(cell[pos]))) return false;
                while (pos < cell.size() && ascii_space(static_cast<unsigned char>(cell[pos]))) ++pos;
                continue;
            }
            if (!match_specifier(cell, pos, specifier, f, depth)) return false;
        } else if (ascii_space(static_cast<unsigned char>(p))) {
            // A blank in the pattern stands for one or more blanks in the cell.
            if (pos >= cell.size() || !ascii_space(static_cast<unsigned char>(cell[pos]))) return false;
            while (pos < cell.size() && ascii_space(static_cast<unsigned char>(cell[pos]))) ++pos;
            while (i + 1 < pattern.size() && ascii_space(static_cast<unsigned char>(pattern[i + 1]))) ++i;
        } else {
            if (pos >= cell.size() || cell[pos] != p) return false;
            ++pos;
        }
    }
    return true;
}


}  // namespace

std::size_t count_line_feeds(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0, count = 0;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0Aull;
        const std::uint64_t hits = (~(((x & low7) + low7) | x | low7)) >> 7;  // 1 in the low bit of each match
        count += static_cast<std::size_t>((hits * 0x0101010101010101ull) >> 56);
    }
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

std::string_view trim_unicode(std::string_view s) {
    while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
    while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

std::string_view trim_ascii(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<CivilTime> parse_time(std::string_view cell, std::string_view pattern) {
    Fields f;
    std::size_t pos = 0;
    if (!match(cell, pos, pattern, f, 0) || pos != cell.size()) return std::nullopt;
    // The 12-hour clock needs its half of the day; without %p the hour is not known.
    if (!f.hour && f.hour12) {
        if (!f.pm) return std::nullopt;
        f.hour = *f.hour12 % 12 + (*f.pm ? 12 : 0);
    }
    if (f.day_of_year && f.year) {
        if (!is_valid_date(*f.year, 1, 1) || *f.day_of_year > (is_leap_year(*f.year) ? 366u : 365u)) return std::nullopt;
        const Date date = civil_from_days(days_from_civil(Date{*f.year, 1, 1}) + *f.day_of_year - 1);
        // A month and day given beside the day of the year must name the same day.
        if ((f.month && *f.month != date.month) || (f.day && *f.day != date.day)) return std::nullopt;
        f.month = date.month;
        f.day = date.day;
    }
    if (!f.year || !f.month || !f.day || !f.hour || !f.minute) return std::nullopt;
    CivilTime t;
    t.date = Date{*f.year, *f.month, *f.day};
    t.hour = *f.hour;
    t.minute = *f.minute;
    t.second = f.second.value_or(0);
    t.nanos = f.nanos.value_or(0);
    if (!is_valid_civil(t)) return std::nullopt;
    return t;
}

namespace {
const Instant kLowest = to_instant(CivilTime{Date{kMinYear, 1, 1}, 0, 0, 0, 0});
const Instant kHighest = to_instant(CivilTime{Date{kMaxYear, 12, 31}, 23, 59, 59, 0});
}  // namespace

std::optional<Instant> local_to_utc(const CivilTime& local, std::int32_t offset_seconds) {
    const Instant utc = to_instant(local).plus_seconds(-static_cast<std::int64_t>(offset_seconds));
    if (utc < kLowest || utc > kHighest) return std::nullopt;
    return utc;
}

std::string plain_decimal(double value) {
    char buffer[400];  // the largest double has 309 integer digits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

std::uint64_t saturate_u64(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

std::uint32_t saturate_u32(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

bool is_valid_text(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull) break;
        }
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
        if (i == n) break;
        // A run of bytes above 127 is checked alone: an ASCII byte always ends a character,
        // so the runs are valid exactly when the whole text is.
        std::size_t end = i;
        while (end < n && static_cast<unsigned char>(p[end]) >= 0x80) ++end;
        if (!text::is_valid_utf8(bytes.substr(i, end - i))) return false;
        i = end;
    }
    return true;
}

std::string message_text(std::string_view cell) {
    return text::is_valid_utf8(cell) ? std::string(cell) : text::utf8_lossy(cell);
}

std::string off_earth_reason(double lat, double lon) {
    return fmt::format("координаты вне Земли: {}, {}", plain_decimal(lat), plain_decimal(lon));
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ' ';
        out += texts[i];
    }
    return out;
}

}  // namespace gas_core::devices::detail
