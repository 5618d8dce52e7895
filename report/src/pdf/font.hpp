#pragma once
// The two faces embedded in every PDF certificate: the compiled-in TrueType files, their
// parsed metrics, and text measuring and encoding with them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_report::pdf {

// One of the two TrueType files compiled into the program (PT Sans Regular and Bold).
struct BuiltinFont {
    std::string_view bytes;     // the whole file; static, never copied
    std::string_view pdf_name;  // "PTSans-Regular", "PTSans-Bold"
    std::string_view resource;  // "F1", "F2"
    float stem_v = 0;           // 80 regular, 140 bold
};
const BuiltinFont& regular_font();
const BuiltinFont& bold_font();
class Face;
// The built-in faces, parsed on first use and kept for the whole run. A face that does not
// parse is a defect of the build: the program stops with "шрифт в поставке читается".
const Face& regular_face();
const Face& bold_face();

// What the layout and the font objects need of a parsed TrueType face. Parsing copies the
// character map and the advances out of the face, so a `Face` is plain data afterwards.
class Face {
public:
    // None when the bytes are no font the parser can open.
    static std::optional<Face> parse(std::string_view bytes);

    // The glyph of a character; 0 when the face does not map it.
    std::uint16_t glyph(char32_t c) const;
    // The horizontal advance of a glyph in font units; 0 for a glyph the face lacks.
    std::int32_t advance(std::uint16_t glyph) const;

    std::string_view bytes() const { return bytes_; }
    std::uint16_t units_per_em() const { return units_per_em_; }
    std::uint32_t glyph_count() const { return static_cast<std::uint32_t>(advances_.size()); }
    std::int32_t ascender() const { return ascender_; }
    std::int32_t descender() const { return descender_; }
    std::optional<std::int32_t> cap_height() const { return cap_height_; }
    const std::array<std::int32_t, 4>& bbox() const { return bbox_; }  // xMin yMin xMax yMax

private:
    Face() = default;
    std::string_view bytes_;
    std::uint16_t units_per_em_ = 1000;
    std::int32_t ascender_ = 0;
    std::int32_t descender_ = 0;
    std::optional<std::int32_t> cap_height_;
    std::array<std::int32_t, 4> bbox_{};
    std::vector<std::int32_t> advances_;
    std::vector<std::uint16_t> low_map_;                        // code points below kLowLimit
    std::vector<std::pair<char32_t, std::uint16_t>> high_map_;  // the rest, sorted
    static constexpr char32_t kLowLimit = 0x2200;
};

// One embedded face as the layout uses it: measuring text and turning it into glyph codes,
// remembering which character each used glyph stands for.
class Font {
public:
    // The face must outlive the font (the built-in faces live for the whole run).
    explicit Font(const Face& face) : face_(&face) {}

    // The advance width of the text in points: size × (sum of the advances) / unitsPerEm,
    // no kerning, not rounded.
    float width(std::string_view text, float size) const;
    // The sum of the advances in font units, the additive part of `width`.
    std::int64_t units(std::string_view text) const;
    float width_of_units(std::int64_t units, float size) const {
        return size * static_cast<float>(units) / static_cast<float>(face_->units_per_em());
    }

    // Two bytes per character, the glyph id most significant byte first. Records glyph →
    // character for the ToUnicode map, the first character of a glyph winning. A character
    // the face lacks is drawn with the "?" glyph and recorded as "?" itself, so copying and
    // searching real question marks stays right whatever came first.
    std::string encode(std::string_view text);

    const std::map<std::uint16_t, char32_t>& used() const { return used_; }
    const Face& face() const { return *face_; }

    // The glyph a character is drawn with, and whether it stands in for a missing one.
    std::pair<std::uint16_t, bool> lookup(char32_t c) const;

private:
    const Face* face_;
    std::map<std::uint16_t, char32_t> used_;
};

}  // namespace gas_report::pdf
