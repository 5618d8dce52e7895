// The embedded faces: the compiled-in bytes are the pinned files, FreeType's answers agree
// with the font's own tables read here by hand, and encoding records what copy and search
// will see.

#include "pdf/font.hpp"

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using namespace gas_report::pdf;

// A few tables of an sfnt file, read directly (big-endian, offsets from the table directory).
class Sfnt {
public:
    // Keeps a view and copies nothing, so the font bytes must outlive the reader.
    explicit Sfnt(std::string_view data) : d_(data) {}

    // The high byte comes first: 0x03 0xE8 is 3 × 256 + 232 = 1000.
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>((byte(at) << 8) | byte(at + 1)); }
    // Reads the same 16 bits as two's complement: 0xFEEC is 65260 unsigned and -276 signed.
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    // The high half is widened before the shift; a 16-bit value would be promoted to signed int,
    // where a set top bit could overflow.
    std::uint32_t u32(std::size_t at) const { return (std::uint32_t{u16(at)} << 16) | u16(at + 2); }

    std::uint16_t table_count() const { return u16(4); }
    std::optional<std::size_t> table(std::string_view tag) const {
        for (std::size_t i = 0; i < table_count(); ++i) {
            // The directory follows a 12-byte header in 16-byte entries, each with its tag first
            // and the table's offset at byte 8. Entry 2 thus starts at 44.
            const std::size_t entry = 12 + 16 * i;
            if (d_.substr(entry, 4) == tag) return u32(entry + 8);
        }
        return std::nullopt;
    }
    // The accessors from here on dereference the result of `table` unchecked, so they may be used
    // only on a font that has these tables.
    std::uint16_t glyph_count() const { return u16(*table("maxp") + 4); }
    std::uint16_t units_per_em() const { return u16(*table("head") + 18); }
    std::int16_t ascender() const { return i16(*table("hhea") + 4); }
    std::int16_t descender() const { return i16(*table("hhea") + 6); }
    std::int16_t cap_height() const { return i16(*table("OS/2") + 88); }
    // Fields 0 to 3 are xMin, yMin, xMax and yMax, two bytes each from offset 36.
    std::int16_t head(std::size_t field) const { return i16(*table("head") + 36 + 2 * field); }
    std::uint16_t advance(std::uint16_t glyph) const {
        const std::uint16_t metrics = u16(*table("hhea") + 34);
        // Only the first `metrics` glyphs have a 4-byte record of their own; later ones share the
        // last advance. With 3 records, glyph 5 reads record 2.
        return u16(*table("hmtx") + 4 * std::min<std::uint16_t>(glyph, metrics - 1));
    }
    // The glyph of a BMP character through the Windows Unicode format-4 subtable.
    std::uint16_t glyph(char16_t c) const {
        const std::size_t cmap = *table("cmap");
        for (std::size_t i = 0; i < u16(cmap + 2); ++i) {
            const std::size_t rec = cmap + 4 + 8 * i;
            if (u16(rec) != 3 || u16(rec + 2) != 1) continue;
            const std::size_t sub = cmap + u32(rec + 4);
            // The table stores twice the segment count, hence the division.
            const std::size_t segs = u16(sub + 6) / 2;
            // Four parallel arrays follow one another, with two bytes of padding after the first.
            // With 10 segments they start at 14, 36, 56 and 76 from `sub`.
            const std::size_t ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                              ranges = deltas + 2 * segs;
            for (std::size_t s = 0; s < segs; ++s) {
                // Segments are sorted by their end, so the first one that ends at or after `c` is
                // the only one that can hold it. If it starts later, `c` falls in a gap and has no
                // glyph.
                if (c > u16(ends + 2 * s)) continue;
                if (c < u16(starts + 2 * s)) return 0;
                const std::uint16_t range = u16(ranges + 2 * s);
                // The sum is meant to wrap at 65536, which is how negative deltas work: 0x41 +
                // 0xFFC3 gives 4.
                if (range == 0) return static_cast<std::uint16_t>(c + u16(deltas + 2 * s));
                // A non-zero range is a byte offset counted from its own place in the array, not
                // from the start of the table.
                const std::uint16_t g = u16(ranges + 2 * s + range + 2 * (c - u16(starts + 2 * s)));
                // Zero means no glyph and must stay zero, so the delta is added only to other
                // values.
                return g == 0 ? 0 : static_cast<std::uint16_t>(g + u16(deltas + 2 * s));
            }
        }
        return 0;
    }

private:
    // `at` throws past the end, so a wrong offset fails the test and doesn't read stray memory.
    // The cast keeps bytes from 0x80 up from turning negative.
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(d_.at(at)); }
    std::string_view d_;
};

TEST(PdfFonts, CompiledInBytesAreThePinnedFiles) {
    const struct {
        const BuiltinFont& font;
        const char* file;
    } cases[] = {{regular_font(), GAS_FONT_REGULAR_FILE}, {bold_font(), GAS_FONT_BOLD_FILE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = gas_core::files::read_file(c.file);
        // Must stop the test here, as the next line dereferences the result.
        ASSERT_TRUE(file);
        EXPECT_EQ(c.font.bytes, *file);
    }
    EXPECT_EQ(regular_font().pdf_name, "PTSans-Regular");
    EXPECT_EQ(bold_font().pdf_name, "PTSans-Bold");
}

TEST(PdfFonts, FaceAgreesWithTheFontTables) {
    const struct {
        const BuiltinFont& font;
        const Face& face;
        std::array<std::int32_t, 4> bbox;
    } cases[] = {{regular_font(), regular_face(), {-355, -245, 1093, 993}},
                 {bold_font(), bold_face(), {-387, -273, 1191, 1010}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font.pdf_name);
        const Sfnt sfnt(c.font.bytes);
        EXPECT_EQ(c.face.glyph_count(), sfnt.glyph_count());
        // The literals catch a swapped font, which the comparisons with `sfnt` below would not,
        // since both sides would change together.
        EXPECT_EQ(c.face.units_per_em(), 1000);
        EXPECT_EQ(c.face.ascender(), 1018);
        EXPECT_EQ(c.face.descender(), -276);
        EXPECT_EQ(c.face.cap_height(), 700);
        EXPECT_EQ(c.face.bbox(), c.bbox);
        EXPECT_EQ(c.face.ascender(), sfnt.ascender());
        EXPECT_EQ(c.face.descender(), sfnt.descender());
        EXPECT_EQ(c.face.cap_height(), sfnt.cap_height());
        EXPECT_EQ(c.face.bbox(), (std::array<std::int32_t, 4>{sfnt.head(0), sfnt.head(1), sfnt.head(2), sfnt.head(3)}));
        for (std::uint32_t g = 0; g < c.face.glyph_count(); ++g) {
            // An ASSERT ends the test at the first wrong glyph, so one shifted table doesn't
            // report a failure for each glyph after it.
            ASSERT_EQ(c.face.advance(static_cast<std::uint16_t>(g)), sfnt.advance(static_cast<std::uint16_t>(g))) << g;
        }
        // One past the last glyph the face answers 0. `sfnt.advance` would repeat the last record
        // there, so the two aren't compared.
        EXPECT_EQ(c.face.advance(static_cast<std::uint16_t>(c.face.glyph_count())), 0);
        for (char16_t ch : std::u16string(u"AzАяЁё№«»—–·±°\u00A0? ")) {
            EXPECT_EQ(c.face.glyph(ch), sfnt.glyph(ch)) << static_cast<int>(ch);
            EXPECT_NE(c.face.glyph(ch), 0) << static_cast<int>(ch);
        }
        EXPECT_EQ(c.face.glyph(U'→'), 0);
        // This character lies outside the BMP and doesn't fit the `char16_t` that `sfnt.glyph`
        // takes, so only the face is asked.
        EXPECT_EQ(c.face.glyph(0x1F600), 0);
    }
}

TEST(PdfFonts, WidthIsTheSumOfAdvancesScaled) {
    const Font font(regular_face());
    const Face& face = regular_face();
    const std::int32_t sum = face.advance(face.glyph(U'А')) + face.advance(face.glyph(U'к')) +
                             face.advance(face.glyph(U'т')) + face.advance(face.glyph(U'?'));
    // "→" is not in the face and is measured as the "?" it is drawn with.
    EXPECT_FLOAT_EQ(font.width("Акт→", 11), 11.0f * static_cast<float>(sum) / 1000.0f);
    EXPECT_EQ(font.width("", 11), 0.0f);
}

TEST(PdfFonts, EncodingRecordsTheFirstCharacterOfEveryGlyph) {
    Font font(regular_face());
    const Face& face = regular_face();
    const std::string codes = font.encode("→?\u00A0a a");
    ASSERT_EQ(codes.size(), 12u);  // two bytes per character
    // Puts the i-th code back together from its two bytes, high byte first.
    const auto code = [&](std::size_t i) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(codes[2 * i]) << 8) |
                                          static_cast<unsigned char>(codes[2 * i + 1]));
    };
    EXPECT_EQ(code(0), face.glyph(U'?'));
    EXPECT_EQ(code(1), face.glyph(U'?'));
    EXPECT_EQ(code(2), face.glyph(0x00A0));
    EXPECT_NE(code(2), face.glyph(U' '));
    EXPECT_EQ(code(3), face.glyph(U'a'));
    // Six characters leave four entries, because "?" and "a" each come up twice and the map is
    // keyed by glyph.
    const std::map<std::uint16_t, char32_t> expected = {
        {face.glyph(U'?'), U'?'},  // a stand-in "?" is recorded as "?", even when first
        {face.glyph(0x00A0), 0x00A0},
        {face.glyph(U'a'), U'a'},
        {face.glyph(U' '), U' '},
    };
    EXPECT_EQ(font.used(), expected);
    // The record builds up over calls, so this adds to what the first `encode` left.
    font.encode("я");
    EXPECT_EQ(font.used().at(face.glyph(U'я')), U'я');
    // Measuring records nothing.
    const std::size_t before = font.used().size();
    (void)font.width("ЖЩЪ", 11);
    // None of the three letters measured was encoded before, so recording them would have made the
    // map grow.
    EXPECT_EQ(font.used().size(), before);
}

}  // namespace
