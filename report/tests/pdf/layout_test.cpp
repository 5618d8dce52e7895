// The page layout: wrapping, paragraph alignment, tables and field rows across pages, and
// the glyph codes and character records of the embedded faces.

#include "pdf/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace gas_report;
using namespace gas_report::pdf;

Writer make_writer() { return Writer{Font(regular_face()), Font(bold_face())}; }

// The text drawings of a page's content: where each starts and its glyph codes.
struct Drawn {
    float x, y;
    std::string codes;  // hex, as written
    std::string font;
    float size;
};
struct Stroke {
    float x1, y1, x2, y2;
};
struct PageOps {
    std::vector<Drawn> texts;
    std::vector<Stroke> rules;
};

PageOps read_ops(const Page& page) {
    PageOps ops;
    std::istringstream in(page.content.text());
    std::string line;
    std::vector<std::string> words;
    Drawn current{};
    float mx = 0, my = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        words.clear();
        for (std::string w; ls >> w;) words.push_back(w);
        if (words.empty()) continue;
        const std::string& op = words.back();
        const auto f = [&](std::size_t i) { return std::stof(words[i]); };
        if (op == "Tm") current.x = f(4), current.y = f(5);
        if (op == "Tf") current.font = words[0], current.size = f(1);
        if (op == "Tj") {
            current.codes = words[0].substr(1, words[0].size() - 2);
            ops.texts.push_back(current);
        }
        if (op == "m") mx = f(0), my = f(1);
        if (op == "l") ops.rules.push_back({mx, my, f(0), f(1)});
    }
    return ops;
}

// The codes of a text in the regular face, as `Writer::text` writes them.
std::string hex_codes(std::string_view text, bool bold = false) {
    Font font(bold ? bold_face() : regular_face());
    const std::string codes = font.encode(text);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : codes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(PdfWrap, Cases) {
    const Writer w = make_writer();
    const Font& f = w.font(false);
    const float ab = f.width("ab", 11);  // a limit exactly as wide as "ab"
    struct Case {
        const char* text;
        float max;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 100, {""}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {" a", 100, {"a"}},                              // a leading space disappears
        {"a  b", 100, {"a  b"}},                         // two spaces stay when they fit
        {"ab ab", ab, {"ab", "ab"}},                     // exactly as wide as the limit fits
        {"ab", ab - 0.001f, {"a", "b"}},                 // broken between characters
        {"abab a", f.width("aba", 11), {"aba", "b a"}},  // the next word joins the last piece
        {"a\n", 100, {"a", ""}},
        {"ab\nab ab", ab, {"ab", "ab", "ab"}},
        {"x", 0, {"x"}},  // a line always holds a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(w.wrap(c.text, false, 11, c.max), c.lines);
    }
}

TEST(PdfParagraph, LinesGoDownAndAlign) {
    Writer w = make_writer();
    w.new_page();
    w.paragraph("один", false, 10, Align::Right, 100, 200, TEXT_COLOUR);
    w.paragraph("два", false, 10, Align::Center, 100, 200, TEXT_COLOUR);
    w.paragraph("", false, 10, Align::Left, 100, 200, TEXT_COLOUR);  // an empty line still moves
    EXPECT_FLOAT_EQ(w.y, TEXT_TOP - 3 * 13.0f);
    const auto ops = read_ops(w.pages[0]);
    ASSERT_EQ(ops.texts.size(), 3u);
    EXPECT_FLOAT_EQ(ops.texts[0].x, 300 - w.font(false).width("один", 10));
    EXPECT_FLOAT_EQ(ops.texts[0].y, TEXT_TOP - 13 + 2.8f);
    EXPECT_FLOAT_EQ(ops.texts[1].x, 100 + (200 - w.font(false).width("два", 10)) * 0.5f);
    EXPECT_EQ(ops.texts[2].codes, "");
}

TEST(PdfParagraph, JustifiedLinesFillTheWidthButTheLast) {
    Writer w = make_writer();
    w.new_page();
    const std::string text = "слово  другое третье четвёртое пятое шестое седьмое восьмое девятое десятое";
    const auto lines = w.wrap(text, false, 11, 150);
    ASSERT_GE(lines.size(), 3u);
    w.paragraph(text, false, 11, Align::Justify, 50, 150, TEXT_COLOUR);
    const auto ops = read_ops(w.pages[0]);
    const Font& f = w.font(false);
    // The first line: one drawing per word, the last word ending on the right edge.
    std::vector<Drawn> first;
    for (const auto& d : ops.texts) {
        if (d.y == ops.texts[0].y) first.push_back(d);
    }
    ASSERT_GE(first.size(), 2u);
    EXPECT_FLOAT_EQ(first.front().x, 50);
    EXPECT_EQ(first[0].codes, hex_codes("слово"));  // the double space counts as one gap
    EXPECT_EQ(first[1].codes, hex_codes("другое"));
    EXPECT_NEAR(first.back().x + f.width(lines[0].substr(lines[0].rfind(' ') + 1), 11), 200, 0.001);
    // The last line is set flush left as one drawing.
    EXPECT_EQ(ops.texts.back().codes, hex_codes(lines.back()));
    EXPECT_FLOAT_EQ(ops.texts.back().x, 50);
}

TEST(PdfParagraph, ContinuesOnANewPageAtTheBottomLimit) {
    Writer w = make_writer();
    w.new_page();
    std::string text;
    for (int i = 0; i < 60; ++i) text += "строка\n";
    w.paragraph(text, false, 11, Align::Left, MARGIN_LEFT, TEXT_WIDTH, TEXT_COLOUR);
    ASSERT_EQ(w.pages.size(), 2u);
    // 50 lines of 14.3 pt fit above the limit: 785.1968 − 50 × 14.3 = 70.2 ≥ 62.4.
    EXPECT_EQ(read_ops(w.pages[0]).texts.size(), 50u);
    for (const auto& d : read_ops(w.pages[0]).texts) EXPECT_GE(d.y - 0.28f * 11, BOTTOM_LIMIT);
}

// Every drawing of a page stays between the top of the text area and the bottom limit.
void expect_inside(const Writer& w) {
    for (std::size_t p = 0; p < w.pages.size(); ++p) {
        SCOPED_TRACE(p);
        const auto ops = read_ops(w.pages[p]);
        for (const auto& d : ops.texts) {
            EXPECT_GE(d.y, BOTTOM_LIMIT);
            EXPECT_LE(d.y, TEXT_TOP);
        }
        for (const auto& r : ops.rules) {
            EXPECT_GE(std::min(r.y1, r.y2), BOTTOM_LIMIT - 0.001f);
            EXPECT_LE(std::max(r.y1, r.y2), TEXT_TOP + 0.001f);
        }
    }
}

TEST(PdfTable, HeaderComesBackOnEveryContinuationPage) {
    Writer w = make_writer();
    w.new_page();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({std::to_string(i), "b"});
    w.table({"Номер", "Текст"}, rows, {0.3f, 0.7f});
    ASSERT_EQ(w.pages.size(), 3u);
    for (const auto& page : w.pages) {
        const auto ops = read_ops(page);
        EXPECT_EQ(ops.texts[0].codes, hex_codes("Номер", true));
        EXPECT_FLOAT_EQ(ops.texts[0].y, TEXT_TOP - 3 - 11.7f + 2.7f);
        EXPECT_EQ(ops.texts[0].font, "/F2");
        EXPECT_EQ(ops.texts[2].font, "/F1");
    }
    expect_inside(w);
    // The right border of fractions that add up to less than 1 is still the text area's.
    Writer narrow = make_writer();
    narrow.table({"a"}, {}, {0.5f});
    const auto ops = read_ops(narrow.pages[0]);
    ASSERT_EQ(ops.rules.size(), 4u);  // top, bottom, one column edge, the right edge
    EXPECT_FLOAT_EQ(ops.rules[3].x1, MARGIN_LEFT + TEXT_WIDTH);
    EXPECT_FLOAT_EQ(narrow.y, TEXT_TOP - 17.7f);
}

// A row taller than a whole page is set by lines over as many pages as it needs, under the
// repeated header, and the table ends; the rows after it follow on.
TEST(PdfTable, RowTallerThanAPageIsSplitByLines) {
    Writer w = make_writer();
    w.new_page();
    std::string tall;
    for (int i = 1; i <= 150; ++i) tall += "строка " + std::to_string(i) + "\n";
    tall += "конец";
    w.table({"Заголовок", "Значение"}, {{"короткая", "1"}, {"длинная", tall}, {"после", "2"}}, {0.5f, 0.5f});
    // 58 lines under the header and the first row, 59 on the next page, the last 34 and
    // the row after it on the third.
    EXPECT_EQ(w.pages.size(), 3u);
    expect_inside(w);
    std::size_t lines = 0;
    for (const auto& page : w.pages) {
        const auto ops = read_ops(page);
        EXPECT_EQ(ops.texts[0].codes, hex_codes("Заголовок", true));
        for (const auto& d : ops.texts) lines += d.codes.rfind(hex_codes("строка"), 0) == 0;
    }
    EXPECT_EQ(lines, 150u);
    EXPECT_EQ(read_ops(w.pages.back()).texts.back().codes, hex_codes("2"));
}

TEST(PdfFields, RowsShareABaselineAndSplitWhenTallerThanAPage) {
    Writer w = make_writer();
    w.new_page();
    w.fields_row("Метка, которая занимает несколько строк в узкой левой колонке таблицы", "Значение");
    const auto ops = read_ops(w.pages[0]);
    ASSERT_GE(ops.texts.size(), 3u);
    EXPECT_FLOAT_EQ(ops.texts[0].y, TEXT_TOP - 14.3f + 3.08f);
    EXPECT_FLOAT_EQ(ops.texts[1].y, ops.texts[0].y);  // the value beside the first label line
    EXPECT_FLOAT_EQ(ops.texts[1].x, MARGIN_LEFT + 0.36f * TEXT_WIDTH);
    const std::size_t label_lines = ops.texts.size() - 1;
    EXPECT_FLOAT_EQ(w.y, TEXT_TOP - 14.3f * static_cast<float>(label_lines) - 2);

    Writer tall = make_writer();
    tall.new_page();
    tall.y = 300;
    std::string value;
    for (int i = 0; i < 120; ++i) value += "строка\n";
    tall.fields_row("Основание", value);
    EXPECT_EQ(tall.pages.size(), 4u);  // the first page's rest, then 50 lines a page
    expect_inside(tall);
    std::size_t drawn = 0;
    for (const auto& page : tall.pages) drawn += read_ops(page).texts.size();
    EXPECT_EQ(drawn, 121u + 1);  // 121 value lines (the last one empty) and the label
}

// Numbers run through the document; the same bytes, whichever picture holds them, keep the
// number they got first, and a page lists each of its pictures once.
TEST(PdfWriter, PicturesAreNumberedThroughTheDocumentOncePerBytes) {
    Writer w = make_writer();
    const Image picture{200, 100, "p.jpg", share("xx")};
    const Image again{200, 100, "p.jpg", share("xx")};  // read again: other memory, same bytes
    const Image other{200, 100, "q.jpg", share("xy")};
    w.image(picture, 10, 500, 100);
    w.new_page();
    w.image(other, 10, 500, 100);
    w.image(again, 10, 300, 100);
    w.image(picture, 200, 300, 100);
    ASSERT_EQ(w.images.size(), 2u);
    EXPECT_EQ(w.images[0], &picture);
    EXPECT_EQ(w.images[1], &other);
    EXPECT_EQ(w.pages[0].images, (std::vector<std::pair<std::string, std::size_t>>{{"Im0", 0}}));
    EXPECT_EQ(w.pages[1].images, (std::vector<std::pair<std::string, std::size_t>>{{"Im1", 1}, {"Im0", 0}}));
    EXPECT_EQ(
        w.pages[1].content.text(),
        "q\n100 0 0 50 10 450 cm\n/Im1 Do\nQ\nq\n100 0 0 50 10 250 cm\n/Im0 Do\nQ\nq\n100 0 0 50 200 250 cm\n/Im0 "
        "Do\nQ\n");
    EXPECT_TRUE(w.pages[0].content.text().find("/Im0 Do") != std::string::npos);
}

TEST(PdfWriter, EnsureRoomStartsAPageOnlyBelowTheLimit) {
    Writer w = make_writer();
    w.ensure_room(10);
    EXPECT_EQ(w.pages.size(), 1u);
    w.y = 100;
    w.ensure_room(100 - BOTTOM_LIMIT);  // down to exactly the limit: still room
    EXPECT_EQ(w.pages.size(), 1u);
    w.ensure_room(100 - BOTTOM_LIMIT + 0.01f);
    EXPECT_EQ(w.pages.size(), 2u);
    EXPECT_EQ(w.y, TEXT_TOP);
}

}  // namespace
