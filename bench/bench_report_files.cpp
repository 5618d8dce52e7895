// The certificate files: a 20-page act of 200 hotspots with 20 card photos written as PDF
// and as DOCX, beside LibreOffice converting the same DOCX to PDF in the same run (the peer
// a user would otherwise reach for).

#include <gas_report/docx/docx.hpp>
#include <gas_report/pdf/pdf.hpp>

#include <support/jpeg_comment.hpp>

#include <gas_core/base/files.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace gas_report;

// The folder name ends in a random number, so two runs at once are unlikely to share it. The
// destructor uses the error_code overload of remove_all, since an exception leaving a destructor
// would end the process.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("gas-bench-files-" + std::to_string(std::random_device{}()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The static is built on the first call and destroyed at normal process exit, so the photo, the
// DOCX and the converter's profile share one folder and go with it.
Scratch& scratch() {
    static Scratch s;
    return s;
}

// A JPEG written by libjpeg's cjpeg from a picture of the given size: a gradient with
// `noise` bits of noise per sample (8: noise alone), so that it weighs what a camera's photo
// of that size does. Empty when the tool is missing.
std::string cjpeg_photo(const std::string& name, int width, int height, unsigned noise, const std::string& options) {
    const auto ppm = scratch().dir / (name + ".ppm");
    const auto jpg = scratch().dir / (name + ".jpg");
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    data.reserve(data.size() + std::size_t{3} * width * height);
    std::mt19937 rng(7);
    const unsigned mask = (1u << noise) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned v = rng();
            data.push_back(static_cast<char>((x * 255 / width + (v & mask)) & 255));
            data.push_back(static_cast<char>((y * 255 / height + ((v >> 8) & mask)) & 255));
            data.push_back(static_cast<char>((128 + ((v >> 16) & mask)) & 255));
        }
    }
    (void)gas_core::files::write_in_place(ppm, data);
    const std::string command = "cjpeg " + options + " -outfile '" + jpg.string() + "' '" + ppm.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    auto bytes = gas_core::files::read_file(jpg);
    return bytes ? *bytes : std::string{};
}

// A drone photo stand-in: 2400 × 1800.
std::string photo() { return cjpeg_photo("photo", 2400, 1800, 5, "-quality 90"); }

std::string coordinate(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The certificate's blocks in its own order and sizes: the general sections, the flights,
// 200 hotspots, 50 beam rings, the map, 20 cards with a photo each, signatures.
Document certificate() {
    using namespace blocks;
    const std::string jpeg = photo();
    // Each card its own photo: the same picture with a comment of its own, so that no two
    // files are alike, as no two photos of a survey are.
    const auto shot = [&](int card) {
        const std::string name = "DJI_" + std::to_string(card) + ".JPG";
        return Image{2400, 1800, name, share(gas_test::with_comment(jpeg, name))};
    };
    Document d;
    d.title = "Акт № 17";
    d.blocks.push_back(Approval{{"УТВЕРЖДАЮ", "Главный инженер", "ООО «Аэрогазконтроль»", "____________ И. И. Иванов",
                                 "«___» ____________ 20__ г."}});
    d.blocks.push_back(Title{"АКТ № 17",
                             "дистанционного обследования объекта на наличие утечек метана с "
                             "применением беспилотного воздушного судна"});
    d.blocks.push_back(PlaceDate{"г. Тверь", "«06» мая 2025 г."});
    d.blocks.push_back(Heading{"1. Общие сведения"});
    Fields general;
    for (const char* label :
         {"Объект", "Местоположение", "Схема трассы", "Владелец (эксплуатирующая организация)", "Заказчик работ",
          "Основание", "Исполнитель", "Состав группы", "Дата обследования", "Время работ"}) {
        general.rows.emplace_back(label, "Газопровод высокого давления «Тверь — Конаково», участок 12–18 км");
    }
    d.blocks.push_back(general);
    d.blocks.push_back(Heading{"3. Обработка данных"});
    for (int i = 0; i < 3; ++i) {
        d.blocks.push_back(
            Paragraph{"Записи прибора обработаны программой. Достоверными приняты значения, для "
                      "которых сила отражённого сигнала не ниже 200, расстояние до отражающей "
                      "поверхности не более 300 м, носитель в полёте, не ниже 3 м.",
                      Align::Justify, false});
    }
    d.blocks.push_back(Heading{"4. Результаты"});
    d.blocks.push_back(Paragraph{"Таблица 1. Полёты", Align::Left, true});
    Table flights{{"№", "Файл записи", "Время, МСК", "Записей", "Достоверных", "Макс., ppm·m", "Путь, м"},
                  {},
                  {0.06f, 0.26f, 0.20f, 0.11f, 0.13f, 0.13f, 0.11f}};
    for (int f = 1; f <= 8; ++f) {
        flights.rows.push_back({std::to_string(f), "flight-" + std::to_string(f) + ".csv", "10:00:00–10:30:00", "1 800",
                                "1 750", "2 400", "9 877"});
    }
    d.blocks.push_back(flights);
    d.blocks.push_back(Picture{Image{1600, 900, "map", share(jpeg)}, "Рис. 1. Схема обследования", 1.0f});
    d.blocks.push_back(Paragraph{"Таблица 2. Очаги", Align::Left, true});
    Table hotspots{{"№", "Широта", "Долгота", "Пик, ppm·m", "Уровень", "Время пика, МСК", "Точек", "Точность места, м",
                    "До трассы, м"},
                   {},
                   {0.05f, 0.12f, 0.12f, 0.1f, 0.12f, 0.12f, 0.08f, 0.15f, 0.14f}};
    for (int i = 1; i <= 200; ++i) {
        hotspots.rows.push_back({std::to_string(i), coordinate(56.8 + i * 0.0013), coordinate(35.9 + i * 0.0021),
                                 std::to_string(3000 - i * 12), i < 80 ? "высокая" : "повышенная", "10:01:00", "7",
                                 i % 5 == 0 ? "±6*" : "±6", "14"});
    }
    d.blocks.push_back(hotspots);
    d.blocks.push_back(Note{"Координаты — положение беспилотного воздушного судна в момент наибольшего значения."});
    d.blocks.push_back(Paragraph{"Таблица 3. Газ на наклонном луче, место не определено", Align::Left, true});
    Table rings{{"№", "Широта", "Долгота", "Радиус, м", "Пик, ppm·m"}, {}, {0.08f, 0.24f, 0.24f, 0.22f, 0.22f}};
    for (int i = 1; i <= 50; ++i) {
        rings.rows.push_back(
            {std::to_string(i), coordinate(56.9 + i * 0.001), coordinate(36.1 + i * 0.001), "41,7", "450"});
    }
    d.blocks.push_back(rings);
    d.blocks.push_back(PageBreak{});
    d.blocks.push_back(Heading{"5. Карточки очагов"});
    for (int c = 1; c <= 20; ++c) {
        d.blocks.push_back(Paragraph{"Очаг № " + std::to_string(c), Align::Left, true});
        Fields card;
        for (const char* label : {"Координаты пика", "Наибольшее значение", "Среднее по очагу", "Измерений в очаге",
                                  "Время", "Протяжённость", "Точность места"}) {
            card.rows.emplace_back(label, "56.865220, 35.909998");
        }
        d.blocks.push_back(card);
        d.blocks.push_back(PicturePair{{shot(c), "DJI_0001.JPG · 10:01:02"}, std::nullopt});
    }
    d.blocks.push_back(Heading{"6. Заключение"});
    d.blocks.push_back(Paragraph{"Выявлены места повышенной концентрации метана.", Align::Justify, false});
    d.blocks.push_back(Signatures{{{"Исполнитель, инженер", "П. П. Петров"}, {"Представитель заказчика", ""}}});
    return d;
}

// The first call pays for building the document and running cjpeg; later calls return the same
// const object. The benchmarks call it before their loops, so that cost stays out of the timings.
const Document& document() {
    static const Document d = certificate();
    return d;
}

// Times one writer on a document; the file's size in megabytes beside the time.
template <class Render>
void time_writer(benchmark::State& state, const Document& d, Render render) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = render(d);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["mb"] = static_cast<double>(size) / 1e6;
}

Bytes docx_bytes(const Document& d) {
    auto package = docx::render(d);
    return package ? std::move(*package) : Bytes{};
}

void BM_CertificatePdf(benchmark::State& state) {
    const auto& d = document();
    time_writer(state, d, pdf::render);
    // The page tree (object 2) comes right after the catalog: its /Count is the page count.
    const auto bytes = pdf::render(d);
    const auto count = bytes.find("/Count ");
    state.counters["pages"] = count == std::string::npos ? 0 : std::stod(bytes.substr(count + 7, 8));
}
BENCHMARK(BM_CertificatePdf)->Unit(benchmark::kMillisecond);

void BM_CertificateDocx(benchmark::State& state) { time_writer(state, document(), docx_bytes); }
BENCHMARK(BM_CertificateDocx)->Unit(benchmark::kMillisecond);

// One large photo shown on four hotspot cards, as a survey whose hotspots share a photo
// gives it: the file holds the picture once or four times.
const Document& shared_photo_document() {
    static const Document d = [] {
        using namespace blocks;
        // Noise alone at 8000 × 6000 in 4:4:4: about 116 MB, as the photo of the fault.
        constexpr int width = 8000, height = 6000;
        const std::string bytes = cjpeg_photo("large", width, height, 8, "-quality 95 -sample 1x1");
        Document out;
        if (bytes.empty()) return out;
        out.title = "Акт № 4";
        for (int c = 1; c <= 4; ++c) {
            out.blocks.push_back(Paragraph{"Очаг № " + std::to_string(c), Align::Left, true});
            const Image photo{width, height, "DJI_0001.JPG", share(bytes)};  // a copy per card, as read
            out.blocks.push_back(PicturePair{{photo, "DJI_0001.JPG"}, std::nullopt});
        }
        return out;
    }();
    return d;
}

void BM_SharedPhotoPdf(benchmark::State& state) { time_writer(state, shared_photo_document(), pdf::render); }
BENCHMARK(BM_SharedPhotoPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SharedPhotoDocx(benchmark::State& state) { time_writer(state, shared_photo_document(), docx_bytes); }
BENCHMARK(BM_SharedPhotoDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: LibreOffice turning the same DOCX into a PDF, its profile made before timing.
void BM_LibreOfficeDocxToPdf(benchmark::State& state) {
    const auto dir = scratch().dir;
    const auto docx = dir / "certificate.docx";
    auto bytes = docx::render(document());
    if (!bytes || !gas_core::files::write_in_place(docx, *bytes)) {
        state.SkipWithError("the DOCX could not be written");
        return;
    }
    // The profile lives in the scratch folder, so the user's own one is not touched and this one
    // is deleted at exit.
    const std::string command = "soffice -env:UserInstallation=file://" + (dir / "lo-profile").string() +
                                " --headless --convert-to pdf --outdir '" + dir.string() + "' '" + docx.string() +
                                "' >/dev/null 2>&1";
    // This untimed run creates the profile, and it also shows whether soffice works before any
    // measuring starts.
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("soffice is not installed or failed");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("soffice failed");
    }
    // The converter names its output after the input, so certificate.docx becomes certificate.pdf
    // in the --outdir folder.
    auto pdf = gas_core::files::read_file(dir / "certificate.pdf");
    state.counters["mb"] = pdf ? static_cast<double>(pdf->size()) / 1e6 : 0;
}
// The work happens in a child process, whose CPU time the default clock of this process would
// miss, so wall time is used. Three fixed iterations bound the run, as each one starts the whole
// office program.
BENCHMARK(BM_LibreOfficeDocxToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
