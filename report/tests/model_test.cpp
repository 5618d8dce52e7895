/*
 * Pins the JSON that Document::body() produces, character by character, so a changed key, key
 * order, escape or number format fails a test. A Document is built in memory, turned into text by
 * body() and compared with a literal. The first test covers the block kinds and their optional
 * parts, the second how float widths are printed, and the last a default document.
 */
#include <gas_report/model.hpp>

#include <gtest/gtest.h>

namespace gas_report {
namespace {

// The length 16 is passed by hand and counts the two marker bytes plus the 14 characters after
// them. The expected texts hold only width, height and source, so these bytes showing up in the
// output would fail the comparison.
Image picture(std::uint32_t w, std::uint32_t h, std::string source) {
    return Image{w, h, std::move(source), std::string("\xFF\xD8 never written", 16)};
}

// The blocks repeat a kind where a field can take another form: a title with and without a
// subtitle, a paragraph in each of four alignments, a picture pair with and without its right
// half.
TEST(DocumentBody, EveryKindInFieldOrder) {
    Document doc;
    doc.title = "Акт № 1";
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
    // Adjacent raw literals join into one string without separators, so the commas between blocks
    // must be written inside them. In a raw literal \" and \n are two characters each, which is
    // the escaped form JSON needs. An absent optional is written as null rather than left out, and
    // a captioned image becomes an [image, caption] array.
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
        R"({"kind":"page_break"}]})";
    EXPECT_EQ(doc.body(), want);
}

// A float widened to double shows its rounding error: 0.1f would print as 0.10000000149011612. The
// expected text wants the shortest digits that still identify the float, hence 0.1, and a
// two-digit exponent in 1e-07.
TEST(DocumentBody, FractionsInTheirShortestSingleForm) {
    // Every width the certificate uses, and a few that widen to long doubles.
    const std::vector<float> widths = {0.05f, 0.06f, 0.08f, 0.09f, 0.11f, 0.12f, 0.13f, 0.14f, 0.15f,
                                       0.16f, 0.18f, 0.2f,  0.24f, 0.26f, 0.1f,  0.7f,  1e-7f, 0.333333f};
    // Headers and rows stay empty beside 18 widths, so the numbers are tested alone; body() does
    // not need the counts to match.
    Document doc{"", {blocks::Table{{}, {}, widths}}};
    EXPECT_EQ(doc.body(),
              R"({"title":"","blocks":[{"kind":"table","headers":[],"rows":[],"widths":)"
              R"([0.05,0.06,0.08,0.09,0.11,0.12,0.13,0.14,0.15,0.16,0.18,0.2,0.24,0.26,0.1,0.7,1e-07,0.333333]}]})");
}

// Both keys are written even when there is nothing to put in them.
TEST(DocumentBody, EmptyDocument) {
    EXPECT_EQ(Document{}.body(), R"({"title":"","blocks":[]})");
}

}  // namespace
}  // namespace gas_report
