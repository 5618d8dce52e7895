#pragma once
// The low-level PDF object writer: numbered indirect objects written in call order, the
// content-stream builder, the header, the cross-reference table and the trailer.
//
// The certificate fixes every object's number and place in the file, so this writer never
// renumbers or reorders anything and compresses nothing. Numbers are written with
// std::to_chars in fixed notation (locale-free, shortest round trip of the 32-bit value);
// a value that is not finite is written as 0, so no operand can be NaN or infinite.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_report::pdf::objects {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// Appends a real number: fixed notation, shortest form that reads back as the same float,
// no exponent, "0" for zero, negative zero and anything not finite.
void put_number(std::string& out, float value);
std::string real(float value);
// "/Name", with every byte outside the regular printable range written as #xx.
std::string name(std::string_view plain);
// "<…>": the bytes as upper-case hexadecimal.
std::string hex_string(std::string_view bytes);
// A text string: UTF-16BE with its byte-order mark, as a hexadecimal string ("<FEFF…>").
// Text that is not UTF-8 gets U+FFFD in place of each bad byte.
std::string text_string(std::string_view utf8);
// "n 0 R".
std::string ref(int number);

// One page's content stream, operator by operator, each on its own line.
class Content {
public:
    void fill_colour(Rgb c);                                                 // rg
    void stroke_colour(Rgb c);                                               // RG
    void begin_text();                                                       // BT
    void end_text();                                                         // ET
    void font(std::string_view resource, float size);                        // /F1 9 Tf
    void text_matrix(float a, float b, float c, float d, float e, float f);  // Tm
    void show_glyphs(std::string_view codes);                                // <…> Tj
    void line_width(float width);                                            // w; must be positive
    void move_to(float x, float y);                                          // m
    void line_to(float x, float y);                                          // l
    void rectangle(float x, float y, float width, float height);             // re
    void fill();                                                             // f
    void stroke();                                                           // S
    void save();                                                             // q
    void restore();                                                          // Q
    void transform(float a, float b, float c, float d, float e, float f);    // cm
    void paint(std::string_view xobject);                                    // /Im0 Do

    const std::string& text() const { return text_; }

private:
    // The operands, then the operator, on one line.
    void operation(std::initializer_list<float> operands, std::string_view op);
    std::string text_;
};

// One entry of a dictionary: the key without its slash and the value as written.
using Entry = std::pair<std::string, std::string>;

struct FontDescriptor {
    std::string font_name;
    int flags = 32;
    float bbox[4] = {0, 0, 0, 0};
    float italic_angle = 0;
    float ascent = 0;
    float descent = 0;
    float cap_height = 0;
    float stem_v = 0;
    int font_file = 0;  // object number of the FontFile2 stream
};

struct ImageObject {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string colour_space;   // "DeviceGray", "DeviceRGB", "DeviceCMYK"
    std::vector<float> decode;  // empty: no /Decode entry
    std::string_view jpeg;      // the DCT data, written unchanged
};

struct PageObject {
    float media_box[4] = {0, 0, 0, 0};
    int parent = 0;
    int contents = 0;
    std::vector<std::pair<std::string, int>> fonts;     // resource name, font object
    std::vector<std::pair<std::string, int>> xobjects;  // resource name, image object
};

// One glyph code of a ToUnicode map and the character it stands for.
using CodeChar = std::pair<std::uint16_t, char32_t>;

class File {
public:
    File();

    // Raw objects; every number is written once, and the file is finished with the objects
    // 1 … the highest number all present.
    void object(int number, std::string_view body);
    void stream(int number, std::vector<Entry> entries, std::string_view data);

    void catalog(int number, int pages);
    void page_tree(int number, std::span<const int> kids);
    void info(int number, std::span<const Entry> text_entries);  // values as plain UTF-8 text
    void type0_font(int number, std::string_view base_font, int descendant, int to_unicode);
    // A CIDFontType2 font, Adobe-Identity-0, Identity CID-to-GID map, default width 0, with
    // one width run from code 0.
    void cid_font(int number, std::string_view base_font, int descriptor, std::span<const float> widths);
    void font_descriptor(int number, const FontDescriptor& d);
    // A FontFile2 stream: the TrueType file unchanged with its Length1.
    void font_file(int number, std::string_view truetype);
    // A ToUnicode CMap: the pairs in the given order, at most 100 to a bfchar block.
    void to_unicode(int number, std::string_view cmap_name, std::span<const CodeChar> map);
    void image(int number, const ImageObject& image);
    void page(int number, const PageObject& page);

    // The cross-reference table and the trailer; the file's bytes.
    std::string finish(int root, int info) &&;

    std::string& bytes() { return out_; }

private:
    void begin(int number);
    std::string out_;
    std::vector<std::size_t> offsets_;  // by object number; 0 while unwritten
};

// The text of a ToUnicode CMap (what `File::to_unicode` puts into its stream).
std::string cmap_text(std::string_view cmap_name, std::span<const CodeChar> map);

}  // namespace gas_report::pdf::objects
