#pragma once
// The text filter every consumer of a document applies before it sets a text.

#include <gas_report/model/model.hpp>

#include <string>
#include <string_view>

namespace gas_report {

// A text as every consumer of a document sets it: the characters that print nothing or
// print wrong are dropped, so that no text shows a stray "?" in the PDF, a hidden mark in the
// DOCX, or runs backwards. Dropped are the C0 controls but the line feed (a tab becomes a
// space), DEL and the C1 controls, the soft hyphen, and the format characters: the bidi
// marks, embeddings, overrides and isolates, zero-width spaces and joiners, the word joiner
// and invisible operators, the line and paragraph separators, the byte-order mark, the
// interlinear annotation marks and the tag characters, and the noncharacters U+FFFE and
// U+FFFF. A byte that starts no UTF-8 sequence becomes U+FFFD. Letters a font lacks stay:
// the PDF shows them as "?".
std::string printable(std::string_view text);
// The document with `printable` applied to every text it prints (picture sources, which
// name files, stay as they are); the pictures' bytes are shared, not copied.
Document printable(const Document& document);

}  // namespace gas_report
