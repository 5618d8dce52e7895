// The PDF writer judged by outside readers: qpdf for the file's structure and every fixed
// object, poppler for fonts, document information, pictures and the laid-out text.

#include <gas_report/pdf/pdf.hpp>

#include "pdf/layout.hpp"

#include <gas_report/build/jpeg.hpp>

#include <support/fixtures.hpp>
#include <support/judges.hpp>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace gas_report;
using gas_test::shell;
using gas_test::shell_arg;
using nlohmann::json;
using testing::HasSubstr;

// The objects of a file as qpdf reads them, keyed by object number.
struct QpdfObjects {
    json objects;
    // Builds qpdf's key for generation 0, such as "obj:14 0 R". A number that is absent makes
    // json::at throw, which fails the test instead of comparing against nothing.
    const json& at(int n) const { return objects.at("obj:" + std::to_string(n) + " 0 R"); }
    bool has(int n) const { return objects.contains("obj:" + std::to_string(n) + " 0 R"); }
    // Streams keep their dictionary one level deeper than plain objects, hence the two paths. The
    // result refers into this object, so the QpdfObjects must outlive it.
    const json& dict(int n) const {
        const auto& o = at(n);
        return o.contains("stream") ? o["stream"]["dict"] : o["value"];
    }
    std::size_t count() const {
        std::size_t n = 0;
        // qpdf lists the trailer beside the objects, so just the keys that start with "obj:" are
        // counted.
        for (auto it = objects.begin(); it != objects.end(); ++it) n += it.key().rfind("obj:", 0) == 0;
        return n;
    }
};

QpdfObjects qpdf_objects(const std::filesystem::path& pdf) {
    auto out = shell("qpdf --json=2 --json-key=qpdf " + shell_arg(pdf));
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // The checks here are therefore non-fatal, and the code below has to cope with unusable
    // output.
    EXPECT_EQ(out.status, 0) << out.text;
    auto parsed = json::parse(out.text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded());
    // Element 0 of the "qpdf" array describes the file and element 1 maps the objects. Output that
    // does not parse gives an empty map, so count() is then 0 and at() throws.
    return {parsed.is_discarded() ? json::object() : parsed["qpdf"][1]};
}

// Words of `pdftotext -bbox` per page: text and box.
struct Word {
    std::string text;
    double x_min, y_min, x_max, y_max;  // poppler's top-down y
};
std::vector<std::vector<Word>> bbox_words(const std::filesystem::path& pdf) {
    auto out = shell("pdftotext -bbox " + shell_arg(pdf) + " -");
    EXPECT_EQ(out.status, 0);
    std::vector<std::vector<Word>> pages;
    std::istringstream lines(out.text);
    std::string line;
    // The raw string needs its own delimiter because the pattern itself contains )" after each
    // number, which would end a plain R"( literal.
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    std::smatch m;
    while (std::getline(lines, line)) {
        // The page line has to be handled before the words that follow it, because pages.back()
        // needs an entry. A page without words still gets one, so index p stays page p + 1.
        if (line.find("<page ") != std::string::npos) pages.emplace_back();
        if (std::regex_search(line, m, word)) {
            pages.back().push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
        }
    }
    return pages;
}

// Every word is followed by a space, the last one included, so expected texts that cover a whole
// page end in a space too.
std::string page_text(const std::vector<Word>& words) {
    std::string out;
    for (const auto& w : words) out += w.text + " ";
    return out;
}

class PdfFile : public testing::Test {
protected:
    // The document is rendered once for the suite, and its tests read the same file. This setup
    // runs before any test body and so is not covered by the skip inside the tests.
    static void SetUpTestSuite() {
        // The scratch folder comes first because the file is written into it, and it is deleted
        // last in the teardown because its destructor removes the folder with the file.
        scratch_ = new gas_test::Scratch;
        document_ = new Document(gas_test::every_block_document());
        path_ = new std::filesystem::path(scratch_->write("every.pdf", pdf::render(*document_)));
    }
    static void TearDownTestSuite() {
        delete path_;
        delete document_;
        delete scratch_;
    }
    static gas_test::Scratch* scratch_;
    static Document* document_;
    static std::filesystem::path* path_;
};
gas_test::Scratch* PdfFile::scratch_ = nullptr;
Document* PdfFile::document_ = nullptr;
std::filesystem::path* PdfFile::path_ = nullptr;

TEST_F(PdfFile, QpdfFindsNoFault) {
    GAS_NEEDS_RENDER_TOOLS();
    // Standard error is joined to the output so that a failure message shows what qpdf objected
    // to. Its exit status is non-zero for mere warnings as well.
    auto out = shell("qpdf --check " + shell_arg(*path_) + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_THAT(out.text, HasSubstr("No syntax or stream encoding errors found"));
}

TEST_F(PdfFile, ObjectsHaveTheirFixedNumbersAndEntries) {
    GAS_NEEDS_RENDER_TOOLS();
    const auto q = qpdf_objects(*path_);
    const auto info = shell("pdfinfo " + shell_arg(*path_));
    // The pattern swallows the whole output and leaves just the page count. Without a "Pages:"
    // line the text would stay unchanged and std::stoi would throw. The count is read from the
    // file because it depends on the layout.
    const int pages = std::stoi(std::regex_replace(info.text, std::regex(R"(^[\s\S]*Pages:\s+(\d+)[\s\S]*$)"), "$1"));
    const int images = 4;  // the map and three card photos
    // 13 fixed objects come first: catalog 1, page tree 2, information 3, the regular font 4 to 8
    // and the bold font 9 to 13. Images follow from 14, then two objects for each page. The
    // assertion is fatal because the lookups below rely on this numbering.
    ASSERT_EQ(q.count(), static_cast<std::size_t>(13 + images + 2 * pages));

    EXPECT_EQ(q.dict(1)["/Type"], "/Catalog");
    EXPECT_EQ(q.dict(1)["/Pages"], "2 0 R");
    EXPECT_EQ(q.dict(2)["/Type"], "/Pages");
    EXPECT_EQ(q.dict(2)["/Count"], pages);
    // qpdf puts "u:" before text strings in its JSON, while names keep their slash and references
    // read like "2 0 R".
    EXPECT_EQ(q.dict(3)["/Creator"], "u:Calvetrum Gas");
    EXPECT_EQ(q.dict(3)["/Title"], "u:" + document_->title);

    const struct {
        // Number of the first of five consecutive objects: the Type0 font, then at +1 the CID
        // font, +2 the descriptor, +3 the font file and +4 the ToUnicode map.
        int first;
        const pdf::BuiltinFont& font;
        const pdf::Face& face;
    } fonts[] = {{4, pdf::regular_font(), pdf::regular_face()}, {9, pdf::bold_font(), pdf::bold_face()}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.first);
        const std::string base = "/" + std::string(f.font.pdf_name);
        const auto& type0 = q.dict(f.first);
        EXPECT_EQ(type0["/Subtype"], "/Type0");
        EXPECT_EQ(type0["/BaseFont"], base);
        EXPECT_EQ(type0["/Encoding"], "/Identity-H");
        EXPECT_EQ(type0["/DescendantFonts"], json::array({std::to_string(f.first + 1) + " 0 R"}));
        EXPECT_EQ(type0["/ToUnicode"], std::to_string(f.first + 4) + " 0 R");
        const auto& cid = q.dict(f.first + 1);
        EXPECT_EQ(cid["/Subtype"], "/CIDFontType2");
        EXPECT_EQ(cid["/CIDSystemInfo"]["/Ordering"], "u:Identity");
        EXPECT_EQ(cid["/CIDToGIDMap"], "/Identity");
        // The default width is 0, so a glyph left out of /W would take no room and the next one
        // would be drawn over it. That is why the widths below must cover the whole face.
        EXPECT_EQ(cid["/DW"], 0);
        // /W holds one run, [0 [w0 w1 ...]], which lists the widths from CID 0 on. With the
        // identity map a CID is the glyph index, so entry g is the advance of glyph g.
        ASSERT_EQ(cid["/W"].size(), 2u);
        EXPECT_EQ(cid["/W"][0], 0);
        ASSERT_EQ(cid["/W"][1].size(), f.face.glyph_count());
        // Samples every 37th glyph, which is enough to reveal a shifted or wrongly scaled list
        // without comparing each entry.
        for (std::uint32_t g = 0; g < f.face.glyph_count(); g += 37) {
            EXPECT_EQ(cid["/W"][1][g], f.face.advance(static_cast<std::uint16_t>(g)));
        }
        const auto& descriptor = q.dict(f.first + 2);
        EXPECT_EQ(descriptor["/Flags"], 32);
        EXPECT_EQ(descriptor["/Ascent"], 1018);
        EXPECT_EQ(descriptor["/Descent"], -276);
        EXPECT_EQ(descriptor["/CapHeight"], 700);
        EXPECT_EQ(descriptor["/StemV"], f.first == 4 ? 80 : 140);
        EXPECT_EQ(descriptor["/FontFile2"], std::to_string(f.first + 3) + " 0 R");
        const auto& file = q.dict(f.first + 3);
        // /Length1 is the size of the decoded font program and /Length the size of the stored
        // stream. Both equal the built-in font's size, so the font is embedded whole and
        // uncompressed.
        EXPECT_EQ(file["/Length1"], f.font.bytes.size());
        EXPECT_EQ(file["/Length"], f.font.bytes.size());
    }
    // The boxes differ between the two faces and are checked outside the loop; the descriptors are
    // objects 4 + 2 = 6 and 9 + 2 = 11.
    EXPECT_EQ(q.dict(6)["/FontBBox"], json::array({-355, -245, 1093, 993}));
    EXPECT_EQ(q.dict(11)["/FontBBox"], json::array({-387, -273, 1191, 1010}));

    // The map, then the card photos in placement order; only CMYK carries a Decode array.
    const char* sources[] = {"baseline.jpg", "gray.jpg", "cmyk.jpg", "progressive.jpg"};
    // Runs parallel to sources: entry k belongs to object 14 + k, so a change in the order of the
    // pictures must be made in both arrays.
    const char* spaces[] = {"/DeviceRGB", "/DeviceGray", "/DeviceCMYK", "/DeviceRGB"};
    for (int k = 0; k < images; ++k) {
        SCOPED_TRACE(sources[k]);
        const auto& image = q.dict(14 + k);
        EXPECT_EQ(image["/Subtype"], "/Image");
        EXPECT_EQ(image["/Filter"], "/DCTDecode");
        EXPECT_EQ(image["/ColorSpace"], spaces[k]);
        EXPECT_EQ(image["/Width"], 160);
        EXPECT_EQ(image["/Height"], 90);
        EXPECT_EQ(image["/BitsPerComponent"], 8);
        EXPECT_EQ(image.contains("/Decode"), k == 2);
        if (k == 2) {
            // Each pair "1 0" turns one of the four channels round, so a sample of 0 is read as
            // full ink. Without it a JPEG that stores its CMYK values inverted would show as a
            // negative.
            EXPECT_EQ(image["/Decode"], json::array({1, 0, 1, 0, 1, 0, 1, 0}));
        }
    }
    std::vector<std::string> names;
    for (int p = 0; p < pages; ++p) {
        // With four images the first page is object 18 and its contents 19, the second page 20 and
        // 21, and so on.
        const int page = 14 + images + 2 * p;
        SCOPED_TRACE(page);
        const auto& d = q.dict(page);
        EXPECT_EQ(d["/Type"], "/Page");
        EXPECT_EQ(d["/Parent"], "2 0 R");
        EXPECT_EQ(d["/Contents"], std::to_string(page + 1) + " 0 R");
        EXPECT_EQ(d["/MediaBox"], json::parse("[0, 0, 595.2756, 841.8898]"));
        // Both fonts are listed on each page, whether or not its text uses them, so /F1 and /F2
        // mean the same font throughout the file.
        EXPECT_EQ(d["/Resources"]["/Font"], json::parse(R"({"/F1": "4 0 R", "/F2": "9 0 R"})"));
        EXPECT_EQ(q.dict(2)["/Kids"][p], std::to_string(page) + " 0 R");
        if (d["/Resources"].contains("/XObject")) {
            for (auto& [name, ref] : d["/Resources"]["/XObject"].items()) {
                // Dropping the three characters of "/Im" leaves the image's index, so /Im2 must
                // refer to object 16.
                EXPECT_EQ(ref, std::to_string(14 + std::stoi(name.substr(3))) + " 0 R");
                names.push_back(name);
            }
        }
    }
    // Names were gathered page by page, so this equality shows that each picture is listed on
    // exactly one page and that the numbers rise in page order.
    EXPECT_EQ(names, (std::vector<std::string>{"/Im0", "/Im1", "/Im2", "/Im3"}));
}

TEST_F(PdfFile, PopplerSeesEmbeddedUnicodeFontsAndTheInformation) {
    GAS_NEEDS_RENDER_TOOLS();
    const auto fonts = shell("pdffonts " + shell_arg(*path_));
    ASSERT_EQ(fonts.status, 0);
    for (const char* name : {"PTSans-Regular", "PTSans-Bold"}) {
        // After the encoding, the three columns of pdffonts say embedded, subset and has a
        // ToUnicode map: yes, no, yes.
        EXPECT_TRUE(std::regex_search(
            fonts.text, std::regex(std::string(name) + R"(\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)")))
            << fonts.text;
    }
    const auto info = shell("pdfinfo " + shell_arg(*path_));
    EXPECT_THAT(info.text, HasSubstr("Title:           " + document_->title + "\n"));
    EXPECT_THAT(info.text, HasSubstr("Creator:         Calvetrum Gas\n"));
    EXPECT_THAT(info.text, HasSubstr("Producer:        Calvetrum Gas\n"));
    // pdfinfo prints six significant digits, so 595.2756 appears as 595.276 and 841.8898 as
    // 841.89.
    EXPECT_THAT(info.text, HasSubstr("Page size:       595.276 x 841.89 pts (A4)"));
    EXPECT_THAT(info.text, HasSubstr("PDF version:     1.7"));
}

TEST_F(PdfFile, PicturesComeOutByteForByte) {
    GAS_NEEDS_RENDER_TOOLS();
    const auto prefix = scratch_->dir() / "image";
    // With -j, pdfimages writes JPEG streams out as they are stored and numbers the files from
    // image-000.jpg in the order the pictures occur, which must match sources below.
    ASSERT_EQ(shell("pdfimages -j " + shell_arg(*path_) + " " + shell_arg(prefix)).status, 0);
    const char* sources[] = {"baseline.jpg", "gray.jpg", "cmyk.jpg", "progressive.jpg"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(sources[k]);
        const auto extracted = scratch_->dir() / ("image-00" + std::to_string(k) + ".jpg");
        // cmp exits with 0 for identical files alone; a picture that was not extracted gives a
        // non-zero status too and fails here.
        EXPECT_EQ(shell("cmp " + shell_arg(extracted) + " " +
                        shell_arg(std::filesystem::path(GAS_TEST_DATA) / "jpeg" / sources[k]))
                      .status,
                  0);
    }
}

TEST_F(PdfFile, TextSitsWhereTheLayoutPutsIt) {
    GAS_NEEDS_RENDER_TOOLS();
    const auto pages = bbox_words(*path_);
    ASSERT_GE(pages.size(), 3u);
    const auto& first = pages[0];
    // The date ends on the right edge of the text area; the place starts on the left one.
    const auto place = std::find_if(first.begin(), first.end(), [](const Word& w) { return w.text == "Тверь"; });
    // The word before the town, the abbreviation "г.", is the one that starts the line. This check
    // keeps std::prev below from stepping in front of the first word.
    ASSERT_NE(place, first.begin());
    ASSERT_NE(place, first.end());
    EXPECT_NEAR(std::prev(place)->x_min, pdf::MARGIN_LEFT, 0.01);
    const auto year_end = std::find_if(first.begin(), first.end(), [](const Word& w) { return w.text == "2025"; });
    ASSERT_NE(year_end, first.end());
    const auto after = std::next(year_end);
    ASSERT_NE(after, first.end());
    EXPECT_EQ(after->text, "г.");
    EXPECT_NEAR(after->x_max, pdf::TEXT_RIGHT, 0.01);
    // The justified paragraph's first line runs from margin to margin.
    const auto obr = std::find_if(first.begin(), first.end(), [](const Word& w) { return w.text == "Обработка"; });
    ASSERT_NE(obr, first.end());
    EXPECT_NEAR(obr->x_min, pdf::MARGIN_LEFT, 0.01);
    double line_end = 0;
    // Walks on while the words share the first word's top edge, so line_end is left at the right
    // edge of the line's last word.
    for (auto it = obr; it != first.end() && std::abs(it->y_min - obr->y_min) < 0.01; ++it) line_end = it->x_max;
    EXPECT_NEAR(line_end, pdf::TEXT_RIGHT, 0.01);

    // Every page ends with its footer, centred on the text area, below every other word.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const std::string text = page_text(pages[p]);
        // The footer is four words, "Страница", the page number, "из" and the total, followed by
        // the space that page_text() adds. The comparison is in bytes, which works because both
        // sides are UTF-8.
        const std::string footer = "Страница " + std::to_string(p + 1) + " из " + std::to_string(pages.size()) + " ";
        ASSERT_GE(text.size(), footer.size());
        EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
        const auto& last = pages[p].back();
        // Fourth word from the end, where the footer starts; halfway between its left edge and the
        // last word's right edge lies the centre of the line.
        const auto& word = pages[p][pages[p].size() - 4];
        EXPECT_NEAR((word.x_min + last.x_max) / 2, pdf::MARGIN_LEFT + pdf::TEXT_WIDTH / 2, 0.05);
        // Leaves out the four footer words. Written as i + 4 < size because size - 4 would wrap
        // round on a page with fewer words.
        for (std::size_t i = 0; i + 4 < pages[p].size(); ++i) {
            // poppler measures from the top of the page and the layout's limit from the bottom,
            // hence the subtraction from the page height.
            EXPECT_LE(pages[p][i].y_max, pdf::PAGE_HEIGHT - pdf::BOTTOM_LIMIT + 0.01) << pages[p][i].text;
        }
    }
    // The flights table goes on over the page break with its header repeated on top.
    const std::string second = page_text(pages[1]);
    // rfind() with position 0 can match at the very start alone, so this means "begins with".
    EXPECT_EQ(second.rfind("№ Файл записи Время, МСК", 0), 0u) << second.substr(0, 80);
    EXPECT_THAT(second, HasSubstr("flight_2025-05-05_60.csv"));
    // The page break puts the cards on a page of their own.
    EXPECT_EQ(page_text(pages.back()).rfind("5. Карточки очагов", 0), 0u);
}

// ---- smaller documents ------------------------------------------------------------------

struct Rendered {
    // Must stay declared before path: members are initialised in this order, and path is written
    // through scratch. The file lives as long as this object, so it has to be kept while a tool
    // reads it.
    gas_test::Scratch scratch;
    std::filesystem::path path;
    explicit Rendered(const Document& d) : path(scratch.write("doc.pdf", pdf::render(d))) {}
};

TEST(PdfRender, EmptyDocumentIsOnePageWithItsFooter) {
    GAS_NEEDS_RENDER_TOOLS();
    Rendered r(Document{});
    EXPECT_EQ(shell("qpdf --check " + shell_arg(r.path) + " >/dev/null 2>&1").status, 0);
    const auto pages = bbox_words(r.path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(page_text(pages[0]), "Страница 1 из 1 ");
    const auto q = qpdf_objects(r.path);
    // 13 fixed objects, no images, one page and its contents: 13 + 0 + 2. The page is therefore
    // object 14, the number the first image would otherwise take.
    EXPECT_EQ(q.count(), 15u);
    EXPECT_FALSE(q.dict(14)["/Resources"].contains("/XObject"));
}

TEST(PdfRender, PageBreaksAlwaysStartAPage) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d;
    d.blocks = {blocks::PageBreak{}, blocks::Paragraph{"один", Align::Left, false}, blocks::PageBreak{},
                blocks::PageBreak{}, blocks::Paragraph{"два", Align::Left, false}};
    // Eleven breaks in all give twelve pages. The leading one leaves page 1 empty, the pair after
    // "один" leaves page 3 empty, and these eight after "два" on page 4 add pages 5 to 12.
    for (int i = 0; i < 8; ++i) d.blocks.push_back(blocks::PageBreak{});
    Rendered r(d);
    const auto pages = bbox_words(r.path);
    ASSERT_EQ(pages.size(), 12u);
    EXPECT_EQ(page_text(pages[0]), "Страница 1 из 12 ");
    EXPECT_EQ(page_text(pages[1]), "один Страница 2 из 12 ");
    EXPECT_EQ(page_text(pages[2]), "Страница 3 из 12 ");
    EXPECT_EQ(page_text(pages[3]), "два Страница 4 из 12 ");
    EXPECT_EQ(page_text(pages[11]), "Страница 12 из 12 ");
}

// Two pictures over three pages: images 14 and 15, pages 16, 18 and 20 with contents 17,
// 19 and 21.
TEST(PdfRender, ObjectNumbersWithTwoPicturesOnThreePages) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d;
    d.blocks = {blocks::Picture{gas_test::fixture_image("baseline.jpg"), "", 0.5f}, blocks::PageBreak{},
                blocks::PageBreak{}, blocks::Picture{gas_test::fixture_image("gray.jpg"), "", 0.5f}};
    Rendered r(d);
    const auto q = qpdf_objects(r.path);
    // 13 fixed objects + 2 images + 3 pages of 2 objects each = 21.
    ASSERT_EQ(q.count(), 21u);
    EXPECT_EQ(q.dict(2)["/Kids"], json::parse(R"(["16 0 R", "18 0 R", "20 0 R"])"));
    EXPECT_EQ(q.dict(16)["/Resources"]["/XObject"], json::parse(R"({"/Im0": "14 0 R"})"));
    EXPECT_FALSE(q.dict(18)["/Resources"].contains("/XObject"));
    // Picture names are counted over the whole document, so the third page starts with /Im1, and a
    // page lists just the pictures it shows.
    EXPECT_EQ(q.dict(20)["/Resources"]["/XObject"], json::parse(R"({"/Im1": "15 0 R"})"));
    EXPECT_EQ(q.dict(21).count("/Length"), 1u);
}

// A stand-in "?" for a character the fonts lack copies as a question mark, and the
// document information is readable text, whatever the title holds.
TEST(PdfRender, MissingCharactersCopyAsQuestionMarks) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d;
    // The title is stored as UTF-16 text and needs no glyph, so the emoji must survive here
    // although the same character in the paragraph turns into a question mark.
    d.title = "Акт (1) \\ \xF0\x9F\x98\x80";
    d.blocks = {blocks::Paragraph{"\xF0\x9F\x98\x80 и ? → конец", Align::Left, false}};
    Rendered r(d);
    EXPECT_EQ(shell("qpdf --check " + shell_arg(r.path) + " >/dev/null 2>&1").status, 0);
    const auto text = shell("pdftotext " + shell_arg(r.path) + " -");
    // The emoji is four bytes but one character and gives a single "?". The arrow gives another,
    // and the question mark typed in the text stays between them.
    EXPECT_THAT(text.text, HasSubstr("? и ? ? конец"));
    EXPECT_THAT(shell("pdfinfo " + shell_arg(r.path)).text, HasSubstr("Title:           " + d.title + "\n"));
}

// A photo shown on four cards, two of them from copies read again, and once more beside
// another picture: one image object for it, placed five times; the file weighs one copy.
TEST(PdfRender, APictureShownOnSeveralCardsIsEmbeddedOnce) {
    GAS_NEEDS_RENDER_TOOLS();
    const Document d = gas_test::shared_photo_document();
    Rendered r(d);
    EXPECT_EQ(shell("qpdf --check " + shell_arg(r.path) + " >/dev/null 2>&1").status, 0);
    const auto q = qpdf_objects(r.path);
    const auto pages = bbox_words(r.path).size();
    EXPECT_EQ(q.count(), 13 + 2 + 2 * pages);  // fonts, two pictures, pages
    const std::string listing = shell("pdfimages -list " + shell_arg(r.path)).text;
    std::istringstream lines(listing);
    std::string line;
    // The first two lines of the listing are the column titles and a ruler, not pictures.
    std::getline(lines, line);
    std::getline(lines, line);
    std::map<std::string, int> placements;  // object number → times placed
    for (; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        ASSERT_GE(f.size(), 12u) << line;
        // Field 10 is the object number and field 11 its generation, which is why at least 12
        // fields are required above. A picture drawn again adds a line with the same number.
        ++placements[f[10]];
    }
    EXPECT_EQ(placements, (std::map<std::string, int>{{"14", 5}, {"15", 1}})) << listing;
    // An empty document still carries both fonts, so subtracting its size leaves what the
    // pictures, pages and text add.
    const Rendered empty(Document{});
    const auto photo = gas_test::heavy_photo().size();
    EXPECT_GT(std::filesystem::file_size(r.path), std::filesystem::file_size(empty.path) + photo);
    // The allowance covers the second picture, the extra pages and their text. It is far smaller
    // than the photo, so a second copy of it would break this bound.
    EXPECT_LT(std::filesystem::file_size(r.path), std::filesystem::file_size(empty.path) + photo + 20'000);
    // pdftoppm draws every page without a complaint.
    EXPECT_EQ(
        shell("pdftoppm -r 20 -png " + shell_arg(r.path) + " " + shell_arg(r.scratch.dir() / "page") + " 2>&1").text,
        "");
}

// Zero-width, direction and other format characters and the controls are not drawn as "?".
TEST(PdfRender, InvisibleCharactersAreDropped) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d;
    d.title = "Акт" + gas_test::kInvisibles;
    d.blocks = {blocks::Paragraph{gas_test::kInvisibles, Align::Left, false},
                blocks::Table{{"№"}, {{gas_test::kInvisibles}}, {1.0f}}};
    Rendered r(d);
    const auto text = shell("pdftotext " + shell_arg(r.path) + " -").text;
    // Neither the document nor its footer contains a real question mark, so any found here would
    // be a replaced character.
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
    EXPECT_THAT(text, HasSubstr(gas_test::kInvisiblesShown + "\n"));
    EXPECT_THAT(shell("pdfinfo " + shell_arg(r.path)).text,
                HasSubstr("Title:           Акт" + gas_test::kInvisiblesShown + "\n"));
}

// A bold paragraph that introduces a table or field rows moves with them to the next page
// when less than 84.3 pt are left; a regular one, or one before other text, does not.
TEST(PdfRender, BoldParagraphStaysWithWhatItIntroduces) {
    GAS_NEEDS_RENDER_TOOLS();
    struct Case {
        const char* what;
        bool bold;
        Block next;
        bool moves;
    };
    const Case cases[] = {
        {"bold, table", true, blocks::Table{{"a", "b"}, {{"1", "2"}}, {0.5f, 0.5f}}, true},
        {"regular, table", false, blocks::Table{{"a", "b"}, {{"1", "2"}}, {0.5f, 0.5f}}, false},
        {"bold, fields", true, blocks::Fields{{{"a", "1"}}}, true},
        {"bold, note", true, blocks::Note{"a 1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document d;
        // 35 paragraphs of 14.3 + 4 pt leave the cursor at 144.7: 82.3 pt above the limit,
        // room enough for the paragraph and what follows but less than 84.3.
        for (int i = 0; i < 35; ++i) d.blocks.push_back(blocks::Paragraph{"строка", Align::Left, false});
        d.blocks.push_back(blocks::Paragraph{"Таблица", Align::Left, c.bold});
        d.blocks.push_back(c.next);
        Rendered r(d);
        const auto pages = bbox_words(r.path);
        // One page in the cases that do not move proves that the paragraph and what follows did
        // fit, so a second page in the others comes from keeping them together and not from lack
        // of room.
        ASSERT_EQ(pages.size(), c.moves ? 2u : 1u);
        if (c.moves) {
            // The table's first header and the first field's label are both "a", so one prefix
            // serves both cases and shows the paragraph directly above what it introduces.
            EXPECT_EQ(page_text(pages[1]).rfind("Таблица a ", 0), 0u) << page_text(pages[1]);
        }
    }
}

}  // namespace
