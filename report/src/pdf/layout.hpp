#pragma once
// The page layout of the PDF certificate: the `Writer` that sets lines, paragraphs, tables,
// rules and pictures on A4 pages with the embedded faces, starting a new page whenever the
// next piece would cross the bottom limit.
//
// Everything is in PDF user space: points, origin at the lower-left corner, y upwards. The
// cursor `y` is a height above the bottom edge, so moving down the page decreases it. All
// arithmetic is done in 32-bit floats, as the page constants are given.

#include "pdf/font.hpp"
#include "pdf/objects.hpp"

#include <gas_report/model/model.hpp>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_report::pdf {

// A4 and its text area.
inline constexpr float PAGE_WIDTH = 595.2756f;
inline constexpr float PAGE_HEIGHT = 841.8898f;
inline constexpr float MARGIN_LEFT = 85.03937f;       // 30 mm
inline constexpr float TEXT_WIDTH = 467.7166f;        // 165 mm
inline constexpr float TEXT_RIGHT = 552.756f;         // 15 mm from the right edge
inline constexpr float TEXT_TOP = 785.1968f;          // 20 mm below the top edge
inline constexpr float BOTTOM_LIMIT = 62.362206f;     // 22 mm above the bottom edge
inline constexpr float FOOTER_BASELINE = 31.181103f;  // 11 mm

using objects::Rgb;
inline constexpr Rgb TEXT_COLOUR{0.11f, 0.16f, 0.18f};
inline constexpr Rgb MUTED_COLOUR{0.36f, 0.45f, 0.48f};
inline constexpr Rgb RULE_COLOUR{0.55f, 0.62f, 0.64f};
inline constexpr Rgb HEADER_FILL{0.92f, 0.95f, 0.96f};

// ---- pages and the writer ---------------------------------------------------------------

struct Page {
    objects::Content content;
    // Resource name and image index of each picture drawn on the page, each once.
    std::vector<std::pair<std::string, std::size_t>> images;
};

class Writer {
public:
    Writer(Font regular, Font bold) : fonts{std::move(regular), std::move(bold)} {}

    std::array<Font, 2> fonts;  // 0 regular ("F1"), 1 bold ("F2")
    std::vector<Page> pages;    // the last one is the current page
    // One entry per distinct picture, by image index: a picture placed again (the same
    // bytes, as a photo shown on several cards) reuses its first index, so the file holds it
    // once. The pictures belong to the document being rendered, which outlives the writer.
    std::vector<const Image*> images;
    float y = TEXT_TOP;

    Font& font(bool bold) { return fonts[bold ? 1 : 0]; }
    const Font& font(bool bold) const { return fonts[bold ? 1 : 0]; }

    void new_page();
    // Starts a new page when there is none or when y − need < BOTTOM_LIMIT.
    void ensure_room(float need);

    void text(float x, float baseline, std::string_view text, bool bold, float size, Rgb colour);
    std::vector<std::string> wrap(std::string_view text, bool bold, float size, float max_width) const;
    void paragraph(std::string_view text, bool bold, float size, Align align, float x, float width, Rgb colour);
    void table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
               const std::vector<float>& widths);
    void rule(float x1, float y1, float x2, float y2, float width);
    // Places a picture with its upper-left corner at (x, top), `width` wide and as high as
    // its aspect ratio demands, under the resource name "Im{index}".
    void image(const Image& image, float x, float top, float width);

    // A label/value row of a fields block: both wrapped, set line by line on a shared
    // baseline, carried over to the next page by lines when it is taller than what is left
    // of a fresh page. The cursor ends 2 pt below the last line.
    void fields_row(std::string_view label, std::string_view value);

private:
    Page& current();
    // The image index of a picture, a new one only for bytes not placed before.
    std::size_t image_index(const Image& image);
    std::multimap<std::size_t, std::size_t> images_by_size_;  // byte count → image index
    struct RowLines;
    RowLines row_lines(const std::vector<std::string>& cells, const std::vector<float>& cols, bool bold) const;
    void draw_row(const RowLines& row, std::size_t first, std::size_t count, const std::vector<float>& cols, bool bold,
                  bool filled);
    void place_row(const RowLines& row, const std::vector<float>& cols, bool bold, bool filled, const RowLines* header);
};

// The height of a table row of n lines of text.
float table_row_height(std::size_t lines);

}  // namespace gas_report::pdf
