#pragma once
// The numeric cell rule's quick roads, open to the two log readers (private to the devices
// module): most cells of a log are plain decimals read here without the full rule, and the
// conversions of a cell's number into a reading's fields.

#include <gas_core/base/number.hpp>
#include <gas_core/devices/cell_numbers.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

// Plain decimal, the shortest text that reads back to the same value, no exponent and no
// trailing ".0": 95.5, -181, 90.25.
std::string plain_decimal(double value);

// Saturating conversions of a cell's number: fraction dropped, negatives to 0, too large to
// the type's maximum.
std::uint64_t saturate_u64(double value);
std::uint32_t saturate_u32(double value);

}  // namespace gas_core::devices::detail
