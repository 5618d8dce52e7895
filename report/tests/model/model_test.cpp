/*
 * Builds documents in memory and pins two things: the JSON text that `body()` makes of them and
 * the characters that `printable` lets through. The JSON tests compare whole strings, so key
 * order, escapes, nulls and the form of numbers all count, and a change to any of them must be
 * made in the expected text too. The filter is tested first on single strings, then on a document
 * with a mark in its texts. That last test ties the halves together: `body()` already writes
 * filtered texts, while `printable(doc)` returns a cleaned document and leaves its argument as it
 * was.
 */
#include <gas_report/model/model.hpp>

#include "model/printable.hpp"

#include <gtest/gtest.h>

namespace gas_report {
namespace {

// The explicit length, 16, covers the two leading bytes and the 14 characters after them. The
// expected JSON has only the width, height and source of an image, so these bytes must not show up
// in it.
Image picture(std::uint32_t w, std::uint32_t h, std::string source) {
    return Image{w, h, std::move(source), share(std::string("\xFF\xD8 never written", 16))};
}

TEST(DocumentBody, EveryKindInFieldOrder) {
    Document doc;
    doc.title = "Акт № 1";
    // Blocks are written in the order they stand here, so a block added or moved needs the same
    // change at the same place in `want`.
    doc.blocks = {
        blocks::Approval{{"УТВЕРЖДАЮ", "Директор"}},
        blocks::Title{"АКТ", std::nullopt},
        blocks::Title{"АКТ № 1", "подзаголовок"},
        blocks::PlaceDate{"", "«05» мая 2025 г."},
        blocks::Heading{"1. Общие сведения"},
        blocks::Paragraph{"Текст \"в кавычках\"\nи перевод строки", Align::Justify, false},
        blocks::Paragraph{"Таблица 1", Align::Left, true},
        blocks::Paragraph{"c", Align::Center, false},
        blocks::Paragraph{"r", Align::Right, false},
        blocks::Note{"Примечание"},
        blocks::Fields{{{"Объект", "—"}, {"Время", "12:00"}}},
        blocks::Table{{"№", "Файл"}, {{"1", "a.csv"}, {"2", "b.csv"}}, {0.06f, 0.3f}},
        blocks::Picture{picture(16, 9, "map"), "Рис. 1.", 1.0f},
        blocks::Picture{picture(4000, 3000, "a.jpg"), "", 0.55f},
        blocks::PicturePair{{picture(4000, 3000, "a.jpg"), "a.jpg · 12:00:01"}, std::nullopt},
        blocks::PicturePair{{picture(1, 2, "a.jpg"), "a"}, CaptionedImage{picture(3, 4, "b.jpg"), "b"}},
        blocks::Signatures{{{"Исполнитель", ""}, {"Представитель заказчика", ""}}},
        blocks::PageBreak{},
    };
    doc.left_out = {"map", "DJI_0002.JPG"};
    // In a raw string a backslash is an ordinary character, so \" and \n below are the
    // two-character JSON escapes of the real quote and line feed in the paragraph above. A missing
    // subtitle or right picture is written as null, not left out, and a whole fraction keeps its
    // decimal, 1.0.
    const std::string want =
        R"({"title":"Акт № 1","blocks":[)"
        R"({"kind":"approval","lines":["УТВЕРЖДАЮ","Директор"]},)"
        R"({"kind":"title","text":"АКТ","subtitle":null},)"
        R"({"kind":"title","text":"АКТ № 1","subtitle":"подзаголовок"},)"
        R"({"kind":"place_date","place":"","date":"«05» мая 2025 г."},)"
        R"({"kind":"heading","text":"1. Общие сведения"},)"
        R"({"kind":"paragraph","text":"Текст \"в кавычках\"\nи перевод строки","align":"justify","bold":false},)"
        R"({"kind":"paragraph","text":"Таблица 1","align":"left","bold":true},)"
        R"({"kind":"paragraph","text":"c","align":"center","bold":false},)"
        R"({"kind":"paragraph","text":"r","align":"right","bold":false},)"
        R"({"kind":"note","text":"Примечание"},)"
        R"({"kind":"fields","rows":[["Объект","—"],["Время","12:00"]]},)"
        R"({"kind":"table","headers":["№","Файл"],"rows":[["1","a.csv"],["2","b.csv"]],"widths":[0.06,0.3]},)"
        R"({"kind":"picture","image":{"width":16,"height":9,"source":"map"},"caption":"Рис. 1.","width_frac":1.0},)"
        R"({"kind":"picture","image":{"width":4000,"height":3000,"source":"a.jpg"},"caption":"","width_frac":0.55},)"
        R"({"kind":"picture_pair","left":[{"width":4000,"height":3000,"source":"a.jpg"},"a.jpg · 12:00:01"],"right":null},)"
        R"({"kind":"picture_pair","left":[{"width":1,"height":2,"source":"a.jpg"},"a"],)"
        R"("right":[{"width":3,"height":4,"source":"b.jpg"},"b"]},)"
        R"({"kind":"signatures","rows":[["Исполнитель",""],["Представитель заказчика",""]]},)"
        R"({"kind":"page_break"}],"left_out":["map","DJI_0002.JPG"]})";
    EXPECT_EQ(doc.body(), want);
}

// 0.05f widened to double is about 0.0500000007, and printing that would give a long tail of
// digits. The shortest text that reads back as the same float is 0.05.
TEST(DocumentBody, FractionsInTheirShortestSingleForm) {
    // Every width the certificate uses, and a few that widen to long doubles.
    const std::vector<float> widths = {0.05f, 0.06f, 0.08f, 0.09f, 0.11f, 0.12f, 0.13f, 0.14f, 0.15f,
                                       0.16f, 0.18f, 0.2f,  0.24f, 0.26f, 0.1f,  0.7f,  1e-7f, 0.333333f};
    // The widths are written as they are, with no check against the number of headers, which is
    // zero here.
    Document doc{"", {blocks::Table{{}, {}, widths}}};
    EXPECT_EQ(doc.body(),
              R"({"title":"","blocks":[{"kind":"table","headers":[],"rows":[],"widths":)"
              R"([0.05,0.06,0.08,0.09,0.11,0.12,0.13,0.14,0.15,0.16,0.18,0.2,0.24,0.26,0.1,0.7,1e-07,0.333333]}],)"
              R"("left_out":[]})");
}

// Empty lists are written as [] and their keys stay, so a reader finds the same three keys in any
// document.
TEST(DocumentBody, EmptyDocument) { EXPECT_EQ(Document{}.body(), R"({"title":"","blocks":[],"left_out":[]})"); }

// Controls and format characters print nothing or print wrong: every consumer drops them
// (a tab becomes a space); letters, signs and the line feed stay.
TEST(Printable, DropsWhatPrintsNothing) {
    struct Case {
        const char* what;
        std::string text;
        std::string want;
    };
    // The C0 case counts its 9 bytes because of the zero byte inside, and adds "c" separately so
    // that \x1F doesn't swallow it. In the last case \xFF can't start a character and \xC3 lacks
    // its second byte, so each becomes one U+FFFD and the "b" after them survives.
    const Case cases[] = {
        {"Cyrillic, signs, no-break space", "Акт № 17 — «Газ» ±5 °C\u00A0м", "Акт № 17 — «Газ» ±5 °C\u00A0м"},
        {"line feeds stay, CR goes", "a\r\nb\n\nc", "a\nb\n\nc"},
        {"tab", "a\tb", "a b"},
        {"C0 controls", std::string("a\0b\x01\x07\x0B\x0C\x1B\x1F", 9) + "c", "abc"},
        {"DEL and C1", "a\x7F\u0080\u0085\u009Fb", "ab"},
        {"zero-width and direction marks", "a\u200B\u200C\u200D\u200E\u200Fb", "ab"},
        {"embeddings and overrides", "\u202Aa\u202B\u202C\u202Db\u202E", "ab"},
        {"isolates", "\u2066a\u2067\u2068b\u2069", "ab"},
        {"line and paragraph separators", "a\u2028b\u2029c", "abc"},
        {"byte-order mark, word joiner, soft hyphen", "\uFEFFa\u2060b\u00ADc", "abc"},
        {"tags and noncharacters", "a\U000E0041\U000E007F\uFFFEb\uFFFF", "ab"},
        {"what a font lacks stays", "😀 → ∑", "😀 → ∑"},
        {"a byte that starts nothing",
         "a\xFF\xC3"
         "b",
         "a\uFFFD\uFFFDb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printable(c.text), c.want);
    }
}

// Every text of a document goes through the filter; picture sources, which name files, do not.
TEST(Printable, EveryTextOfADocument) {
    // U+202E is one of the characters the cases above show being dropped, so a text that went
    // through the filter loses it and one that didn't still carries it.
    const std::string mark = "\u202E";
    Document doc;
    doc.title = "Акт" + mark;
    doc.blocks = {
        blocks::Approval{{"a" + mark}},
        blocks::Title{"b" + mark, "c" + mark},
        blocks::PlaceDate{"d" + mark, "e" + mark},
        blocks::Heading{"f" + mark},
        blocks::Paragraph{"g" + mark, Align::Left, false},
        blocks::Note{"h" + mark},
        blocks::Fields{{{"i" + mark, "j" + mark}}},
        blocks::Table{{"k" + mark}, {{"l" + mark}}, {1.0f}},
        blocks::Picture{picture(1, 1, "m" + mark), "n" + mark, 1.0f},
        blocks::PicturePair{{picture(1, 1, "o" + mark), "p" + mark}, CaptionedImage{picture(1, 1, "q"), "r" + mark}},
        blocks::Signatures{{{"s" + mark, "t" + mark}}},
    };
    const std::string body = doc.body();
    // `find` gives the first mark, so the title and the eight blocks before the picture came out
    // without theirs. With no mark at all the two sides would be `npos` and 0, and the check would
    // fail, not pass by accident.
    EXPECT_EQ(body.find(mark), body.find("m" + mark) + 1);  // only in the picture source
    EXPECT_NE(body.find("\"o\u202E\""), std::string::npos) << body;
    const Document shown = printable(doc);
    EXPECT_EQ(shown.title, "Акт");
    // Blocks are picked by their index from 0, so inserting one above shifts these numbers;
    // `std::get` throws if another kind stands there.
    EXPECT_EQ(std::get<blocks::Table>(shown.blocks[7]).rows[0][0], "l");
    EXPECT_EQ(std::get<blocks::PicturePair>(shown.blocks[9]).right->second, "r");
    // Filtering touches texts only: the picture data must compare equal to that of the unfiltered
    // document.
    EXPECT_EQ(std::get<blocks::Picture>(shown.blocks[8]).image.jpeg,
              std::get<blocks::Picture>(doc.blocks[8]).image.jpeg);
}

}  // namespace
}  // namespace gas_report
