/*
 * Checks, repairs, decodes and encodes UTF-8, and trims and compares text. The validity check and
 * the lossy copy share valid_sequence, which knows the exact byte ranges; the trim functions
 * decode with next_code_point, which checks nothing, so they want valid UTF-8. Case handling
 * touches ASCII letters only. The functions keep no state, and the trimmed views point into the
 * caller's text.
 */
#include <gas_core/base/text.hpp>

#include <cstdint>
#include <cstring>

namespace gas_core::text {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or 0 with `bad` set to the length of
// the maximal subpart to replace (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    // lo and hi bound the first continuation byte where the general range is too wide: E0 needs A0
    // or more and F0 needs 90 or more to bar overlong forms, ED stops at 9F to bar surrogates, and
    // F4 at 8F to stay within U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 == 0xE0) {
        need = 2, lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        need = 2;
    } else if (b0 == 0xED) {
        need = 2, hi = 0x9F;
    } else if (b0 == 0xF0) {
        need = 3, lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        need = 3;
    } else if (b0 == 0xF4) {
        need = 3, hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    // k counts the lead byte and the good bytes after it. For E2 82 41 the loop breaks at k = 2,
    // so bad is 2 and the 41 is read again as a character of its own.
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) break;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) break;
    }
    if (k == need + 1) return need + 1;
    bad = k;  // the lead byte plus the continuation bytes that were still valid
    return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Fast path over ASCII runs.
        std::size_t j = i;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
        out.append(s.data() + i, j - i);
        i = j;
        if (i >= s.size()) break;
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(s, i, bad);
        if (n > 0) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            // The whole bad stretch gets one replacement; bad is at least 1, so the loop moves on.
            out += kReplacement;
            i += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Stored records and logs are mostly ASCII: step over it eight bytes at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            // The mask tests the top bit of all eight bytes at once, so the byte order of the word
            // does not matter.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= s.size()) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(s, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2000:
        case 0x2001:
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x2006:
        case 0x2007:
        case 0x2008:
        case 0x2009:
        case 0x200A:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return false;
    }
}

char32_t next_code_point(std::string_view s, std::size_t& pos) {
    // No check is made: s must be valid UTF-8 and pos inside it, at the start of a character. pos
    // moves by the length the lead byte names.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n = 2, 3 or 4. C3 A9 gives (3
    // << 6) | 0x29 = 0xE9.
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n && pos + k < s.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
    }
    pos += n;
    return c;
}

// Surrogates would be encoded like any other value, so the caller has to rule them out, as
// Cursor::string does. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string_view trim_start(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        // The decoder moves next, not pos, so the first character that is not a space stays in the
        // result.
        if (!is_unicode_space(next_code_point(s, next))) break;
        pos = next;
    }
    return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        // The loop below steps back over continuation bytes to the lead byte, so that a space of
        // several bytes, such as U+3000, is decoded whole.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t p = start;
        if (!is_unicode_space(next_code_point(s, p))) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        // Bytes of multi-byte characters are 0x80 or more and never match A to Z, so UTF-8 stays
        // intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace gas_core::text
