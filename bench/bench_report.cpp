// The certificate preview: building the document of a large survey and writing its JSON,
// as the report screen does on every change of its form. The survey has 200 hotspots, 50
// beam rings and 20 card photos of about 8 MB each (4000 × 3000, written by cjpeg), read
// through a loader like the app's (whole files from the page cache after the first round).

#include <gas_app/commands/report.hpp>

#include <gas_report/build/build.hpp>
#include <gas_report/build/jpeg.hpp>

#include <support/jpeg_comment.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;
using gas_core::Instant;

constexpr std::int64_t kStart = 1'714'550'400;  // 2024-05-01T08:00:00Z
// A JPEG written by cjpeg from a noisy picture of the given size, so that it weighs what a
// camera's does; empty when the tool is missing.
std::string camera_jpeg(const fs::path& folder, int width, int height) {
    const auto ppm = folder / "picture.ppm";
    const auto jpg = folder / "picture.jpg";
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned noise = rng() & 63;
            data.push_back(static_cast<char>((x * 255 / width + noise) & 255));
            data.push_back(static_cast<char>((y * 255 / height + noise) & 255));
            data.push_back(static_cast<char>((96 + noise) & 255));
        }
    }
    std::ofstream(ppm, std::ios::binary) << data;
    const std::string command = "cjpeg -quality 92 -outfile '" + jpg.string() + "' '" + ppm.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    auto bytes = gas_core::files::read_file(jpg);
    return bytes ? *bytes : std::string{};
}

constexpr const char* kSite = "o20240501080000000001";
constexpr const char* kSurvey = "s20240501080000000001";

struct Survey {
    fs::path folder;  // a store's root: the photos lie where the store keeps them
    fs::path photos;
    gas_report::ReportInput input;

    Survey() {
        folder = fs::temp_directory_path() / ("gas-bench-report-" + std::to_string(std::random_device{}()));
        photos = folder / "objects" / kSite / "surveys" / kSurvey / "photos";
        fs::create_directories(photos);
        auto& in = input;
        in.site.name = "Магистральный газопровод, участок 120–180 км";
        in.site.location = "Тверская обл.";
        in.site.owner = "АО «Газ»";
        in.survey.date = gas_core::Date{2024, 5, 1};
        in.survey.details.conclusion = "Выявлены очаги.\nТребуется проверка.";
        in.options.number = "17";
        in.options.requisites.approver_name = "И. И. Иванов";
        in.options.requisites.executor_name = "П. П. Петров";
        in.version = "0.1.1";
        const std::string photo = camera_jpeg(folder, 4000, 3000);
        in.map_jpeg = camera_jpeg(folder, 1600, 900);

        for (int f = 0; f < 8; ++f) {
            gas_core::FlightFile file;
            file.stored = "flight-" + std::to_string(f) + ".csv";
            file.profile = gas_core::DeviceProfile::blv_ch4_400();
            in.survey.flights.push_back(file);
            gas_core::analysis::FlightView view;
            view.stored = file.stored;
            view.summary.file_name = file.stored;
            view.summary.started = Instant{kStart + f * 3600, 0};
            view.summary.ended = Instant{kStart + f * 3600 + 1800, 0};
            view.summary.records = 1800;
            view.summary.valid = 1750;
            view.summary.max_ppm_m = 2400.0 - f;
            view.summary.track_m = 9876.5;
            in.analysis.flights.push_back(std::move(view));
        }
        for (int i = 0; i < 200; ++i) {
            gas_core::hotspots::Hotspot h;
            h.number = static_cast<std::uint64_t>(i + 1);
            h.lat = 56.8 + i * 0.0013;
            h.lon = 35.9 + i * 0.0021;
            h.peak_ppm_m = 3000.0 - i * 12.5;
            h.peak_flight = static_cast<std::uint64_t>(i % 8);
            h.peak_time = Instant{kStart + (i % 8) * 3600 + 60 + i, 0};
            h.first_time = h.peak_time.plus_seconds(-3);
            h.last_time = h.peak_time.plus_seconds(4);
            h.mean_ppm_m = h.peak_ppm_m * 0.6;
            h.points = 7;
            h.extent_m = 12.3;
            h.uncertainty_m = 6.4;
            h.level = h.peak_ppm_m >= 1000 ? gas_core::Level::High : gas_core::Level::Elevated;
            h.track_distance_m = 14.2;
            h.located = i % 5 == 0 ? gas_core::hotspots::Located::Beams : gas_core::hotspots::Located::Nadir;
            h.slant_points = 3;
            h.views = 2;
            in.analysis.search.hotspots.push_back(h);
        }
        for (int i = 0; i < 50; ++i) {
            gas_core::hotspots::BeamRing r;
            r.lat = 56.9 + i * 0.001;
            r.lon = 36.1 + i * 0.001;
            r.radius_m = 41.7;
            r.peak_ppm_m = 450;
            r.time = Instant{kStart + 900 + i, 0};
            in.analysis.search.rings.push_back(r);
        }
        in.analysis.search.spikes.resize(30);
        in.analysis.tracks.resize(2);
        in.analysis.tracks[0].source = "трасса.kml";
        in.analysis.tracks[1].source = "отвод.shp";

        // Two photos 2 s and 5 s from the peak of each of the ten carded hotspots, and many
        // more taken elsewhere that the choice passes over.
        for (int i = 0; i < 10; ++i) {
            const auto& h = in.analysis.search.hotspots[static_cast<std::size_t>(i)];
            for (int k = 0; k < 2; ++k) {
                gas_core::PlacedPhoto p;
                p.file_name = "DJI_" + std::to_string(i) + "_" + std::to_string(k) + ".JPG";
                p.time = h.peak_time.plus_seconds(k == 0 ? 2 : -5);
                p.flight = h.peak_flight;
                std::ofstream(photos / p.file_name, std::ios::binary) << gas_test::with_comment(photo, p.file_name);
                in.analysis.photos.push_back(std::move(p));
            }
        }
        for (int i = 0; i < 400; ++i) {
            gas_core::PlacedPhoto p;
            p.file_name = "far_" + std::to_string(i) + ".JPG";
            p.time = Instant{kStart + 100'000 + i, 0};
            p.flight = static_cast<std::uint64_t>(i % 8);
            in.analysis.photos.push_back(std::move(p));
        }
        in.photo_loader = [photos = photos](std::string_view name) -> std::optional<gas_report::Bytes> {
            auto bytes = gas_core::files::read_file(photos / fs::path(std::string(name)));
            if (!bytes) return std::nullopt;
            return std::move(*bytes);
        };
    }
    ~Survey() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Survey& survey() {
    static Survey s;
    return s;
}

// The preview never writes picture bytes, so its loader may hand over only the head of a
// photo up to its frame header: the probe then sees exactly what it sees in the whole file.
std::optional<gas_report::Bytes> photo_head(const fs::path& path) {
    constexpr std::size_t kHead = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(kHead, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (gas_report::jpeg::frame(head)) return head;
    auto whole = gas_core::files::read_file(path);
    if (!whole) return std::nullopt;
    return std::move(*whole);
}

// Building the document, the 20 whole-file photo reads included.
void BM_ReportBuild(benchmark::State& state) {
    const auto& in = survey().input;
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto doc = gas_report::build::build(in);
        blocks = doc.blocks.size();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ReportBuild)->Unit(benchmark::kMillisecond);

// The same without photo reads: the document alone.
void BM_ReportBuildWithoutPhotos(benchmark::State& state) {
    auto in = survey().input;
    in.photo_loader = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(gas_report::build::build(in));
}
BENCHMARK(BM_ReportBuildWithoutPhotos)->Unit(benchmark::kMillisecond);

// The preview JSON of a built document.
void BM_ReportBody(benchmark::State& state) {
    const auto doc = gas_report::build::build(survey().input);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = doc.body();
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportBody)->Unit(benchmark::kMillisecond);

// What one preview costs: build and JSON, with whole photo files as for an export, and with
// the heads of the photos only (probed, not decoded).
void BM_ReportPreview(benchmark::State& state) {
    const auto& in = survey().input;
    for (auto _ : state) benchmark::DoNotOptimize(gas_report::build::build(in).body());
}
BENCHMARK(BM_ReportPreview)->Unit(benchmark::kMillisecond);

void BM_ReportPreviewPhotoHeads(benchmark::State& state) {
    auto in = survey().input;
    const fs::path photos = survey().photos;
    in.photo_loader = [photos](std::string_view name) { return photo_head(photos / fs::path(std::string(name))); };
    in.pictures = gas_report::PictureCheck::Probe;
    for (auto _ : state) benchmark::DoNotOptimize(gas_report::build::build(in).body());
}
BENCHMARK(BM_ReportPreviewPhotoHeads)->Unit(benchmark::kMillisecond);

// The preview as the app makes it: the app's loader reads heads, and decodes each photo from
// the disk the first time it is asked for it, keeping the verdict; the first round (its time
// given as first_ms) pays the decoding of all 20 photos, every later one reads 20 heads.
void BM_ReportPreviewAppLoader(benchmark::State& state) {
    auto in = survey().input;
    const gas_core::Store store(survey().folder);
    in.photo_loader =
        gas_app::commands::report::photo_loader(store, kSite, kSurvey, gas_app::commands::report::PhotoBytes::Head);
    in.pictures = gas_report::PictureCheck::Probe;
    static const double first_ms = [&] {  // the benchmark may be entered more than once
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(gas_report::build::build(in).body());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }();
    state.counters["first_ms"] = first_ms;
    std::size_t pictures = 0;
    for (auto _ : state) {
        const auto doc = gas_report::build::build(in);
        benchmark::DoNotOptimize(doc.body());
        pictures = 0;
        for (const auto& b : doc.blocks) pictures += std::holds_alternative<gas_report::blocks::PicturePair>(b);
    }
    state.counters["cards_with_photos"] = static_cast<double>(pictures);
}
BENCHMARK(BM_ReportPreviewAppLoader)->Unit(benchmark::kMillisecond);

// The decoding check of one card photo, which the export makes once per distinct picture.
void BM_PhotoDecodeCheck(benchmark::State& state) {
    const auto bytes = gas_core::files::read_file(survey().photos / "DJI_0_0.JPG");
    if (!bytes) {
        state.SkipWithError("no photo");
        return;
    }
    bool usable = false;
    for (auto _ : state) usable = gas_report::jpeg::usable(*bytes);
    state.counters["usable"] = usable;
    state.counters["mb"] = static_cast<double>(bytes->size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_PhotoDecodeCheck)->Unit(benchmark::kMillisecond);

}  // namespace
