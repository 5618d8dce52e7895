#include "model/printable.hpp"

#include "model/utf8.hpp"

#include <gas_core/base/text.hpp>

namespace gas_report {

namespace {

// Characters that print nothing, or print something else than the writer meant: controls,
// and the format characters that only steer other software (direction, joining, hidden
// breaks). Pasted text brings them in unseen; the PDF would draw each as "?", and a bidi
// override would turn the rest of a line around in a reader that obeys it.
bool dropped(char32_t c) {
    if (c < 0x20) return c != '\n';
    if (c >= 0x7F && c <= 0x9F) return true;
    if (c < 0xAD) return false;
    return c == 0xAD                                           // soft hyphen: no hyphenation here, so never visible
           || c == 0x061C                                      // Arabic letter mark
           || c == 0x180E                                      // Mongolian vowel separator
           || (c >= 0x200B && c <= 0x200F)                     // zero-width space, joiners, direction marks
           || (c >= 0x2028 && c <= 0x202E)                     // line and paragraph separators, embeddings, overrides
           || (c >= 0x2060 && c <= 0x2064)                     // word joiner, invisible operators
           || (c >= 0x2066 && c <= 0x206F)                     // isolates and the deprecated format controls
           || c == 0xFEFF                                      // byte-order mark, zero-width no-break space
           || (c >= 0xFFF9 && c <= 0xFFFB)                     // interlinear annotation marks
           || c == 0xFFFE || c == 0xFFFF                       // noncharacters, which XML forbids
           || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);  // tags
}

void clean(std::string& text) { text = printable(text); }
void clean(std::optional<std::string>& text) {
    if (text) clean(*text);
}
void clean(std::vector<std::string>& texts) {
    for (auto& t : texts) clean(t);
}
void clean(std::vector<TextPair>& rows) {
    for (auto& [first, second] : rows) {
        clean(first);
        clean(second);
    }
}

void clean(blocks::Approval& b) { clean(b.lines); }
void clean(blocks::Title& b) {
    clean(b.text);
    clean(b.subtitle);
}
void clean(blocks::PlaceDate& b) {
    clean(b.place);
    clean(b.date);
}
void clean(blocks::Heading& b) { clean(b.text); }
void clean(blocks::Paragraph& b) { clean(b.text); }
void clean(blocks::Note& b) { clean(b.text); }
void clean(blocks::Fields& b) { clean(b.rows); }
void clean(blocks::Table& b) {
    clean(b.headers);
    for (auto& row : b.rows) clean(row);
}
void clean(blocks::Picture& b) { clean(b.caption); }
void clean(blocks::PicturePair& b) {
    clean(b.left.second);
    if (b.right) clean(b.right->second);
}
void clean(blocks::Signatures& b) { clean(b.rows); }
void clean(blocks::PageBreak&) {}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_char(text, i);
        if (c == '\t') {
            out.push_back(' ');  // a tab between words must not join them
        } else if (dropped(c)) {
            continue;
        } else if (c == 0xFFFD && i - start == 1) {
            gas_core::text::append_utf8(out, c);  // a byte that starts no sequence
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

Document printable(const Document& document) {
    Document out = document;
    clean(out.title);
    for (auto& block : out.blocks) std::visit([](auto& b) { clean(b); }, block);
    return out;
}

}  // namespace gas_report
