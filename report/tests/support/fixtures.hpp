#pragma once
// The inputs of the report tests: the JPEG fixtures, and documents that hold every block
// kind, a photo shown on several cards, and the characters no certificate prints.

#include <support/jpeg_comment.hpp>

#include <gas_report/model/model.hpp>

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace gas_test {

inline std::string jpeg_fixture(const char* name) {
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
    std::string out = jpeg_fixture("baseline.jpg");
    // Each comment goes in first, so the last one put in leads.
    for (int i = 3; i >= 0; --i) out = with_comment(out, std::string(65000, static_cast<char>('a' + i)));
    return out;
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
    d.blocks.push_back(
        blocks::PicturePair{{fixture_image("gray.jpg"), "gray.jpg"}, CaptionedImage{photo, "DJI_0001.JPG · 10:00:09"}});
    return d;
}

// A text holding every kind of character no certificate prints, between the letters "а" to
// "з": zero-width and direction marks, an override, an isolate, the line separator, the
// byte-order mark, DEL, NEL and a C0 control; then a tab, which becomes a space.
inline const std::string kInvisibles = "а\u200Bб\u200Fв\u202Eг\u2066д\u2069\u2028е\uFEFFж\x7F\u0085\x01з\tконец";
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
    d.blocks.push_back(Title{"АКТ № 17",
                             "дистанционного обследования газопровода с применением беспилотного "
                             "воздушного судна"});
    d.blocks.push_back(PlaceDate{"г. Тверь", "«05» мая 2025 г."});
    d.blocks.push_back(Heading{"1. Общие сведения"});
    d.blocks.push_back(Fields{{{"Объект", "Газопровод высокого давления Р ≤ 1,2 МПа, участок от ГРС до ГРП № 3"},
                               {"Местоположение", "Тверская область, Калининский район"},
                               {"Дата обследования", "05.05.2025"}}});
    d.blocks.push_back(
        Paragraph{"Обработка данных выполнена программой. Все записи приняты как достоверные, "
                  "кроме записей без отражённого сигнала и записей с дальностью более 300 м.",
                  Align::Justify, false});
    d.blocks.push_back(Paragraph{"Таблица 1. Полёты", Align::Left, true});
    Table flights;
    flights.headers = {"№", "Файл записи", "Время, МСК", "Записей", "Достоверных", "Макс., ppm·m", "Путь, м"};
    flights.widths = {0.06f, 0.26f, 0.20f, 0.11f, 0.13f, 0.13f, 0.11f};
    for (int i = 1; i <= 60; ++i) {
        flights.rows.push_back({std::to_string(i), "flight_2025-05-05_" + std::to_string(i) + ".csv",
                                "10:00:00–10:20:00", "1 200", "1 180", "2 500", "3 456"});
    }
    d.blocks.push_back(flights);
    d.blocks.push_back(
        Note{"Примечание. Значения концентрации приведены в ppm·m — интегральная концентрация "
             "метана вдоль луча лазерного детектора."});
    d.blocks.push_back(Picture{fixture_image("baseline.jpg"), "Рис. 1. Схема обследования", 1.0f});
    d.blocks.push_back(PageBreak{});
    d.blocks.push_back(Heading{"5. Карточки очагов"});
    d.blocks.push_back(PicturePair{{fixture_image("gray.jpg"), "gray.jpg · 10:00:05"},
                                   CaptionedImage{fixture_image("cmyk.jpg"), "cmyk.jpg · 10:00:07"}});
    d.blocks.push_back(PicturePair{{fixture_image("progressive.jpg"), "progressive.jpg · 10:01:00"}, std::nullopt});
    d.blocks.push_back(Paragraph{"Заключение: утечек не обнаружено.", Align::Left, false});
    d.blocks.push_back(Signatures{{{"Исполнитель, инженер", "П. П. Петров"}, {"Представитель заказчика", ""}}});
    return d;
}

}  // namespace gas_test
