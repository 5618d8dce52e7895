// The DOCX package judged by outside readers: zipinfo for the archive, xmllint for every
// part, python-docx for the page, tables and pictures, LibreOffice for opening it whole.

#include <gas_report/docx/docx.hpp>

#include <support/fixtures.hpp>
#include <support/judges.hpp>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

using namespace gas_report;
using gas_test::shell;
using gas_test::shell_arg;
using nlohmann::json;
using testing::HasSubstr;

// The order matters: the archive test compares entry i with kParts[i] for the first seven entries
// and expects pictures from index 7 on. A new fixed part shifts those numbers.
const char* const kParts[] = {"[Content_Types].xml", "_rels/.rels",      "word/document.xml",
                              "word/styles.xml",     "word/footer1.xml", "word/_rels/document.xml.rels",
                              "docProps/core.xml"};

// unzip takes names as patterns, where "[" opens a character class.
std::string pattern(const std::string& name) {
    // "[Content_Types].xml" becomes "[[]Content_Types].xml": a class holding just "[", after which
    // the "]" stands for itself.
    std::string out;
    for (char c : name) out += c == '[' ? std::string("[[]") : std::string(1, c);
    return out;
}

// Renders a document once, writes it to a scratch directory and answers questions about it by
// running outside tools on that file. Keep the object alive as long as its path is in use.
struct Package {
    gas_test::Scratch scratch;
    std::filesystem::path path;
    explicit Package(const Document& d) {
        auto bytes = docx::render(d);
        EXPECT_TRUE(bytes);
        // A constructor cannot use ASSERT, so a failed render is recorded above and an empty file
        // written; the result is never dereferenced without a value.
        path = scratch.write("doc.docx", bytes ? *bytes : Bytes{});
    }
    // zipinfo's lines for the entries: name, method, date and time.
    std::vector<std::vector<std::string>> entries() const {
        const auto out = shell("zipinfo -l " + shell_arg(path));
        EXPECT_EQ(out.status, 0) << out.text;
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(out.text);
        // The ten columns are permissions, version, system, size, type, compressed size, method,
        // date, time and name. Only entry lines begin with "-" and fit, so the heading and the
        // totals drop out. The name comes last as ".+" and may hold spaces; the row built below
        // puts it first.
        const std::regex entry(R"(^-\S+\s+\S+\s+\S+\s+\d+\s+\S+\s+\d+\s+(\S+)\s+(\S+)\s+(\S+)\s+(.+)$)");
        std::smatch m;
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_match(line, m, entry)) rows.push_back({m[4], m[1], m[2], m[3]});
        }
        return rows;
    }
    std::string part(const std::string& name) const {
        // Two layers of quoting: pattern() guards the name from unzip's matching, shell_arg() then
        // guards the result from the shell.
        return shell("unzip -p " + shell_arg(path) + " " + shell_arg(pattern(name))).text;
    }
    json facts() const {
        // With stderr joined to the output, a Python traceback appears in the failure message.
        const auto out =
            shell("/usr/bin/python3 " GAS_TEST_DATA "/../tools/docx_facts.py " + shell_arg(path) + " 2>&1");
        EXPECT_EQ(out.status, 0) << out.text;
        // The last argument turns exceptions off: text that is no JSON gives a discarded value,
        // which the next line reports together with the text.
        auto j = json::parse(out.text, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << out.text;
        return j;
    }
};

TEST(DocxPackage, EntriesInOrderDeflatedOrStoredAndDated1980) {
    GAS_NEEDS_RENDER_TOOLS();
    const Package p(gas_test::every_block_document());
    EXPECT_EQ(shell("unzip -tq " + shell_arg(p.path)).status, 0);
    const auto rows = p.entries();
    // Seven fixed parts and four pictures. It is an ASSERT because the loop indexes kParts by row.
    ASSERT_EQ(rows.size(), 11u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][0]);
        const bool media = i >= 7;
        // Pictures are numbered from 1, so entry 7 is image1.jpeg and entry 10 is image4.jpeg.
        EXPECT_EQ(rows[i][0], media ? "word/media/image" + std::to_string(i - 6) + ".jpeg" : kParts[i]);
        EXPECT_EQ(rows[i][1], media ? "stor" : "defN");  // defN: Deflate, normal (level 6)
        // The first day a zip entry can carry, so no rendering time shows in the archive.
        EXPECT_EQ(rows[i][2], "80-Jan-01");
        EXPECT_EQ(rows[i][3], "00:00");
    }
    // The JPEG parts are the pictures' bytes unchanged.
    EXPECT_EQ(p.part("word/media/image3.jpeg"), gas_test::jpeg_fixture("cmyk.jpg"));
}

TEST(DocxPackage, EveryPartIsWellFormedXml) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d = gas_test::every_block_document();
    // Characters XML forbids, as a pasted site name might carry them.
    using namespace std::string_literals;
    // The bytes EF BF BF are U+FFFF, which XML forbids like the two controls, while "<&>" is
    // allowed once escaped. A hex escape swallows every hex digit after it, so take care when
    // editing the characters that follow one.
    d.title = "Акт \x0B№ 1\x01 \xEF\xBF\xBF<&>";
    // The s suffix keeps the final NUL in the string; a plain literal would end before it and the
    // case would go untested.
    d.blocks.push_back(blocks::Paragraph{"объект\x02\x1F «А&Б»\x00"s, Align::Left, false});
    const Package p(d);
    for (const char* part : kParts) {
        SCOPED_TRACE(part);
        const auto out =
            shell("unzip -p " + shell_arg(p.path) + " " + shell_arg(pattern(part)) + " | xmllint --noout - 2>&1");
        EXPECT_EQ(out.status, 0) << out.text;
        const std::string xml = p.part(part);
        // The "<" closing the expected text requires the root element to follow the declaration
        // directly.
        EXPECT_EQ(xml.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)", 0), 0u);
        EXPECT_EQ(xml.find('\n'), std::string::npos);  // no whitespace between elements
    }
    const json facts = p.facts();
    // Forbidden characters vanish without a replacement, and the escaped ones come back as they
    // were.
    EXPECT_EQ(facts["title"], "Акт № 1 <&>");
    EXPECT_EQ(facts["paragraphs"].back(), "объект «А&Б»");
}

TEST(DocxPackage, PythonDocxReadsPageTablesAndPictures) {
    GAS_NEEDS_RENDER_TOOLS();
    const Package p(gas_test::every_block_document());
    const json f = p.facts();
    EXPECT_EQ(f["page"], json::parse("[210.01, 297.0]"));  // 11906 × 16838 twips
    EXPECT_EQ(f["margins"], json::parse("[20.0, 14.99, 20.0, 30.0]"));
    EXPECT_EQ(f["tables"], 5);  // fields, flights, two picture pairs, signatures
    // Millimetres, compared exactly. The width of 165 is what the 30 and 14.99 margins leave of
    // the page, and the heights keep 16:9: 165 × 9 / 16 = 92.8125 and 78.5 × 9 / 16 = 44.15625.
    EXPECT_EQ(f["pictures"], json::parse("[[165.0, 92.8125], [78.5, 44.15625], [78.5, 44.15625], [78.5, 44.15625]]"));
    EXPECT_EQ(f["title"], "Акт № 17 (проба) \\ «кавычки»");
    EXPECT_EQ(f["creator"], "Calvetrum Gas");
    EXPECT_EQ(f["footer"], "Страница  из ");  // python-docx does not read the field results
    EXPECT_EQ(f["table_cells"][0],
              json::parse(R"(["Объект", "Газопровод высокого давления Р ≤ 1,2 МПа, участок от ГРС до ГРП № 3"])"));
    EXPECT_EQ(f["table_cells"][3][1], "Файл записи");
    EXPECT_THAT(f["paragraphs"].dump(), HasSubstr("«05» мая 2025 г."));

    // A document without blocks must still open in python-docx, with the seven fixed parts and no
    // picture relationship.
    const Package empty(Document{});
    const json e = empty.facts();
    EXPECT_EQ(e["tables"], 0);
    EXPECT_EQ(e["paragraphs"], json::array());
    EXPECT_EQ(empty.part("word/_rels/document.xml.rels").find("rIdImg"), std::string::npos);
    EXPECT_EQ(empty.entries().size(), 7u);
}

// A photo shown on four cards, two of them from copies read again, and once more beside
// another picture: one media part for it, five drawings referring to it, each drawing with
// its own id; python-docx and LibreOffice read all five.
TEST(DocxPackage, APictureShownOnSeveralCardsIsOnePart) {
    GAS_NEEDS_RENDER_TOOLS();
    const Package p(gas_test::shared_photo_document());
    const auto rows = p.entries();
    ASSERT_EQ(rows.size(), 7u + 2);
    EXPECT_EQ(rows[7][0], "word/media/image1.jpeg");
    EXPECT_EQ(rows[8][0], "word/media/image2.jpeg");
    EXPECT_EQ(p.part("word/media/image1.jpeg"), gas_test::heavy_photo());
    const auto photo = gas_test::heavy_photo().size();
    // The margin of 20,000 bytes covers the XML parts, the other picture and the archive's own
    // records. A second stored copy of the photo breaks the bound only while the photo is heavier
    // than what is left of that margin.
    EXPECT_LT(std::filesystem::file_size(p.path), photo + 20'000);
    const std::string rels = p.part("word/_rels/document.xml.rels");
    EXPECT_THAT(rels, HasSubstr(R"(Id="rIdImg2")"));
    EXPECT_EQ(rels.find(R"(Id="rIdImg3")"), std::string::npos);
    const std::string xml = p.part("word/document.xml");
    std::vector<std::string> ids, embeds;
    // The patterns contain )" themselves, which would end a plain raw string, hence the re
    // delimiter.
    const std::regex doc_pr(R"re(<wp:docPr id="(\d+)")re"), blip(R"re(r:embed="(rIdImg\d+)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), doc_pr), end; it != end; ++it) ids.push_back((*it)[1]);
    for (std::sregex_iterator it(xml.begin(), xml.end(), blip), end; it != end; ++it) embeds.push_back((*it)[1]);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Listed in document order: four cards with the photo, then the pair of the other picture and
    // the photo again. The ids above run on from 1 to 6 although the relationships repeat.
    EXPECT_EQ(embeds, (std::vector<std::string>{"rIdImg1", "rIdImg1", "rIdImg1", "rIdImg1", "rIdImg2", "rIdImg1"}));
    EXPECT_EQ(p.facts()["pictures"].size(), 6u);

    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice already running, which could otherwise take over the call.
    const auto profile = p.scratch.dir() / "lo-profile";
    const auto out = shell("cd " + shell_arg(p.scratch.dir()) + " && soffice -env:UserInstallation=file://" +
                           profile.string() + " --headless --convert-to pdf --outdir " + shell_arg(p.scratch.dir()) +
                           " " + shell_arg(p.path) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    const std::string images = shell("pdfimages -list " + shell_arg(p.scratch.dir() / "doc.pdf")).text;
    // pdfimages prints two heading lines and then one line for each image drawn, so six drawings
    // give eight lines.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 6) << images;
}

// Zero-width, direction and other format characters, DEL, NEL and the controls leave no
// trace in the package; a tab becomes a space.
TEST(DocxPackage, InvisibleCharactersAreDropped) {
    GAS_NEEDS_RENDER_TOOLS();
    Document d;
    d.title = "Акт" + gas_test::kInvisibles;
    // The same characters go through the title, a paragraph and a table cell, so each way into the
    // package is checked.
    d.blocks = {blocks::Paragraph{gas_test::kInvisibles, Align::Left, false},
                blocks::Fields{{{gas_test::kInvisibles, "значение"}}}};
    const Package p(d);
    const json f = p.facts();
    EXPECT_EQ(f["title"], "Акт" + gas_test::kInvisiblesShown);
    EXPECT_EQ(f["paragraphs"][0], gas_test::kInvisiblesShown);
    EXPECT_EQ(f["table_cells"][0][0], gas_test::kInvisiblesShown);
    const std::string xml = p.part("word/document.xml");
    for (const char* mark : {"\u200B", "\u202E", "\u2028", "\uFEFF", "\x7F", "\u0085", "\t"}) {
        // Searching by bytes is exact here: in UTF-8 the encoding of one character never occurs
        // inside that of another.
        EXPECT_EQ(xml.find(mark), std::string::npos) << mark;
    }
}

// LibreOffice opens the package and lays it out: the page fields give each page its number
// and the total.
TEST(DocxPackage, LibreOfficeConvertsItToPdf) {
    GAS_NEEDS_RENDER_TOOLS();
    const Package p(gas_test::every_block_document());
    const auto profile = p.scratch.dir() / "lo-profile";
    const auto out = shell("cd " + shell_arg(p.scratch.dir()) + " && soffice -env:UserInstallation=file://" +
                           profile.string() + " --headless --convert-to pdf --outdir " + shell_arg(p.scratch.dir()) +
                           " " + shell_arg(p.path) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    const auto pdf = p.scratch.dir() / "doc.pdf";
    const auto info = shell("pdfinfo " + shell_arg(pdf));
    ASSERT_EQ(info.status, 0) << out.text;
    std::smatch m;
    // An ASSERT, since the page count is read from the match right after it.
    ASSERT_TRUE(std::regex_search(info.text, m, std::regex(R"(Pages:\s+(\d+))")));
    const int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 3);
    EXPECT_THAT(info.text, HasSubstr("Title:           Акт № 17 (проба) \\ «кавычки»"));
    // A twentieth of the twips: 11906 / 20 = 595.3 and 16838 / 20 = 841.9 points.
    EXPECT_THAT(info.text, testing::ContainsRegex(R"(Page size: +595\.[0-9]+ x 841\.[0-9]+ pts \(A4\))"));
    const std::string text = shell("pdftotext -layout " + shell_arg(pdf) + " -").text;
    // The total comes from pdfinfo, so the footer fields are checked against the real page count,
    // on whatever number of pages the layout gives.
    for (int n = 1; n <= pages; ++n) {
        EXPECT_THAT(text, HasSubstr("Страница " + std::to_string(n) + " из " + std::to_string(pages)));
    }
    EXPECT_THAT(text, HasSubstr("flight_2025-05-05_60.csv"));
    const std::string images = shell("pdfimages -list " + shell_arg(pdf)).text;
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 2 + 4);
}

}  // namespace
