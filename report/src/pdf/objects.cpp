/*
 * Turns PDF values, drawing operators and indirect objects into bytes appended to growing strings.
 * Small helpers spell numbers, names, hexadecimal strings and dictionaries, and the other code is
 * built on them. Content collects one page's operators in its own string, which a caller hands on
 * as stream data. File appends objects to a single buffer, and begin notes the byte offset at
 * which each one starts. finish must come last, because it turns those offsets into the
 * cross-reference table and moves the buffer out.
 */
#include "pdf/objects.hpp"

#include "model/utf8.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace gas_report::pdf::objects {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The longest long long takes 20 characters with its sign, so 24 are enough and ec needs no check.
// to_chars writes no terminator, so the returned end pointer bounds the append.
void put_int(std::string& out, long long value) {
    std::array<char, 24> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), end);
}

void put_hex16(std::string& out, std::uint16_t v) {
    out.push_back(kHex[(v >> 12) & 15]);
    out.push_back(kHex[(v >> 8) & 15]);
    out.push_back(kHex[(v >> 4) & 15]);
    out.push_back(kHex[v & 15]);
}

// A character as UTF-16 code units in hexadecimal (a surrogate pair above the BMP).
void put_utf16_hex(std::string& out, char32_t c) {
    // U+1F600, for example, leaves v = 0xF600; its upper bits give D83D and its lower ten bits
    // DE00, so "D83DDE00" is written. U+00E9 takes the other branch and gives "00E9".
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        put_hex16(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        put_hex16(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        put_hex16(out, static_cast<std::uint16_t>(c));
    }
}

// Keys are escaped by name(), but values go in as they stand, so they must already be valid PDF
// syntax. Type with "/Catalog" and Pages with "2 0 R" give "<</Type /Catalog /Pages 2 0 R>>".
std::string dict(const std::vector<Entry>& entries) {
    std::string out = "<<";
    for (const auto& [key, value] : entries) {
        out += name(key);
        out.push_back(' ');
        out += value;
        out.push_back(' ');
    }
    // Each entry leaves one space behind it, so one is removed here; with no entries the last
    // character is '<' and the result is "<<>>".
    if (out.back() == ' ') out.pop_back();
    out += ">>";
    return out;
}

std::string array(std::span<const float> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(' ');
        put_number(out, values[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace

void put_number(std::string& out, float value) {
    // to_chars would spell these values "inf", "nan" or "-0". The comparison with 0.0f is true for
    // negative zero as well.
    if (!std::isfinite(value) || value == 0.0f) {
        out.push_back('0');
        return;
    }
    // Fixed notation of a float needs at most 39 integer digits or 45 decimals, plus sign.
    std::array<char, 128> buf{};
    // The fixed format is required because PDF numbers have no exponent form. The float overload
    // keeps the digits short: 0.1f gives "0.1", not the longer expansion of its double value.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    out.append(buf.data(), end);
}

std::string real(float value) {
    std::string out;
    put_number(out, value);
    return out;
}

std::string name(std::string_view plain) {
    std::string out = "/";
    // Reading the bytes as unsigned keeps c >> 4 within 0 to 15 for bytes above 0x7F; a signed
    // char could index kHex with a negative number.
    for (unsigned char c : plain) {
        // These characters would end the name or start another token, and '#' itself introduces an
        // escape. "A B" becomes "/A#20B" and "A#B" becomes "/A#23B".
        const bool delimiter = c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
                               c == '}' || c == '/' || c == '%' || c == '#';
        if (c < 0x21 || c > 0x7E || delimiter) {
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string hex_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out.push_back('<');
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    out.push_back('>');
    return out;
}

std::string text_string(std::string_view utf8) {
    std::string out = "<FEFF";
    // The loop has no increment of its own: next_char moves i past the character it decodes. "é"
    // ends up as "<FEFF00E9>".
    for (std::size_t i = 0; i < utf8.size();) put_utf16_hex(out, next_char(utf8, i));
    out.push_back('>');
    return out;
}

std::string ref(int number) {
    std::string out;
    put_int(out, number);
    out += " 0 R";
    return out;
}

// ---- content ----------------------------------------------------------------------------

void Content::operation(std::initializer_list<float> operands, std::string_view op) {
    for (float v : operands) {
        put_number(text_, v);
        text_.push_back(' ');
    }
    text_ += op;
    text_.push_back('\n');
}

void Content::fill_colour(Rgb c) { operation({c.r, c.g, c.b}, "rg"); }
void Content::stroke_colour(Rgb c) { operation({c.r, c.g, c.b}, "RG"); }
void Content::begin_text() { operation({}, "BT"); }
void Content::end_text() { operation({}, "ET"); }

void Content::font(std::string_view resource, float size) {
    text_ += name(resource);
    text_.push_back(' ');
    operation({size}, "Tf");
}

// Tm replaces the text matrix instead of multiplying into it, so each call positions text
// independently of the one before. It belongs between begin_text and end_text.
void Content::text_matrix(float a, float b, float c, float d, float e, float f) { operation({a, b, c, d, e, f}, "Tm"); }

// The codes are raw bytes. With the Identity-H encoding that type0_font writes, two bytes, high
// byte first, form one glyph code: bytes 00 24 become "<0024> Tj".
void Content::show_glyphs(std::string_view codes) {
    text_ += hex_string(codes);
    text_.push_back(' ');
    operation({}, "Tj");
}

void Content::line_width(float width) {
    // Callers draw rules of fixed positive widths; anything else is a programming error.
    assert(width > 0.0f);
    operation({width}, "w");
}

// These calls only build the current path. fill or stroke paints it and ends it, so a shape needs
// one of them after its last segment.
void Content::move_to(float x, float y) { operation({x, y}, "m"); }
void Content::line_to(float x, float y) { operation({x, y}, "l"); }
void Content::rectangle(float x, float y, float width, float height) { operation({x, y, width, height}, "re"); }
void Content::fill() { operation({}, "f"); }
void Content::stroke() { operation({}, "S"); }
void Content::save() { operation({}, "q"); }
void Content::restore() { operation({}, "Q"); }
// cm multiplies into the current matrix and lasts until the graphics state is restored, so bracket
// it with save and restore to keep it off later drawing.
void Content::transform(float a, float b, float c, float d, float e, float f) { operation({a, b, c, d, e, f}, "cm"); }

void Content::paint(std::string_view xobject) {
    text_ += name(xobject);
    text_.push_back(' ');
    operation({}, "Do");
}

// ---- file -------------------------------------------------------------------------------

File::File() {
    // The second line's high bytes mark the file as binary for transfer programs.
    out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
}

void File::begin(int number) {
    assert(number > 0);
    const auto n = static_cast<std::size_t>(number);
    // Numbers may arrive in any order: writing object 5 first grows the vector to six slots and
    // leaves 1 to 4 at zero, meaning not yet written.
    if (offsets_.size() <= n) offsets_.resize(n + 1, 0);
    assert(offsets_[n] == 0 && "object written twice");
    // The offset has to be taken before the object's header is appended. The constructor's 15
    // header bytes come first, so the first object starts at 15 and a real offset cannot be
    // mistaken for the zero of an empty slot.
    offsets_[n] = out_.size();
    put_int(out_, number);
    out_ += " 0 obj\n";
}

void File::object(int number, std::string_view body) {
    begin(number);
    out_ += body;
    out_ += "\nendobj\n";
}

// Length is added here, so callers must not supply it. It counts the data alone; the line break
// before endstream lies outside it.
void File::stream(int number, std::vector<Entry> entries, std::string_view data) {
    std::string length;
    put_int(length, static_cast<long long>(data.size()));
    entries.emplace_back("Length", std::move(length));
    begin(number);
    out_ += dict(entries);
    out_ += "\nstream\n";
    out_ += data;
    out_ += "\nendstream\nendobj\n";
}

void File::catalog(int number, int pages) { object(number, dict({{"Type", "/Catalog"}, {"Pages", ref(pages)}})); }

void File::page_tree(int number, std::span<const int> kids) {
    std::string list = "[";
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (i) list.push_back(' ');
        list += ref(kids[i]);
    }
    list.push_back(']');
    std::string count;
    put_int(count, static_cast<long long>(kids.size()));
    object(number, dict({{"Type", "/Pages"}, {"Kids", list}, {"Count", count}}));
}

void File::info(int number, std::span<const Entry> text_entries) {
    std::vector<Entry> entries;
    for (const auto& [key, text] : text_entries) entries.emplace_back(key, text_string(text));
    object(number, dict(entries));
}

// Text is shown through this font, while the descendant holds the widths and the link to the glyph
// program. ToUnicode affects only search and copying, not what is drawn.
void File::type0_font(int number, std::string_view base_font, int descendant, int to_unicode) {
    std::string descendants = "[";
    descendants += ref(descendant);
    descendants.push_back(']');
    object(number, dict({{"Type", "/Font"},
                         {"Subtype", "/Type0"},
                         {"BaseFont", name(base_font)},
                         {"Encoding", "/Identity-H"},
                         {"DescendantFonts", descendants},
                         {"ToUnicode", ref(to_unicode)}}));
}

void File::cid_font(int number, std::string_view base_font, int descriptor, std::span<const float> widths) {
    // The leading 0 is the first code of the run, so widths[i] belongs to code i: widths 500 and
    // 250 give "[0 [500 250]]". Codes past the end fall back to DW, which is zero.
    std::string w = "[0 " + array(widths) + "]";
    object(number, dict({{"Type", "/Font"},
                         {"Subtype", "/CIDFontType2"},
                         {"BaseFont", name(base_font)},
                         {"CIDSystemInfo", "<</Registry (Adobe) /Ordering (Identity) /Supplement 0>>"},
                         {"FontDescriptor", ref(descriptor)},
                         {"DW", "0"},
                         {"CIDToGIDMap", "/Identity"},
                         {"W", w}}));
}

void File::font_descriptor(int number, const FontDescriptor& d) {
    const std::string bbox = array(d.bbox);
    std::string flags;
    put_int(flags, d.flags);
    object(number, dict({{"Type", "/FontDescriptor"},
                         {"FontName", name(d.font_name)},
                         {"Flags", flags},
                         {"FontBBox", bbox},
                         {"ItalicAngle", real(d.italic_angle)},
                         {"Ascent", real(d.ascent)},
                         {"Descent", real(d.descent)},
                         {"CapHeight", real(d.cap_height)},
                         {"StemV", real(d.stem_v)},
                         {"FontFile2", ref(d.font_file)}}));
}

// The data is stored without a filter, so Length1, the decoded size, equals the Length that stream
// adds.
void File::font_file(int number, std::string_view truetype) {
    std::string length1;
    put_int(length1, static_cast<long long>(truetype.size()));
    stream(number, {{"Length1", length1}}, truetype);
}

std::string cmap_text(std::string_view cmap_name, std::span<const CodeChar> map) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n";
    out += "/CMapName " + name(cmap_name) + " def\n";
    out += "/CMapType 2 def\n/WMode 0 def\n";
    // Codes are two bytes wide here, matching the Identity-H encoding of the font that refers to
    // this map.
    out += "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Readers need not take more than 100 mappings in one block.
    constexpr std::size_t kBlock = 100;
    // The count before beginbfchar must equal the number of lines in its block. 250 pairs give
    // blocks of 100, 100 and 50; an empty map gives no block at all.
    for (std::size_t start = 0; start < map.size(); start += kBlock) {
        const std::size_t count = std::min(kBlock, map.size() - start);
        put_int(out, static_cast<long long>(count));
        out += " beginbfchar\n";
        for (std::size_t i = start; i < start + count; ++i) {
            out.push_back('<');
            put_hex16(out, map[i].first);
            out += "> <";
            put_utf16_hex(out, map[i].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return out;
}

void File::to_unicode(int number, std::string_view cmap_name, std::span<const CodeChar> map) {
    stream(number, {}, cmap_text(cmap_name, map));
}

// DCTDecode lets the JPEG bytes stand as the stream data, so width, height and colour space must
// agree with the JPEG itself. Decode holds a minimum and maximum per colour component; "1 0"
// inverts one.
void File::image(int number, const ImageObject& image) {
    std::string width, height;
    put_int(width, image.width);
    put_int(height, image.height);
    std::vector<Entry> entries = {{"Type", "/XObject"},
                                  {"Subtype", "/Image"},
                                  {"Width", width},
                                  {"Height", height},
                                  {"ColorSpace", name(image.colour_space)},
                                  {"BitsPerComponent", "8"},
                                  {"Filter", "/DCTDecode"}};
    if (!image.decode.empty()) entries.emplace_back("Decode", array(image.decode));
    stream(number, std::move(entries), image.jpeg);
}

void File::page(int number, const PageObject& page) {
    // The resource names written here must be the ones given to Content::font and Content::paint,
    // since the content stream finds its fonts and images only through them.
    std::string fonts = "<<";
    for (const auto& [res, obj] : page.fonts) fonts += name(res) + " " + ref(obj) + " ";
    if (fonts.back() == ' ') fonts.pop_back();
    fonts += ">>";
    std::vector<Entry> resources = {{"Font", fonts}};
    if (!page.xobjects.empty()) {
        std::string x = "<<";
        for (const auto& [res, obj] : page.xobjects) x += name(res) + " " + ref(obj) + " ";
        // The list is known not to be empty here, so the last character is certain to be the
        // separating space.
        x.pop_back();
        x += ">>";
        resources.emplace_back("XObject", x);
    }
    object(number, dict({{"Type", "/Page"},
                         {"Parent", ref(page.parent)},
                         {"MediaBox", array(page.media_box)},
                         {"Contents", ref(page.contents)},
                         {"Resources", dict(resources)}}));
}

std::string File::finish(int root, int info) && {
    // Taken before anything is appended, because startxref must give the position of the word
    // "xref" itself.
    const std::size_t xref = out_.size();
    // The count includes object 0, the head of the free list, which has no object in the file.
    // Objects 1 to 5 therefore give "0 6", and the trailer repeats 6 as Size.
    const std::size_t count = offsets_.empty() ? 1 : offsets_.size();
    out_ += "xref\n0 ";
    put_int(out_, static_cast<long long>(count));
    out_ += "\n0000000000 65535 f\r\n";
    char line[24];
    for (std::size_t n = 1; n < count; ++n) {
        assert(offsets_[n] != 0 && "object number left out");
        // Each entry must be exactly 20 bytes, since readers find entry n by multiplication; the
        // two-byte line ending makes up the length. Offset 15 is written as "0000000015 00000 n".
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets_[n]);
        out_ += line;
    }
    out_ += "trailer\n<</Size ";
    put_int(out_, static_cast<long long>(count));
    out_ += " /Root " + ref(root) + " /Info " + ref(info) + ">>\nstartxref\n";
    put_int(out_, static_cast<long long>(xref));
    out_ += "\n%%EOF\n";
    // The buffer is moved out, which is why finish can be called only on an rvalue; the File must
    // not be used for writing afterwards.
    return std::move(out_);
}

}  // namespace gas_report::pdf::objects
