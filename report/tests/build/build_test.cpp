// The certificate's conditional rows, sentences and blocks, one table per rule.
#include <gas_report/build/build.hpp>

#include <support/fixtures.hpp>

#include <gtest/gtest.h>

#include <map>

namespace gas_report::build {
namespace {

using gas_core::Instant;
using gas_core::hotspots::Hotspot;
using gas_core::hotspots::Located;
using gas_test::jpeg_fixture;

// The text must be a well-formed RFC 3339 time, because the parsed result is dereferenced without
// a check.
Instant at(const char* rfc3339) { return *gas_core::parse_rfc3339(rfc3339); }

// The least input the tests build from: no flights, hotspots, tracks or requisites, and a fixed
// clock so that the date does not depend on the day of the run. Everything else keeps its default,
// including the Moscow display zone and cards switched on. Each test changes just the fields its
// rule reads.
ReportInput base_input() {
    ReportInput in;
    in.site.name = "Газопровод-отвод";
    in.survey.date = gas_core::Date{2025, 5, 14};
    in.version = "0.1.1";
    in.clock = [] { return at("2025-05-14T09:00:00Z"); };
    return in;
}

// With blv false the flight gets a CSV format instead, which is what makes the method row
// disappear in DeviceAndMethodRows.
gas_core::FlightFile flight_file(std::string profile_name, bool blv = true) {
    gas_core::FlightFile f;
    // Built before the next line moves profile_name away.
    f.stored = profile_name + ".csv";
    f.profile.name = std::move(profile_name);
    f.profile.format = blv ? gas_core::Format::blv() : gas_core::Format::csv({});
    return f;
}

// Either time may be missing, as for a log that gave none. Counts, maximum and track length keep
// their defaults, which FlightRows sees printed as 0, a dash and 0.
gas_core::analysis::FlightView flight_view(std::optional<Instant> started, std::optional<Instant> ended) {
    gas_core::analysis::FlightView v;
    v.summary.file_name = "flight.csv";
    v.summary.started = started;
    v.summary.ended = ended;
    return v;
}

// Expected texts elsewhere rest on these fixed values: the peak falls at 10:00:17 Moscow time, one
// second after the first measurement and one before the last, and the mean is half the peak, so
// 300 gives 150. Uncertainty, distance to the route and slant figures stay unset unless a test
// fills them.
Hotspot hotspot(std::uint64_t number, double peak, gas_core::Level level = gas_core::Level::Elevated,
                Located located = Located::Nadir) {
    Hotspot h;
    h.number = number;
    h.lat = 55.75;
    h.lon = 37.6;
    h.peak_ppm_m = peak;
    h.peak_time = at("2025-05-14T07:00:17Z");
    h.first_time = at("2025-05-14T07:00:16Z");
    h.last_time = at("2025-05-14T07:00:18Z");
    h.mean_ppm_m = peak / 2;
    h.points = 3;
    h.extent_m = 5.0;
    h.level = level;
    h.located = located;
    return h;
}

// ---- looking into a document ---------------------------------------------------------------

template <class T>
std::vector<const T*> all(const Document& doc) {
    // Collected in document order. The pointers lead into doc.blocks, so the document must be a
    // named variable that outlives them, not a temporary.
    std::vector<const T*> out;
    for (const auto& b : doc.blocks) {
        if (const auto* t = std::get_if<T>(&b)) out.push_back(t);
    }
    return out;
}

// A missing heading gives blocks.size(), so callers test for presence with a less-than. The text
// must match in full, section number included.
std::size_t index_of_heading(const Document& doc, std::string_view text) {
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
        const auto* h = std::get_if<blocks::Heading>(&doc.blocks[i]);
        if (h && h->text == text) return i;
    }
    return doc.blocks.size();
}

// The fields block right after a heading, as label → value.
std::vector<TextPair> fields_after(const Document& doc, std::string_view heading) {
    const auto i = index_of_heading(doc, heading);
    // Covers both a heading that is the last block and one that was not found, where i is already
    // the size.
    if (i + 1 >= doc.blocks.size()) return {};
    const auto* f = std::get_if<blocks::Fields>(&doc.blocks[i + 1]);
    // Rows are returned as a copy, which lets tests pass build(in) directly as a temporary.
    return f ? f->rows : std::vector<TextPair>{};
}

// No value means the row is absent, which differs from a row printed with a dash. The first row
// with the label wins.
std::optional<std::string> row(const std::vector<TextPair>& rows, std::string_view label) {
    for (const auto& [l, v] : rows) {
        if (l == label) return v;
    }
    return std::nullopt;
}

// Copies the texts, so the result may outlive the document. Bold captions and card titles are
// paragraphs too and are included.
std::vector<std::string> paragraphs(const Document& doc) {
    std::vector<std::string> out;
    for (const auto* p : all<blocks::Paragraph>(doc)) out.push_back(p->text);
    return out;
}

// Compares the whole text, so a sentence with something added before or after it does not count.
bool has_paragraph(const Document& doc, std::string_view text) {
    for (const auto& p : paragraphs(doc)) {
        if (p == text) return true;
    }
    return false;
}

// For paragraphs of which a test checks just the opening, such as the one on slant beams.
bool has_paragraph_starting(const Document& doc, std::string_view start) {
    for (const auto& p : paragraphs(doc)) {
        if (p.starts_with(start)) return true;
    }
    return false;
}

// Kinds of the blocks in the half-open range from..to. An end past the last block is cut off, so a
// document that is too short yields a shorter list and a failed comparison rather than a read out
// of bounds.
std::vector<std::string> kinds(const Document& doc, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < doc.blocks.size() && i < to; ++i) out.emplace_back(kind_name(doc.blocks[i]));
    return out;
}

// ---- approval, title, place and date ---------------------------------------------------------

TEST(Certificate, ApprovalStamp) {
    // The approver's name alone decides whether there is a stamp. Position and organization add
    // their lines when they are not blank, and cannot bring up a stamp by themselves, as the first
    // two cases show.
    struct Case {
        const char* what;
        std::string name, position, organization;
        std::vector<std::string> lines;  // empty: no stamp
    };
    // Trimming has to cover the no-break space and the tab as well as the plain space: a name of a
    // space and U+00A0 counts as blank.
    const Case cases[] = {
        {"no approver", "", "Главный инженер", "ООО «Облёт»", {}},
        {"blank approver", " \u00A0", "Главный инженер", "", {}},
        {"name only", "И. И. Иванов", "", "", {"УТВЕРЖДАЮ", "____________ И. И. Иванов", "«___» ____________ 20__ г."}},
        {"everything, trimmed",
         " И. И. Иванов ",
         " Главный инженер",
         "ООО «Облёт»\t",
         {"УТВЕРЖДАЮ", "Главный инженер", "ООО «Облёт»", "____________ И. И. Иванов", "«___» ____________ 20__ г."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.options.requisites.approver_name = c.name;
        in.options.requisites.approver_position = c.position;
        in.options.requisites.organization = c.organization;
        const auto doc = build(in);
        if (c.lines.empty()) {
            // Without a stamp the title must come first, with no empty approval block ahead of it.
            EXPECT_EQ(kind_name(doc.blocks.front()), "title");
        } else {
            const auto* stamp = std::get_if<blocks::Approval>(&doc.blocks.front());
            // Stops the test here, since the next line reads through the pointer.
            ASSERT_TRUE(stamp);
            EXPECT_EQ(stamp->lines, c.lines);
        }
    }
}

// The number is trimmed, and a blank one drops the "№" altogether. Two texts depend on it:
// doc.title, which the PDF stores in its information object, and the printed title in capitals. A
// slash or letters inside the number are kept.
TEST(Certificate, TitleAndNumber) {
    struct Case {
        const char* number;
        const char* title;
        const char* text;
    };
    const Case cases[] = {{"", "Акт обследования", "АКТ"},
                          {"   ", "Акт обследования", "АКТ"},
                          {"17", "Акт № 17", "АКТ № 17"},
                          {" 17/05-Т ", "Акт № 17/05-Т", "АКТ № 17/05-Т"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto in = base_input();
        in.options.number = c.number;
        const auto doc = build(in);
        EXPECT_EQ(doc.title, c.title);
        const auto titles = all<blocks::Title>(doc);
        // Exactly one title must exist before the first is read.
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0]->text, c.text);
        EXPECT_EQ(titles[0]->subtitle,
                  "дистанционного обследования объекта на наличие утечек метана с применением "
                  "беспилотного воздушного судна");
    }
}

// A given date is printed as it stands, whatever the clock and zone. Otherwise the date is the
// clock's day in the display zone: 22:30 UTC on 31 December plus 180 minutes is 01:30 on 1 January
// 2026, while 02:00 UTC on 1 January less 300 minutes is 21:00 on 31 December 2025.
TEST(Certificate, PlaceAndDate) {
    struct Case {
        const char* what;
        std::string place;
        std::optional<gas_core::Date> date;
        const char* now;
        std::int32_t offset;
        const char* want_place;
        const char* want_date;
    };
    const Case cases[] = {
        {"given date", " г. Тверь ", gas_core::Date{2025, 5, 5}, "2025-12-31T22:30:00Z", 180, "г. Тверь",
         "«05» мая 2025 г."},
        {"today in Moscow time", "", std::nullopt, "2025-12-31T22:30:00Z", 180, "", "«01» января 2026 г."},
        {"today in UTC", "", std::nullopt, "2025-12-31T22:30:00Z", 0, "", "«31» декабря 2025 г."},
        {"today west of UTC", "", std::nullopt, "2026-01-01T02:00:00Z", -300, "", "«31» декабря 2025 г."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.options.place = c.place;
        in.options.date = c.date;
        in.display_offset_minutes = c.offset;
        const std::string now = c.now;
        // The lambda holds its own copy of the string, so the clock does not depend on the loop's
        // variables.
        in.clock = [now] { return at(now.c_str()); };
        const auto doc = build(in);
        const auto dates = all<blocks::PlaceDate>(doc);
        ASSERT_EQ(dates.size(), 1u);
        EXPECT_EQ(dates[0]->place, c.want_place);
        EXPECT_EQ(dates[0]->date, c.want_date);
    }
}

// ---- section 1 ---------------------------------------------------------------------------

TEST(Certificate, GeneralDataRows) {
    auto in = base_input();
    // The fifth field must not reach the certificate: its text appears nowhere in the expected
    // rows. The empty address turns into a dash and the spaces around the name are dropped.
    in.site = {"o1", "  Газопровод-отвод ", "", "АО «Газ»", "не печатается", {}};
    in.survey.details.customer = "ООО «Заказчик»";
    in.options.requisites.organization = "ООО «Облёт»";
    in.options.requisites.department = " отдел съёмки ";
    gas_core::tracks::Track a, b;
    a.source = "трасса.kml";
    b.source = "отвод.shp";
    // Two tracks show that the route row joins the source names with a comma, in the order given.
    in.analysis.tracks = {a, b};
    const auto rows = fields_after(build(in), "1. Общие сведения");
    // The whole list is compared, so the order of the rows counts, and an extra or missing row
    // fails too. Fields left empty print a dash instead of losing their row.
    const std::vector<TextPair> want = {
        {"Объект", "Газопровод-отвод"},
        {"Местоположение", "—"},
        {"Схема трассы", "трасса.kml, отвод.shp"},
        {"Владелец (эксплуатирующая организация)", "АО «Газ»"},
        {"Заказчик работ", "ООО «Заказчик»"},
        {"Основание", "—"},
        {"Исполнитель", "ООО «Облёт», отдел съёмки"},
        {"Состав группы", "—"},
        {"Дата обследования", "14.05.2025"},
        {"Время работ", "—"},
    };
    EXPECT_EQ(rows, want);
}

TEST(Certificate, TeamAndOrganizationLines) {
    // Position and name are joined by a space, the team follows after a semicolon, and the
    // department follows the organization after a comma. A blank part takes its separator with it:
    // position "инженер" without a name and team "пилот" give "инженер; пилот". When nothing is
    // left the row shows a dash.
    struct Case {
        std::string position, name, team, organization, department;
        const char* team_line;
        const char* organization_line;
    };
    const Case cases[] = {
        {"", "", "", "", "", "—", "—"},
        {"", "П. П. Петров", "", "", "отдел", "П. П. Петров", "отдел"},
        {"", "П. П. Петров", "пилот С. С. Сидоров", "ООО «Облёт»", "", "П. П. Петров; пилот С. С. Сидоров",
         "ООО «Облёт»"},
        {" инженер ", " П. П. Петров", " ", "ООО «Облёт»", "отдел", "инженер П. П. Петров", "ООО «Облёт», отдел"},
        {"инженер", "", "пилот", "", "", "инженер; пилот", "—"},
        {"", "", "пилот", "", "", "пилот", "—"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.team_line);
        auto in = base_input();
        in.options.requisites.executor_position = c.position;
        in.options.requisites.executor_name = c.name;
        in.options.requisites.organization = c.organization;
        in.options.requisites.department = c.department;
        in.survey.details.team = c.team;
        const auto rows = fields_after(build(in), "1. Общие сведения");
        // row() returns an optional, so a missing row fails the comparison instead of being read.
        EXPECT_EQ(row(rows, "Состав группы"), c.team_line);
        EXPECT_EQ(row(rows, "Исполнитель"), c.organization_line);
    }
}

TEST(Certificate, WorkPeriod) {
    // The period runs from the earliest start to the latest end over all flights, whatever their
    // order in the list, and flights without times do not take part. If none has times the row is
    // a dash.
    struct Case {
        const char* what;
        std::vector<gas_core::analysis::FlightView> flights;
        std::int32_t offset;
        const char* period;
    };
    // In the "one day" case the start, 06:00 UTC, comes from the second flight and the end,
    // 07:40:05 UTC, from the first. Whether one date or two are printed depends on the display
    // zone: 20:30 to 21:30 UTC crosses midnight at +180 minutes, but stays on 14 May at 0.
    const Case cases[] = {
        {"no flights", {}, 180, "—"},
        {"flights without times", {flight_view(std::nullopt, std::nullopt)}, 180, "—"},
        {"one day",
         {flight_view(at("2025-05-14T07:10:00Z"), at("2025-05-14T07:40:05Z")),
          flight_view(at("2025-05-14T06:00:00Z"), at("2025-05-14T06:20:00Z")), flight_view(std::nullopt, std::nullopt)},
         180,
         "14.05.2025 с 09:00:00 до 10:40:05 (МСК)"},
        {"across midnight in the zone",
         {flight_view(at("2025-05-14T20:30:00Z"), at("2025-05-14T21:30:00Z"))},
         180,
         "с 14.05.2025 23:30:00 до 15.05.2025 00:30:00 (МСК)"},
        {"same flight in UTC stays on one day",
         {flight_view(at("2025-05-14T20:30:00Z"), at("2025-05-14T21:30:00Z"))},
         0,
         "14.05.2025 с 20:30:00 до 21:30:00 (UTC+0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.analysis.flights = c.flights;
        in.display_offset_minutes = c.offset;
        EXPECT_EQ(row(fields_after(build(in), "1. Общие сведения"), "Время работ"), c.period);
    }
}

// ---- section 2 ---------------------------------------------------------------------------

TEST(Certificate, DeviceAndMethodRows) {
    // The method row is expected as long as no flight has a mapped CSV format, and so also when
    // there are no flights. One such log among others is enough to remove it.
    struct Case {
        const char* what;
        std::vector<gas_core::FlightFile> flights;
        std::string serial;
        const char* device;
        bool method;
    };
    // Only equal neighbours are merged, so A, A, B becomes "A, B" while A, B, A keeps all three.
    // The serial is trimmed and stands after the device names.
    const Case cases[] = {
        {"neighbouring duplicates dropped", {flight_file("A"), flight_file("A"), flight_file("B")}, "", "A, B", true},
        {"only neighbours", {flight_file("A"), flight_file("B"), flight_file("A")}, "", "A, B, A", true},
        {"nothing at all", {}, "", "—", true},
        {"with the serial", {flight_file("A")}, " 123 ", "A, заводской № 123", true},
        // Without flights the serial is printed without a leading comma.
        {"serial alone", {}, "123", "заводской № 123", true},
        {"a mapped log",
         {flight_file("BLV BL-CH4 400"), flight_file("Прибор", false)},
         "",
         "BLV BL-CH4 400, Прибор",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.survey.flights = c.flights;
        in.survey.details.device_serial = c.serial;
        // Padded on purpose: the expected row below has no outer spaces.
        in.survey.details.carrier = " DJI M300 ";
        const auto rows = fields_after(build(in), "2. Оборудование и условия");
        EXPECT_EQ(row(rows, "Газоанализатор"), c.device);
        EXPECT_EQ(row(rows, "Метод").has_value(), c.method);
        if (c.method) {
            EXPECT_EQ(row(rows, "Метод"), "дистанционный, лазерная абсорбционная спектроскопия (TDLAS)");
        }
        // The count shows that the method row is the only one that comes and goes; the other four
        // are printed in each case.
        EXPECT_EQ(rows.size(), c.method ? 5u : 4u);
        EXPECT_EQ(row(rows, "Единица измерения"), "ppm·m — концентрация метана, проинтегрированная вдоль луча прибора");
        EXPECT_EQ(row(rows, "Носитель"), "DJI M300");
        EXPECT_EQ(row(rows, "Условия"), "—");
    }
}

// ---- section 3 ---------------------------------------------------------------------------

TEST(Certificate, ProcessingWithDefaultSettings) {
    // Pins the defaults of the survey settings through the sentences they produce, so a changed
    // default threshold shows up here as a changed text.
    const auto doc = build(base_input());
    const auto i = index_of_heading(doc, "3. Обработка данных");
    // The fifth block, the next heading, is part of the range to prove that the section has
    // exactly three paragraphs. As an assertion it also protects the reads by index that follow.
    ASSERT_EQ(kinds(doc, i, i + 5),
              (std::vector<std::string>{"heading", "paragraph", "paragraph", "paragraph", "heading"}));
    const auto& p1 = std::get<blocks::Paragraph>(doc.blocks[i + 1]);
    EXPECT_EQ(p1.text,
              "Записи прибора обработаны программой Calvetrum Gas 0.1.1. Время переведено с часов прибора в МСК. "
              "Достоверными приняты значения, для которых сила отражённого сигнала не ниже 200, расстояние до "
              "отражающей поверхности не более 300 м, носитель в полёте, не ниже 3 м. Уровни концентрации: фон — до "
              "100 ppm·m, повышенная — от 100 ppm·m, высокая — от 1\u00A0000 ppm·m.");
    EXPECT_EQ(p1.align, Align::Justify);
    EXPECT_FALSE(p1.bold);
    EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[i + 2]).text,
              "Очагом считается участок радиусом до 15 м вокруг наибольшего значения, где не менее 2 достоверных "
              "измерений от 100 ppm·m. Значение, в 5 и более раз превышающее соседние записи, считается одиночным "
              "выбросом прибора и очагом не считается.");
    // Present by default because the default slant offset, 25 m, is above zero;
    // SpikeRatioAndSlantParagraph covers the values that remove it.
    EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[i + 3]).text,
              "Прибор не записывает направление луча, но по дальномеру и высоте известно, на каком расстоянии от "
              "беспилотного воздушного судна луч достиг земли. Если это расстояние больше 25 м, а луч отклонён от "
              "отвеса более чем на 40°, он считается наклонным: газ находился не под судном, а на окружности этого "
              "радиуса вокруг него. Такие измерения не относятся к месту судна. Место источника по ним определяется "
              "пересечением окружностей, полученных с разных точек; измерение, окружность которого проходит через "
              "уже найденный очаг, считается его подтверждением.");
}

TEST(Certificate, ValiditySentence) {
    // Each quality threshold is optional, and one that is unset drops its own clause. With none
    // set, another sentence says that all records were accepted.
    struct Case {
        gas_core::QualitySettings quality;
        const char* sentence;
    };
    // The values are given in the order signal, satellites, distance, height, whereas the sentence
    // puts satellites last. Exact halves go to the even number: 1234.5 prints as 1 234, 299.5 as
    // 300 and 2.5 as 2.
    const Case cases[] = {
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "Все записи приняты как достоверные."},
        {{std::nullopt, 8u, std::nullopt, std::nullopt},
         "Достоверными приняты значения, для которых не менее 8 спутников в решении носителя."},
        {{1234.5, 12u, 299.5, 2.5},
         "Достоверными приняты значения, для которых сила отражённого сигнала не ниже 1\u00A0234, расстояние до "
         "отражающей поверхности не более 300 м, носитель в полёте, не ниже 2 м, не менее 12 спутников в решении "
         "носителя."},
        {{std::nullopt, std::nullopt, 50.0, std::nullopt},
         "Достоверными приняты значения, для которых расстояние до отражающей поверхности не более 50 м."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        auto in = base_input();
        in.survey.settings.quality = c.quality;
        const auto doc = build(in);
        const auto i = index_of_heading(doc, "3. Обработка данных");
        const auto& text = std::get<blocks::Paragraph>(doc.blocks[i + 1]).text;
        // Searched together with the end of the sentence before it and the start of the one after
        // it, so no further clause can slip in on either side. The full paragraph is printed on
        // failure.
        EXPECT_NE(text.find(std::string(". ") + c.sentence + " Уровни концентрации:"), std::string::npos) << text;
    }
}

TEST(Certificate, SpikeRatioAndSlantParagraph) {
    // Two settings are tested in one table because they are independent: the ratio changes the
    // second paragraph and the slant offset decides whether the third exists.
    struct Case {
        double ratio;
        double slant;
        const char* ratio_text;
        bool slant_paragraph;
    };
    // The ratio is rounded to one decimal and a zero decimal is dropped: 4.96 becomes 5,0 and
    // prints as "5", 0.04 prints as "0", and 1234.56 as "1 234,6". A slant offset of 0 or less
    // removes the paragraph on slant beams.
    const Case cases[] = {
        {5, 25, "5", true},     {4.96, 25, "5", true}, {0.04, 25, "0", true},
        {2.5, 25, "2,5", true}, {10, 0, "10", false},  {1234.56, -1, "1\u00A0234,6", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        auto in = base_input();
        in.survey.settings.hotspots.spike_ratio = c.ratio;
        in.survey.settings.hotspots.slant_offset_m = c.slant;
        const auto doc = build(in);
        // The prefix ends just after the ratio, so a longer number such as "5,0" in place of "5"
        // would not match.
        EXPECT_TRUE(has_paragraph_starting(
            doc,
            "Очагом считается участок радиусом до 15 м вокруг наибольшего значения, где не менее 2 достоверных "
            "измерений от 100 ppm·m. Значение, в " +
                std::string(c.ratio_text) + " и более раз"));
        EXPECT_EQ(has_paragraph_starting(doc, "Прибор не записывает направление луча"), c.slant_paragraph);
    }
}

// ---- conclusion, note, signatures ---------------------------------------------------------

TEST(Certificate, ConclusionParagraphs) {
    // One ruled line for a conclusion written by hand; four of them stand in for a missing text.
    const std::string blank(90, '_');
    struct Case {
        const char* conclusion;
        std::vector<std::string> paragraphs;
        bool justified;
    };
    // The text is split at line breaks, each piece is trimmed and empty pieces are dropped, which
    // also removes the carriage return of "\r\n". A text of spaces counts as missing. The ruled
    // lines are aligned left, the real text is justified.
    const Case cases[] = {
        {"Утечек не выявлено.", {"Утечек не выявлено."}, true},
        {"Первая строка.\n\n  Вторая строка. \r\n", {"Первая строка.", "Вторая строка."}, true},
        {"   ", {blank, blank, blank, blank}, false},
        {"", {blank, blank, blank, blank}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conclusion);
        auto in = base_input();
        in.survey.details.conclusion = c.conclusion;
        const auto doc = build(in);
        const auto i = index_of_heading(doc, "5. Заключение");
        // A missing heading would otherwise leave the loop below nothing to read and hide the
        // cause.
        ASSERT_LT(i, doc.blocks.size());
        std::vector<std::string> got;
        std::size_t j = i + 1;
        // Stops at the first block that is not a paragraph and leaves j there for the check of the
        // document's ending.
        for (; j < doc.blocks.size() && std::holds_alternative<blocks::Paragraph>(doc.blocks[j]); ++j) {
            const auto& p = std::get<blocks::Paragraph>(doc.blocks[j]);
            got.push_back(p.text);
            EXPECT_EQ(p.align, c.justified ? Align::Justify : Align::Left);
            EXPECT_FALSE(p.bold);
        }
        EXPECT_EQ(got, c.paragraphs);
        // Then the closing note and the signatures end the document.
        EXPECT_EQ(kinds(doc, j), (std::vector<std::string>{"note", "signatures"}));
    }
}

// The executor's position is added to the role after a comma when it is not blank. An empty signer
// stays an empty string, for which the PDF draws a rule to write on.
TEST(Certificate, ClosingNoteAndSignatures) {
    struct Case {
        std::string position, name;
        const char* role;
        const char* signer;
    };
    const Case cases[] = {{"", "", "Исполнитель", ""},
                          {" инженер ", " П. П. Петров ", "Исполнитель, инженер", "П. П. Петров"},
                          {"", "П. П. Петров", "Исполнитель", "П. П. Петров"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        auto in = base_input();
        in.options.requisites.executor_position = c.position;
        in.options.requisites.executor_name = c.name;
        const auto doc = build(in);
        const auto notes = all<blocks::Note>(doc);
        // back() on an empty list is undefined, so the test ends here if there is no note.
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back()->text,
                  "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
                  "Выявленный очаг является указанием для проверки на месте и сам по себе не подтверждает наличие "
                  "утечки; отсутствие очагов не исключает утечек на участках, не попавших в полосу обзора прибора.");
        const auto* signatures = std::get_if<blocks::Signatures>(&doc.blocks.back());
        ASSERT_TRUE(signatures);
        // The customer's row is expected second in each case and without a name, whatever the
        // executor's fields hold.
        EXPECT_EQ(signatures->rows, (std::vector<TextPair>{{c.role, c.signer}, {"Представитель заказчика", ""}}));
    }
}

// ---- section 4 ---------------------------------------------------------------------------

TEST(Certificate, ResultsOfAnEmptyAnalysis) {
    // With no flights the table still appears, with its headers and no rows, so the table numbers
    // in the text stay the same.
    const auto doc = build(base_input());
    const auto from = index_of_heading(doc, "4. Результаты");
    const auto to = index_of_heading(doc, "5. Заключение");
    // The range ends before the conclusion's heading, so this is the whole section: no map,
    // hotspot table or rings.
    ASSERT_EQ(kinds(doc, from, to), (std::vector<std::string>{"heading", "paragraph", "table", "paragraph"}));
    const auto& caption = std::get<blocks::Paragraph>(doc.blocks[from + 1]);
    EXPECT_EQ(caption.text, "Таблица 1. Полёты");
    EXPECT_EQ(caption.align, Align::Left);
    EXPECT_TRUE(caption.bold);
    const auto& table = std::get<blocks::Table>(doc.blocks[from + 2]);
    EXPECT_EQ(table.headers, (std::vector<std::string>{"№", "Файл записи", "Время, МСК", "Записей", "Достоверных",
                                                       "Макс., ppm·m", "Путь, м"}));
    // The widths add up to 1. They can be compared exactly because both sides come from the same
    // float literals.
    EXPECT_EQ(table.widths, (std::vector<float>{0.06f, 0.26f, 0.20f, 0.11f, 0.13f, 0.13f, 0.11f}));
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[from + 3]).text,
              "Участков с концентрацией метана от 100 ppm·m не выявлено.");
}

TEST(Certificate, FlightRows) {
    auto in = base_input();
    // The end lies at 30:00.6 and is printed as 10:30:00: fractions of a second are cut off, not
    // rounded.
    auto a = flight_view(at("2025-05-14T07:00:05Z"), at("2025-05-14T07:30:00.6Z"));
    a.summary.records = 12345;
    a.summary.valid = 12000;
    // This value and the track length below end in an exact half and print as 1 500 and 10 234,
    // the even neighbours.
    a.summary.max_ppm_m = 1500.5;
    a.summary.track_m = 10234.5;
    // A log without times or a maximum keeps its row and its number: the time and the maximum are
    // dashes, while the counts and the length are zeros.
    auto b = flight_view(std::nullopt, std::nullopt);
    b.summary.file_name = "broken.csv";
    in.analysis.flights = {a, b};
    const auto doc = build(in);
    // The table is the second block after the heading; its caption stands between them.
    const auto& table = std::get<blocks::Table>(doc.blocks[index_of_heading(doc, "4. Результаты") + 2]);
    EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{{"1", "flight.csv", "10:00:05–10:30:00", "12\u00A0345",
                                                                  "12\u00A0000", "1\u00A0500", "10\u00A0234"},
                                                                 {"2", "broken.csv", "—", "0", "0", "—", "0"}}));
}

// Without hotspots the count of spikes is mentioned just when it is above zero. Once there is a
// hotspot the count is always given, even as 0. The last sentence, on places found by slant beams,
// appears when at least one hotspot was located by beams.
TEST(Certificate, SummarySentence) {
    struct Case {
        const char* what;
        std::vector<Hotspot> hotspots;
        std::size_t spikes;
        const char* sentence;
    };
    const Case cases[] = {
        {"nothing", {}, 0, "Участков с концентрацией метана от 100 ppm·m не выявлено."},
        {"spikes only",
         {},
         3,
         "Участков с концентрацией метана от 100 ppm·m не выявлено. Отмечено одиночных выбросов "
         "прибора: 3."},
        {"three hotspots",
         {hotspot(1, 1500, gas_core::Level::High), hotspot(2, 300, gas_core::Level::Elevated, Located::Beams),
          hotspot(3, 200)},
         2,
         "Выявлено очагов повышенной концентрации: 3, из них с высокой концентрацией: 1. Одиночных выбросов прибора: "
         "2. Место 1 из них вычислено по наклонному лучу."},
        {"nadir only",
         {hotspot(1, 200)},
         0,
         "Выявлено очагов повышенной концентрации: 1, из них с высокой концентрацией: 0. Одиночных выбросов прибора: "
         "0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.analysis.search.hotspots = c.hotspots;
        // Default spikes are enough, since the sentence uses their number alone.
        in.analysis.search.spikes.resize(c.spikes);
        EXPECT_TRUE(has_paragraph(build(in), c.sentence));
    }
}

TEST(Certificate, MapPicture) {
    // The length is passed because the bytes contain zeros; built from the pointer alone, the
    // string would end at the first of them.
    const std::string placeholder("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x09\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
    const std::string snapshot = jpeg_fixture("baseline.jpg");
    const std::string caption_start =
        "Рис. 1. Схема обследования. Цвет точки — уровень концентрации, полый кружок — измерение наклонным лучом "
        "(газ не под судном), кружок с номером — очаг, пунктир — зона, куда мог быть направлен луч";
    using enum PictureCheck;
    // The caption doubles as the expected outcome: where there is none, the picture must be
    // missing and, if bytes were given, "map" must be reported.
    struct Case {
        const char* what;
        std::optional<std::string> jpeg;
        PictureCheck check;
        bool track;
        std::optional<std::string> caption;  // none: no map picture, and "map" is left out
    };
    // The same placeholder is accepted under Probe and refused under Decode, so Probe is content
    // with a readable header while Decode wants a picture that decodes. The contents decide, not
    // the name: a PNG is refused. A 12-bit header fails even under Probe.
    const Case cases[] = {
        {"no map", std::nullopt, Decode, false, std::nullopt},
        {"the preview's placeholder", placeholder, Probe, false, caption_start + "."},
        {"with a route", placeholder, Probe, true, caption_start + ", фиолетовая линия — трасса."},
        {"a snapshot", snapshot, Decode, false, caption_start + "."},
        {"a bare frame header exported", placeholder, Decode, false, std::nullopt},
        {"a damaged snapshot", jpeg_fixture("broken-scan.jpg"), Decode, false, std::nullopt},
        {"a PNG snapshot", jpeg_fixture("png-named.JPG"), Decode, false, std::nullopt},
        {"not a JPEG", std::string("not a jpeg at all"), Probe, false, std::nullopt},
        {"12-bit", std::string("\xFF\xD8\xFF\xC1\x00\x0B\x0C\x00\x09\x00\x10\x01\x01\x11\x00\xFF\xD9", 17), Probe,
         false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.map_jpeg = c.jpeg;
        in.pictures = c.check;
        // An empty track is enough, because the caption depends on there being a route and not on
        // its points.
        if (c.track) in.analysis.tracks.emplace_back();
        const auto doc = build(in);
        const auto pictures = all<blocks::Picture>(doc);
        ASSERT_EQ(pictures.size(), c.caption ? 1u : 0u);
        // A map that was never supplied is not reported as left out; one that was supplied and
        // refused is.
        EXPECT_EQ(doc.left_out, (c.jpeg && !c.caption ? std::vector<std::string>{"map"} : std::vector<std::string>{}));
        if (!c.caption) continue;
        EXPECT_EQ(pictures[0]->caption, *c.caption);
        EXPECT_EQ(pictures[0]->width_frac, 1.0f);
        const bool bare = c.check == Probe;
        // The placeholder reads as 16×9 pixels and the snapshot as 160×90, so the size comes from
        // the JPEG itself. The source name is "map".
        EXPECT_EQ(pictures[0]->image, (Image{bare ? 16u : 160u, bare ? 9u : 90u, "map", share(*c.jpeg)}));
        // Right after the summary paragraph.
        const auto i = index_of_heading(doc, "4. Результаты");
        EXPECT_EQ(kinds(doc, i, i + 5),
                  (std::vector<std::string>{"heading", "paragraph", "table", "paragraph", "picture"}));
    }
}

TEST(Certificate, HotspotTable) {
    struct Case {
        const char* what;
        bool track;
        std::vector<std::string> headers;
        std::vector<float> widths;
        std::vector<std::vector<std::string>> rows;
        const char* note_tail;
    };
    // Printed without decimals: the peak of 1500.4 gives 1 500, the uncertainty of 5.5 gives ±6
    // and the distance of 49.5 gives 50.
    auto nadir = hotspot(1, 1500.4, gas_core::Level::High);
    nadir.uncertainty_m = 5.5;
    nadir.track_distance_m = 49.5;
    // Located by beams, which adds the asterisk to its accuracy and brings the tail to the note.
    // The coordinates carry many digits to show the cut to six decimals: 55.749730216… prints as
    // 55.749730.
    auto beams = hotspot(2, 300, gas_core::Level::Elevated, Located::Beams);
    beams.lat = 55.749730216573795;
    beams.lon = -37.604633492302234;
    beams.uncertainty_m = 12.4;
    beams.peak_time = at("2025-05-14T07:00:30Z");
    beams.points = 2;
    // Has neither an uncertainty nor a distance to the route, so both cells must be dashes.
    auto plain = hotspot(3, 150);
    const std::string note =
        "Координаты — положение беспилотного воздушного судна в момент наибольшего значения, система WGS-84. "
        "Направление луча прибор не записывает; «точность места» — наибольшее удаление точки отражения луча от "
        "положения судна, рассчитанное по дальномеру и высоте.";
    // The last column depends on there being a route, not on the distances: the first hotspot has
    // one in both cases, yet the column is missing without a track. The other columns then become
    // narrower, and either set of widths adds up to 1.
    const Case cases[] = {
        {"without a route",
         false,
         {"№", "Широта", "Долгота", "Пик, ppm·m", "Уровень", "Время пика, МСК", "Точек", "Точность места, м"},
         {0.06f, 0.15f, 0.15f, 0.13f, 0.13f, 0.15f, 0.09f, 0.14f},
         {{"1", "55.750000", "37.600000", "1\u00A0500", "высокая", "10:00:17", "3", "±6"},
          {"2", "55.749730", "-37.604633", "300", "повышенная", "10:00:30", "2", "±12*"},
          {"3", "55.750000", "37.600000", "150", "повышенная", "10:00:17", "3", "—"}},
         " * — место вычислено пересечением наклонных лучей с разных точек, точность — по расхождению лучей."},
        {"with a route",
         true,
         {"№", "Широта", "Долгота", "Пик, ppm·m", "Уровень", "Время пика, МСК", "Точек", "Точность места, м",
          "До трассы, м"},
         {0.05f, 0.13f, 0.13f, 0.11f, 0.12f, 0.13f, 0.08f, 0.12f, 0.13f},
         {{"1", "55.750000", "37.600000", "1\u00A0500", "высокая", "10:00:17", "3", "±6", "50"},
          {"2", "55.749730", "-37.604633", "300", "повышенная", "10:00:30", "2", "±12*", "—"},
          {"3", "55.750000", "37.600000", "150", "повышенная", "10:00:17", "3", "—", "—"}},
         " * — место вычислено пересечением наклонных лучей с разных точек, точность — по расхождению лучей."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.analysis.search.hotspots = {nadir, beams, plain};
        if (c.track) in.analysis.tracks.emplace_back();
        // Leaves out the card section, so the hotspot table and its note end the results.
        in.options.cards = false;
        const auto doc = build(in);
        const auto i = index_of_heading(doc, "4. Результаты");
        ASSERT_EQ(kinds(doc, i, i + 7), (std::vector<std::string>{"heading", "paragraph", "table", "paragraph",
                                                                  "paragraph", "table", "note"}));
        // Compares text, alignment and weight at once; the weight matters because render keeps a
        // bold paragraph on the same page as the start of the table after it.
        EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[i + 4]),
                  (blocks::Paragraph{"Таблица 2. Очаги", Align::Left, true}));
        const auto& table = std::get<blocks::Table>(doc.blocks[i + 5]);
        EXPECT_EQ(table.headers, c.headers);
        EXPECT_EQ(table.widths, c.widths);
        EXPECT_EQ(table.rows, c.rows);
        EXPECT_EQ(std::get<blocks::Note>(doc.blocks[i + 6]).text, note + c.note_tail);
    }
    // Without a hotspot located by beams the note has no tail.
    auto in = base_input();
    // Cards are on again here, but the note is still the first one in the document: the cards and
    // the closing note come later.
    in.analysis.search.hotspots = {nadir};
    const auto doc = build(in);
    EXPECT_EQ(all<blocks::Note>(doc).front()->text, note);
}

// Gas seen by a slant beam from a single point gives a ring, not a hotspot. The sentence that
// nothing was found stays, and the ring paragraph and table follow it.
TEST(Certificate, RingsWithoutHotspots) {
    auto in = base_input();
    gas_core::hotspots::BeamRing ring;
    ring.lat = 55.75;
    ring.lon = 37.5952062;
    ring.radius_m = 34.99889283963137;
    ring.peak_ppm_m = 150;
    ring.time = at("2025-05-14T04:00:33Z");
    // Two rings for the count in brackets. Their values round to a radius of 35 and a longitude of
    // 37.595206, and 04:00:33 UTC prints as 07:00:33.
    in.analysis.search.rings = {ring, ring};
    const auto doc = build(in);
    const auto from = index_of_heading(doc, "4. Результаты");
    const auto to = index_of_heading(doc, "5. Заключение");  // cards are on, but there is no hotspot
    ASSERT_EQ(kinds(doc, from, to), (std::vector<std::string>{"heading", "paragraph", "table", "paragraph", "paragraph",
                                                              "paragraph", "table"}));
    EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[from + 4]).text,
              "Кроме того, газ зафиксирован наклонным лучом с одной точки (2): место источника по этим данным не "
              "определяется, он находится на окружности указанного радиуса вокруг точки съёмки. Рекомендуется "
              "повторный облёт.");
    // The table is number 3 even though there is no table 2, so the numbers are fixed and not
    // counted.
    EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[from + 5]),
              (blocks::Paragraph{"Таблица 3. Газ на наклонном луче, место не определено", Align::Left, true}));
    const auto& table = std::get<blocks::Table>(doc.blocks[from + 6]);
    EXPECT_EQ(table.headers,
              (std::vector<std::string>{"Точка съёмки, широта", "Долгота", "Радиус, м", "Пик, ppm·m", "Время, МСК"}));
    EXPECT_EQ(table.widths, (std::vector<float>{0.24f, 0.24f, 0.16f, 0.18f, 0.18f}));
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"55.750000", "37.595206", "35", "150", "07:00:33"}));
    // No card section means no page break ahead of it either.
    EXPECT_TRUE(all<blocks::PageBreak>(doc).empty());
}

// ---- section 5 ---------------------------------------------------------------------------

TEST(Certificate, CardsSectionAndConclusionNumber) {
    // The number of cards shown also fixes the numbering: with at least one card the cards are
    // section 5 and the conclusion becomes 6; with none the conclusion is section 5.
    struct Case {
        const char* what;
        bool cards;
        std::size_t hotspots;
        std::uint64_t max_cards;
        std::size_t shown;
        std::optional<std::string> note;
    };
    // A limit of 0 is treated as 1, so cards that are switched on are never all lost to it. The
    // note on the remainder appears only when some hotspot has no card: five hotspots with a limit
    // of five need none.
    const Case cases[] = {
        {"cards off", false, 5, 10, 0, std::nullopt},
        {"no hotspots", true, 0, 10, 0, std::nullopt},
        {"all five", true, 5, 10, 5, std::nullopt},
        {"exactly the limit", true, 5, 5, 5, std::nullopt},
        {"zero counts as one", true, 5, 0, 1,
         "Карточки приведены для 1 наиболее сильных очагов из 5; остальные — в таблице 2."},
        {"limit two", true, 3, 2, 2, "Карточки приведены для 2 наиболее сильных очагов из 3; остальные — в таблице 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.options.cards = c.cards;
        in.options.max_cards = c.max_cards;
        // Peaks fall by one from 500, so the hotspots are listed strongest first and number 1 must
        // head the cards.
        for (std::size_t i = 0; i < c.hotspots; ++i) in.analysis.search.hotspots.push_back(hotspot(i + 1, 500.0 - i));
        const auto doc = build(in);
        const bool section = c.shown > 0;
        const auto five = index_of_heading(doc, "5. Карточки очагов");
        EXPECT_EQ(five < doc.blocks.size(), section);
        EXPECT_EQ(index_of_heading(doc, section ? "6. Заключение" : "5. Заключение") < doc.blocks.size(), true);
        EXPECT_EQ(all<blocks::PageBreak>(doc).size(), section ? 1u : 0u);
        if (!section) continue;
        // The section starts on a new page, with the break directly before its heading.
        EXPECT_TRUE(std::holds_alternative<blocks::PageBreak>(doc.blocks[five - 1]));
        std::vector<std::string> titles;
        for (const auto& p : paragraphs(doc)) {
            // Card titles are recognised by their opening words, the number sign and space
            // included, so other paragraphs are not counted.
            if (p.starts_with("Очаг № ")) titles.push_back(p);
        }
        ASSERT_EQ(titles.size(), c.shown);
        EXPECT_EQ(titles.front(), "Очаг № 1");
        const auto conclusion = index_of_heading(doc, "6. Заключение");
        // If the block before the conclusion is not a note, the pointer is null and the comparison
        // is made with "no note".
        const auto* last = std::get_if<blocks::Note>(&doc.blocks[conclusion - 1]);
        EXPECT_EQ(last ? std::optional<std::string>(last->text) : std::nullopt, c.note);
    }
}

TEST(Certificate, CardRows) {
    struct Case {
        const char* what;
        Hotspot hotspot;
        std::vector<TextPair> rows;
    };
    auto nadir = hotspot(1, 1500.4, gas_core::Level::High);
    nadir.uncertainty_m = 5.5;
    nadir.mean_ppm_m = 1023.4;
    // The same hotspot without an uncertainty but with slant measurements: the accuracy row goes
    // and a confirmation row takes the last place, naming 3 viewpoints and 4 measurements.
    auto confirmed = nadir;
    confirmed.uncertainty_m.reset();
    confirmed.slant_points = 4;
    confirmed.views = 3;
    // For a place computed from beams the first label changes and the viewpoints are given as the
    // way it was found, not as a confirmation, although the same two fields are set.
    auto beams = hotspot(2, 300, gas_core::Level::Elevated, Located::Beams);
    beams.uncertainty_m = 12.4;
    beams.slant_points = 2;
    beams.views = 2;
    // A zero extent is a value, not a gap: it prints as "до 0 м" rather than as a dash.
    beams.extent_m = 0;
    // Shared by the three cases because hotspot() gives them all the same times.
    const TextPair time{"Время", "10:00:16–10:00:18, пик в 10:00:17 (МСК)"};
    const Case cases[] = {
        {"nadir",
         nadir,
         {{"Координаты пика", "55.750000, 37.600000"},
          {"Наибольшее значение", "1\u00A0500 ppm·m (высокая)"},
          {"Среднее по очагу", "1\u00A0023 ppm·m"},
          {"Измерений в очаге", "3"},
          time,
          {"Протяжённость", "до 5 м от пика"},
          {"Точность места", "±6 м"}}},
        {"nadir confirmed by slant beams",
         confirmed,
         {{"Координаты пика", "55.750000, 37.600000"},
          {"Наибольшее значение", "1\u00A0500 ppm·m (высокая)"},
          {"Среднее по очагу", "1\u00A0023 ppm·m"},
          {"Измерений в очаге", "3"},
          time,
          {"Протяжённость", "до 5 м от пика"},
          {"Подтверждение", "наклонным лучом с 3 точек съёмки, измерений: 4"}}},
        {"located by beams",
         beams,
         {{"Координаты (вычислены)", "55.750000, 37.600000"},
          {"Наибольшее значение", "300 ppm·m (повышенная)"},
          {"Среднее по очагу", "150 ppm·m"},
          {"Измерений в очаге", "3"},
          time,
          {"Протяжённость", "до 0 м от пика"},
          {"Точность места", "±12 м"},
          {"Как найдено место", "пересечением наклонных лучей с 2 точек съёмки"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.analysis.search.hotspots = {c.hotspot};
        const auto doc = build(in);
        const auto i = index_of_heading(doc, "5. Карточки очагов");
        // Guards the two reads by index below, the card's title and its rows.
        ASSERT_LT(i + 2, doc.blocks.size());
        EXPECT_EQ(std::get<blocks::Paragraph>(doc.blocks[i + 1]),
                  (blocks::Paragraph{"Очаг № " + std::to_string(c.hotspot.number), Align::Left, true}));
        EXPECT_EQ(std::get<blocks::Fields>(doc.blocks[i + 2]).rows, c.rows);
    }
}

// Photos by name; the loader gives each one's bytes or nothing, and counts the calls.
struct Photos {
    // A name that is missing and one stored without bytes both make the loader return nothing, as
    // for a file that cannot be read.
    std::map<std::string, std::optional<std::string>> files;
    // Names in the order of the requests, repeats included, so tests can see both the order and
    // any needless loading.
    std::vector<std::string> asked;

    PhotoLoader loader() {
        // Captures this, so the Photos object must stay alive and in place for as long as the
        // input's loader may be called.
        return [this](std::string_view name) -> std::optional<Bytes> {
            asked.emplace_back(name);
            auto it = files.find(std::string(name));
            return it == files.end() ? std::nullopt : it->second;
        };
    }
};

// Flight 0 matches the hotspots made by hotspot(), which leaves their flight unset; a test passes
// another index to place a photo outside the hotspot's flight.
gas_core::PlacedPhoto placed(std::string name, Instant time, std::uint64_t flight = 0) {
    gas_core::PlacedPhoto p;
    p.file_name = std::move(name);
    p.time = time;
    p.flight = flight;
    return p;
}

TEST(Certificate, CardPhotos) {
    const std::string jpeg = jpeg_fixture("baseline.jpg");
    const Instant peak = at("2025-05-14T07:00:17Z");
    // Peak time moved by a number of nanoseconds. The division rounds down, so the nanosecond part
    // stays between 0 and 999,999,999 for negative totals too: a total of -1 gives second -1 and
    // 999,999,999 ns.
    auto shifted = [&](std::int64_t nanos) {
        const std::int64_t total = peak.seconds * 1'000'000'000 + nanos;
        const std::int64_t s = total >= 0 ? total / 1'000'000'000 : (total - 999'999'999) / 1'000'000'000;
        return Instant{s, static_cast<std::uint32_t>(total - s * 1'000'000'000)};
    };
    // Besides the pictures, each case states which names the loader was asked for and which were
    // reported, so a photo skipped without loading differs from one that was loaded and refused.
    struct Case {
        const char* what;
        std::vector<gas_core::PlacedPhoto> photos;
        std::map<std::string, std::optional<std::string>> files;
        std::vector<std::string> pictures;  // captions, left then right
        std::vector<std::string> asked;
        std::vector<std::string> left_out = {};
    };
    // Photos of the hotspot's own flight within 30 whole seconds of the peak qualify; the fraction
    // is dropped, so 30.9 s and -30.5 s both count as 30 while -31 s is out. The nearest come
    // first, equal distances keep the list's order, and loading stops after two usable ones, which
    // is why never.jpg is not asked for. Photos the loader cannot give are passed over silently;
    // unusable contents are named in left_out.
    const Case cases[] = {
        {"31 s before is out, 30.9 s after is in",
         {placed("a.jpg", shifted(-31'000'000'000)), placed("b.jpg", shifted(30'900'000'000))},
         {{"a.jpg", jpeg}, {"b.jpg", jpeg}},
         {"b.jpg · 10:00:47"},
         {"b.jpg"}},
        {"-30.5 s counts as 30",
         {placed("a.jpg", shifted(-30'500'000'000))},
         {{"a.jpg", jpeg}},
         {"a.jpg · 09:59:46"},
         {"a.jpg"}},
        {"nearest first, ties in photo order",
         {placed("five.jpg", shifted(5'000'000'000)), placed("minus-five.jpg", shifted(-5'000'000'000)),
          placed("two.jpg", shifted(2'000'000'000))},
         {{"five.jpg", jpeg}, {"minus-five.jpg", jpeg}, {"two.jpg", jpeg}},
         {"two.jpg · 10:00:19", "five.jpg · 10:00:22"},
         {"two.jpg", "five.jpg"}},
        {"another flight never",
         {placed("other.jpg", peak, 1), placed("far.jpg", shifted(20'000'000'000))},
         {{"other.jpg", jpeg}, {"far.jpg", jpeg}},
         {"far.jpg · 10:00:37"},
         {"far.jpg"}},
        {"unreadable and unusable ones are skipped, the unusable named",
         {placed("gone.jpg", peak), placed("text.jpg", peak), placed("ok.jpg", shifted(1'000'000'000)),
          placed("late.jpg", shifted(3'000'000'000)), placed("never.jpg", shifted(4'000'000'000))},
         {{"text.jpg", std::string("plain text")}, {"ok.jpg", jpeg}, {"late.jpg", jpeg}, {"never.jpg", jpeg}},
         {"ok.jpg · 10:00:18", "late.jpg · 10:00:20"},
         {"gone.jpg", "text.jpg", "ok.jpg", "late.jpg"},
         {"text.jpg"}},
        {"damaged, a PNG under a JPEG name, a made-up size",
         {placed("broken.jpg", peak), placed("png.JPG", peak), placed("huge.jpg", peak), placed("ok.jpg", peak)},
         {{"broken.jpg", jpeg_fixture("broken-scan.jpg")},
          {"png.JPG", jpeg_fixture("png-named.JPG")},
          {"huge.jpg", jpeg_fixture("huge-frame.jpg")},
          {"ok.jpg", jpeg}},
         {"ok.jpg · 10:00:17"},
         {"broken.jpg", "png.JPG", "huge.jpg", "ok.jpg"},
         {"broken.jpg", "png.JPG", "huge.jpg"}},
        {"nothing usable", {placed("gone.jpg", peak)}, {}, {}, {"gone.jpg"}},
        {"no photos", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = base_input();
        in.analysis.search.hotspots = {hotspot(1, 500)};
        in.analysis.photos = c.photos;
        // Declared before build is called and in the same scope, because the loader refers back to
        // it.
        Photos photos{c.files, {}};
        in.photo_loader = photos.loader();
        const auto doc = build(in);
        EXPECT_EQ(photos.asked, c.asked);
        EXPECT_EQ(doc.left_out, c.left_out);
        const auto pairs = all<blocks::PicturePair>(doc);
        // A card with no usable photo has no picture block at all, not an empty one.
        if (c.pictures.empty()) {
            EXPECT_TRUE(pairs.empty());
            continue;
        }
        ASSERT_EQ(pairs.size(), 1u);
        std::vector<std::string> captions = {pairs[0]->left.second};
        // The right side is optional: a single usable photo stands on the left alone.
        if (pairs[0]->right) captions.push_back(pairs[0]->right->second);
        EXPECT_EQ(captions, c.pictures);
        EXPECT_EQ(pairs[0]->left.first.bytes(), jpeg);
        // The caption is the file name, a dot and the time, so the text up to the first space is
        // the name, which must also be the picture's source.
        EXPECT_EQ(pairs[0]->left.first.source, c.pictures[0].substr(0, c.pictures[0].find(' ')));
        // The pair follows the card's rows.
        const auto i = index_of_heading(doc, "5. Карточки очагов");
        EXPECT_EQ(kinds(doc, i, i + 4), (std::vector<std::string>{"heading", "paragraph", "fields", "picture_pair"}));
    }
}

// A photo near the peaks of several hotspots is read and checked once and held once: every
// card's picture shares its bytes. One that is no usable JPEG is named once.
TEST(Certificate, PhotoOnSeveralCardsLoadedOnce) {
    auto in = base_input();
    // All four get the same peak time from hotspot(), so every card looks for the same photos.
    in.analysis.search.hotspots = {hotspot(1, 900), hotspot(2, 800), hotspot(3, 700), hotspot(4, 600)};
    // Lies 3 s from the peak, the PNG 1 s. Each card therefore tries the PNG first and then falls
    // back to this one.
    in.analysis.photos = {placed("shared.jpg", at("2025-05-14T07:00:20Z")),
                          placed("png.JPG", at("2025-05-14T07:00:18Z"))};
    Photos photos{{{"shared.jpg", jpeg_fixture("progressive.jpg")}, {"png.JPG", jpeg_fixture("png-named.JPG")}}, {}};
    in.photo_loader = photos.loader();
    const auto doc = build(in);
    // Two requests for four cards: the refusal of the PNG is remembered just like the accepted
    // photo.
    EXPECT_EQ(photos.asked, (std::vector<std::string>{"png.JPG", "shared.jpg"}));
    EXPECT_EQ(doc.left_out, std::vector<std::string>{"png.JPG"});
    const auto pairs = all<blocks::PicturePair>(doc);
    ASSERT_EQ(pairs.size(), 4u);
    for (const auto* pair : pairs) {
        EXPECT_EQ(pair->left.first.source, "shared.jpg");
        EXPECT_EQ(pair->left.first.jpeg, pairs[0]->left.first.jpeg);  // the same bytes in memory
        // The only other candidate was refused, so no card has a second picture.
        EXPECT_FALSE(pair->right);
    }
}

// Two builds of one input must agree, both as documents and in body(). The fixed clock of
// base_input matters here: with a running one the date could change between the calls.
TEST(Certificate, SameInputSameDocument) {
    auto in = base_input();
    in.analysis.search.hotspots = {hotspot(1, 500)};
    EXPECT_EQ(build(in), build(in));
    EXPECT_EQ(build(in).body(), build(in).body());
}

}  // namespace
}  // namespace gas_report::build
