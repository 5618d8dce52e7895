// The numeric cell rule, and the conversions of a cell's number into a reading's fields.

#include <gas_core/devices/cell_numbers.hpp>

#include "cell_numbers_internal.hpp"
#include "cells.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace gas_core::devices {

namespace {

// True when `s` is a whole decimal number: [+-]? (d+ .? d* | . d+) ([eE] [+-]? d+)?
// The grammar is checked by hand because from_chars alone would also take "inf", "nan"
// and hex-like forms, and stops early at "1e" without saying so.
bool is_decimal_syntax(std::string_view s, bool& exponent_seen, long& exponent_hint) {
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return false;
    exponent_seen = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i] == '-', ++i;
        std::size_t digits = 0;
        long e = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            if (e < 100000) e = e * 10 + (s[i] - '0');
            ++i, ++digits;
        }
        if (digits == 0) return false;
        exponent_seen = true;
        exponent_hint = negative ? -e : e;
    }
    return i == n;
}

std::optional<double> read_decimal(std::string_view s) {
    if (double v; detail::read_simple_decimal(s, v)) return v;
    bool exponent_seen = false;
    long exponent = 0;
    if (!is_decimal_syntax(s, exponent_seen, exponent)) return std::nullopt;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negative = false;
    if (*first == '+' || *first == '-') negative = *first == '-', ++first;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike. A number whose magnitude is
        // below the smallest subnormal is a finite zero; only overflow is not finite.
        // Tell them apart by the position of the first significant digit.
        long magnitude = 0;  // decimal exponent of the leading significant digit
        bool found = false;
        long pos = 0;
        long point = -1;
        for (const char* p = first; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                point = pos;
                continue;
            }
            if (!found && *p != '0') {
                found = true;
                magnitude = pos;
            }
            ++pos;
        }
        if (point < 0) point = pos;
        magnitude = point - magnitude - 1 + (exponent_seen ? exponent : 0);
        if (!found || magnitude < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != last) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::optional<double> number(std::string_view cell) {
    // Most cells are plain ASCII without surrounding blanks; trim only when needed.
    std::string_view s = cell;
    if (s.empty()) return std::nullopt;
    const auto edge = [](unsigned char c) { return c <= ' ' || c >= 0x80; };
    if (edge(static_cast<unsigned char>(s.front())) || edge(static_cast<unsigned char>(s.back()))) {
        s = detail::trim_unicode(s);
    } else if (double v; detail::read_simple_decimal(s, v)) {
        return v;  // the common cell: no blanks, a plain number (a comma alone reads as a point)
    }
    if (s.empty()) return std::nullopt;
    if (auto v = read_decimal(s)) return v;
    if (s.find(',') == std::string_view::npos) return std::nullopt;
    // A decimal comma: the same text with every comma read as a point.
    char buffer[64];
    std::string heap;
    char* out = buffer;
    if (s.size() > sizeof buffer) {
        heap.assign(s);
        out = heap.data();
    } else {
        std::copy(s.begin(), s.end(), buffer);
    }
    std::replace(out, out + s.size(), ',', '.');
    return read_decimal(std::string_view(out, s.size()));
}

}  // namespace gas_core::devices

namespace gas_core::devices::detail {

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

}  // namespace gas_core::devices::detail
