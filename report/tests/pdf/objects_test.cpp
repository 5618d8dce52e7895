// The low-level object writer: number and string forms, the ToUnicode map's blocks, and a
// hand-assembled file that qpdf reads back without complaint.

#include "pdf/objects.hpp"

#include <support/judges.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace {

using namespace gas_report::pdf::objects;
using gas_test::shell;
using gas_test::shell_arg;

// PDF number syntax has no exponent form and no NaN or infinity, so real() must write plain digits
// and fall back to 0 for values that are not finite.
TEST(PdfObjects, NumbersAreFixedShortestAndFinite) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {595.2756f, "595.2756"},
        {0.11f, "0.11"},
        {-276.0f, "-276"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {1e20f, "100000002004087734272"},  // no exponent, the float's exact value
        {1e-7f, "0.0000001"},
        {62.362206f, "62.362206"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "0"},
        {-std::numeric_limits<float>::infinity(), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(real(c.value), c.text);
    }
}

TEST(PdfObjects, NamesAndStrings) {
    EXPECT_EQ(name("PTSans-Regular"), "/PTSans-Regular");
    // Each escaped byte becomes # and two hex digits, so the space (0x20) gives #20. The # itself
    // needs this too, or a reader would take the characters after it for a code.
    EXPECT_EQ(name("a b/(c)#"), "/a#20b#2F#28c#29#23");
    // The explicit length is needed because the literal starts with a NUL, at which the
    // std::string constructor would otherwise stop and give an empty string.
    EXPECT_EQ(hex_string(std::string("\x00\xFF(", 3)), "<00FF28>");
    // FEFF marks the string as big-endian UTF-16; А is 0410, к is 043A, and the plain space and
    // digit are widened to 0020 and 0031.
    EXPECT_EQ(text_string("Акт 1"), "<FEFF0410043A044200200031>");
    EXPECT_EQ(text_string("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");  // a surrogate pair
    EXPECT_EQ(text_string("a\xFF"), "<FEFF0061FFFD>");             // a broken byte
    EXPECT_EQ(text_string(""), "<FEFF>");
}

TEST(PdfObjects, ToUnicodeBlocksHoldAtMostOneHundredEntries) {
    std::vector<CodeChar> map;
    // 250 codes here and one more below make 251 entries, which split as 100 + 100 + 51. Repeated
    // target characters are fine, since several glyphs may stand for one character.
    for (std::uint16_t g = 1; g <= 250; ++g) map.emplace_back(g, U'a' + (g % 26));
    map.emplace_back(300, 0x1F600);
    const std::string cmap = cmap_text("Custom", map);
    std::vector<int> blocks;
    // Captures the count announced before each block, which the CMap format limits to 100.
    const std::regex begin(R"((\d+) beginbfchar)");
    for (std::sregex_iterator it(cmap.begin(), cmap.end(), begin), end; it != end; ++it) {
        blocks.push_back(std::stoi((*it)[1]));
    }
    EXPECT_EQ(blocks, (std::vector<int>{100, 100, 51}));
    // 300 is 0x012C. 0x1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give D83D and
    // DE00.
    EXPECT_THAT(cmap, testing::HasSubstr("<012C> <D83DDE00>\n"));
    EXPECT_THAT(cmap, testing::HasSubstr("/CMapName /Custom def"));
    EXPECT_THAT(cmap, testing::HasSubstr("/Registry (Adobe) /Ordering (UCS) /Supplement 0"));
}

TEST(PdfObjects, ContentOperatorsOneALine) {
    Content c;
    c.fill_colour({0.11f, 0.16f, 0.18f});
    c.begin_text();
    c.font("F1", 9);
    c.text_matrix(1, 0, 0, 1, 88.03937f, 700.5f);
    c.show_glyphs(std::string("\x00\x2A", 2));
    c.end_text();
    c.stroke_colour({0.55f, 0.62f, 0.64f});
    c.line_width(0.5f);
    c.move_to(1, 2);
    c.line_to(3, 4);
    c.stroke();
    c.rectangle(1, 2, 3, 4);
    c.fill();
    c.save();
    // An image fills the unit square, so this matrix draws it 100 wide and 50 high with its lower
    // left corner at (10, 450). Save and restore keep the matrix from reaching later drawing.
    c.transform(100, 0, 0, 50, 10, 450);
    c.paint("Im0");
    c.restore();
    EXPECT_EQ(c.text(),
              "0.11 0.16 0.18 rg\nBT\n/F1 9 Tf\n1 0 0 1 88.03937 700.5 Tm\n<002A> Tj\nET\n"
              "0.55 0.62 0.64 RG\n0.5 w\n1 2 m\n3 4 l\nS\n1 2 3 4 re\nf\nq\n100 0 0 50 10 450 cm\n/Im0 Do\nQ\n");
}

TEST(PdfObjects, HandAssembledFileChecksClean) {
    GAS_NEEDS_RENDER_TOOLS();
    // The object numbers are chosen by hand and must agree across calls: catalog 1 names page tree
    // 2, whose kid 4 names parent 2 and contents 5, and finish() receives the catalog and
    // information numbers.
    File f;
    f.catalog(1, 2);
    const int kids[] = {4};
    f.page_tree(2, kids);
    const Entry info[] = {{"Title", "Проба (1) \\"}, {"Creator", "Calvetrum Gas"}};
    f.info(3, info);
    PageObject page;
    page.media_box[2] = 595.2756f;
    page.media_box[3] = 841.8898f;
    page.parent = 2;
    page.contents = 5;
    f.page(4, page);
    f.stream(5, {}, "0 0 0 rg\n10 10 100 100 re\nf");
    gas_test::Scratch scratch;
    const auto path = scratch.write("hand.pdf", std::move(f).finish(1, 3));
    const auto check = shell("qpdf --check " + shell_arg(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_THAT(shell("pdfinfo " + shell_arg(path)).text, testing::HasSubstr("Title:           Проба (1) \\\n"));
}

}  // namespace
