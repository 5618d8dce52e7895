/*
 * Turns a complete string into a double, or into nothing when the text does not match in full. A
 * scan by hand checks the shape first: optional sign, digits with an optional point, optional
 * exponent. Then std::from_chars computes the magnitude and the sign goes on last. Values outside
 * the range of double become infinity or zero instead of a failure.
 */
#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace gas_core {

std::optional<double> parse_number(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The sign is cut off here because std::from_chars does not accept a leading plus.
    const std::string_view body = s.substr(i);
    if (text::iequals_ascii(body, "inf") || text::iequals_ascii(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (text::iequals_ascii(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, a lone "." does not.
    if (digits == 0) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double value = 0;
    const char* first = body.data();
    const char* last = s.data() + n;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars says the same for overflow and underflow: tell them apart by the
        // decimal exponent of the first significant digit.
        long pos = 0, point = -1, lead = -1;
        const char* p = first;
        for (; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                point = pos;
                continue;
            }
            if (lead < 0 && *p != '0') lead = pos;
            ++pos;
        }
        if (point < 0) point = pos;
        long exponent = 0;
        if (p < last) {
            ++p;
            bool eneg = false;
            if (*p == '+' || *p == '-') eneg = *p++ == '-';
            for (; p < last; ++p)
                if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            if (eneg) exponent = -exponent;
        }
        // For "1e400", point is 1 and lead 0, giving 400 and infinity; for "0.001e-400", point is
        // 1 and lead 3, giving -403 and zero.
        const long magnitude = lead < 0 ? -1 : point - lead - 1 + exponent;
        if (magnitude < 0) value = 0.0;
        else value = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace gas_core
