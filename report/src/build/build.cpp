/*
 * Turns one ReportInput into a Document: a title and a flat list of blocks in printed order. A
 * Context pairs a reference to the input with the report time zone, and one function per section
 * appends to the same block vector, so the order of the calls is the order on the page. The
 * results and cards sections take the whole document, because they also record pictures that were
 * left out.
 */
#include "build/build_internal.hpp"
#include "build/results.hpp"

#include <gas_report/build/jpeg.hpp>

#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <initializer_list>

namespace gas_report::build {

namespace detail {

std::string or_dash(std::string_view value) {
    const auto trimmed = gas_core::text::trim(value);
    return trimmed.empty() ? std::string("—") : std::string(trimmed);
}

blocks::Paragraph running(std::string text) { return {std::move(text), Align::Justify, false}; }
blocks::Paragraph caption(std::string text) { return {std::move(text), Align::Left, true}; }

}  // namespace detail

namespace {

using detail::Context;
using detail::or_dash;
using detail::running;
using gas_core::text::trim;

// The trimmed parts that are not empty, joined by `separator`.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator) {
    // The separator is written only once something stands before it, so a blank part leaves no
    // stray one: "a", " ", "b" with ", " gives "a, b".
    std::string out;
    for (auto part : parts) {
        const auto t = trim(part);
        if (t.empty()) continue;
        if (!out.empty()) out += separator;
        out += t;
    }
    return out;
}

std::string executor_line(const gas_core::prefs::Requisites& r) {
    return joined({r.executor_position, r.executor_name}, " ");
}

std::string team_line(const ReportInput& in) {
    return joined({executor_line(in.options.requisites), in.survey.details.team}, "; ");
}

std::string organization_line(const gas_core::prefs::Requisites& r) {
    return joined({r.organization, r.department}, ", ");
}

// The earliest start and the latest end are searched separately, so the flights may come in any
// order and the two times may belong to different flights. Pauses between flights are included. If
// no flight has a start, or none has an end, the result is a dash.
std::string work_period(const Context& c) {
    std::optional<gas_core::Instant> start, end;
    for (const auto& flight : c.input.analysis.flights) {
        const auto& s = flight.summary;
        if (s.started && (!start || *s.started < *start)) start = s.started;
        if (s.ended && (!end || *s.ended > *end)) end = s.ended;
    }
    if (!start || !end) return "—";
    const auto& z = c.zone;
    const std::string start_date = z.report_date(*start), end_date = z.report_date(*end);
    // Days are compared as printed in the report zone, not in UTC. At UTC+3 a flight from 20:30 to
    // 21:30 UTC runs from 23:30 to 00:30 and needs both dates.
    if (start_date != end_date) {
        return fmt::format("с {} {} до {} {} ({})", start_date, z.report_time(*start), end_date, z.report_time(*end),
                           z.label);
    }
    return fmt::format("{} с {} до {} ({})", start_date, z.report_time(*start), z.report_time(*end), z.label);
}

std::string track_sources(const ReportInput& in) {
    std::string out;
    for (const auto& track : in.analysis.tracks) {
        if (!out.empty()) out += ", ";
        out += track.source;
    }
    return out;
}

void approval(const ReportInput& in, std::vector<Block>& out) {
    const auto& r = in.options.requisites;
    const auto name = trim(r.approver_name);
    // The approver's name switches the whole stamp: without it no block is added, even if the
    // position or organization is filled in.
    if (name.empty()) return;
    blocks::Approval stamp;
    stamp.lines.emplace_back("УТВЕРЖДАЮ");
    if (auto position = trim(r.approver_position); !position.empty()) stamp.lines.emplace_back(position);
    if (auto organization = trim(r.organization); !organization.empty()) stamp.lines.emplace_back(organization);
    stamp.lines.push_back(fmt::format("____________ {}", name));
    stamp.lines.emplace_back("«___» ____________ 20__ г.");
    out.emplace_back(std::move(stamp));
}

// A date set in the options wins. Otherwise the day comes from the input's clock, or from now_utc
// without one, and is taken in the report zone: 22:00 UTC at UTC+3 is already the next day.
gas_core::Date certificate_date(const Context& c) {
    if (c.input.options.date) return *c.input.options.date;
    const auto now = c.input.clock ? c.input.clock() : gas_core::now_utc();
    return c.zone.date_of(now);
}

// A missing text value keeps its row and shows a dash. The survey date is a stored calendar day
// and is printed unshifted, while the work period is converted to the report zone.
void general_data(const Context& c, std::vector<Block>& out) {
    const auto& in = c.input;
    const auto& d = in.survey.details;
    out.emplace_back(blocks::Heading{"1. Общие сведения"});
    out.emplace_back(blocks::Fields{{
        {"Объект", or_dash(in.site.name)},
        {"Местоположение", or_dash(in.site.location)},
        {"Схема трассы", or_dash(track_sources(in))},
        {"Владелец (эксплуатирующая организация)", or_dash(in.site.owner)},
        {"Заказчик работ", or_dash(d.customer)},
        {"Основание", or_dash(d.basis)},
        {"Исполнитель", or_dash(organization_line(in.options.requisites))},
        {"Состав группы", or_dash(team_line(in))},
        {"Дата обследования", report_date(in.survey.date)},
        {"Время работ", work_period(c)},
    }});
}

std::string device_text(const gas_core::Survey& survey) {
    std::string out;
    const std::string* previous = nullptr;
    for (const auto& flight : survey.flights) {
        const auto& name = flight.profile.name;
        // Only neighbouring repeats are merged: devices A, A, B, A give "A, B, A". The pointer
        // refers to a name inside the survey, so it stays valid from one flight to the next.
        if (previous && *previous == name) continue;
        if (!out.empty()) out += ", ";
        out += name;
        previous = &name;
    }
    // Without flights the serial stands alone, not behind a dangling comma.
    if (auto serial = trim(survey.details.device_serial); !serial.empty()) {
        out += fmt::format("{}заводской № {}", survey.flights.empty() ? "" : ", ", serial);
    }
    return out;
}

void equipment(const ReportInput& in, std::vector<Block>& out) {
    out.emplace_back(blocks::Heading{"2. Оборудование и условия"});
    blocks::Fields rows;
    rows.rows.emplace_back("Газоанализатор", or_dash(device_text(in.survey)));
    // Starts true, so a survey without flights also gets the method row; a single flight in
    // another format removes it.
    bool all_blv = true;
    for (const auto& flight : in.survey.flights) all_blv = all_blv && flight.profile.format.is_blv();
    if (all_blv) rows.rows.emplace_back("Метод", "дистанционный, лазерная абсорбционная спектроскопия (TDLAS)");
    rows.rows.emplace_back("Единица измерения", "ppm·m — концентрация метана, проинтегрированная вдоль луча прибора");
    rows.rows.emplace_back("Носитель", or_dash(in.survey.details.carrier));
    rows.rows.emplace_back("Условия", or_dash(in.survey.details.conditions));
    out.emplace_back(std::move(rows));
}

// Each threshold that is set adds one clause, and unset ones are not mentioned. With only a signal
// of 10 and a height of 5 the criteria read "сила отражённого сигнала не ниже 10, носитель в
// полёте, не ниже 5 м".
std::string validity_sentence(const gas_core::QualitySettings& q) {
    std::vector<std::string> criteria;
    if (q.min_signal) criteria.push_back(fmt::format("сила отражённого сигнала не ниже {}", num(*q.min_signal, 0)));
    if (q.max_range) {
        criteria.push_back(fmt::format("расстояние до отражающей поверхности не более {} м", num(*q.max_range, 0)));
    }
    if (q.min_height) criteria.push_back(fmt::format("носитель в полёте, не ниже {} м", num(*q.min_height, 0)));
    if (q.min_satellites)
        criteria.push_back(fmt::format("не менее {} спутников в решении носителя", *q.min_satellites));
    if (criteria.empty()) return "Все записи приняты как достоверные.";
    return fmt::format("Достоверными приняты значения, для которых {}.", fmt::join(criteria, ", "));
}

// One decimal, but "5" rather than "5,0".
std::string spike_ratio_text(double ratio) {
    // 10 is first "10,0" and then "10", while 2.5 stays "2,5". The comma is part of the suffix, so
    // zeros of the integer part are never cut.
    std::string text = num(ratio, 1);
    while (text.ends_with(",0")) text.resize(text.size() - 2);
    return text;
}

void processing(const Context& c, std::vector<Block>& out) {
    const auto& s = c.input.survey.settings;
    out.emplace_back(blocks::Heading{"3. Обработка данных"});
    out.emplace_back(running(
        fmt::format("Записи прибора обработаны программой Calvetrum Gas {}. Время переведено с часов прибора в {}. {} "
                    "Уровни концентрации: фон — до {} ppm·m, повышенная — от {} ppm·m, высокая — от {} ppm·m.",
                    c.input.version, c.zone.label, validity_sentence(s.quality), num(s.levels.elevated, 0),
                    num(s.levels.elevated, 0), num(s.levels.high, 0))));
    out.emplace_back(running(fmt::format(
        "Очагом считается участок радиусом до {} м вокруг наибольшего значения, где не менее {} достоверных "
        "измерений от {} ppm·m. Значение, в {} и более раз превышающее соседние записи, считается одиночным "
        "выбросом прибора и очагом не считается.",
        num(s.hotspots.join_distance_m, 0), s.hotspots.min_points, num(s.levels.elevated, 0),
        spike_ratio_text(s.hotspots.spike_ratio))));
    // An offset of zero or less leaves the paragraph out. The distance is taken from the settings,
    // but the 40° is literal text and follows no setting here.
    if (s.hotspots.slant_offset_m > 0) {
        out.emplace_back(running(fmt::format(
            "Прибор не записывает направление луча, но по дальномеру и высоте известно, на каком расстоянии от "
            "беспилотного воздушного судна луч достиг земли. Если это расстояние больше {} м, а луч отклонён от "
            "отвеса более чем на 40°, он считается наклонным: газ находился не под судном, а на окружности этого "
            "радиуса вокруг него. Такие измерения не относятся к месту судна. Место источника по ним определяется "
            "пересечением окружностей, полученных с разных точек; измерение, окружность которого проходит через уже "
            "найденный очаг, считается его подтверждением.",
            num(s.hotspots.slant_offset_m, 0))));
    }
}

// The caller passes the number because the cards section before this one is optional. Each
// non-blank line of the stored conclusion becomes its own paragraph; with no text, four rows of
// underscores are printed instead.
void conclusion(const ReportInput& in, int number, std::vector<Block>& out) {
    out.emplace_back(blocks::Heading{fmt::format("{}. Заключение", number)});
    const std::string_view text = in.survey.details.conclusion;
    bool any = false;
    if (!trim(text).empty()) {
        std::size_t from = 0;
        // The bound includes the end position: after a trailing newline `from` equals the size,
        // substr gives an empty view instead of throwing, and the search that finds no further
        // newline ends the loop.
        while (from <= text.size()) {
            const auto lf = text.find('\n', from);
            const auto line =
                trim(text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from));
            if (!line.empty()) {
                out.emplace_back(running(std::string(line)));
                any = true;
            }
            if (lf == std::string_view::npos) break;
            from = lf + 1;
        }
    }
    if (any) return;
    for (int i = 0; i < 4; ++i) out.emplace_back(blocks::Paragraph{std::string(90, '_'), Align::Left, false});
}

void closing(const ReportInput& in, std::vector<Block>& out) {
    out.emplace_back(blocks::Note{
        "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
        "Выявленный очаг является указанием для проверки на месте и сам по себе не подтверждает наличие утечки; "
        "отсутствие очагов не исключает утечек на участках, не попавших в полосу обзора прибора."});
    const auto& r = in.options.requisites;
    const auto position = trim(r.executor_position);
    std::string role = position.empty() ? std::string("Исполнитель") : fmt::format("Исполнитель, {}", position);
    out.emplace_back(blocks::Signatures{{
        {std::move(role), std::string(trim(r.executor_name))},
        {"Представитель заказчика", ""},
    }});
}

}  // namespace

// The header checks are cheap and run before the full decoding. The frame holds plain numbers
// copied from the header, so they stay valid when the bytes are moved into shared storage at the
// end.
std::optional<Image> image(Bytes bytes, std::string_view source, PictureCheck check) {
    const auto f = jpeg::frame(bytes);
    if (!f || !jpeg::embeddable(*f)) return std::nullopt;
    if (check == PictureCheck::Decode && !jpeg::decodes(bytes)) return std::nullopt;
    return Image{f->info.width, f->info.height, std::string(source), share(std::move(bytes))};
}

Document build(const ReportInput& in) {
    const Context c{in, ReportZone::from_minutes(in.display_offset_minutes)};
    const auto number = trim(in.options.number);
    Document doc;
    doc.title = number.empty() ? std::string("Акт обследования") : fmt::format("Акт № {}", number);
    // Refers to the vector itself, so it stays valid while results and cards grow the same vector
    // through the document.
    auto& out = doc.blocks;

    approval(in, out);
    out.emplace_back(blocks::Title{
        number.empty() ? std::string("АКТ") : fmt::format("АКТ № {}", number),
        "дистанционного обследования объекта на наличие утечек метана с применением беспилотного воздушного судна"});
    out.emplace_back(blocks::PlaceDate{std::string(trim(in.options.place)), long_date(certificate_date(c))});
    general_data(c, out);
    equipment(in, out);
    processing(c, out);
    detail::results(c, doc);
    // Without a hotspot the cards section would be only a page break and a bare heading.
    const bool with_cards = in.options.cards && !in.analysis.search.hotspots.empty();
    if (with_cards) detail::cards(c, doc);
    // Section numbers are literal text. Results is 4 and cards is 5, so the conclusion takes 6
    // after the cards and 5 without them.
    conclusion(in, with_cards ? 6 : 5, out);
    closing(in, out);
    return doc;
}

}  // namespace gas_report::build
