// The certificate's blocks on A4 pages, the footers, then every object of the file in its
// fixed order: catalog 1, page tree 2, information 3, the regular face 4-8, the bold face
// 9-13, one image object per distinct picture, then each page and its content stream.

#include <gas_report/pdf/pdf.hpp>

#include "model/printable.hpp"
#include "pdf/layout.hpp"

#include <gas_report/build/jpeg.hpp>

#include <algorithm>
#include <string>
#include <type_traits>

namespace gas_report::pdf {

namespace {

// Offsets and widths in the blocks below are fractions of W measured from L, so the layout follows
// the margins if they change.
constexpr float L = MARGIN_LEFT;
constexpr float W = TEXT_WIDTH;

// Visitor with one overload per block kind; std::visit in render does not compile if a kind lacks
// one. All overloads move the same cursor, w.y, which falls as the page fills, so blocks must be
// visited in document order.
struct Layout {
    Writer& w;

    void operator()(const blocks::Approval& b) {
        // The stamp takes the right 45% of the text width, its lines aligned left at 0.55 W.
        for (const auto& line : b.lines)
            w.paragraph(line, false, 11, Align::Left, L + 0.55f * W, 0.45f * W, TEXT_COLOUR);
        w.y -= 14;
    }
    void operator()(const blocks::Title& b) {
        w.ensure_room(60);
        w.y -= 6;
        w.paragraph(b.text, true, 14, Align::Center, L, W, TEXT_COLOUR);
        if (b.subtitle) w.paragraph(*b.subtitle, false, 12, Align::Center, L + 0.08f * W, 0.84f * W, TEXT_COLOUR);
        w.y -= 10;
    }
    void operator()(const blocks::PlaceDate& b) {
        // Room is asked for before y moves, because a page change resets the cursor and a move
        // made earlier would be lost.
        w.ensure_room(14.3f);
        w.y -= 14.3f;
        const float baseline = w.y + 3.08f;
        // Both branches are views, so the conditional does not copy b.place into a temporary
        // string. An empty place leaves a blank to fill in by hand.
        w.text(L, baseline, b.place.empty() ? std::string_view("г. ____________") : std::string_view(b.place), false,
               11, TEXT_COLOUR);
        // Right alignment: the start is the right edge less the width measured with the same face
        // and size that draw the date.
        w.text(TEXT_RIGHT - w.font(false).width(b.date, 11), baseline, b.date, false, 11, TEXT_COLOUR);
        w.y -= 12;
    }
    void operator()(const blocks::Heading& b) {
        // More than a one-line heading needs, so the start of what follows fits under it.
        w.ensure_room(62.4f);
        w.y -= 8;
        w.paragraph(b.text, true, 12, Align::Left, L, W, TEXT_COLOUR);
        w.y -= 3;
    }
    void operator()(const blocks::Paragraph& b) {
        w.paragraph(b.text, b.bold, 11, b.align, L, W, TEXT_COLOUR);
        w.y -= 4;
    }
    void operator()(const blocks::Note& b) {
        w.paragraph(b.text, false, 9, Align::Justify, L, W, MUTED_COLOUR);
        w.y -= 4;
    }
    void operator()(const blocks::Fields& b) {
        for (const auto& [label, value] : b.rows) w.fields_row(label, value);
        w.y -= 4;
    }
    void operator()(const blocks::Table& b) {
        w.table(b.headers, b.rows, b.widths);
        w.y -= 8;
    }
    void operator()(const blocks::Picture& b) {
        // Tall pictures are narrowed until their height is 0.99 W. At width_frac 1 a 1000×2000
        // image would be 2 W high, so its width becomes 0.495 W.
        const float limit = 0.99f * W;
        float width = b.width_frac * W;
        float height = height_at(b.image, width);
        if (height > limit) {
            width = width * limit / height;
            height = height_at(b.image, width);
        }
        // The extra 30 covers the gaps of 4 and 2 and leaves 24 for the caption, which keeps it on
        // the picture's page.
        w.ensure_room(height + 30);
        const float top = w.y - 4;
        w.image(b.image, L + (W - width) * 0.5f, top, width);
        w.y = top - height - 2;
        w.paragraph(b.caption, false, 9, Align::Center, L, W, MUTED_COLOUR);
        w.y -= 6;
    }
    void operator()(const blocks::PicturePair& b) {
        const float cell = (W - 8) / 2;
        const float left_h = height_at(b.left.first, cell);
        const float right_h = b.right ? height_at(b.right->first, cell) : 0.0f;
        // The taller picture sets the row height, up to 0.54 W.
        const float row_h = std::min(std::max(left_h, right_h), 0.54f * W);
        w.ensure_room(row_h + 26);
        const float top = w.y - 4;
        // A picture taller than the row is narrowed in proportion: with a cell of 200, a height of
        // 400 and a row of 250 it is drawn 125 wide.
        const auto width_for = [&](float h) { return h <= row_h ? cell : cell * row_h / h; };
        const float right_x = L + cell + 8;
        w.image(b.left.first, L, top, width_for(left_h));
        if (b.right) w.image(b.right->first, right_x, top, width_for(right_h));
        w.y = top - row_h - 2;
        w.paragraph(b.left.second, false, 9, Align::Center, L, cell, MUTED_COLOUR);
        if (b.right) {
            const float after_left = w.y;
            // The right caption starts at the same height as the left one; afterwards the cursor
            // takes the lower end of the two, so the next block clears both.
            w.y = top - row_h - 2;
            w.paragraph(b.right->second, false, 9, Align::Center, right_x, cell, MUTED_COLOUR);
            w.y = std::min(after_left, w.y);
        }
        w.y -= 8;
    }
    void operator()(const blocks::Signatures& b) {
        w.y -= 10;
        for (const auto& [role, name] : b.rows) {
            w.ensure_room(40);
            w.y -= 28;
            // The last line of a wrapped role sits on the signature's baseline and earlier ones
            // stack above it: three lines are raised by 28.6, 14.3 and 0. The 6 subtracted keeps
            // the text off the signature rule.
            const auto lines = w.wrap(role, false, 11, 0.45f * W - 6);
            const std::size_t n = lines.size();
            for (std::size_t k = 0; k < n; ++k) {
                w.text(L, w.y + static_cast<float>(n - 1 - k) * 14.3f, lines[k], false, 11, TEXT_COLOUR);
            }
            w.rule(L + 0.45f * W, w.y - 2, L + 0.70f * W, w.y - 2, 0.6f);
            w.text(L + 0.51f * W, w.y - 11, "подпись", false, 7, MUTED_COLOUR);
            // Without a name a second rule is drawn for writing one in.
            if (!name.empty()) {
                w.text(L + 0.73f * W, w.y, name, false, 11, TEXT_COLOUR);
            } else {
                w.rule(L + 0.73f * W, w.y - 2, TEXT_RIGHT, w.y - 2, 0.6f);
            }
        }
    }
    void operator()(const blocks::PageBreak&) { w.new_page(); }

    // Height that keeps the proportions: 160×90 pixels at width 320 gives 180. A zero pixel width
    // counts as 1 to avoid dividing by zero.
    static float height_at(const Image& image, float width) {
        const float pixel_width = image.width == 0 ? 1.0f : static_cast<float>(image.width);
        return width * static_cast<float>(image.height) / pixel_width;
    }
};

// Runs after the last block, since each footer states the total number of pages.
void footers(Writer& w) {
    const std::size_t total = w.pages.size();
    for (std::size_t n = 0; n < total; ++n) {
        const std::string text = "Страница " + std::to_string(n + 1) + " из " + std::to_string(total);
        // Size 8 must match the font call below, or the footer is off centre. F1 is the regular
        // face, fonts[0], as render's page resources declare.
        const float width = w.fonts[0].width(text, 8);
        const std::string codes = w.fonts[0].encode(text);
        auto& c = w.pages[n].content;
        c.fill_colour(MUTED_COLOUR);
        c.begin_text();
        c.font("F1", 8);
        c.text_matrix(1, 0, 0, 1, L + (W - width) * 0.5f, FOOTER_BASELINE);
        c.show_glyphs(codes);
        c.end_text();
    }
}

// Writes five objects numbered first to first + 4: composite font, glyph font, descriptor, font
// file, Unicode map. Earlier ones refer to later ones by number, so the offsets here must agree
// with the order of the calls.
void font_objects(objects::File& file, int first, const Font& font, const BuiltinFont& builtin) {
    const Face& face = font.face();
    // PDF measures glyphs in thousandths of the em: at 2048 units per em an advance of 1024
    // becomes 500.
    const float scale = 1000.0f / static_cast<float>(face.units_per_em());
    file.type0_font(first, builtin.pdf_name, first + 1, first + 4);

    std::vector<float> widths(face.glyph_count());
    for (std::uint32_t g = 0; g < face.glyph_count(); ++g) {
        widths[g] = static_cast<float>(face.advance(static_cast<std::uint16_t>(g))) * scale;
    }
    file.cid_font(first + 1, builtin.pdf_name, first + 2, widths);

    objects::FontDescriptor d;
    d.font_name = builtin.pdf_name;
    d.flags = 32;
    for (int i = 0; i < 4; ++i) d.bbox[i] = static_cast<float>(face.bbox()[i]) * scale;
    d.italic_angle = 0;
    d.ascent = static_cast<float>(face.ascender()) * scale;
    d.descent = static_cast<float>(face.descender()) * scale;
    d.cap_height = static_cast<float>(face.cap_height().value_or(face.ascender())) * scale;
    d.stem_v = builtin.stem_v;
    d.font_file = first + 3;
    file.font_descriptor(first + 2, d);

    file.font_file(first + 3, face.bytes());

    // Only the pairs recorded as used go into the map that lets a viewer search and copy the text,
    // so layout must be finished by now.
    std::vector<objects::CodeChar> map(font.used().begin(), font.used().end());
    file.to_unicode(first + 4, "Custom", map);
}

objects::ImageObject image_object(const Image& image) {
    objects::ImageObject out;
    out.width = image.width;
    out.height = image.height;
    out.jpeg = image.bytes();
    const auto probe = jpeg::info(out.jpeg);
    // A JPEG whose header cannot be read counts as 0 components and falls through to DeviceRGB.
    const int components = probe ? probe->components : 0;
    if (components == 1) {
        out.colour_space = "DeviceGray";
    } else if (components == 4) {
        // Four-component JPEGs are written with inverted components (the Adobe convention).
        out.colour_space = "DeviceCMYK";
        out.decode = {1, 0, 1, 0, 1, 0, 1, 0};
    } else {
        out.colour_space = "DeviceRGB";
    }
    return out;
}

}  // namespace

Bytes render(const Document& given) {
    // Kept as a local for the whole function: blocks are visited by reference and the Writer holds
    // its pictures as pointers.
    const Document document = printable(given);
    Writer w{Font(regular_face()), Font(bold_face())};
    w.new_page();

    Layout layout{w};
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        const Block& block = document.blocks[i];
        if (const auto* p = std::get_if<blocks::Paragraph>(&block); p && p->bold && i + 1 < document.blocks.size()) {
            // A bold paragraph is the caption of the table or the rows after it (a hotspot
            // card's "Очаг № …"): it moves to the next page with their start rather than
            // stay behind alone at the foot of a page.
            const Block& next = document.blocks[i + 1];
            if (std::holds_alternative<blocks::Table>(next) || std::holds_alternative<blocks::Fields>(next)) {
                w.ensure_room(84.3f);
            }
        }
        std::visit(layout, block);
    }
    footers(w);

    const int image_count = static_cast<int>(w.images.size());
    // Objects 1 to 13 are fixed and pictures start at 14. With two pictures the pages are 16, 18,
    // 20 and their contents 17, 19, 21.
    const int first_page = 14 + image_count;
    std::vector<int> kids;
    // The page numbers are worked out now because the page tree is written before the pages.
    for (std::size_t p = 0; p < w.pages.size(); ++p) kids.push_back(first_page + 2 * static_cast<int>(p));

    objects::File file;
    // An estimate that spares regrowth while large fonts and pictures are appended; a low figure
    // costs only time.
    std::size_t reserve = regular_font().bytes.size() + bold_font().bytes.size() + 64 * 1024;
    for (const Image* image : w.images) reserve += image->bytes().size() + 512;
    for (const auto& page : w.pages) reserve += page.content.text().size() + 512;
    file.bytes().reserve(reserve);

    file.catalog(1, 2);
    file.page_tree(2, kids);
    const objects::Entry info[] = {
        {"Title", document.title}, {"Creator", "Calvetrum Gas"}, {"Producer", "Calvetrum Gas"}};
    file.info(3, info);
    font_objects(file, 4, w.fonts[0], regular_font());
    font_objects(file, 9, w.fonts[1], bold_font());
    for (int k = 0; k < image_count; ++k) file.image(14 + k, image_object(*w.images[static_cast<std::size_t>(k)]));
    for (std::size_t p = 0; p < w.pages.size(); ++p) {
        const int number = kids[p];
        objects::PageObject page;
        page.media_box[2] = PAGE_WIDTH;
        page.media_box[3] = PAGE_HEIGHT;
        page.parent = 2;
        page.contents = number + 1;
        page.fonts = {{"F1", 4}, {"F2", 9}};
        // The index is the picture's position in w.images, so 14 + index is the number it was
        // written under above.
        for (const auto& [name, index] : w.pages[p].images)
            page.xobjects.emplace_back(name, 14 + static_cast<int>(index));
        file.page(number, page);
        std::string_view content = w.pages[p].content.text();
        // At most one final newline goes; the empty test comes first because back() needs a
        // character.
        if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
        file.stream(number + 1, {}, content);
    }
    // Names the catalog and the information object by number for the end of the file, and uses
    // file up.
    return std::move(file).finish(1, 3);
}

}  // namespace gas_report::pdf
