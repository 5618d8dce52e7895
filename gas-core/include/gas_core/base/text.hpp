#pragma once
// Text helpers shared by the readers of outside files.

#include <cstdint>
#include <string>
#include <string_view>

namespace gas_core::text {

// Decodes bytes as UTF-8, putting U+FFFD in place of each maximal invalid subpart (the
// Unicode "best practice" also used by web browsers), so every byte sequence yields text.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// True for the 25 code points with the Unicode White_Space property (U+FEFF is not one).
bool is_unicode_space(char32_t c);
// Removes White_Space code points from both ends. The input must be valid UTF-8.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// ASCII-only lower-casing (for extensions and keywords).
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace gas_core::text
