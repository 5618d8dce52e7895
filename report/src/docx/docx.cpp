// The DOCX package: fixed XML templates filled in by plain string building, no whitespace
// between elements. Child elements are written in the order the WordprocessingML schema
// requires, which Word checks and other readers forgive.

#include "docx/docx_internal.hpp"

#include "docx/zip.hpp"
#include "model/printable.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

namespace gas_report::docx {

namespace {

// The string is copied to the front of each XML part before anything else is appended, because XML
// allows nothing, not even a space, ahead of the declaration.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// Each piece starts with a space because the whole is appended straight after "<w:document" or
// "<w:ftr". The prefixes used inside a picture, a and pic, are not here; Media::drawing declares
// them on its own elements.
constexpr std::string_view kWordNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")";
// Ends with a slash so that a kind such as "styles", "footer" or "image" can be appended directly.
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Width between the page margins in twips (1/1440 inch), about 165 mm: the page in document_part
// leaves 11906 - 1701 - 850 = 9355. The literal column widths below add up to this value, and the
// right tab of PlaceDate and the 165.0 in Picture repeat it, so a change of margins touches all of
// them.
constexpr std::int64_t kTextWidth = 9354;
constexpr double kMillimetre = 36000.0;  // EMU

std::string num(std::int64_t v) { return std::to_string(v); }

// A float or double cut toward zero into the signed 64-bit range; NaN gives 0.
std::int64_t cut(double v) {
    // Casting NaN or an out-of-range double to an integer is undefined behaviour, so these cases
    // are answered before the cast.
    if (std::isnan(v)) return 0;
    // The literal rounds to 2^63 as a double, the first value that no longer fits, hence >= and
    // not >.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// WordprocessingML gives font sizes in half-points: 12 becomes 24, and 10.3 becomes 20.6, rounded
// to 21. NaN and out-of-range sizes are handled as in cut, since the cast would be undefined for
// them too.
std::int32_t half_points(float size) {
    const float h = std::round(size * 2.0f);
    if (std::isnan(h)) return 0;
    if (h >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (h <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(h);
}

// The returned words are the schema's values for w:jc, where justified text is called "both". A
// value outside the four enumerators falls through to left.
std::string_view jc(Align align) {
    switch (align) {
        case Align::Left: return "left";
        case Align::Center: return "center";
        case Align::Right: return "right";
        case Align::Justify: return "both";
    }
    return "left";
}

// Chooses the row properties in row(). Header rows repeat at the top of each page the table runs
// onto, Body rows are not split across pages, and Plain rows, used for the borderless layout
// tables, get no properties.
enum class RowKind { Header, Body, Plain };

// Content is inserted as it stands, so it must be finished, escaped XML. It must also end with a
// paragraph, because a table cell without one is invalid; that is why even an empty cell is given
// para("").
std::string cell(std::int64_t width, std::string_view content, bool header) {
    std::string out = R"(<w:tc><w:tcPr><w:tcW w:w=")" + num(width) + R"(" w:type="dxa"/>)";
    if (header) out += R"(<w:shd w:val="clear" w:color="auto" w:fill="E9F0F2"/>)";
    out += "</w:tcPr>";
    out += content;
    out += "</w:tc>";
    return out;
}

std::string row(RowKind kind, std::string_view cells) {
    std::string out = "<w:tr>";
    if (kind == RowKind::Header) out += "<w:trPr><w:tblHeader/></w:trPr>";
    if (kind == RowKind::Body) out += "<w:trPr><w:cantSplit/></w:trPr>";
    out += cells;
    out += "</w:tr>";
    return out;
}

// The visitor that body() applies to each block: the overload for the block's type appends its XML
// to `out`, and pictures are registered in `media` on the way. It holds references, so both must
// outlive it. A new block kind needs its own overload here for std::visit to compile.
struct Body {
    std::string& out;
    Media& media;

    // The left indent of 5144 twips leaves a column 9354 - 5144 = 4210 twips wide at the right of
    // the page. The empty paragraph that closes the block is written even when there are no lines.
    void operator()(const blocks::Approval& b) {
        for (const auto& line : b.lines) {
            out += R"(<w:p><w:pPr><w:spacing w:after="0"/><w:ind w:left="5144"/></w:pPr>)";
            out += run(line, false, 12, false);
            out += "</w:p>";
        }
        out += para("", Align::Left, false, 12, false, 0, 0);
    }
    void operator()(const blocks::Title& b) {
        out += para(b.text, Align::Center, true, 14, false, 240, 60);
        if (b.subtitle) out += para(*b.subtitle, Align::Center, false, 12, false, 0, 240);
    }
    // One paragraph holds both texts: the tab run jumps to a right-aligned stop at the text width,
    // so the date ends at the right margin however long the place is. An empty place leaves a line
    // to fill in by hand.
    void operator()(const blocks::PlaceDate& b) {
        out += R"(<w:p><w:pPr><w:tabs><w:tab w:val="right" w:pos="9354"/></w:tabs><w:spacing w:after="240"/></w:pPr>)";
        out += run(b.place.empty() ? std::string_view("г. ____________") : std::string_view(b.place), false, 12, false);
        out += "<w:r><w:tab/></w:r>";
        out += run(b.date, false, 12, false);
        out += "</w:p>";
    }
    void operator()(const blocks::Heading& b) {
        // keepNext holds the heading on the same page as the start of the block after it, so it is
        // not stranded at the foot of a page.
        out += R"(<w:p><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/></w:pPr>)";
        out += run(b.text, true, 12, false);
        out += "</w:p>";
    }
    void operator()(const blocks::Paragraph& b) { out += para(b.text, b.align, b.bold, 12, false, 0, 120); }
    void operator()(const blocks::Note& b) { out += para(b.text, Align::Justify, false, 10, true, 0, 120); }
    void operator()(const blocks::Fields& b) {
        std::string rows;
        for (const auto& [label, value] : b.rows) {
            rows += row(RowKind::Plain, cell(3367, para(label, Align::Left, false, 12, true, 0, 40), false) +
                                            cell(5987, para(value, Align::Left, false, 12, false, 0, 40), false));
        }
        // Repeats the widths given to the cells above, 3367 + 5987 = 9354. The table layout is
        // fixed, so the grid and the cells have to agree.
        const std::int64_t widths[] = {3367, 5987};
        out += table(widths, rows, false);
    }
    // Column widths come as fractions of the text width and are cut to whole twips: 0.25 gives
    // 2338.5, so 2338. The cuts can leave the table a few twips narrower than the text.
    void operator()(const blocks::Table& b) {
        std::vector<std::int64_t> widths;
        widths.reserve(b.widths.size());
        for (float f : b.widths) widths.push_back(cut(static_cast<double>(kTextWidth) * static_cast<double>(f)));
        std::string rows;
        std::string cells;
        // The number of widths limits the columns: with three widths, a fourth header is dropped
        // rather than read past the end, and two headers give two cells. Data rows follow the same
        // rule.
        for (std::size_t i = 0; i < std::min(b.headers.size(), widths.size()); ++i) {
            cells += cell(widths[i], para(b.headers[i], Align::Left, true, 10, false, 0, 0), true);
        }
        rows += row(RowKind::Header, cells);
        for (const auto& data : b.rows) {
            cells.clear();
            for (std::size_t i = 0; i < std::min(data.size(), widths.size()); ++i) {
                cells += cell(widths[i], para(data[i], Align::Left, false, 10, false, 0, 0), false);
            }
            rows += row(RowKind::Body, cells);
        }
        out += table(widths, rows, true);
    }
    void operator()(const blocks::Picture& b) {
        // The wanted width in millimetres, as a share of the 165 mm between the margins.
        double w = static_cast<double>(b.width_frac) * 165.0;
        // The lower bound of 1 on the pixel width avoids a division by zero for an image whose
        // width is 0.
        const double h = w * static_cast<double>(b.image.height) / std::max(static_cast<double>(b.image.width), 1.0);
        // A picture taller than 150 mm is narrowed until it is 150 mm high. At full width an image
        // of 1000 by 2000 pixels would be 165 by 330 mm; w becomes 150 / 330 * 165 = 75, and
        // drawing() derives the height of 150 from it.
        if (h > 150.0) w = 150.0 / h * w;
        // keepNext ties the picture to the caption paragraph written after it.
        out += R"(<w:p><w:pPr><w:keepNext/><w:spacing w:before="120" w:after="60"/><w:jc w:val="center"/></w:pPr>)";
        out += media.drawing(b.image, w);
        out += "</w:p>";
        out += para(b.caption, Align::Center, false, 10, true, 0, 200);
    }
    // A borderless table with one row and two halves of the text width. Half is 4677 twips, about
    // 82.5 mm, and the cell margins set in table() take about 1 mm on each side, so a picture of
    // 78.5 mm fits. Unlike Picture, the height is not limited here.
    void operator()(const blocks::PicturePair& b) {
        const auto picture_cell = [&](const CaptionedImage& picture) {
            std::string content = R"(<w:p><w:pPr><w:spacing w:after="40"/><w:jc w:val="center"/></w:pPr>)";
            content += media.drawing(picture.first, 78.5);
            content += "</w:p>";
            content += para(picture.second, Align::Center, false, 9, true, 0, 0);
            return cell(4677, content, false);
        };
        std::string cells = picture_cell(b.left);
        // Without a right picture the cell is still written, empty, so that the row matches the
        // two-column grid and the left picture keeps its place.
        cells += b.right ? picture_cell(*b.right) : cell(4677, para("", Align::Left, false, 10, false, 0, 0), false);
        const std::int64_t widths[] = {4677, 4677};
        out += table(widths, row(RowKind::Plain, cells), false);
    }
    // Each row has the role, a line to sign on with a small label beneath, and the name or a blank
    // line. The first paragraph of each cell has the same 360 twips before it, which keeps the
    // three texts level. The widths add up to 9354.
    void operator()(const blocks::Signatures& b) {
        std::string rows;
        for (const auto& [role, name] : b.rows) {
            std::string cells = cell(4209, para(role, Align::Left, false, 12, false, 360, 0), false);
            cells += cell(2525,
                          para("________________", Align::Center, false, 12, false, 360, 0) +
                              para("подпись", Align::Center, false, 8, true, 0, 0),
                          false);
            cells += cell(2620,
                          para(name.empty() ? std::string_view("____________________") : std::string_view(name),
                               Align::Left, false, 12, false, 360, 0),
                          false);
            rows += row(RowKind::Plain, cells);
        }
        const std::int64_t widths[] = {4209, 2525, 2620};
        out += table(widths, rows, false);
    }
    void operator()(const blocks::PageBreak&) { out += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"; }
};

// The Override paths must match the part names in render(), with a leading slash added, and the
// "jpeg" default covers the pictures by the extension Media gives them. A new XML part of another
// type needs its own Override.
std::string content_types() {
    std::string x(kDeclaration);
    x +=
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
        R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
        R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
        R"(</Types>)";
    return x;
}

// The entry point of the package: a reader finds the main document and the core properties through
// these targets, which are relative to the package root and must match the names in render().
std::string package_relationships() {
    std::string x(kDeclaration);
    x +=
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        R"(</Relationships>)";
    return x;
}

// The section properties must be the last child of w:body, so they follow the blocks. They set an
// A4 page in twips and refer to the footer by rIdFooter, the id that document_relationships
// defines.
std::string document_part(std::string_view body_xml) {
    std::string x(kDeclaration);
    x.reserve(body_xml.size() + 1024);
    x += "<w:document";
    x += kWordNamespaces;
    x += "><w:body>";
    x += body_xml;
    x +=
        R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdFooter"/><w:pgSz w:w="11906" w:h="16838"/>)"
        R"(<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="709" w:footer="567" w:gutter="0"/>)"
        R"(</w:sectPr></w:body></w:document>)";
    return x;
}

// Defaults for whatever a run or paragraph leaves unset: 24 half-points is 12 pt, and a line value
// of 264 with the "auto" rule means 264/240 = 1.1 lines. The table style's side margins of 108
// twips are overridden by the 57 that table() writes.
std::string styles_part() {
    std::string x(kDeclaration);
    x +=
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
        R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="Times New Roman" w:cs="Times New Roman"/>)"
        R"(<w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="ru-RU"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="table" w:default="1" w:styleId="a1"><w:name w:val="Normal Table"/><w:tblPr><w:tblCellMar>)"
        R"(<w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>)"
        R"(<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
        R"(</w:styles>)";
    return x;
}

std::string footer_part() {
    // The stored result of both fields, a placeholder "1" that a word processor replaces with the
    // real number when it lays out the pages. Size 16 is in half-points and matches the 8 pt text
    // around it.
    const std::string field_run = R"(<w:r><w:rPr><w:sz w:val="16"/></w:rPr><w:t>1</w:t></w:r>)";
    std::string x(kDeclaration);
    x += "<w:ftr";
    x += kWordNamespaces;
    x += R"(><w:p><w:pPr><w:jc w:val="center"/></w:pPr>)";
    x += run("Страница ", false, 8, true);
    x += R"(<w:fldSimple w:instr=" PAGE ">)" + field_run + "</w:fldSimple>";
    x += run(" из ", false, 8, true);
    x += R"(<w:fldSimple w:instr=" NUMPAGES ">)" + field_run + "</w:fldSimple>";
    x += "</w:p></w:ftr>";
    return x;
}

// Call it after body() has filled `media`, otherwise the pictures have no relationship to resolve.
// Targets are relative to the word folder, where the document part lies.
std::string document_relationships(const Media& media) {
    std::string x(kDeclaration);
    x += R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    x +=
        R"(<Relationship Id="rIdStyles" Type=")" + std::string(kRelationshipTypes) + R"(styles" Target="styles.xml"/>)";
    x += R"(<Relationship Id="rIdFooter" Type=")" + std::string(kRelationshipTypes) +
         R"(footer" Target="footer1.xml"/>)";
    // Ids count from 1 while the vector counts from 0. The id rIdImg{n} must be the one
    // Media::drawing puts in r:embed for the same entry.
    for (std::size_t n = 1; n <= media.entries.size(); ++n) {
        x += R"(<Relationship Id="rIdImg)" + num(static_cast<std::int64_t>(n)) + R"(" Type=")" +
             std::string(kRelationshipTypes) + R"(image" Target="media/)" + media.entries[n - 1].file_name + R"("/>)";
    }
    x += "</Relationships>";
    return x;
}

std::string core_part(std::string_view title) {
    std::string x(kDeclaration);
    x += R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")"
         R"( xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)";
    // The title is the one piece of document text in this part, so it is escaped here and not by
    // run().
    x += esc(title);
    x += "</dc:title><dc:creator>Calvetrum Gas</dc:creator></cp:coreProperties>";
    return x;
}

}  // namespace

// Works byte by byte, which is enough for UTF-8: each character treated specially is ASCII or the
// one three-byte pattern below, and other multi-byte sequences are copied unchanged. The
// `continue` in the switch goes on to the next byte of the loop.
std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below, which would strip all Cyrillic text; hence the unsigned value.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            default: break;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // Together with the loop's own increment this skips all three bytes of the character.
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The text is split before it is escaped, and each piece gets its own w:t with a w:br between:
// "a\nb" gives a, a break, b. Empty text still gives one empty w:t, and a trailing line feed ends
// in a break and an empty w:t.
std::string run(std::string_view text, bool bold, float size, bool muted) {
    const std::string h = num(half_points(size));
    std::string out = "<w:r><w:rPr>";
    if (bold) out += "<w:b/>";
    if (muted) out += R"(<w:color w:val="5C7378"/>)";
    out += R"(<w:sz w:val=")" + h + R"("/><w:szCs w:val=")" + h + R"("/></w:rPr>)";
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find('\n', start);
        const auto piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // Without xml:space="preserve" a reader may trim the spaces at the ends, such as the one
        // after "Страница " in the footer.
        out += R"(<w:t xml:space="preserve">)";
        out += esc(piece);
        out += "</w:t>";
        if (at == std::string_view::npos) break;
        out += "<w:br/>";
        start = at + 1;
    }
    out += "</w:r>";
    return out;
}

// Line feeds in the text stay inside this one paragraph as breaks, so the spacing applies once
// around the whole text and not to each line.
std::string para(std::string_view text, Align align, bool bold, float size, bool muted, std::uint32_t before,
                 std::uint32_t after) {
    std::string out = R"(<w:p><w:pPr><w:spacing w:before=")" + std::to_string(before) + R"(" w:after=")" +
                      std::to_string(after) + R"("/><w:jc w:val=")" + std::string(jc(align)) + R"("/></w:pPr>)";
    out += run(text, bold, size, muted);
    out += "</w:p>";
    return out;
}

// `rows` is finished XML from row() and is not checked against `widths`; the caller must use the
// same widths for its cells. The table's total width is their sum.
std::string table(std::span<const std::int64_t> widths, std::string_view rows, bool bordered) {
    std::int64_t total = 0;
    for (auto w : widths) total += w;
    std::string out = R"(<w:tbl><w:tblPr><w:tblW w:w=")" + num(total) + R"(" w:type="dxa"/><w:tblBorders>)";
    // The order of the sides is fixed by the schema. Unbordered tables write "nil" for each side,
    // and a bordered line of size 4 is half a point, as the unit is an eighth of a point.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += "<w:";
        out += side;
        out += bordered ? R"( w:val="single" w:sz="4" w:color="8C9EA3"/>)" : R"( w:val="nil"/>)";
    }
    out += R"(</w:tblBorders><w:tblLayout w:type="fixed"/>)"
           R"(<w:tblCellMar><w:left w:w="57" w:type="dxa"/><w:right w:w="57" w:type="dxa"/></w:tblCellMar></w:tblPr>)";
    out += "<w:tblGrid>";
    for (auto w : widths) out += R"(<w:gridCol w:w=")" + num(w) + R"("/>)";
    out += "</w:tblGrid>";
    out += rows;
    out += "</w:tbl>";
    out += para("", Align::Left, false, 6, false, 0, 0);
    return out;
}

// First finds or adds the package part for the image bytes, then writes a drawing that refers to
// it. The part number and the drawing number are separate: for pictures A, B, A the parts are 1,
// 2, 1 and the drawing ids 1, 2, 3.
std::string Media::drawing(const Image& image, double width_mm) {
    const std::string_view bytes = image.bytes();
    // The size of the vector stands for "not found" and is also the index a new entry will get, so
    // the search can stop as soon as `entry` differs from it.
    std::size_t entry = entries.size();
    // Only pictures of the same byte count are compared, and those mostly differ early.
    for (auto [it, last] = by_size_.equal_range(bytes.size()); it != last && entry == entries.size(); ++it) {
        if (entries[it->second].jpeg == bytes) entry = it->second;
    }
    if (entry == entries.size()) {
        // The entry keeps a view of the bytes, not a copy, so the image must stay alive until the
        // archive is built. The name is numbered from 1, hence entry + 1.
        entries.push_back({"image" + num(static_cast<std::int64_t>(entry + 1)) + ".jpeg", bytes});
        by_size_.emplace(bytes.size(), entry);
    }
    const std::string part = num(static_cast<std::int64_t>(entry + 1));
    const std::string& file_name = entries[entry].file_name;
    const std::string id = num(static_cast<std::int64_t>(++drawings));
    // The height follows from the width already cut to whole EMU: 78.5 mm gives 2826000, and an
    // image of 1600 by 1200 pixels then gets 2826000 * 1200 / 1600 = 2119500.
    const std::int64_t cx = cut(width_mm * kMillimetre);
    const std::int64_t cy = cut(static_cast<double>(image.height) * static_cast<double>(cx) /
                                std::max(static_cast<double>(image.width), 1.0));
    // The same size is needed twice, for the space taken in the line and for the picture's own
    // shape, so it is built once to keep them equal.
    const std::string extent = R"(cx=")" + num(cx) + R"(" cy=")" + num(cy) + R"(")";
    std::string out = R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">)";
    out += "<wp:extent " + extent + "/>";
    out += R"(<wp:docPr id=")" + id + R"(" name="Рисунок )" + id + R"("/>)";
    out += R"(<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
           R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
           R"(<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)";
    out += R"(<pic:nvPicPr><pic:cNvPr id=")" + id + R"(" name=")" + file_name + R"("/><pic:cNvPicPr/></pic:nvPicPr>)";
    out +=
        R"(<pic:blipFill><a:blip r:embed="rIdImg)" + part + R"("/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)";
    out += R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext )" + extent +
           R"(/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)";
    out += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    return out;
}

// Blocks are visited in document order, which also fixes the numbering of the pictures. The same
// `media` must then go to document_relationships and into the archive.
std::string body(const Document& document, Media& media) {
    std::string out;
    Body writer{out, media};
    for (const auto& block : document.blocks) std::visit(writer, block);
    return out;
}

// Writes the body first, since that fills `media`, then builds the other parts and packs
// everything. The local `document` is the one drawn from, and it must live until zip() returns
// because the media entries view its picture bytes.
gas_core::Result<Bytes> render(const Document& given) {
    const Document document = printable(given);
    Media media;
    const std::string body_xml = body(document, media);
    const std::string parts[] = {
        content_types(), package_relationships(),       document_part(body_xml),  styles_part(),
        footer_part(),   document_relationships(media), core_part(document.title)};
    // Parallel to `parts`: name i belongs to part i, so an addition or a move has to be made in
    // both arrays at the same position.
    const char* names[] = {"[Content_Types].xml", "_rels/.rels",      "word/document.xml",
                           "word/styles.xml",     "word/footer1.xml", "word/_rels/document.xml.rels",
                           "docProps/core.xml"};
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < std::size(parts); ++i) entries.push_back({names[i], parts[i], true});
    // The path is the relationship target "media/{file_name}" placed under the word folder. A
    // picture used several times has one entry here.
    for (const auto& m : media.entries) entries.push_back({"word/media/" + m.file_name, m.jpeg, false});
    auto archive = zip(entries);
    // A failed archive becomes an error text, so the caller gets no partial package.
    if (!archive) return std::unexpected(std::string("запись в память"));
    return std::move(*archive);
}

}  // namespace gas_report::docx
