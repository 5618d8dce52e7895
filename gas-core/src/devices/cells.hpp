#pragma once
// Trimming and cutting the cells and lines of a log, and checking their text (private to the
// devices module).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace gas_core::devices::detail {

// Space, tab, line feed, vertical tab, form feed and return: the ASCII part of White_Space,
// and the blanks a time pattern's blank stands for.
inline bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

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

// The ASCII blanks of delimited records: space, tab, line feed, form feed, return.
inline bool record_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Trims the record blanks at both ends of a cell.
std::string_view trim_ascii_edges(std::string_view s);
inline std::string_view trim_ascii(std::string_view s) {
    if (s.empty() || (!record_blank(s.front()) && !record_blank(s.back()))) return s;
    return trim_ascii_edges(s);
}

// Whether bytes are valid UTF-8, with a quick pass over the ASCII that makes up most logs.
bool is_valid_text(std::string_view bytes);

// Cell text for a message: malformed UTF-8 replaced so the message stays valid text.
std::string message_text(std::string_view cell);

// Line feeds in a text.
std::size_t count_line_feeds(std::string_view text);

}  // namespace gas_core::devices::detail
