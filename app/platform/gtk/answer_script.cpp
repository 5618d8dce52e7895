/*
 * Cuts UTF-8 text at character boundaries and wraps a piece in a JavaScript call; nothing is kept
 * between calls, so the caller passes each returned end back as the next start.
 */
#include "answer_script.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace gas_platform_gtk {

namespace {

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t piece_end(std::string_view text, std::size_t from, std::size_t size) {
    if (from >= text.size()) return text.size();
    // A size of 0 counts as 1. For "aé" (3 bytes) with size 2, end starts on the second byte of é
    // and steps back to 1.
    std::size_t end = std::min(text.size(), from + std::max<std::size_t>(size, 1));
    while (end < text.size() && end > from && continues_character(text[end])) --end;
    if (end == from) {
        // A character longer than the piece: it goes whole.
        end = from + 1;
        while (end < text.size() && continues_character(text[end])) ++end;
    }
    return end;
}

std::string answer_script(std::string_view function, std::uint64_t token, std::string_view text) {
    std::string script = fmt::format("window.{}({},\"", function, token);
    script.reserve(script.size() + text.size() + text.size() / 16 + 8);
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // These four are ASCII, so a byte scan cannot mistake part of a longer UTF-8 character for
        // one.
        if (c != '"' && c != '\\' && c != '\n' && c != '\r') continue;
        script.append(text, from, i - from);
        script += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '"' ? "\\\"" : "\\\\";
        from = i + 1;
    }
    script.append(text, from, text.size() - from);
    script += "\");";
    return script;
}

}  // namespace gas_platform_gtk
