/*
 * Sets text, pictures, tables and label-value rows onto pages from the top down. The shared state
 * is the cursor y, which falls as content is placed because PDF coordinates grow upwards, and the
 * last page, which receives all drawing. The block methods wrap their text first, then make room,
 * then draw through text() and rule(), which leave the cursor alone. Drawing also records the
 * glyphs used in the fonts and the distinct pictures in `images`, so both are complete only after
 * the last block is set.
 */
#include "pdf/layout.hpp"

#include "model/utf8.hpp"

#include <algorithm>

namespace gas_report::pdf {

namespace {

// The line height is 1.3 times the size (11.7 for 9), and the baseline sits 2.7 above the bottom
// of its line. Row heights and page breaks are computed from these same values, so drawing and
// measuring must change together.
constexpr float kTableSize = 9.0f;
constexpr float kTablePadding = 3.0f;
constexpr float kTableLine = 11.7f;
constexpr float kTableBaseline = 0.3f * 9.0f;
constexpr float kTableRule = 0.5f;

constexpr float kFieldSize = 11.0f;
constexpr float kFieldLine = 14.3f;
constexpr float kFieldBaseline = 3.08f;  // 0.28 × 11

// Pieces of `s` between the separator, empty ones included.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator is a piece too, so an empty text gives one empty
            // piece and "a  b" split at spaces gives "a", "" and "b".
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

// Padding above and below plus the lines: two lines give 6 + 23.4 = 29.4 points.
float table_row_height(std::size_t lines) { return 2.0f * kTablePadding + static_cast<float>(lines) * kTableLine; }

// The reference is to the last page, so fetch it anew after anything that may start a page.
Page& Writer::current() {
    if (pages.empty()) new_page();
    return pages.back();
}

void Writer::new_page() {
    pages.emplace_back();
    y = TEXT_TOP;
}

// Content that ends exactly on the limit still fits. A need taller than a whole page gets a new
// page but will still not fit, so callers have to split such content themselves.
void Writer::ensure_room(float need) {
    if (pages.empty() || y - need < BOTTOM_LIMIT) new_page();
}

void Writer::text(float x, float baseline, std::string_view text, bool bold, float size, Rgb colour) {
    // Encoding also records the glyphs as used, so text must pass through here to be in the font's
    // character map.
    const std::string codes = font(bold).encode(text);
    auto& c = current().content;
    c.fill_colour(colour);
    c.begin_text();
    // These names must match the `resource` values of bold_font() and regular_font().
    c.font(bold ? "F2" : "F1", size);
    c.text_matrix(1, 0, 0, 1, x, baseline);
    c.show_glyphs(codes);
    c.end_text();
}

void Writer::rule(float x1, float y1, float x2, float y2, float width) {
    auto& c = current().content;
    c.stroke_colour(RULE_COLOUR);
    c.line_width(width);
    c.move_to(x1, y1);
    c.line_to(x2, y2);
    c.stroke();
}

// Finds a picture by its bytes, not its address, so equal pictures share one entry and one index.
std::size_t Writer::image_index(const Image& picture) {
    const std::string_view bytes = picture.bytes();
    // Only pictures of the same byte count are compared, and those mostly differ early.
    const auto [first, last] = images_by_size_.equal_range(bytes.size());
    for (auto it = first; it != last; ++it) {
        if (images[it->second]->bytes() == bytes) return it->second;
    }
    // Only the pointer is stored: the picture must outlive every use of `images`.
    images.push_back(&picture);
    images_by_size_.emplace(bytes.size(), images.size() - 1);
    return images.size() - 1;
}

void Writer::image(const Image& picture, float x, float top, float width) {
    // A pixel width of 0 would divide by zero. The height keeps the proportions: 400 × 300 pixels
    // set 200 wide are 150 high.
    const float pixel_width = picture.width == 0 ? 1.0f : static_cast<float>(picture.width);
    const float height = width * static_cast<float>(picture.height) / pixel_width;
    const std::size_t index = image_index(picture);
    std::string name = "Im" + std::to_string(index);
    auto& page = current();
    const bool listed =
        std::any_of(page.images.begin(), page.images.end(), [&](const auto& e) { return e.second == index; });
    // A page lists a picture once, however often it is painted there.
    if (!listed) page.images.emplace_back(name, index);
    // Save and restore confine the scaling to this picture; without them everything drawn later on
    // the page would be scaled too.
    page.content.save();
    // PDF paints an image into a unit square with its origin at the bottom left, so the matrix
    // stretches it to width by height and moves its lower corner to top - height.
    page.content.transform(width, 0, 0, height, x, top - height);
    page.content.paint(name);
    page.content.restore();
}

// Fills each line with as many words as fit, and breaks inside a word only when the word alone is
// wider than a line. Returns at least one line, even for empty text, and touches neither pages nor
// cursor.
std::vector<std::string> Writer::wrap(std::string_view text, bool bold, float size, float max_width) const {
    const Font& f = font(bold);
    // Widths are sums of advances, so a candidate's width is the sum of its parts' units:
    // each candidate is tested exactly as if it were measured whole.
    const auto fits = [&](std::int64_t units) { return f.width_of_units(units, size) <= max_width; };
    const std::int64_t space = f.units(" ");
    std::vector<std::string> lines;
    for (std::string_view piece : split(text, '\n')) {
        std::string line;
        std::int64_t line_units = 0;
        for (std::string_view word : split(piece, ' ')) {
            const std::int64_t word_units = f.units(word);
            // A line's first word brings no space. Empty words from doubled spaces therefore
            // vanish at the start of a line, but keep their width and space within it.
            const std::int64_t candidate = line.empty() ? word_units : line_units + space + word_units;
            if (fits(candidate)) {
                if (!line.empty()) line.push_back(' ');
                line += word;
                line_units = candidate;
                continue;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                // A moved-from string has no guaranteed content, so it is cleared before reuse.
                line.clear();
                line_units = 0;
            }
            if (fits(word_units)) {
                line = word;
                line_units = word_units;
                continue;
            }
            // What remains of a split word stays in `line`, so the next word can still join it.
            for (std::size_t i = 0; i < word.size();) {
                const std::size_t start = i;
                const char32_t c = next_char(word, i);
                const std::int64_t char_units = f.face().advance(f.lookup(c).first);
                const std::string_view character = word.substr(start, i - start);
                // A line takes at least one character even when that is wider than the limit;
                // otherwise empty lines would be emitted.
                if (!fits(line_units + char_units) && !line.empty()) {
                    lines.push_back(std::move(line));
                    line.assign(character);
                    line_units = char_units;
                } else {
                    line += character;
                    line_units += char_units;
                }
            }
        }
        // Each line feed ends a line even when nothing was gathered, so blank lines in the text
        // keep their height.
        lines.push_back(std::move(line));
    }
    return lines;
}

void Writer::paragraph(std::string_view text, bool bold, float size, Align align, float x, float width, Rgb colour) {
    const auto lines = wrap(text, bold, size, width);
    const float line_height = 1.3f * size;
    const Font& f = font(bold);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Room is asked line by line, so a paragraph may run over a page break between any two
        // lines.
        ensure_room(line_height);
        y = y - line_height;
        // y is now the bottom of the line; at size 10 the line is 13 high and its baseline lies
        // 2.8 above y.
        const float baseline = y + 0.28f * size;
        const bool last = n + 1 == lines.size();
        if (align == Align::Justify && !last) {
            std::vector<std::string_view> words;
            for (auto w : split(line, ' ')) {
                // Empty pieces are no words and must not count as gaps.
                if (!w.empty()) words.push_back(w);
            }
            // A single word has no gap to stretch, and the division below needs at least one; it
            // falls through and is set at the left.
            if (words.size() >= 2) {
                std::vector<float> widths;
                float total = 0;
                for (auto w : words) {
                    widths.push_back(f.width(w, size));
                    total += widths.back();
                }
                // Words of 30, 20 and 30 in a width of 100 leave 20 for two gaps of 10: they start
                // at 0, 40 and 70, and the last ends at 100.
                const float gap = (width - total) / static_cast<float>(words.size() - 1);
                float at = x;
                for (std::size_t k = 0; k < words.size(); ++k) {
                    if (k > 0) at = at + widths[k - 1] + gap;
                    this->text(at, baseline, words[k], bold, size, colour);
                }
                continue;
            }
        }
        float start = x;
        if (align == Align::Center || align == Align::Right) {
            const float w = f.width(line, size);
            // With a width of 200 and a line of 80, centring starts 60 in from x and right
            // alignment 120.
            start = align == Align::Center ? x + (width - w) * 0.5f : (x + width) - w;
        }
        this->text(start, baseline, line, bold, size, colour);
    }
}

// ---- tables -----------------------------------------------------------------------------

struct Writer::RowLines {
    std::vector<std::vector<std::string>> cells;  // the wrapped lines of each paired cell
    std::size_t lines = 1;                        // the tallest cell's line count
};

Writer::RowLines Writer::row_lines(const std::vector<std::string>& cells, const std::vector<float>& cols,
                                   bool bold) const {
    RowLines row;
    // Cells beyond the columns are left out; columns beyond the cells are drawn empty.
    const std::size_t paired = std::min(cells.size(), cols.size());
    // A row without cells still gets the height of one line. Otherwise the count starts at 0 and
    // the tallest cell sets it.
    row.lines = paired == 0 ? 1 : 0;
    for (std::size_t i = 0; i < paired; ++i) {
        row.cells.push_back(wrap(cells[i], bold, kTableSize, cols[i] - 2.0f * kTablePadding));
        row.lines = std::max(row.lines, row.cells.back().size());
    }
    return row;
}

// Draws lines [first, first + count) of every cell as one ruled row at the cursor.
void Writer::draw_row(const RowLines& row, std::size_t first, std::size_t count, const std::vector<float>& cols,
                      bool bold, bool filled) {
    const float h = table_row_height(count);
    const float top = y;
    const float bottom = top - h;
    // The fill comes first, since later drawing covers earlier drawing and would hide the text and
    // rules.
    if (filled) {
        auto& c = current().content;
        c.fill_colour(HEADER_FILL);
        c.rectangle(MARGIN_LEFT, bottom, TEXT_WIDTH, h);
        c.fill();
    }
    float x = MARGIN_LEFT;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const auto& lines = row.cells[i];
        // A cell with fewer lines than the others stops early, and draws nothing in a part that
        // begins past its end.
        for (std::size_t j = first; j < std::min(lines.size(), first + count); ++j) {
            const auto line_number = static_cast<float>(j - first + 1);
            // The first baseline lies 3 + 11.7 - 2.7 = 12 points below the top of the row.
            text(x + kTablePadding, top - kTablePadding - line_number * kTableLine + kTableBaseline, lines[j], bold,
                 kTableSize, TEXT_COLOUR);
        }
        x += cols[i];
    }
    rule(MARGIN_LEFT, top, MARGIN_LEFT + TEXT_WIDTH, top, kTableRule);
    rule(MARGIN_LEFT, bottom, MARGIN_LEFT + TEXT_WIDTH, bottom, kTableRule);
    float left = MARGIN_LEFT;
    // Draws the left edge of each column; the right edge of the table is ruled separately below.
    for (float col : cols) {
        rule(left, top, left, bottom, kTableRule);
        left += col;
    }
    rule(MARGIN_LEFT + TEXT_WIDTH, top, MARGIN_LEFT + TEXT_WIDTH, bottom, kTableRule);
    y = bottom;
}

// Sets one row at the cursor. A row that does not fit goes to a new page (under the
// repeated header, when given); a row taller than all a fresh page offers is set by lines
// across as many pages as it needs, each part a ruled row of its own, so nothing is drawn
// below the bottom limit and every new page makes progress.
void Writer::place_row(const RowLines& row, const std::vector<float>& cols, bool bold, bool filled,
                       const RowLines* header) {
    // Drawing the header lowers y, so lines_here() afterwards counts only the room beneath it.
    const auto start_page = [&] {
        new_page();
        if (header) draw_row(*header, 0, header->lines, cols, true, true);
    };
    const float h = table_row_height(row.lines);
    if (pages.empty()) start_page();
    if (y - h >= BOTTOM_LIMIT) {
        draw_row(row, 0, row.lines, cols, bold, filled);
        return;
    }
    // Where the cursor would stand on a new page after the repeated header, if there is one.
    const float fresh = TEXT_TOP - (header ? table_row_height(header->lines) : 0.0f);
    if (fresh - h >= BOTTOM_LIMIT) {
        start_page();
        draw_row(row, 0, row.lines, cols, bold, filled);
        return;
    }
    const auto lines_here = [&] {
        std::size_t k = 0;
        while (k < row.lines && y - table_row_height(k + 1) >= BOTTOM_LIMIT) ++k;
        return k;
    };
    // With room for 4 lines here and 8 on a fresh page, a row of 10 is set as 4 and then 6.
    std::size_t done = 0;
    while (done < row.lines) {
        std::size_t k = lines_here();
        if (k == 0) {
            start_page();
            // Only a header taller than a page leaves no line on a fresh page; the row then
            // still moves on by one line a page.
            k = std::max<std::size_t>(1, lines_here());
        }
        // lines_here() counts against the whole row, so the last part is cut to the lines still
        // left.
        k = std::min(k, row.lines - done);
        draw_row(row, done, k, cols, bold, filled);
        done += k;
    }
}

void Writer::table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<float>& widths) {
    std::vector<float> cols;
    cols.reserve(widths.size());
    // The widths are shares of the text width: 0.25 is a quarter of it.
    for (float w : widths) cols.push_back(w * TEXT_WIDTH);

    // All rows are wrapped before anything is drawn, because the page decisions need their
    // heights; the wrapped lines are then drawn without measuring again.
    const RowLines header = row_lines(headers, cols, true);
    std::vector<RowLines> body;
    body.reserve(rows.size());
    for (const auto& r : rows) body.push_back(row_lines(r, cols, false));

    // The header stays with the first row, or with the first row's first line when that
    // row has to be set across pages anyway.
    const float header_h = table_row_height(header.lines);
    float first_h = 0;
    if (!body.empty()) {
        first_h = table_row_height(body.front().lines);
        if (TEXT_TOP - header_h - first_h < BOTTOM_LIMIT) first_h = table_row_height(1);
    }
    const float need = header_h + first_h;
    // Skipped only when even a fresh page is too short and the cursor already stands at the top of
    // one; another page would gain nothing and leave this one blank.
    if (TEXT_TOP - need >= BOTTOM_LIMIT || pages.empty() || y < TEXT_TOP) ensure_room(need);

    // A header too tall to share a page with a line of a row is not repeated.
    const bool repeat = TEXT_TOP - header_h - table_row_height(1) >= BOTTOM_LIMIT;
    // The header is itself set as a row, with no header to repeat above it.
    place_row(header, cols, true, true, nullptr);
    for (const auto& row : body) place_row(row, cols, false, false, repeat ? &header : nullptr);
}

void Writer::fields_row(std::string_view label, std::string_view value) {
    // The label takes 36 % of the width less a gap of 6 points, so it cannot touch the value,
    // which begins at 36 %.
    const auto labels = wrap(label, false, kFieldSize, 0.36f * TEXT_WIDTH - 6.0f);
    const auto values = wrap(value, false, kFieldSize, 0.64f * TEXT_WIDTH);
    const std::size_t n = std::max(labels.size(), values.size());
    const float h = kFieldLine * static_cast<float>(n);
    const auto lines_here = [&](std::size_t left) {
        std::size_t k = 0;
        while (k < left && y - kFieldLine * static_cast<float>(k + 1) >= BOTTOM_LIMIT) ++k;
        return k;
    };
    // A row that fits on one page is kept whole, moving to the next if need be. A taller one
    // starts here as long as one line fits.
    if (TEXT_TOP - h >= BOTTOM_LIMIT) {
        ensure_room(h);
    } else if (pages.empty() || lines_here(1) == 0) {
        new_page();
    }
    // A row taller than a fresh page continues on the next page where this one is full.
    std::size_t done = 0;
    while (done < n) {
        std::size_t k = lines_here(n - done);
        if (k == 0) {
            new_page();
            // At least one line is set on each new page, so the loop always ends.
            k = std::max<std::size_t>(1, lines_here(n - done));
        }
        for (std::size_t j = 1; j <= k; ++j) {
            const float baseline = y - kFieldLine * static_cast<float>(j) + kFieldBaseline;
            const std::size_t line = done + j - 1;
            if (line < labels.size()) {
                text(MARGIN_LEFT, baseline, labels[line], false, kFieldSize, MUTED_COLOUR);
            }
            if (line < values.size()) {
                text(MARGIN_LEFT + 0.36f * TEXT_WIDTH, baseline, values[line], false, kFieldSize, TEXT_COLOUR);
            }
        }
        done += k;
        // The 2 points between rows follow only the last part and are not counted in h, so they
        // never push a row to a new page.
        if (done < n) y = y - kFieldLine * static_cast<float>(k);
        else y = y - kFieldLine * static_cast<float>(k) - 2.0f;
    }
}

}  // namespace gas_report::pdf
