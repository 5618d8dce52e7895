#pragma once
// What the PDF and DOCX writer tests share: running an outside reader on a written file,
// scratch folders, the JPEG fixtures and a document holding every block kind.

#include <gas_report/model.hpp>

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace gas_test {

// The judges (qpdf, pdftotext, pdftoppm, python-docx, LibreOffice) have no Windows build here.
#ifdef _WIN32
#define GAS_NEEDS_RENDER_TOOLS() GTEST_SKIP() << "qpdf, poppler, python-docx and LibreOffice have no Windows build here"
#else
// The Windows form returns from the enclosing function, so the macro belongs directly in a test
// body, ahead of the first command; inside a helper it would only leave the helper.
#define GAS_NEEDS_RENDER_TOOLS() (void)0
#endif

struct Output {
    // Stays at -1 when the command could not be started or did not exit normally, for example when
    // a signal ended it, so a check for 0 fails in those cases too.
    int status = -1;
    std::string text;  // standard output (standard error joins it when asked)
};

// Runs a shell command line and collects what it prints.
inline Output shell(const std::string& command) {
    Output out;
#ifdef _WIN32
    (void)command;
    return out;
#else
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    // The output is read to its end before this call, which waits for the process; closing earlier
    // could cut off a command that is still printing. The value is a wait status and has to be
    // unpacked to get the exit code.
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
#endif
}

// Single quotes keep a path with spaces together as one shell argument.
inline std::string shell_arg(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A fresh folder under the system's temporary folder, removed with the object.
class Scratch {
public:
    Scratch() {
        std::random_device rd;
        // Two random numbers in the name keep test processes running at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("gas-report-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would share the folder, and whichever object went first would delete it under the
    // other.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        const auto path = dir_ / name;
        // Lets the name contain subfolders of its own.
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(gas_core::files::write_in_place(path, bytes));
        return path;
    }

private:
    std::filesystem::path dir_;
};

inline std::string jpeg_fixture(const char* name) {
    // An unreadable fixture records a failure and gives an empty string, so the test carries on
    // and is still reported as failed.
    auto read = gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "jpeg" / name);
    EXPECT_TRUE(read) << name;
    return read ? *read : std::string{};
}

inline gas_report::Image fixture_image(const char* name, std::uint32_t width = 160, std::uint32_t height = 90) {
    return gas_report::Image{width, height, name, gas_report::share(jpeg_fixture(name))};
}

// A valid JPEG of some weight: the baseline fixture with four comment segments of 65000
// bytes after its start-of-image marker (about 262 kB), so that a file holding it twice shows.
inline std::string heavy_photo() {
    const std::string picture = jpeg_fixture("baseline.jpg");
    std::string out = picture.substr(0, 2);
    for (int i = 0; i < 4; ++i) {
        out += "\xFF\xFE\xFD\xEA";  // COM, length 65002 with its own two bytes
        out += std::string(65000, static_cast<char>('a' + i));
    }
    return out + picture.substr(2);
}

// The cards of four hotspots that share one photo, then a card with another: the first two
// share the bytes in memory, the other two hold their own copies read again.
inline gas_report::Document shared_photo_document() {
    using namespace gas_report;
    const Image photo{160, 90, "DJI_0001.JPG", share(heavy_photo())};
    Document d;
    d.title = "Акт № 4";
    for (int card = 1; card <= 4; ++card) {
        Image shown = photo;
        if (card > 2) shown.jpeg = share(heavy_photo());
        d.blocks.push_back(blocks::Paragraph{"Очаг № " + std::to_string(card), Align::Left, true});
        d.blocks.push_back(blocks::PicturePair{{shown, "DJI_0001.JPG · 10:00:0" + std::to_string(card)}, std::nullopt});
    }
    d.blocks.push_back(blocks::PicturePair{{fixture_image("gray.jpg"), "gray.jpg"},
                                           CaptionedImage{photo, "DJI_0001.JPG · 10:00:09"}});
    return d;
}

// A text holding every kind of character no certificate prints, between the letters "а" to
// "з": zero-width and direction marks, an override, an isolate, the line separator, the
// byte-order mark, DEL, NEL and a C0 control; then a tab, which becomes a space.
inline const std::string kInvisibles =
    "а\u200Bб\u200Fв\u202Eг\u2066д\u2069\u2028е\uFEFFж\x7F\u0085\x01з\tконец";
inline const std::string kInvisiblesShown = "абвгдежз конец";

// One block of each kind, with texts that wrap, a table that carries over to a second page
// and the four kinds of JPEG.
inline gas_report::Document every_block_document() {
    using namespace gas_report;
    using namespace gas_report::blocks;
    Document d;
    d.title = "Акт № 17 (проба) \\ «кавычки»";
    d.blocks.push_back(Approval{{"УТВЕРЖДАЮ", "Главный инженер", "ООО «Газ-Сервис»", "____________ И. И. Иванов",
                                 "«___» ____________ 20__ г."}});
    d.blocks.push_back(Title{"АКТ № 17", "дистанционного обследования газопровода с применением беспилотного "
                                         "воздушного судна"});
    d.blocks.push_back(PlaceDate{"г. Тверь", "«05» мая 2025 г."});
    d.blocks.push_back(Heading{"1. Общие сведения"});
    d.blocks.push_back(Fields{{{"Объект", "Газопровод высокого давления Р ≤ 1,2 МПа, участок от ГРС до ГРП № 3"},
                               {"Местоположение", "Тверская область, Калининский район"},
                               {"Дата обследования", "05.05.2025"}}});
    d.blocks.push_back(Paragraph{"Обработка данных выполнена программой. Все записи приняты как достоверные, "
                                 "кроме записей без отражённого сигнала и записей с дальностью более 300 м.",
                                 Align::Justify, false});
    d.blocks.push_back(Paragraph{"Таблица 1. Полёты", Align::Left, true});
    Table flights;
    flights.headers = {"№", "Файл записи", "Время, МСК", "Записей", "Достоверных", "Макс., ppm·m", "Путь, м"};
    // Shares of the table's width, one per header; together they make 1.
    flights.widths = {0.06f, 0.26f, 0.20f, 0.11f, 0.13f, 0.13f, 0.11f};
    for (int i = 1; i <= 60; ++i) {
        flights.rows.push_back({std::to_string(i), "flight_2025-05-05_" + std::to_string(i) + ".csv",
                                "10:00:00–10:20:00", "1 200", "1 180", "2 500", "3 456"});
    }
    d.blocks.push_back(flights);
    d.blocks.push_back(Note{"Примечание. Значения концентрации приведены в ppm·m — интегральная концентрация "
                            "метана вдоль луча лазерного детектора."});
    d.blocks.push_back(Picture{fixture_image("baseline.jpg"), "Рис. 1. Схема обследования", 1.0f});
    d.blocks.push_back(PageBreak{});
    d.blocks.push_back(Heading{"5. Карточки очагов"});
    d.blocks.push_back(PicturePair{{fixture_image("gray.jpg"), "gray.jpg · 10:00:05"},
                                   CaptionedImage{fixture_image("cmyk.jpg"), "cmyk.jpg · 10:00:07"}});
    // The second place of this pair is empty, which covers a row with a single photo.
    d.blocks.push_back(PicturePair{{fixture_image("progressive.jpg"), "progressive.jpg · 10:01:00"}, std::nullopt});
    d.blocks.push_back(Paragraph{"Заключение: утечек не обнаружено.", Align::Left, false});
    d.blocks.push_back(Signatures{{{"Исполнитель, инженер", "П. П. Петров"}, {"Представитель заказчика", ""}}});
    return d;
}

}  // namespace gas_test
