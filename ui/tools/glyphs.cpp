// Writes the map's signed-distance-field glyph ranges: one protobuf file per 256 code points,
// in the layout the map renderer asks for ("{stack}/{first}-{last}.pbf").
// Usage: glyphs OUTDIR FONT.ttf "Stack Name" [FONT.ttf "Stack Name" ...]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 24;      // the renderer's em of glyph metrics
constexpr int kBuffer = 3;     // empty border around each bitmap
constexpr double kRadius = 8;  // distance that maps onto the full 0..255 range
// Where the outline lands on the byte scale: distance 0 gives 255 - 255 * 0.25, rounded to 191.
// The scale reaches 255 at 2 pixels inside and 0 at 6 pixels outside.
constexpr double kCutoff = 0.25;
// Marks a cell with no source yet. It is large but finite, so subtracting two such cells in edt1d
// gives 0 and not NaN.
constexpr double kInf = 1e20;

// The only ranges the page ships: Latin, Latin Extended-A/B, Greek, Cyrillic (and
// its supplement), Latin Extended Additional, punctuation, letterlike symbols.
constexpr int kRanges[] = {0, 256, 768, 1024, 1280, 7680, 8192, 8448};

// Seven bits per byte, lowest group first, the high bit set on every byte but the last: 300
// becomes AC 02.
void put_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
void put_tag(std::string& out, int field, int wire) { put_varint(out, static_cast<uint64_t>(field << 3 | wire)); }
void put_uint(std::string& out, int field, uint64_t v) {
    put_tag(out, field, 0);
    put_varint(out, v);
}
// Zigzag keeps small negative numbers short: -1 is stored as 1, 1 as 2, -2 as 3.
void put_sint(std::string& out, int field, int64_t v) {
    put_tag(out, field, 0);
    put_varint(out, static_cast<uint64_t>((v << 1) ^ (v >> 63)));
}
// Also used for nested messages. The length goes before the bytes, so `b` must be complete when it
// is passed.
void put_bytes(std::string& out, int field, const std::string& b) {
    put_tag(out, field, 2);
    put_varint(out, b.size());
    out += b;
}

// One-dimensional squared distance transform (Felzenszwalb & Huttenlocher) over `f` in place.
void edt1d(std::vector<double>& f, int offset, int stride, int n, std::vector<double>& d, std::vector<int>& v,
           std::vector<double>& z) {
    // v[0..k] holds the positions of the parabolas that form the lower envelope; parabola v[k] is
    // the lowest from z[k] to z[k + 1].
    v[0] = 0;
    z[0] = -kInf;
    z[1] = kInf;
    // A copy is needed because the last loop overwrites `f` while it still reads the old values.
    for (int q = 0; q < n; ++q) d[q] = f[offset + q * stride];
    for (int q = 1, k = 0; q < n; ++q) {
        double s;
        do {
            int r = v[k];
            // The point where the parabolas of q and r cross. If it is at or before z[k], r is
            // hidden everywhere and is dropped from the envelope.
            s = (d[q] - d[r] + static_cast<double>(q) * q - static_cast<double>(r) * r) / (2.0 * (q - r));
        } while (s <= z[k] && --k > -1);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kInf;
    }
    for (int q = 0, k = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        int r = v[k];
        f[offset + q * stride] = (q - r) * static_cast<double>(q - r) + d[r];
    }
}

// The row pass takes the squared column distances as its input, so the two together give squared
// Euclidean distances.
void edt(std::vector<double>& grid, int w, int h) {
    int n = std::max(w, h);
    // One more than `d`, as edt1d writes z[k + 1] with k up to n - 1.
    std::vector<double> d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < w; ++x) edt1d(grid, x, w, h, d, v, z);
    for (int y = 0; y < h; ++y) edt1d(grid, y * w, 1, w, d, v, z);
}

// The distance field of a coverage bitmap, padded by kBuffer on every side.
std::string sdf(const FT_Bitmap& bm) {
    int w = static_cast<int>(bm.width) + 2 * kBuffer, h = static_cast<int>(bm.rows) + 2 * kBuffer;
    std::vector<double> outer(static_cast<size_t>(w) * h, kInf), inner(static_cast<size_t>(w) * h, 0);
    for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
            double a = bm.buffer[y * bm.pitch + x] / 255.0;
            size_t j = (y + kBuffer) * static_cast<size_t>(w) + x + kBuffer;
            if (a == 1) {
                outer[j] = 0;
                inner[j] = kInf;
            } else if (a > 0) {
                // An edge pixel starts with its estimated sub-pixel distance: coverage 0.25 gives
                // outer 0.0625 and inner 0, coverage 0.75 the reverse.
                double dd = 0.5 - a;
                outer[j] = dd > 0 ? dd * dd : 0;
                inner[j] = dd < 0 ? dd * dd : 0;
            }
        }
    edt(outer, w, h);
    edt(inner, w, h);
    std::string out(static_cast<size_t>(w) * h, '\0');
    for (size_t j = 0; j < out.size(); ++j) {
        // Positive outside the shape, negative inside.
        double dist = std::sqrt(outer[j]) - std::sqrt(inner[j]);
        double val = std::round(255 - 255 * (dist / kRadius + kCutoff));
        out[j] = static_cast<char>(static_cast<unsigned char>(std::clamp(val, 0.0, 255.0)));
    }
    return out;
}

// Returns an empty string when the font has no such glyph or it fails to load or render; main then
// leaves the code point out.
std::string glyph_message(FT_Face face, unsigned code, int ascender) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return {};
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0) return {};
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return {};
    const FT_GlyphSlot g = face->glyph;
    std::string m;
    put_uint(m, 1, code);
    if (g->bitmap.width > 0 && g->bitmap.rows > 0) put_bytes(m, 2, sdf(g->bitmap));
    // Width and height leave out the border, though the bitmap in field 2 is 2 * kBuffer larger
    // each way.
    put_uint(m, 3, g->bitmap.width);
    put_uint(m, 4, g->bitmap.rows);
    put_sint(m, 5, g->bitmap_left);
    put_sint(m, 6, g->bitmap_top - ascender);
    // FreeType gives the advance in 64ths of a pixel.
    put_uint(m, 7, static_cast<uint64_t>(std::lround(g->advance.x / 64.0)));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name, OUTDIR and whole FONT/STACK pairs always make an even count, at least 4.
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s OUTDIR FONT STACK [FONT STACK ...]\n", argv[0]);
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    const std::filesystem::path outdir = argv[1];
    for (int a = 2; a + 1 < argc; a += 2) {
        FT_Face face;
        if (FT_New_Face(lib, argv[a], 0, &face) != 0) {
            std::fprintf(stderr, "cannot open font %s\n", argv[a]);
            return 1;
        }
        FT_Set_Pixel_Sizes(face, 0, kSize);
        // Read after the size is set, since these metrics are scaled to it.
        const int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
        const std::string stack = argv[a + 1];
        std::filesystem::create_directories(outdir / stack);
        for (int first : kRanges) {
            const std::string range = std::to_string(first) + "-" + std::to_string(first + 255);
            std::string fs;
            put_bytes(fs, 1, stack);
            put_bytes(fs, 2, range);
            for (unsigned c = first; c < static_cast<unsigned>(first + 256); ++c) {
                std::string g = glyph_message(face, c, ascender);
                if (!g.empty()) put_bytes(fs, 3, g);
            }
            std::string file;
            put_bytes(file, 1, fs);
            std::ofstream(outdir / stack / (range + ".pbf"), std::ios::binary) << file;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return 0;
}
