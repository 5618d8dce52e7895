#pragma once
// The XML of the document part: the text templates and the body of every block kind, with
// the pictures it draws.

#include <gas_report/docx/docx.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gas_report::docx {

// Text for XML character data and attribute values: "&", "<", ">" and the double quote
// escaped; the characters XML 1.0 forbids (the C0 controls but tab, line feed and carriage
// return, and U+FFFE, U+FFFF) dropped, so no user text can make the package unreadable.
std::string esc(std::string_view text);

// One run: bold, the muted grey, the size in half-points; line feeds become breaks.
std::string run(std::string_view text, bool bold, float size, bool muted);
// One paragraph holding one run; spacing before and after in twips.
std::string para(std::string_view text, Align align, bool bold, float size, bool muted, std::uint32_t before,
                 std::uint32_t after);
// One fixed-layout table of the given column widths around the rows' XML, followed by a
// small empty paragraph so that consecutive tables never merge.
std::string table(std::span<const std::int64_t> widths, std::string_view rows, bool bordered);

// The pictures met while the body is written, in document order; picture n (from 1) is
// the part "word/media/image{n}.jpeg". A picture drawn again (the same bytes, as a photo
// shown on several cards) refers to its first part, so the package holds it once; each
// drawing still has its own number, as the drawing ids must differ.
struct Media {
    struct Entry {
        std::string file_name;  // "image{n}.jpeg"
        std::string_view jpeg;  // the document's bytes, which outlive the package build
    };
    std::vector<Entry> entries;
    std::size_t drawings = 0;  // drawn so far

    // The run of an inline picture `width_mm` wide, keeping the image's aspect ratio;
    // appends the picture unless its bytes are there already.
    std::string drawing(const Image& image, double width_mm);

private:
    std::multimap<std::size_t, std::size_t> by_size_;  // byte count → entry
};

// The XML of every block in order.
std::string body(const Document& document, Media& media);

}  // namespace gas_report::docx
