/*
 * Appends section 4, with the tables, the summary and the map, and section 5, with a card for each
 * of the first hotspots. build calls results and then, if wanted, cards; both write to the block
 * list of one document and add the names of rejected pictures to its left_out list. Small
 * functions turn the analysis into tables and text. Within one cards call a single Photos cache
 * serves every card.
 */
#include "build/results.hpp"

#include <gas_core/store/settings.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace gas_report::build::detail {

namespace {

using gas_core::hotspots::Hotspot;
using gas_core::hotspots::Located;

// Tells a place computed from crossing beams from one taken as the aircraft's position. The
// table's asterisk, the note that explains it, the summary and the card wording all rest on this
// one test and so agree.
bool by_beams(const Hotspot& h) { return h.located == Located::Beams; }

std::string level_text(gas_core::Level level) { return std::string(gas_core::settings::level_label(level)); }

blocks::Table flights_table(const Context& c) {
    const auto& z = c.zone;
    blocks::Table t;
    t.headers = {"№",      "Файл записи", fmt::format("Время, {}", z.label), "Записей", "Достоверных", "Макс., ppm·m",
                 "Путь, м"};
    // One share per header; the seven add up to 1.
    t.widths = {0.06f, 0.26f, 0.20f, 0.11f, 0.13f, 0.13f, 0.11f};
    std::size_t row = 0;
    for (const auto& flight : c.input.analysis.flights) {
        const auto& s = flight.summary;
        // The time range needs both ends, otherwise a dash is shown. A missing maximum is a dash
        // too, so it cannot be mistaken for a measured zero.
        t.rows.push_back({
            fmt::format("{}", ++row),
            s.file_name,
            s.started && s.ended ? fmt::format("{}–{}", z.report_time(*s.started), z.report_time(*s.ended)) : "—",
            num(static_cast<double>(s.records), 0),
            num(static_cast<double>(s.valid), 0),
            s.max_ppm_m ? num(*s.max_ppm_m, 0) : "—",
            num(s.track_m, 0),
        });
    }
    return t;
}

std::string summary_text(const Context& c) {
    const auto& search = c.input.analysis.search;
    const auto& hotspots = search.hotspots;
    // With no hotspots, spikes are mentioned only when there are some; below, their number is
    // printed even at zero.
    if (hotspots.empty()) {
        std::string tail =
            search.spikes.empty() ? "" : fmt::format(" Отмечено одиночных выбросов прибора: {}.", search.spikes.size());
        return fmt::format("Участков с концентрацией метана от {} ppm·m не выявлено.{}",
                           num(c.input.survey.settings.levels.elevated, 0), tail);
    }
    const auto high = std::count_if(hotspots.begin(), hotspots.end(),
                                    [](const Hotspot& h) { return h.level == gas_core::Level::High; });
    const auto beams = std::count_if(hotspots.begin(), hotspots.end(), by_beams);
    std::string tail = beams > 0 ? fmt::format(" Место {} из них вычислено по наклонному лучу.", beams) : "";
    // Three hotspots, one of them high and two located by beams, with no spikes give the counts 3,
    // 1 and 0, then the sentence that 2 places were computed.
    return fmt::format(
        "Выявлено очагов повышенной концентрации: {}, из них с высокой концентрацией: {}. Одиночных выбросов "
        "прибора: {}.{}",
        hotspots.size(), high, search.spikes.size(), tail);
}

blocks::Table hotspots_table(const Context& c) {
    const auto& z = c.zone;
    // Decides on the ninth column. Headers, widths and every row must follow the same flag, or the
    // cell counts differ; each width list adds up to 1.
    const bool with_route = !c.input.analysis.tracks.empty();
    blocks::Table t;
    t.headers = {"№",          "Широта",           "Долгота",
                 "Пик, ppm·m", "Уровень",          fmt::format("Время пика, {}", z.label),
                 "Точек",      "Точность места, м"};
    if (with_route) {
        t.headers.emplace_back("До трассы, м");
        t.widths = {0.05f, 0.13f, 0.13f, 0.11f, 0.12f, 0.13f, 0.08f, 0.12f, 0.13f};
    } else {
        t.widths = {0.06f, 0.15f, 0.15f, 0.13f, 0.13f, 0.15f, 0.09f, 0.14f};
    }
    for (const auto& h : c.input.analysis.search.hotspots) {
        // 12.4 m gives "±12", or "±12*" for a place found by beams; without an uncertainty the
        // dash can carry the asterisk as well.
        std::string accuracy = h.uncertainty_m ? "±" + num(*h.uncertainty_m, 0) : "—";
        if (by_beams(h)) accuracy += "*";
        std::vector<std::string> row = {
            fmt::format("{}", h.number), coordinate(h.lat),          coordinate(h.lon),           num(h.peak_ppm_m, 0),
            level_text(h.level),         z.report_time(h.peak_time), fmt::format("{}", h.points), std::move(accuracy),
        };
        // A hotspot without a distance gets a dash, so its row keeps nine cells.
        if (with_route) row.push_back(h.track_distance_m ? num(*h.track_distance_m, 0) : "—");
        t.rows.push_back(std::move(row));
    }
    return t;
}

blocks::Table rings_table(const Context& c) {
    const auto& z = c.zone;
    blocks::Table t;
    t.headers = {"Точка съёмки, широта", "Долгота", "Радиус, м", "Пик, ppm·m", fmt::format("Время, {}", z.label)};
    t.widths = {0.24f, 0.24f, 0.16f, 0.18f, 0.18f};
    // The coordinates are those of the shooting point, not of the gas, which lies somewhere on the
    // circle of the given radius around it.
    for (const auto& r : c.input.analysis.search.rings) {
        t.rows.push_back(
            {coordinate(r.lat), coordinate(r.lon), num(r.radius_m, 0), num(r.peak_ppm_m, 0), z.report_time(r.time)});
    }
    return t;
}

}  // namespace

void results(const Context& c, Document& document) {
    auto& out = document.blocks;
    const auto& in = c.input;
    const auto& search = in.analysis.search;
    const bool with_route = !in.analysis.tracks.empty();

    out.emplace_back(blocks::Heading{"4. Результаты"});
    out.emplace_back(caption("Таблица 1. Полёты"));
    out.emplace_back(flights_table(c));
    out.emplace_back(running(summary_text(c)));

    // A map that fails the check is listed as left out and its caption is not printed; when no map
    // was given, nothing is listed.
    if (in.map_jpeg) {
        if (auto map = image(*in.map_jpeg, "map", in.pictures); !map) {
            document.left_out.emplace_back("map");
        } else {
            out.emplace_back(blocks::Picture{
                std::move(*map),
                fmt::format("Рис. {}. Схема обследования. Цвет точки — уровень концентрации, полый кружок — измерение "
                            "наклонным лучом (газ не под судном), кружок с номером — очаг, пунктир — зона, куда мог "
                            "быть направлен луч{}.",
                            1, with_route ? ", фиолетовая линия — трасса" : ""),
                1.0f});
        }
    }

    if (!search.hotspots.empty()) {
        out.emplace_back(caption("Таблица 2. Очаги"));
        out.emplace_back(hotspots_table(c));
        const bool any_beams = std::any_of(search.hotspots.begin(), search.hotspots.end(), by_beams);
        out.emplace_back(blocks::Note{fmt::format(
            "Координаты — положение беспилотного воздушного судна в момент наибольшего значения, система WGS-84. "
            "Направление луча прибор не записывает; «точность места» — наибольшее удаление точки отражения луча от "
            "положения судна, рассчитанное по дальномеру и высоте.{}",
            any_beams ? " * — место вычислено пересечением наклонных лучей с разных точек, точность — по расхождению "
                        "лучей."
                      : "")});
    }

    // Independent of the hotspots: rings are reported even when none were found. The table number
    // is literal and stays 3 either way.
    if (!search.rings.empty()) {
        out.emplace_back(running(fmt::format(
            "Кроме того, газ зафиксирован наклонным лучом с одной точки ({}): место источника по этим данным не "
            "определяется, он находится на окружности указанного радиуса вокруг точки съёмки. Рекомендуется "
            "повторный облёт.",
            search.rings.size())));
        out.emplace_back(caption("Таблица 3. Газ на наклонном луче, место не определено"));
        out.emplace_back(rings_table(c));
    }
}

namespace {

blocks::Fields card_rows(const Context& c, const Hotspot& h) {
    const auto& z = c.zone;
    blocks::Fields f;
    f.rows.emplace_back(by_beams(h) ? "Координаты (вычислены)" : "Координаты пика",
                        fmt::format("{}, {}", coordinate(h.lat), coordinate(h.lon)));
    f.rows.emplace_back("Наибольшее значение", fmt::format("{} ppm·m ({})", num(h.peak_ppm_m, 0), level_text(h.level)));
    f.rows.emplace_back("Среднее по очагу", fmt::format("{} ppm·m", num(h.mean_ppm_m, 0)));
    f.rows.emplace_back("Измерений в очаге", fmt::format("{}", h.points));
    f.rows.emplace_back("Время", fmt::format("{}–{}, пик в {} ({})", z.report_time(h.first_time),
                                             z.report_time(h.last_time), z.report_time(h.peak_time), z.label));
    f.rows.emplace_back("Протяжённость", fmt::format("до {} м от пика", num(h.extent_m, 0)));
    // Unlike the table, the card omits this row when there is no uncertainty.
    if (h.uncertainty_m) f.rows.emplace_back("Точность места", fmt::format("±{} м", num(*h.uncertainty_m, 0)));
    // A place found by beams says how it was found; any other hotspot lists its slanted
    // confirmations, if it has some. With 2 views and 4 slanted points that row reads "наклонным
    // лучом с 2 точек съёмки, измерений: 4".
    if (by_beams(h)) {
        f.rows.emplace_back("Как найдено место",
                            fmt::format("пересечением наклонных лучей с {} точек съёмки", h.views));
    } else if (h.slant_points > 0) {
        f.rows.emplace_back("Подтверждение",
                            fmt::format("наклонным лучом с {} точек съёмки, измерений: {}", h.views, h.slant_points));
    }
    return f;
}

// The card photos met so far, by file name: each is loaded and checked once however many
// cards show it, and its picture shares one copy of the bytes.
class Photos {
public:
    Photos(const Context& c, std::vector<std::string>& left_out) : c_(c), left_out_(left_out) {}

    // The photo's picture, or none when it cannot be read or is no usable JPEG.
    const std::optional<Image>& picture(const std::string& name) {
        // Failures are remembered as well, so a bad photo is loaded once and listed once. The
        // returned reference survives later calls, since std::map does not move its elements on
        // insertion.
        if (const auto known = known_.find(name); known != known_.end()) return known->second;
        std::optional<Image> picture;
        // The loader is called untested; card_photos returns before this when there is none. A
        // photo that loads but fails the check is listed as left out, while one the loader does
        // not deliver is only remembered as none.
        if (auto bytes = c_.input.photo_loader(name)) {
            picture = image(std::move(*bytes), name, c_.input.pictures);
            if (!picture) left_out_.push_back(name);
        }
        return known_.emplace(name, std::move(picture)).first->second;
    }

private:
    const Context& c_;
    std::vector<std::string>& left_out_;
    std::map<std::string, std::optional<Image>, std::less<>> known_;
};

// Up to two pictures from the photos of the peak's flight taken within 30 s of the peak,
// nearest first; the loader is not asked once two are found.
std::vector<CaptionedImage> card_photos(const Context& c, const Hotspot& h, Photos& photos) {
    struct Near {
        std::int64_t seconds;
        const gas_core::PlacedPhoto* photo;
    };
    std::vector<Near> near;
    for (const auto& photo : c.input.analysis.photos) {
        if (photo.flight != h.peak_flight) continue;
        // Whole seconds toward zero: 30.9 s counts as 30 and stays in.
        const std::int64_t d = photo.time.nanos_since(h.peak_time) / 1'000'000'000;
        // A photo taken before the peak gives a negative difference; 12 s before and 12 s after
        // rank the same.
        const std::int64_t key = d < 0 ? -d : d;
        if (key <= 30) near.push_back({key, &photo});
    }
    // Photos equally far from the peak keep their order in the analysis, so the choice between
    // them is predictable.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.seconds < b.seconds; });

    std::vector<CaptionedImage> pictures;
    if (!c.input.photo_loader) return pictures;
    for (const auto& n : near) {
        // Counts usable pictures, not photos tried: with photos at 3, 8 and 20 s and the first one
        // damaged, those at 8 and 20 s are shown.
        if (pictures.size() == 2) break;
        const auto& picture = photos.picture(n.photo->file_name);
        if (!picture) continue;
        pictures.emplace_back(*picture, fmt::format("{} · {}", n.photo->file_name, c.zone.report_time(n.photo->time)));
    }
    return pictures;
}

}  // namespace

void cards(const Context& c, Document& document) {
    auto& out = document.blocks;
    Photos photos(c, document.left_out);
    const auto& hotspots = c.input.analysis.search.hotspots;
    // A limit of zero is raised to one, so the section has at least one card when there is a
    // hotspot.
    const std::uint64_t limit = std::max<std::uint64_t>(c.input.options.max_cards, 1);
    out.emplace_back(blocks::PageBreak{});
    out.emplace_back(blocks::Heading{"5. Карточки очагов"});
    const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(limit, hotspots.size()));
    // Takes hotspots from the front of the list. The note below calls them the strongest, which
    // requires the list to be ordered strongest first.
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& h = hotspots[i];
        out.emplace_back(caption(fmt::format("Очаг № {}", h.number)));
        out.emplace_back(card_rows(c, h));
        auto pictures = card_photos(c, h, photos);
        if (pictures.empty()) continue;
        // A single picture leaves the right side empty; a card without pictures has already been
        // skipped and stays text alone.
        blocks::PicturePair pair{std::move(pictures[0]), std::nullopt};
        if (pictures.size() > 1) pair.right = std::move(pictures[1]);
        out.emplace_back(std::move(pair));
    }
    // In this branch the limit equals the number of cards printed: 25 hotspots with a limit of 20
    // give 20 cards and a note naming 20 and 25.
    if (hotspots.size() > limit) {
        out.emplace_back(blocks::Note{
            fmt::format("Карточки приведены для {} наиболее сильных очагов из {}; остальные — в таблице 2.", limit,
                        hotspots.size())});
    }
}

}  // namespace gas_report::build::detail
