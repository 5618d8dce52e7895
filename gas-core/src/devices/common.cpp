// The per-file vocabulary shared by the log readers.

#include <gas_core/devices/devices.hpp>
#include "cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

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
    } else if (double v; detail::read_simple_decimal(s, v) || detail::read_simple_decimal(s, v, ',')) {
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

void Skipped::broken(std::uint64_t line, std::string_view reason) {
    ++broken_rows;
    if (!first_reason) first_reason = fmt::format("строка {}: {}", line, reason);
}

std::vector<std::string> Skipped::into_warnings() {
    std::vector<std::string> out;
    if (no_coordinates > 0) {
        out.push_back(fmt::format("Пропущено строк без координат: {} — прибор ещё не видел спутников.", no_coordinates));
    }
    if (broken_rows > 0) {
        out.push_back(fmt::format("Не удалось прочитать строк: {} (первая — {}).", broken_rows,
                                  first_reason.value_or(std::string())));
    }
    *this = Skipped{};
    return out;
}

std::string ParseError::message() const {
    switch (kind) {
        case Kind::Io: return fmt::format("Не удалось прочитать файл: {}", detail);
        case Kind::Empty: return "Файл пуст.";
        case Kind::Message: break;
    }
    return detail;
}

std::optional<Instant> Flight::started() const {
    if (measurements.empty()) return std::nullopt;
    return std::min_element(measurements.begin(), measurements.end(),
                            [](const Measurement& a, const Measurement& b) { return a.time < b.time; })
        ->time;
}

std::optional<Instant> Flight::ended() const {
    if (measurements.empty()) return std::nullopt;
    return std::max_element(measurements.begin(), measurements.end(),
                            [](const Measurement& a, const Measurement& b) { return a.time < b.time; })
        ->time;
}

}  // namespace gas_core::devices
