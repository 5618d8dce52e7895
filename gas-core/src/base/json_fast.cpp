/*
 * Reads JSON strings and numbers straight from characters and writes numbers straight into a
 * buffer. The Cursor methods move p_ forward and return false on input they do not take; p_ and
 * the output may have changed by then. On the way out, write_number lays out simple values and
 * hands the rest to write_shortest; both write at a given address, return the end and add no NUL.
 * Writer holds its text in out_ up to used_, and the room for a number must be there before it is
 * written.
 */
#include <gas_core/base/json_fast.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>

namespace gas_core::json::fast {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The number of decimal digits of `v` (at least 1).
int digit_count(std::uint64_t v) {
    static constexpr std::uint64_t kPowers[] = {1ULL,
                                                10ULL,
                                                100ULL,
                                                1000ULL,
                                                10000ULL,
                                                100000ULL,
                                                1000000ULL,
                                                10000000ULL,
                                                100000000ULL,
                                                1000000000ULL,
                                                10000000000ULL,
                                                100000000000ULL,
                                                1000000000000ULL,
                                                10000000000000ULL,
                                                100000000000000ULL,
                                                1000000000000000ULL,
                                                10000000000000000ULL,
                                                100000000000000000ULL,
                                                1000000000000000000ULL,
                                                10000000000000000000ULL};
    // An estimate from the bit length, at most one short.
    const int estimate = static_cast<int>((std::bit_width(v | 1) * 1233) >> 12);
    // 999 and 1000 both have 10 bits, so both get the estimate 12330 >> 12 = 3; the comparison
    // with 1000 then leaves 3 for the first and makes 4 for the second. At 64 bits the estimate is
    // 19, the last index of the table.
    return estimate + (v >= kPowers[estimate] ? 1 : 0);
}

bool hex4(const char*& p, const char* end, std::uint32_t& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *p++;
        out <<= 4;
        if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

}  // namespace

// p_ must stand on the opening quote. The text is appended to out, which is not cleared first.
bool Cursor::string(std::string& out) {
    ++p_;  // the opening quote
    while (true) {
        const char* run = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
        out.append(run, static_cast<std::size_t>(p_ - run));
        if (p_ == end_) return false;
        if (*p_ == '"') {
            ++p_;
            return true;
        }
        if (*p_ != '\\') return false;  // an unescaped control character
        if (++p_ == end_) return false;
        switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!hex4(p_, end_, unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(p_, end_, low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // For D83D followed by DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                text::append_utf8(out, static_cast<char32_t>(unit));
                break;
            }
            default: return false;
        }
    }
}

// Checks the JSON grammar and marks the number as first up to p_, since from_chars alone would
// take forms that JSON bars, such as "1." or "inf". whole is true without a point and an exponent,
// so 1e3 is not whole.
bool Cursor::number_text(const char*& first, bool& whole) {
    first = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    // After a leading 0 the whole part ends: for 01, p_ stops on the 1, and the caller has to deal
    // with what follows.
    if (*p_ == '0') ++p_;
    else
        while (p_ != end_ && digit(*p_)) ++p_;
    whole = true;
    if (p_ != end_ && *p_ == '.') {
        whole = false;
        ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        whole = false;
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        while (p_ != end_ && digit(*p_)) ++p_;
    }
    return true;
}

bool Cursor::number(Json& out) {
    const char* first = nullptr;
    bool whole = false;
    if (!number_text(first, whole)) return false;
    // Negative whole numbers become int64 and the others uint64, the split the general parser
    // makes too. One that does not fit, such as 2^64, returns false here.
    if (whole && *first == '-') {
        std::int64_t v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    } else if (whole) {
        std::uint64_t v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    } else {
        double v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    }
    return true;
}

bool Cursor::number(double& out) {
    const char* first = nullptr;
    bool whole = false;
    if (!number_text(first, whole)) return false;
    // Going through the integer makes -0 read as 0.0, the same as a Json integer converted to
    // double; read directly as a double it would be -0.0.
    if (whole) {
        // Whole numbers beyond 64 bits are floats to the general layer: read on as one.
        if (*first == '-') {
            std::int64_t v = 0;
            auto r = std::from_chars(first, p_, v);
            if (r.ec == std::errc{} && r.ptr == p_) {
                out = static_cast<double>(v);
                return true;
            }
        } else {
            std::uint64_t v = 0;
            auto r = std::from_chars(first, p_, v);
            if (r.ec == std::errc{} && r.ptr == p_) {
                out = static_cast<double>(v);
                return true;
            }
        }
    }
    auto r = std::from_chars(first, p_, out);
    return r.ec == std::errc{} && r.ptr == p_ && std::isfinite(out);
}

char* write_number(char* at, double d) {
    if (!std::isfinite(d)) {
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    // Whole numbers below 10^15 come out as their digits and ".0" (the general writer writes
    // them so too; the tests hold the two to the same bytes); -0.0 keeps its own path.
    if (d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d)) &&
        !(d == 0.0 && std::signbit(d))) {
        // The range test above runs first because casting a double outside the int64 range is
        // undefined. 3.0 becomes the digit 3 and then ".0"; -0.0 would lose its sign here.
        char* end = std::to_chars(at, at + 24, static_cast<std::int64_t>(d)).ptr;
        std::memcpy(end, ".0", 2);
        return end + 2;
    }
    return write_shortest(at, d);
}

char* write_shortest(char* at, double d) {
    // d must be finite; write_number sorts out the other values. signbit, unlike d < 0, also
    // catches -0.0.
    if (std::signbit(d)) {
        *at++ = '-';
        d = -d;
    }
    // Zero has to leave here: the loop below that strips trailing zeros would never end on it.
    if (d == 0) {
        std::memcpy(at, "0.0", 3);
        return at + 3;
    }
    // The shortest digits that read back to the same double, the nearest of them when
    // several are as short, then laid out as d * 10^e: plain with ".0" when whole and below
    // 10^15, with a point when the point falls inside or just before the digits (down to
    // 0.0001), else in exponent form with at least two exponent digits.
    const auto decimal = fmt::detail::dragonbox::to_decimal(d);
    std::uint64_t digits = decimal.significand;
    int exponent = decimal.exponent;
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    // The digits (at most 17), right-aligned in `text`: two runs of eight and a first digit,
    // each run's digits split off at once (`eight_digits`), then the leading zeros left out.
    char text[24];
    // With digits 12345678901 the low run is 45678901, high is 123 and fills its run as 00000123,
    // and text[7] is '0'. k is 11, so first points at text + 13, the leading 1.
    const std::uint64_t high = digits / 100000000;
    put_eight(text + 16, eight_digits(static_cast<std::uint32_t>(digits - high * 100000000)));
    put_eight(text + 8, eight_digits(static_cast<std::uint32_t>(high % 100000000)));
    text[7] = static_cast<char>('0' + high / 100000000);
    const int k = digit_count(digits);
    const char* const first = text + sizeof text - k;
    // n is where the point falls, counted from the first digit: 12.5 is digits 125 with exponent
    // -1, so k is 3, n is 2, and two digits stand before the point.
    const int n = k + exponent;
    constexpr int kMinExp = -4;
    constexpr int kMaxExp = 15;
    if (0 < n && n < k && n <= kMaxExp) {
        // The common case: a point among the digits.
        std::memcpy(at, first, static_cast<std::size_t>(n));
        at[n] = '.';
        std::memcpy(at + n + 1, first + n, static_cast<std::size_t>(k - n));
        return at + k + 1;
    }
    // 1200 has digits 12, exponent 2 and n = 4: the digits, two zeros, then ".0".
    if (k <= n && n <= kMaxExp) {
        std::memcpy(at, first, static_cast<std::size_t>(k));
        std::memset(at + k, '0', static_cast<std::size_t>(n - k));
        at[n] = '.';
        at[n + 1] = '0';
        return at + n + 2;
    }
    // 0.00125 has digits 125 and n = -2, so two zeros follow the point before the digits.
    if (kMinExp < n && n <= 0) {
        at[0] = '0';
        at[1] = '.';
        std::memset(at + 2, '0', static_cast<std::size_t>(-n));
        std::memcpy(at + 2 - n, first, static_cast<std::size_t>(k));
        return at + 2 - n + k;
    }
    // One digit stands before the point, so the exponent is n - 1: 1.5e-7 has digits 15 and n = -6
    // and comes out as 1.5e-07, and 1e15 as 1e+15. A single digit gets no point.
    const char* const text_at = first;
    *at++ = text_at[0];
    if (k > 1) {
        *at++ = '.';
        std::memcpy(at, text_at + 1, static_cast<std::size_t>(k - 1));
        at += k - 1;
    }
    *at++ = 'e';
    int e = n - 1;
    if (e < 0) {
        *at++ = '-';
        e = -e;
    } else {
        *at++ = '+';
    }
    if (e >= 100) {
        *at++ = static_cast<char>('0' + e / 100);
        e %= 100;
        *at++ = static_cast<char>('0' + e / 10);
    } else {
        *at++ = static_cast<char>('0' + e / 10);
    }
    *at++ = static_cast<char>('0' + e % 10);
    return at;
}

void append_number(std::string& out, double d) {
    char text[32];
    out.append(text, write_number(text, d));
}

void append_quoted(std::string& out, std::string_view text) { out += write_compact(Json(text)); }

Writer::Writer(std::size_t expected) { make_room(std::max<std::size_t>(expected, 4096)); }

// size is the new size of the whole buffer, not an addition. The callback leaves the added bytes
// unset and the earlier text stays, so used_, not out_.size(), tells how much text there is.
void Writer::make_room(std::size_t size) {
    const char* before = out_.data();
    out_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
    if (out_.data() != before) files::advise_large_block(out_.data(), out_.capacity());
}

void Writer::quoted(std::string_view text) { raw(write_compact(Json(text))); }

void Writer::number(double d) { used_ = static_cast<std::size_t>(write_number(out_.data() + used_, d) - out_.data()); }

void Writer::repeated(double d) {
    std::uint64_t bits;
    // The cache compares bit patterns, not values: 0.0 and -0.0 are equal but have different
    // texts, and a NaN equals nothing.
    std::memcpy(&bits, &d, sizeof bits);
    if (cache_.empty()) cache_.resize(std::size_t{1} << kCacheBits);
    // The shift keeps the top kCacheBits bits, so the index stays within the table. Of two values
    // with the same index, the later one replaces the earlier.
    auto& slot = cache_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kCacheBits)];
    // used is tested as well because 0.0 has all bits zero and could match a slot that was never
    // filled.
    if (slot.used && slot.bits == bits) {
        put(slot.text, slot.size);
        return;
    }
    const auto start = used_;
    number(d);
    const auto size = used_ - start;
    // A text too long for the slot is not kept; the slot then still holds its earlier, matching
    // pair.
    if (size <= sizeof slot.text) {
        std::memcpy(slot.text, out_.data() + start, size);
        slot.size = static_cast<std::uint8_t>(size);
        slot.bits = bits;
        slot.used = true;
    }
}

}  // namespace gas_core::json::fast
