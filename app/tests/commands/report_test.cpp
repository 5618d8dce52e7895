// The report commands through the test runner, on a survey imported as a user would, with
// the written files judged by qpdf, poppler, zipinfo and python-docx.

#include "support/fake_shell.hpp"
#include "support/invoke_flow.hpp"

#include <gas_app/commands/report.hpp>

#include <gas_core/base/files.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

using gas_core::json::Json;
using gas_test::text;
using testing::HasSubstr;
namespace fs = std::filesystem;
namespace report = gas_app::commands::report;

// The written files are judged by tools that have no Windows build here: there the test
// stops once the file is known to be written.
#ifdef _WIN32
#define GAS_NEEDS_JUDGES() GTEST_SKIP() << "qpdf, poppler, zipinfo and python-docx have no Windows build here"
#else
#define GAS_NEEDS_JUDGES() (void)0
#endif

std::string jpeg_fixture(const char* name) {
    return *gas_core::files::read_file(fs::path(GAS_SOURCE_DIR) / "report/tests/data/jpeg" / name);
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out.push_back(alphabet[(v >> k) & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out += rest == 2 ? std::string(1, alphabet[(v >> 6) & 63]) + "=" : "==";
    }
    return out;
}

// A BLV log of 120 readings, a second apart from "2024-05-17 18:00:00" detector time, with
// a gas cloud of five strong readings in its middle.
std::string log_with_cloud() {
    std::string out = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\n";
    for (int i = 0; i < 120; ++i) {
        const double value = (i >= 58 && i < 63) ? 1800.0 + 10 * i : 20.0 + i % 7;
        out += fmt::format("{},2024-05-17 18:{:02}:{:02},{:.6f},{:.6f},30.0,{:.1f},600,35.0,12,0\n", i + 1, i / 60,
                           i % 60, 37.61 + i * 0.00001, 55.75 + i * 0.00001, value);
    }
    return out;
}

std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

struct ReportCommands : gas_test::InvokeFlow {
    std::string oid, sid;

    // A site and a survey with the log and two photos taken by the gas cloud.
    void SetUp() override {
        auto site = create_site_and_survey();
        oid = site.oid;
        sid = site.sid;
        auto folder = input.path() / "card";
        gas_test::put_file(folder / "flight.csv", log_with_cloud());
        gas_test::put_file(folder / "DJI_20240517180100.jpg", jpeg_fixture("baseline.jpg"));
        gas_test::put_file(folder / "DJI_20240517180105.jpg", jpeg_fixture("gray.jpg"));
        Json request = {{"object_id", oid}, {"survey_id", sid}, {"folders", {folder.string()}}};
        ok("survey_import", {{"request", request}});
    }

    Json args(Json extra = Json::object()) const {
        Json a = {{"objectId", oid}, {"surveyId", sid}, {"options", {{"number", "17"}}}};
        for (auto& [k, v] : extra.items()) a[k] = v;
        return a;
    }
    // The sources of the document's pictures, in order.
    static std::vector<std::string> pictures(const Json& document) {
        std::vector<std::string> out;
        for (const auto& b : document["blocks"]) {
            if (b["kind"] == "picture") out.push_back(b["image"]["source"]);
            if (b["kind"] == "picture_pair") {
                out.push_back(b["left"][0]["source"]);
                if (!b["right"].is_null()) out.push_back(b["right"][0]["source"]);
            }
        }
        return out;
    }
    fs::path photo(const std::string& name) const {
        return data.path() / "store/objects" / oid / "surveys" / sid / "photos" / name;
    }
};

TEST_F(ReportCommands, PreviewCarriesTheMapPlaceholderOnlyWhenAsked) {
    const Json with = ok("report_preview", args({{"withMap", true}}));
    EXPECT_EQ(with["title"], "Акт № 17");
    const auto sources = pictures(with);
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0], "map");
    for (const auto& b : with["blocks"]) {
        if (b["kind"] == "picture") {
            EXPECT_EQ(b["image"], Json::parse(R"({"width":16,"height":9,"source":"map"})"));
        }
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"map", "DJI_20240517180100.jpg", "DJI_20240517180105.jpg"}));
    const Json without = ok("report_preview", args({{"withMap", false}}));
    EXPECT_EQ(pictures(without), (std::vector<std::string>{"DJI_20240517180100.jpg", "DJI_20240517180105.jpg"}));
    // A photo deleted from disk is simply left out of its card.
    fs::remove(photo("DJI_20240517180100.jpg"));
    EXPECT_EQ(pictures(ok("report_preview", args({{"withMap", false}}))),
              (std::vector<std::string>{"DJI_20240517180105.jpg"}));
    EXPECT_THAT(fails("report_preview", args({{"withMap", "yes"}})), HasSubstr("invalid args `withMap`"));
}

TEST_F(ReportCommands, ExportWritesAPdfWithTheMapSnapshot) {
    const auto path = input.path() / "акт 17.pdf";
    const std::string map = jpeg_fixture("progressive.jpg");
    EXPECT_EQ(
        ok("report_export",
           args({{"mapJpegB64", "data:image/jpeg;base64," + base64(map)}, {"format", "pdf"}, {"path", path.string()}})),
        Json::parse(R"({"left_out":[]})"));
    EXPECT_EQ(gas_core::files::read_head(path, 5).value_or(""), "%PDF-");
    GAS_NEEDS_JUDGES();
    EXPECT_EQ(std::system(("qpdf --check '" + path.string() + "' >/dev/null").c_str()), 0);
    EXPECT_THAT(output("pdftotext '" + path.string() + "' -"), HasSubstr("АКТ № 17"));
    // The map comes out byte for byte, then the card photos.
    const auto prefix = input.path() / "img";
    ASSERT_EQ(std::system(("pdfimages -j '" + path.string() + "' '" + prefix.string() + "'").c_str()), 0);
    EXPECT_EQ(*gas_core::files::read_file(input.path() / "img-000.jpg"), map);
    EXPECT_EQ(*gas_core::files::read_file(input.path() / "img-001.jpg"), jpeg_fixture("baseline.jpg"));
    // Nothing but the file itself is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(input.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"card", "img-000.jpg", "img-001.jpg", "img-002.jpg", "акт 17.pdf"}));
}

TEST_F(ReportCommands, ExportWritesADocxReplacingTheEarlierFile) {
    const auto path = input.path() / "act.docx";
    gas_test::put_file(path, "the earlier file");
    EXPECT_EQ(ok("report_export", args({{"mapJpegB64", nullptr}, {"format", "docx"}, {"path", path.string()}})),
              Json::parse(R"({"left_out":[]})"));
    EXPECT_EQ(gas_core::files::read_head(path, 2).value_or(""), "PK");
    GAS_NEEDS_JUDGES();
    const std::string listing = output("zipinfo -1 '" + path.string() + "'");
    EXPECT_THAT(listing, HasSubstr("word/document.xml"));
    // No map: only the two card photos are media.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 7 + 2) << listing;
    const std::string facts =
        output("/usr/bin/python3 '" GAS_SOURCE_DIR "/report/tests/tools/docx_facts.py' '" + path.string() + "'");
    EXPECT_THAT(facts, HasSubstr(R"("title": "Акт № 17")"));
}

TEST_F(ReportCommands, SnapshotsThatDecodeToNoJpegGiveAReportWithoutMap) {
    const auto path = input.path() / "a.pdf";
    const std::string png = jpeg_fixture("png-named.JPG");
    const std::string cases[] = {"data:image/png;base64," + base64(png), std::string("data:image/jpeg;base64,"),
                                 "data:image/jpeg;base64," + base64(jpeg_fixture("broken-scan.jpg")),
                                 base64(jpeg_fixture("cmyk.jpg"))};
    for (const std::string& snapshot : cases) {
        SCOPED_TRACE(snapshot.substr(0, 30));
        const bool has_map = snapshot.find(',') == std::string::npos;  // the bare Base64 is a JPEG
        const Json answer =
            ok("report_export", args({{"mapJpegB64", snapshot}, {"format", "pdf"}, {"path", path.string()}}));
        EXPECT_EQ(answer["left_out"], has_map ? Json::array() : Json::array({"map"}));
        EXPECT_EQ(gas_core::files::read_head(path, 5).value_or(""), "%PDF-");
        GAS_NEEDS_JUDGES();
        const std::string list = output("pdfimages -list '" + path.string() + "'");
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + 2 + (has_map ? 1 : 0)) << list;
    }
}

// Photos that are no usable JPEG, taken nearer the peak than the good ones: one with its scan
// overwritten, one whose frame claims 65535 × 65535, a PNG named as a JPEG. The preview and
// the export leave them out as they leave out a missing photo, the good ones take their
// place, both name them, and the files are whole to their readers.
TEST_F(ReportCommands, PicturesThatAreNoUsableJpegAreLeftOutAndNamed) {
    const auto folder = input.path() / "more";
    gas_test::put_file(folder / "DJI_20240517180101.jpg", jpeg_fixture("broken-scan.jpg"));
    gas_test::put_file(folder / "DJI_20240517180102.JPG", jpeg_fixture("png-named.JPG"));
    gas_test::put_file(folder / "DJI_20240517180103.jpg", jpeg_fixture("huge-frame.jpg"));
    const Json imported =
        ok("survey_import", {{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {folder.string()}}}}});
    ASSERT_EQ(imported["report"]["photos_added"], 3);
    const std::vector<std::string> good = {"DJI_20240517180100.jpg", "DJI_20240517180105.jpg"};
    const Json bad = Json::array({"DJI_20240517180102.JPG", "DJI_20240517180101.jpg", "DJI_20240517180103.jpg"});

    const Json preview = ok("report_preview", args({{"withMap", true}}));
    EXPECT_EQ(pictures(preview), (std::vector<std::string>{"map", good[0], good[1]}));
    EXPECT_EQ(preview["left_out"], bad);
    // Asked again, the preview answers the same from the verdicts it kept.
    EXPECT_EQ(ok("report_preview", args({{"withMap", true}})), preview);

    const std::string png_map = "data:image/png;base64," + base64(jpeg_fixture("png-named.JPG"));
    Json named = bad;
    named.insert(named.begin(), "map");
    for (const char* format : {"pdf", "docx"}) {
        SCOPED_TRACE(format);
        const auto path = input.path() / (std::string("act.") + format);
        const Json answer =
            ok("report_export", args({{"mapJpegB64", png_map}, {"format", format}, {"path", path.string()}}));
        EXPECT_EQ(answer, Json({{"left_out", named}}));
        GAS_NEEDS_JUDGES();
        if (std::string(format) == "docx") {
            const std::string listing = output("zipinfo -1 '" + path.string() + "'");
            EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 7 + 2) << listing;
            continue;
        }
        const std::string check = output("qpdf --check '" + path.string() + "' 2>&1");
        EXPECT_THAT(check, HasSubstr("No syntax or stream encoding errors found"));
        EXPECT_THAT(check, testing::Not(HasSubstr("WARNING"))) << check;
        EXPECT_EQ(std::system(("qpdf --check '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(output("pdftoppm -r 30 -png '" + path.string() + "' '" + (input.path() / "page").string() + "' 2>&1"),
                  "");
        const std::string list = output("pdfimages -list '" + path.string() + "'");
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + 2) << list;
    }
}

// A name of 250 bytes (the system allows 255) is saved: the temporary name beside it is
// short. A NUL inside the path is refused, and nothing is written under the part before it.
TEST_F(ReportCommands, LongNamesAreSavedAndANulIsRefused) {
    std::string name;
    while (name.size() < 246) name += "ж";
    name += ".pdf";
    ASSERT_EQ(name.size(), 250u);
    const auto path = input.path() / gas_core::files::path_from_utf8(name);
    EXPECT_EQ(ok("report_export", args({{"format", "pdf"}, {"path", gas_core::files::path_utf8(path)}})),
              Json::parse(R"({"left_out":[]})"));
    EXPECT_EQ(gas_core::files::read_head(path, 5).value_or(""), "%PDF-");

    const std::string nul = gas_core::files::path_utf8(input.path() / "act.pdf") + std::string("\0.docx", 6);
    EXPECT_EQ(fails("report_export", args({{"format", "docx"}, {"path", nul}})),
              "Не удалось сохранить акт: в пути есть нулевой символ");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(input.path()))
        names.push_back(gas_core::files::path_utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"card", name}));
}

TEST_F(ReportCommands, BrokenSnapshotsFailBeforeAnythingElse) {
    const std::string good = base64(jpeg_fixture("baseline.jpg"));
    const std::string cases[] = {
        "data:image/jpeg;base64," + good.substr(0, good.size() - 1),  // "=" padding cut off
        "data:image/jpeg;base64," + good.substr(0, 40) + "\n" + good.substr(40),
        "data:image/jpeg;base64,-_-_",  // URL-safe symbols
        "QR==",                         // unused bits set
        "data:,QQ=",
    };
    for (const auto& snapshot : cases) {
        SCOPED_TRACE(snapshot.substr(0, 40));
        Json a = args({{"mapJpegB64", snapshot}, {"format", "pdf"}, {"path", (input.path() / "x.pdf").string()}});
        a["objectId"] = "o-no-such-site";
        EXPECT_EQ(fails("report_export", a), "Снимок карты повреждён.");
    }
    EXPECT_FALSE(fs::exists(input.path() / "x.pdf"));
}

TEST_F(ReportCommands, ArgumentsAndFailuresAnswerTheirTexts) {
    const auto path = (input.path() / "a.pdf").string();
    EXPECT_EQ(
        fails("report_export", args({{"format", "PDF"}, {"path", path}, {"mapJpegB64", "%"}})),
        "invalid args `format` for command `report_export`: unknown variant `PDF`, expected one of `pdf` or `docx`");
    EXPECT_THAT(fails("report_export", args({{"format", "pdf"}, {"mapJpegB64", "%"}})),
                HasSubstr("invalid args `path` for command `report_export`"));
    ok("report_export", args({{"format", Json::parse(R"({"docx":null})")}, {"path", path}}));
    EXPECT_EQ(fails("report_export", args({{"format", "pdf"}, {"path", (input.path() / "нет/a.pdf").string()}})),
              "Не удалось сохранить акт: No such file or directory (os error 2)");
    Json missing = args({{"format", "pdf"}, {"path", path}});
    missing["surveyId"] = "s20240101000000000001";
    EXPECT_EQ(fails("report_export", missing), "Обследование не найдено — возможно, его удалили.");
    missing["objectId"] = "o20240101000000000001";
    missing["withMap"] = true;
    EXPECT_EQ(fails("report_preview", missing), "Объект не найден — возможно, его удалили.");
}

// ---- the pieces -------------------------------------------------------------------------

TEST(ReportBase64, StrictStandardForm) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", ""},     {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/+/", "\xFB\xFF\xBF"},
        {"QR==", {}}, {"QUJ=", {}},  {"QQ=", {}},    {"QQ", {}},      {"QQ==QQ==", {}},
        {"Q===", {}}, {"=QQQ", {}},  {"QQ =", {}},   {"-_-_", {}},    {"QUJD\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(report::decode_base64(c.text), c.bytes);
    }
    EXPECT_EQ(report::decode_snapshot("data:a,b,QQ=="), std::nullopt);  // after the first comma only
    EXPECT_EQ(report::decode_snapshot("data:a;base64,QUJD"), "ABC");
    EXPECT_EQ(report::kMapPlaceholder.size(), 17u);
}

TEST(ReportPhotoLoader, ReadsOnlyPlainPhotosOfTheSurvey) {
    gas_test::TempDir d;
    const gas_core::Store store(d.path());
    const std::string oid = "o20240101000000000001", sid = "s20240101000000000001";
    const fs::path photos = d.path() / "objects" / oid / "surveys" / sid / "photos";
    gas_test::put_file(photos / "a.jpg", jpeg_fixture("gray.jpg"));
    gas_test::put_file(photos / "text.jpg", "A");
    gas_test::put_file(d.path() / "objects" / oid / "surveys" / sid / "secret.jpg", jpeg_fixture("gray.jpg"));
#ifndef _WIN32  // mingw's runtime makes no symbolic links; "link.jpg" is then simply missing
    fs::create_symlink(d.path() / "objects" / oid / "surveys" / sid / "secret.jpg", photos / "link.jpg");
#endif
    const auto load = report::photo_loader(store, oid, sid);
    EXPECT_EQ(load("a.jpg"), jpeg_fixture("gray.jpg"));
    EXPECT_EQ(load("text.jpg"), "");  // read, but not even the start of a JPEG: not read on
    EXPECT_EQ(load("../secret.jpg"), std::nullopt);
    EXPECT_EQ(load("link.jpg"), std::nullopt);
    EXPECT_EQ(load("missing.jpg"), std::nullopt);

    // The preview's loader stops at 64 KiB when the frame header lies within them.
    const std::string photo = jpeg_fixture("baseline.jpg") + std::string(200'000, '\x55');
    // Two comment segments of 65535 bytes push the frame header past the first 64 KiB.
    std::string late = "\xFF\xD8";
    for (int i = 0; i < 2; ++i) late += "\xFF\xFE\xFF\xFF" + std::string(65533, 'c');
    late += jpeg_fixture("baseline.jpg").substr(2);
    gas_test::put_file(photos / "big.jpg", photo);
    gas_test::put_file(photos / "late.jpg", late);
    const auto head = report::photo_loader(store, oid, sid, report::PhotoBytes::Head);
    EXPECT_EQ(head("big.jpg"), photo.substr(0, 64 * 1024));
    EXPECT_EQ(head("late.jpg"), late);
    EXPECT_EQ(head("../secret.jpg"), std::nullopt);
    EXPECT_EQ(load("big.jpg"), photo);

    // The preview's loader decodes the photo: one that fails gives empty bytes, which the
    // builder names as left out, whether its frame header lies in the head or beyond it.
    gas_test::put_file(photos / "broken.jpg", jpeg_fixture("broken-scan.jpg"));
    gas_test::put_file(photos / "png.JPG", jpeg_fixture("png-named.JPG"));
    std::string late_broken = late.substr(0, late.size() - 2);
    gas_test::put_file(photos / "late-broken.jpg", late_broken);
    EXPECT_EQ(head("broken.jpg"), "");
    EXPECT_EQ(head("png.JPG"), "");
    EXPECT_EQ(head("late-broken.jpg"), "");
    EXPECT_EQ(head("text.jpg"), "");  // read, but no picture
    EXPECT_EQ(head("a.jpg"), jpeg_fixture("gray.jpg"));
    EXPECT_EQ(load("broken.jpg"), jpeg_fixture("broken-scan.jpg"));  // the export checks it itself
    // The verdict belongs to the file as it is: mended under the same name, it is taken.
    gas_test::put_file(photos / "broken.jpg", jpeg_fixture("baseline.jpg"));
    EXPECT_EQ(head("broken.jpg"), jpeg_fixture("baseline.jpg"));
}

TEST(ReportSave, ReplacesWholeOrLeavesTheEarlierFile) {
    gas_test::TempDir d;
    const auto target = d.path() / "act.pdf";
    gas_test::put_file(target, "old");
    ASSERT_TRUE(report::save(target, "new"));
    EXPECT_EQ(*gas_core::files::read_file(target), "new");
    // A rename that cannot happen (a folder of that name with a file inside) leaves nothing.
    const auto folder = d.path() / "busy.pdf";
    gas_test::put_file(folder / "inside", "x");
    const auto failed = report::save(folder, "new");
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message(), testing::StartsWith("Не удалось сохранить акт: "));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"act.pdf", "busy.pdf"}));

    // A 255-byte name, the longest the system takes, one of 250 bytes in Cyrillic, and one
    // holding a NUL.
    std::string cyrillic;
    while (cyrillic.size() < 246) cyrillic += "ж";
    for (const auto& longest :
         {d.path() / (std::string(251, 'a') + ".pdf"), d.path() / gas_core::files::path_from_utf8(cyrillic + ".pdf")}) {
        SCOPED_TRACE(longest.filename().string().size());
        const auto saved = report::save(longest, "whole");
        ASSERT_TRUE(saved) << saved.error().message();
        EXPECT_EQ(*gas_core::files::read_file(longest), "whole");
    }
    const auto cut = report::save(d.path() / std::string("act.pdf\0.docx", 12), "new");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "Не удалось сохранить акт: в пути есть нулевой символ");
    EXPECT_EQ(*gas_core::files::read_file(target), "new");
}

}  // namespace
