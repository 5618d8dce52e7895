// The whole certificate of a survey kept in a real store, built on its fresh analysis and
// compared byte for byte with the preview answer reviewed by hand (data/certificate/preview.json).
// GAS_UPDATE_GOLDEN=1 rewrites the file; review the difference before committing it.
#include <gas_report/build/build.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

#include <support/matchers.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace gas_report {
namespace {

namespace fs = std::filesystem;
using gas_core::store::Store;

const fs::path kData = fs::path(GAS_TEST_DATA);

class StoredCertificate : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("gas-certificate-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root_ / "incoming");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A photo from the JPEG fixtures, named as the drone names it (the shooting time in the name).
    fs::path incoming_photo(const char* fixture, const char* name) {
        const fs::path to = root_ / "incoming" / name;
        fs::copy_file(kData / "jpeg" / fixture, to);
        return to;
    }

    fs::path root_;
};

TEST_F(StoredCertificate, PreviewOfARichSurvey) {
    auto opened = Store::open(root_ / "store");
    ASSERT_THAT(opened, IsOk());
    const Store& store = *opened;

    auto site = store.create_object("Газопровод-отвод к ГРС «Луч»");
    ASSERT_THAT(site, IsOk());
    site->location = "Тверская обл., Калининский р-н, км 12–14";
    site->owner = "АО «Газпром газораспределение Тверь»";
    site->notes = "в акт не попадает";
    ASSERT_THAT(store.save_object(*site), IsOk());

    gas_core::AnalysisSettings settings;
    settings.quality.min_satellites = 8;
    auto survey = store.create_survey(site->id, gas_core::Date{2024, 5, 1}, "Весенний облёт", settings);
    ASSERT_THAT(survey, IsOk());
    survey->details = {"ООО «Тверьгаз»",
                       "договор № 45 от 15.04.2024",
                       "DJI Matrice 300 RTK",
                       "LMD-0421",
                       "ясно, ветер 3 м/с, +14 °C",
                       "пилот С. С. Сидоров",
                       "На участке км 12–14 выявлены очаги повышенной концентрации метана.\n\n"
                       "  Рекомендуется проверка наземным газоанализатором.  "};

    // Two flights of the built-in detector: its clock runs eight hours ahead of UTC.
    const auto blv = gas_core::DeviceProfile::blv_ch4_400();
    ASSERT_THAT(store.add_flight(*survey, kData / "certificate" / "flight-2.csv", blv), IsOk());
    ASSERT_THAT(store.add_flight(*survey, kData / "certificate" / "flight-1.csv", blv), IsOk());

    // Near the 800 ppm·m peak at 12:00:17 (local): an arithmetic-coded JPEG 1 s off (left out), then
    // photos 2 s and 3 s off; the 3 s one is deleted after the import. One more 27 s off, near the
    // beam-located hotspot at 12:00:30. Near the 1600 ppm·m peak at 12:30:04: two photos; and
    // two that no flight takes.
    const std::pair<const char*, const char*> photos[] = {
        {"arithmetic.jpg", "DJI_20240501120016_0001.JPG"},  {"baseline.jpg", "DJI_20240501120019_0002.JPG"},
        {"progressive.jpg", "DJI_20240501120014_0003.JPG"}, {"gray.jpg", "DJI_20240501120044_0004.JPG"},
        {"cmyk.jpg", "DJI_20240501123006_0005.JPG"},        {"comment.jpg", "DJI_20240501123005_0006.JPG"},
        {"restart.jpg", "DJI_20240501130000_0007.JPG"},     {"baseline.jpg", "IMG_0008.JPG"},
    };
    for (const auto& [fixture, name] : photos) {
        ASSERT_THAT(store.add_photo(*survey, incoming_photo(fixture, name)), IsOk());
    }
    ASSERT_THAT(store.save_survey(*survey), IsOk());
    const auto photo_dir = store.photos_dir(*survey);
    ASSERT_THAT(photo_dir, IsOk());
    fs::remove(*photo_dir / "DJI_20240501120014_0003.JPG");

    gas_core::tracks::Track route{"", "трасса", "трасса.kml", {{{37.59, 55.7504}, {37.61, 55.7504}}}, {}};
    gas_core::tracks::Track tap{"", "отвод", "отвод.geojson", {}, {{37.6057, 55.7512}}};
    ASSERT_THAT(store.add_track(site->id, route), IsOk());
    ASSERT_THAT(store.add_track(site->id, tap), IsOk());

    // What the report command does: the records read back, a fresh analysis, photos read only
    // through the store's checked path.
    const auto stored_site = store.object(site->id);
    const auto stored_survey = store.survey(site->id, survey->id);
    ASSERT_THAT(stored_site, IsOk());
    ASSERT_THAT(stored_survey, IsOk());
    auto analysis = gas_core::analysis::analyze(store, *stored_survey);
    ASSERT_THAT(analysis, IsOk());

    ReportInput in;
    in.options.number = " 17/05 ";
    in.options.place = "г. Тверь";
    in.options.date = gas_core::Date{2024, 5, 2};
    in.options.requisites = {"ООО «Облёт»",   "отдел дистанционного контроля",
                             "не печатается", "не печатается",
                             "П. П. Петров",  "инженер",
                             "И. И. Иванов",  "главный инженер"};
    in.options.max_cards = 3;
    in.site = *stored_site;
    in.survey = *stored_survey;
    in.analysis = std::move(*analysis);
    std::vector<std::string> asked;
    in.photo_loader = [&](std::string_view name) -> std::optional<Bytes> {
        asked.emplace_back(name);
        auto path = store.photo_path(site->id, survey->id, name);
        if (!path) return std::nullopt;
        auto bytes = gas_core::files::read_file(*path);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    };
    in.version = "0.1.1";
    in.display_offset_minutes = 180;
    in.map_jpeg = std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x09\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
    in.pictures = PictureCheck::Probe;                  // as the preview: the map is its bare placeholder
    in.clock = [] { return gas_core::Instant{0, 0}; };  // the date is given: never asked

    const Document doc = build::build(in);
    const std::string body = doc.body();

    const fs::path golden = kData / "certificate" / "preview.json";
    if (std::getenv("GAS_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << body;
    const auto want = gas_core::files::read_file(golden);
    ASSERT_THAT(want, IsOk());
    EXPECT_EQ(body, *want);

    // The loader was asked only for card photos, nearest first, not past two usable ones, and
    // once for each: card 3 shows the photos of card 2 again.
    EXPECT_EQ(asked, (std::vector<std::string>{"DJI_20240501123005_0006.JPG", "DJI_20240501123006_0005.JPG",  // card 1
                                               "DJI_20240501120016_0001.JPG", "DJI_20240501120019_0002.JPG",  // card 2
                                               "DJI_20240501120014_0003.JPG", "DJI_20240501120044_0004.JPG"}));
    // The arithmetic-coded photo was read but left out; the deleted one is simply missing.
    EXPECT_EQ(doc.left_out, std::vector<std::string>{"DJI_20240501120016_0001.JPG"});
    // Pictures keep their bytes for the writers.
    for (const auto& block : doc.blocks) {
        if (const auto* pair = std::get_if<blocks::PicturePair>(&block)) {
            EXPECT_EQ(pair->left.first.bytes(), *gas_core::files::read_file(*photo_dir / pair->left.first.source));
        }
    }
}

}  // namespace
}  // namespace gas_report
