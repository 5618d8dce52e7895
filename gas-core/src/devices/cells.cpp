// Trimming the cells and lines of a log, and checking their text.

#include "cells.hpp"

#include <gas_core/base/text.hpp>

#include <cstring>

namespace gas_core::devices::detail {

namespace {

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
            return 3;                                          // U+2000..200A, 2028, 2029, 202F
        if (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
        if (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Length of the White_Space character that ends `s`, or 0.
std::size_t space_at_end(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(static_cast<unsigned char>(s.back()))) return 1;
    // The tail is accepted when the character at its start fills it exactly. For a text ending in
    // " ab" the three-byte tail starts with a space, but space_at_start gives 1, not 3, so nothing
    // is trimmed.
    for (std::size_t len : {2u, 3u}) {
        if (s.size() >= len && space_at_start(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

}  // namespace

// Counts eight bytes at a time with plain integer arithmetic, then the last zero to seven bytes
// one by one. The words are loaded with memcpy, so the text needs no alignment, and the byte order
// does not matter because only the number of matches is used.
std::size_t count_line_feeds(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0, count = 0;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A byte equal to the line feed, 0x0A, becomes zero; other bytes become non-zero.
        const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0Aull;
        // Adding 0x7F to the low seven bits sets the top bit unless they are all zero, and cannot
        // carry into the next byte. A byte of 0x00 gives 0x7F, whose complement is 0x80 and shifts
        // to 1; a byte of 0x01 gives 0xFF in the end and so 0.
        const std::uint64_t hits = (~(((x & low7) + low7) | x | low7)) >> 7;  // 1 in the low bit of each match
        // The multiplication adds all eight bytes together in the top byte. The sum is at most 8,
        // so it cannot overflow that byte.
        count += static_cast<std::size_t>((hits * 0x0101010101010101ull) >> 56);
    }
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

// Removes one whole character per turn, never part of a multi-byte one. The result is a view into
// the caller's bytes, empty if the text was all blanks.
std::string_view trim_unicode(std::string_view s) {
    while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
    while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

std::string_view trim_ascii_edges(std::string_view s) {
    while (!s.empty() && record_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && record_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Passes quickly over ASCII, 32 and then 8 bytes at a time, and hands just the stretches between
// to the full UTF-8 check. Empty text is valid.
bool is_valid_text(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 32 <= n; i += 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
            // The mask gathers the top bit of each byte, set for bytes above 127. On a hit i stays
            // at the start of the block, and the smaller loops below find the exact byte.
            if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
        }
#endif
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

// Valid text is copied unchanged; a cell with broken UTF-8 still yields a message instead of being
// refused.
std::string message_text(std::string_view cell) {
    return text::is_valid_utf8(cell) ? std::string(cell) : text::utf8_lossy(cell);
}

}  // namespace gas_core::devices::detail
