// The embedded faces: FreeType opens them from memory once per rendering, and the character
// map and advances are copied out, so measuring never calls into FreeType again and no
// FreeType state outlives the parse.

#include "pdf/font.hpp"

#include "model/utf8.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace gas_report::pdf {

namespace font_data {
// A const at namespace scope is private to its source file by default; extern makes these names
// refer to the data defined elsewhere.
extern const unsigned char pt_sans_regular[];
extern const std::size_t pt_sans_regular_size;
extern const unsigned char pt_sans_bold[];
extern const std::size_t pt_sans_bold_size;
}  // namespace font_data

namespace {

std::string_view view(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

struct LibraryCloser {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

// Built on the first call, so use during another object's static initialisation does not depend on
// the order of source files.
const BuiltinFont& regular_font() {
    static const BuiltinFont font{view(font_data::pt_sans_regular, font_data::pt_sans_regular_size), "PTSans-Regular",
                                  "F1", 80.0f};
    return font;
}

const BuiltinFont& bold_font() {
    static const BuiltinFont font{view(font_data::pt_sans_bold, font_data::pt_sans_bold_size), "PTSans-Bold", "F2",
                                  140.0f};
    return font;
}

// Every failure returns none, and the two owners below release what FreeType had opened by then.
std::optional<Face> Face::parse(std::string_view bytes) {
    FT_Library raw_lib = nullptr;
    if (FT_Init_FreeType(&raw_lib) != 0) return std::nullopt;
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> lib(raw_lib);
    FT_Face raw_face = nullptr;
    if (FT_New_Memory_Face(lib.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &raw_face) != 0) {
        return std::nullopt;
    }
    // Declared after the library's owner, so the face is closed first; FT_Done_FreeType would
    // otherwise destroy the face before its own closer ran.
    std::unique_ptr<FT_FaceRec_, FaceCloser> ft(raw_face);
    // units_per_EM is later the divisor in width_of_units, so zero is refused here.
    if (!FT_IS_SFNT(ft.get()) || ft->num_glyphs <= 0 || ft->units_per_EM == 0) return std::nullopt;
    if (FT_Select_Charmap(ft.get(), FT_ENCODING_UNICODE) != 0) return std::nullopt;

    Face face;
    // Only a view is kept: the font file's bytes must outlive the Face.
    face.bytes_ = bytes;
    face.units_per_em_ = ft->units_per_EM;
    face.ascender_ = ft->ascender;
    face.descender_ = ft->descender;
    face.bbox_ = {static_cast<std::int32_t>(ft->bbox.xMin), static_cast<std::int32_t>(ft->bbox.yMin),
                  static_cast<std::int32_t>(ft->bbox.xMax), static_cast<std::int32_t>(ft->bbox.yMax)};
    // The capital height exists from version 2 of the OS/2 table, and FreeType marks an absent
    // table with version 0xFFFF. In both other cases cap_height_ stays empty.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.get(), FT_SFNT_OS2));
        os2 && os2->version >= 2 && os2->version != 0xFFFF) {
        face.cap_height_ = os2->sCapHeight;
    }

    // Unscaled advances are whole font units.
    const auto count = static_cast<FT_UInt>(ft->num_glyphs);
    std::vector<FT_Fixed> advances(count);
    if (FT_Get_Advances(ft.get(), 0, count, FT_LOAD_NO_SCALE, advances.data()) != 0) return std::nullopt;
    face.advances_.assign(advances.begin(), advances.end());

    // Zero means unmapped, so glyph() can index this table directly without a search.
    face.low_map_.assign(kLowLimit, 0);
    FT_UInt glyph = 0;
    // FreeType ends the walk by setting the glyph to 0, not by a special character code.
    for (FT_ULong c = FT_Get_First_Char(ft.get(), &glyph); glyph != 0; c = FT_Get_Next_Char(ft.get(), c, &glyph)) {
        // Glyph ids are kept and encoded in 16 bits; a larger one would be cut to a different
        // glyph.
        if (glyph > 0xFFFF) continue;
        if (c < kLowLimit) {
            face.low_map_[c] = static_cast<std::uint16_t>(glyph);
        } else {
            face.high_map_.emplace_back(static_cast<char32_t>(c), static_cast<std::uint16_t>(glyph));
        }
    }
    // glyph() searches this list by halves and needs it in order.
    std::sort(face.high_map_.begin(), face.high_map_.end());
    return face;
}

std::uint16_t Face::glyph(char32_t c) const {
    if (c < kLowLimit) return low_map_[c];
    // Glyph 0 is the lowest second value, so the search lands on the entry of c itself when there
    // is one, and on the next higher character otherwise.
    auto it = std::lower_bound(high_map_.begin(), high_map_.end(), std::pair<char32_t, std::uint16_t>{c, 0});
    return it != high_map_.end() && it->first == c ? it->second : 0;
}

std::int32_t Face::advance(std::uint16_t glyph) const { return glyph < advances_.size() ? advances_[glyph] : 0; }

namespace {

// Returns a face or does not return at all, so regular_face() and bold_face() can hand out
// references without a failure case.
Face parsed_or_stop(const BuiltinFont& font) {
    auto face = Face::parse(font.bytes);
    if (!face) {
        std::fputs("шрифт в поставке читается\n", stderr);
        std::abort();
    }
    return std::move(*face);
}

}  // namespace

const Face& regular_face() {
    static const Face face = parsed_or_stop(regular_font());
    return face;
}

const Face& bold_face() {
    static const Face face = parsed_or_stop(bold_font());
    return face;
}

// ---- Font -------------------------------------------------------------------------------

std::pair<std::uint16_t, bool> Font::lookup(char32_t c) const {
    // A face without a no-break space draws the ordinary space, not flagged as a substitute, so it
    // never shows as "?".
    if (c == 0x00A0) {
        if (auto g = face_->glyph(0x00A0)) return {g, false};
        c = U' ';
    }
    if (auto g = face_->glyph(c)) return {g, false};
    // Without a "?" in the face this is glyph 0, still flagged; encode() tells the two cases
    // apart.
    return {face_->glyph(U'?'), true};
}

// Uses the same lookup as encode(), so the width measured is that of the glyphs drawn, "?"
// included. next_char always moves i forward, which ends the loop.
std::int64_t Font::units(std::string_view text) const {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < text.size();) sum += face_->advance(lookup(next_char(text, i)).first);
    return sum;
}

float Font::width(std::string_view text, float size) const { return width_of_units(units(text), size); }

std::string Font::encode(std::string_view text) {
    std::string out;
    // A character takes at least one byte of UTF-8 and gives two here, so twice the input is the
    // upper limit.
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        const auto [glyph, substituted] = lookup(c);
        // Glyph 0x0123 is written as the bytes 0x01 0x23.
        out.push_back(static_cast<char>(glyph >> 8));
        out.push_back(static_cast<char>(glyph & 0xFF));
        // A stand-in "?" is a question mark to whoever copies the text; glyph 0 (no "?" in
        // the face either) keeps the character it stood for.
        used_.try_emplace(glyph, substituted && glyph != 0 ? U'?' : c);
    }
    return out;
}

}  // namespace gas_report::pdf
