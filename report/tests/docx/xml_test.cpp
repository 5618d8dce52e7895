// The DOCX templates: escaping, runs, paragraphs, tables, pictures and the body of each
// block kind.

#include "docx/docx_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using namespace gas_report;
using namespace gas_report::docx;
using testing::HasSubstr;

// Counts matches that don't overlap, since each search resumes just past the last hit. `what` must
// not be empty: an empty string is found again at the same place and the loop would never end.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(DocxXml, EscapeDropsWhatXmlForbids) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The case with a zero byte gives its length, 10, because a string built from a bare literal
    // would stop at that byte. The literal is cut before "b" and "c" because a \x escape takes in
    // any hex digits that follow it.
    const Case cases[] = {
        {"<a & b> \"c\" 'd'", "&lt;a &amp; b&gt; &quot;c&quot; 'd'"},
        {"&amp;", "&amp;amp;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("a\x00"
                     "b\x01\x08\x0B\x0C\x0E\x1F"
                     "c",
                     10),
         "abc"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},                      // U+FFFE and U+FFFF
        {"\xEF\xBF\xBD \xEF\xBB\xBF", "\xEF\xBF\xBD \xEF\xBB\xBF"},  // U+FFFD and U+FEFF stay
        {"Объект №1 · ±5", "Объект №1 · ±5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(esc(c.text), c.expected);
    }
}

// Sizes go in as points and come out as half-points, so 12 becomes 24 and 9 becomes 18.
TEST(DocxXml, RunsSplitAtLineFeeds) {
    EXPECT_EQ(run("a\nb", false, 12, false),
              R"(<w:r><w:rPr><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr><w:t xml:space="preserve">a</w:t><w:br/>)"
              R"(<w:t xml:space="preserve">b</w:t></w:r>)");
    // A line feed at the end still opens a text element after the break, an empty one, so the last
    // empty line is kept.
    EXPECT_THAT(run("a\n", false, 12, false), HasSubstr(R"(<w:br/><w:t xml:space="preserve"></w:t></w:r>)"));
    EXPECT_THAT(run("", true, 9, true),
                HasSubstr(R"(<w:rPr><w:b/><w:color w:val="5C7378"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr>)"
                          R"(<w:t xml:space="preserve"></w:t>)"));
    EXPECT_THAT(run("", false, 6, false), HasSubstr(R"(<w:sz w:val="12"/>)"));
    // 10.25 pt is 20.5 half-points. The expected 21 tells this rounding apart from rounding to
    // even, which would give 20.
    EXPECT_THAT(run("", false, 10.25f, false), HasSubstr(R"(<w:sz w:val="21"/>)"));  // halves away from zero
    // NaN and huge sizes have no integer value, and converting them directly would be undefined
    // behaviour. They are expected as 0 and as the largest 32-bit signed integer.
    EXPECT_THAT(run("", false, std::nanf(""), false), HasSubstr(R"(<w:sz w:val="0"/>)"));
    EXPECT_THAT(run("", false, 1e30f, false), HasSubstr(R"(<w:sz w:val="2147483647"/>)"));
}

TEST(DocxXml, ParagraphsAndTables) {
    EXPECT_EQ(para("x", Align::Justify, false, 12, false, 0, 120),
              R"(<w:p><w:pPr><w:spacing w:before="0" w:after="120"/><w:jc w:val="both"/></w:pPr>)" +
                  run("x", false, 12, false) + "</w:p>");
    // The table width is the sum of its columns: 2806 + 6547 = 9353.
    const std::int64_t widths[] = {2806, 6547};
    const std::string t = table(widths, "<w:tr/>", true);
    // `rfind` with position 0 can match only at the start, so this is a prefix check that doesn't
    // search the rest of the table.
    EXPECT_EQ(
        t.rfind(
            R"(<w:tbl><w:tblPr><w:tblW w:w="9353" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4" w:color="8C9EA3"/>)",
            0),
        0u);
    EXPECT_THAT(t,
                HasSubstr(R"(<w:tblGrid><w:gridCol w:w="2806"/><w:gridCol w:w="6547"/></w:tblGrid><w:tr/></w:tbl>)"));
    EXPECT_EQ(count(t, R"(w:val="single")"), 6u);
    EXPECT_THAT(t, testing::EndsWith(para("", Align::Left, false, 6, false, 0, 0)));
    // The last argument switches the borders: with false the same six are still written out, but
    // as "nil".
    EXPECT_EQ(count(table(widths, "", false), R"(w:val="nil")"), 6u);
}

TEST(DocxXml, PicturesKeepTheirAspectAndNumbering) {
    Media media;
    const Image tall{1000, 2000, "a.jpg", share("A")};
    const Image wide{1600, 900, "b.jpg", share("B")};
    const Image zero{0, 9, "z.jpg", share("Z")};
    // Lengths are in EMU, 36000 to the millimetre: 165 mm is 5940000, and the height follows the
    // pixels, 5940000 × 900 / 1600 = 3341250.
    const std::string first = media.drawing(wide, 165);
    EXPECT_THAT(first, HasSubstr(R"(<wp:extent cx="5940000" cy="3341250"/><wp:docPr id="1" name="Рисунок 1"/>)"));
    EXPECT_THAT(first, HasSubstr(R"(<pic:cNvPr id="1" name="image1.jpeg"/>)"));
    EXPECT_THAT(first, HasSubstr(R"(<a:blip r:embed="rIdImg1"/>)"));
    EXPECT_THAT(media.drawing(zero, 10), HasSubstr(R"(cx="360000" cy="3240000")"));  // width 0 counts as 1
    // The first two `drawing` calls add one entry each, so the picture number is the entry's index
    // plus one: `entries[1]` is image2.jpeg.
    ASSERT_EQ(media.entries.size(), 2u);
    EXPECT_EQ(media.entries[1].file_name, "image2.jpeg");
    EXPECT_EQ(media.entries[1].jpeg, "Z");

    // A picture block is at most 150 mm high; a pair picture is 78.5 mm wide.
    Document d;
    d.blocks = {blocks::Picture{tall, "", 1.0f}, blocks::Picture{wide, "", 1.0f},
                blocks::PicturePair{{Image{16, 9, "map", share("M")}, "слева"}, std::nullopt}};
    // A fresh `Media` starts the numbering again; the one above already holds two pictures and
    // would shift the ids expected below.
    Media m;
    const std::string xml = body(d, m);
    // At the full 165 mm the 1000 × 2000 picture would be 330 mm high. The 150 mm limit sets the
    // height to 5400000, and the width shrinks with it to 75 mm, 2700000.
    EXPECT_THAT(xml, HasSubstr(R"(<wp:extent cx="2700000" cy="5400000"/>)"));
    EXPECT_THAT(xml, HasSubstr(R"(<wp:extent cx="5940000" cy="3341250"/>)"));
    // 78.5 mm is 2826000, and 9/16 of that is 1589625. The id is 3 because the two single pictures
    // before it took 1 and 2.
    EXPECT_THAT(xml, HasSubstr(R"(<wp:extent cx="2826000" cy="1589625"/><wp:docPr id="3" name="Рисунок 3"/>)"));
    // The missing right picture leaves an empty 10 pt paragraph in its cell.
    EXPECT_THAT(xml, HasSubstr(R"(<w:tc><w:tcPr><w:tcW w:w="4677" w:type="dxa"/></w:tcPr>)" +
                               para("", Align::Left, false, 10, false, 0, 0) + "</w:tc>"));
}

TEST(DocxXml, BlocksWriteTheirShapes) {
    Document d;
    // The fractions 0.3 and 0.7 of 9354 are 2806.2 and 6547.8. The widths expected below, 2806 and
    // 6547, are these cut down, not rounded.
    d.blocks = {
        blocks::Approval{{"УТВЕРЖДАЮ"}},
        blocks::PlaceDate{"", "«05» мая 2025 г."},
        blocks::Heading{"1. Общие сведения"},
        blocks::Table{{"a", "b"}, {{"1", "2", "3"}, {"4"}}, {0.3f, 0.7f}},
        blocks::Signatures{{{"Представитель заказчика", ""}}},
        blocks::PageBreak{},
    };
    Media media;
    const std::string xml = body(d, media);
    EXPECT_THAT(xml, HasSubstr(R"(<w:p><w:pPr><w:spacing w:after="0"/><w:ind w:left="5144"/></w:pPr>)"));
    EXPECT_THAT(xml, HasSubstr(R"(<w:tab w:val="right" w:pos="9354"/>)"));
    // An empty place is written as a blank line to fill in by hand, and the tab that follows moves
    // on to the right-hand stop.
    EXPECT_THAT(xml, HasSubstr(R"(г. ____________</w:t></w:r><w:r><w:tab/></w:r>)"));
    EXPECT_THAT(xml, HasSubstr(R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/></w:pPr>)"));
    EXPECT_THAT(xml, HasSubstr(R"(<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w="2806" w:type="dxa"/>)"
                               R"(<w:shd w:val="clear" w:color="auto" w:fill="E9F0F2"/></w:tcPr>)"));
    // The extra cell is dropped; the short row has one cell.
    EXPECT_EQ(count(xml, "<w:cantSplit/>"), 2u);
    // The second column's width appears in the header and in the first row only.
    EXPECT_EQ(count(xml, R"(<w:tcW w:w="6547")"), 2u);
    // The first column's width appears three times, for "a", "1" and "4".
    EXPECT_EQ(count(xml, R"(<w:tcW w:w="2806")"), 3u);
    // The ">" and the closing tag pin the exact length of the blank; without them the shorter one
    // below would also match inside this one.
    EXPECT_THAT(xml, HasSubstr(">____________________</w:t>"));
    EXPECT_THAT(xml, HasSubstr(">________________</w:t>"));
    EXPECT_THAT(xml, testing::EndsWith(R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"));
    // Every table, the layout ones too, is followed by the small empty paragraph.
    EXPECT_EQ(count(xml, "</w:tbl>" + para("", Align::Left, false, 6, false, 0, 0)), 2u);
}

TEST(DocxXml, EmptyDocumentHasOnlyTheSection) {
    Media media;
    // `body` returns just the blocks' markup, so no blocks give an empty string and not an empty
    // paragraph.
    EXPECT_EQ(body(Document{}, media), "");
    EXPECT_TRUE(media.entries.empty());
}

}  // namespace
