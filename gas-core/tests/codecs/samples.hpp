/*
 * Builds the samples from small functions that nest: the survey contains a CSV mapping and tuned
 * settings, and the full analysis contains points, hotspots, a flight summary and a route. A
 * change to one builder therefore changes every sample that contains it. Builders that take a bool
 * give a filled and a sparse variant. All values are constants, so each run yields the same
 * samples in the same order. The visitor at the end is the one place that names them.
 */
#pragma once
// A few values of every record and form that crosses the command bridge or is stored, with
// their edges: absent and present optionals, empty and non-empty lists, texts that need
// escaping (a quote, a backslash, a control character, bytes that are no UTF-8), Cyrillic,
// negative zero, large whole numbers, times with and without a fraction, every tagged
// alternative. `each(visit)` calls `visit(name, value)` for each of them.

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/analysis/quality.hpp>
#include <gas_core/analysis/summary.hpp>
#include <gas_core/devices/log_files.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/devices/profiles.hpp>
#include <gas_core/import/import.hpp>
#include <gas_core/photos/photos.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/tracks/track.hpp>
#include <gas_core/tracks/tracks.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace codec_samples {

using namespace gas_core;

// The space after \xfe is needed: a hex escape takes every hex digit that follows, so the "e" of
// "end" would otherwise become part of it.
inline const std::string kOdd = "кв. \"7\" \\ a\tb\x01 \xff\xfe end";

inline Measurement reading(bool full) {
    Measurement m;
    m.seq = full ? 123456789012ULL : 0;
    // The second number is nanoseconds, so the full variant lies a quarter of a second past the
    // whole second.
    m.time = full ? Instant{1714550400, 250'000'000} : Instant{};
    m.lat = full ? 55.7512345 : -0.0;
    m.lon = full ? 37.6154321 : 180.0;
    // range is 0.0 and scanning is false here: values that are set although they are zero or
    // false, which must stay distinct from the bare variant, where they are never assigned.
    if (full) {
        m.height = 24.3;
        m.signal = 812.0;
        m.range = 0.0;
        m.satellites = 11;
        m.scanning = false;
    }
    // Both values are far enough from 1 to be written with an exponent, one with a negative and
    // one with a positive one.
    m.value = full ? 1.5e-7 : 1e21;
    m.unit = full ? Unit::LelM : Unit::PpmM;
    return m;
}

inline devices::CsvMapping mapping(bool full) {
    devices::CsvMapping m;
    // U+00A7 lies outside ASCII and takes two bytes in UTF-8, so a delimiter handled as a single
    // byte would show.
    m.delimiter = full ? U'\u00a7' : U';';
    m.skip_rows = full ? 3 : 0;
    // Every column number from 1 to 9 is used once, so two swapped fields cannot cancel out.
    m.time = 1;
    m.time_format = full ? "%d.%m.%Y %H:%M:%S" : "";
    m.lat = 2;
    m.lon = 3;
    m.value = 4;
    m.unit = full ? Unit::LelM : Unit::PpmM;
    if (full) {
        m.height = 5;
        m.signal = 6;
        m.range = 7;
        m.satellites = 8;
        m.scanning = 9;
    }
    return m;
}

// Mixes an explicitly emptied optional, fractions, a zero and a negative number. The values
// exercise the written form; nothing here checks that they make sense as thresholds.
inline settings::AnalysisSettings tuned() {
    settings::AnalysisSettings s;
    s.quality.min_signal = std::nullopt;
    s.quality.min_satellites = 6;
    s.quality.max_range = 250.5;
    s.levels.elevated = 50.0;
    s.levels.high = 5000.0;
    s.hotspots.join_distance_m = 7.25;
    s.hotspots.min_points = 0;
    s.hotspots.spike_ratio = -1.0;
    return s;
}

inline store::Survey survey() {
    store::Survey s;
    s.id = "s20240501120000000";
    s.object_id = "o1";
    s.date = Date{2024, 5, 1};
    s.title = kOdd;
    // The first second of year 1 with the largest nanosecond part: the seconds are negative while
    // the fraction still counts forward.
    s.created = Instant{-62135596800, 999'999'999};
    s.flights.push_back({"f1.csv", "C:\\logs\\f1.csv", devices::DeviceProfile::blv_ch4_400()});
    // This has to stay the second flight, because the full Preferences sample takes its profile
    // from flights[1].
    s.flights.push_back(
        {"f2.csv", "", devices::DeviceProfile{"p2", "Свой", devices::Format::csv(mapping(true)), -600}});
    s.photos = {"IMG_20240501120000.jpg", "b.jpg"};
    s.settings = tuned();
    s.details.customer = "ООО «Газ»";
    s.details.conclusion = "line\nbreak";
    return s;
}

inline tracks::Track route() {
    tracks::Track t;
    t.id = "t1";
    t.name = "Трасса";
    t.source = "трасса.kml";
    // One line of two points and one line without any, so an empty inner list has to survive as
    // well.
    t.lines = {{{37.1, 55.2}, {37.15, 55.25}}, {}};
    t.points = {{-0.0, 1e-7}};
    return t;
}

inline hotspots::Hotspot hotspot(bool full) {
    hotspots::Hotspot h;
    h.number = 1;
    h.lat = 55.75;
    h.lon = 37.62;
    h.peak_ppm_m = 1234.5;
    h.peak_time = Instant{1714550400, 1'000'000};
    h.peak_flight = 2;
    h.peak_seq = 77;
    h.mean_ppm_m = 400.0;
    h.points = 12;
    h.first_time = Instant{1714550390, 0};
    h.last_time = Instant{1714550410, 500};
    h.extent_m = 14.2;
    // track_distance_m is present with the value 0.0, which is not the same as the bare variant,
    // where it is left unset.
    if (full) {
        h.uncertainty_m = 3.5;
        h.track_distance_m = 0.0;
    }
    h.level = full ? settings::Level::High : settings::Level::Elevated;
    h.located = full ? hotspots::Located::Beams : hotspots::Located::Nadir;
    h.slant_points = full ? 9 : 0;
    h.views = full ? 3 : 0;
    return h;
}

// kind selects the edge cases: 0 is nearly all zeros, 1 an ordinary point, 2 adds o and a tiny v,
// and 3 makes v NaN. Other kinds take the last branch of each choice, so 5 gets the early time, v
// of 123.4 and quality class 5.
inline analysis::Point point(int kind) {
    analysis::Point p;
    // 4294967296 is 2^32, one more than a 32-bit unsigned number can hold.
    p.seq = kind == 0 ? 0 : 4294967296ULL;
    // These are milliseconds, unlike the seconds in Instant: 1714550400123 is 1714550400 s and 123
    // ms.
    p.t = kind == 0 ? 0 : (kind == 1 ? 1714550400123 : -62135596800000);
    p.lat = kind == 0 ? 0.0 : 55.7512345;
    p.lon = kind == 0 ? -0.0 : -37.0000001;
    p.v = kind == 2 ? 1e-300 : (kind == 3 ? std::numeric_limits<double>::quiet_NaN() : 123.4);
    // The remainder keeps the class between 0 and 5 for any kind that is not negative.
    p.q = static_cast<quality::QualityClass>(kind % 6);
    if (kind >= 1) {
        p.h = 30.1;
        p.s = 500.0;
        p.r = 31.25;
        p.sc = kind == 1;
    }
    if (kind == 2) p.o = 12.3;
    return p;
}

inline summary::FlightSummary flight_summary(bool full) {
    summary::FlightSummary s;
    s.file_name = full ? kOdd : "";
    s.device = "BLV BL-CH4 400";
    if (full) {
        s.started = Instant{1714550400, 0};
        s.ended = Instant{1714554000, 100'000'000};
        s.max_ppm_m = 4321.0;
        s.max_height = 44.4;
        s.scanning_share = 0.5;
    }
    // The counts add up: 90 valid and 1 + 2 + 3 + 4 + 0 others make the 100 records. Keep the sum
    // when changing one of them.
    s.records = 100;
    s.valid = 90;
    s.weak_signal = 1;
    s.no_reflection = 2;
    s.too_far = 3;
    s.poor_fix = 4;
    s.on_ground = 0;
    s.track_m = full ? 1234.5678 : 0.0;
    return s;
}

inline analysis::SurveyAnalysis survey_analysis(bool full) {
    analysis::SurveyAnalysis a;
    // The bare variant is the default object, with nothing assigned.
    if (!full) return a;
    analysis::FlightView v;
    v.stored = "f1.csv";
    v.summary = flight_summary(true);
    v.warnings = {"f1.csv: строка 3", kOdd};
    // Kind 3 is left out, so the full analysis holds no NaN, which JSON could only write as null.
    v.points = {point(0), point(1), point(2)};
    // v is copied into the list, next to a default FlightView that shows an entry with nothing
    // filled in.
    a.flights = {v, analysis::FlightView{}};
    a.search.hotspots = {hotspot(true), hotspot(false)};
    a.search.spikes = {hotspots::Spike{1, 2, 300.5, 55.1, 37.2, Instant{1714550400, 0}}};
    a.search.rings = {
        hotspots::BeamRing{0, 5, Instant{1714550401, 0}, 55.2, 37.3, 40.5, 900.0, 4, settings::Level::Background}};
    a.photos = {photos::PlacedPhoto{"a.jpg", "/data/objects/o1/surveys/s1/photos/a.jpg", Instant{1714550400, 0}, 0, 7,
                                    55.3, 37.4}};
    a.photos_unplaced = 2;
    a.tracks = {route()};
    a.bounds = std::array<double, 4>{37.0, 55.0, 37.5, 55.5};
    return a;
}

// visit is called with a different type nearly every time, so it has to be generic, for example a
// lambda with an auto parameter. Most values are temporaries that end with the call: a visitor
// that needs one later must copy it or its text, not keep a reference. It is called many times and
// therefore never forwarded as an rvalue.
template <class Visit>
void each(Visit&& visit) {
    visit("Unit", Unit::LelM);
    visit("Measurement/full", reading(true));
    visit("Measurement/bare", reading(false));
    visit("LogSample", devices::LogSample{2, {reading(true)}, {kOdd}});
    visit("CsvMapping/full", mapping(true));
    visit("CsvMapping/bare", mapping(false));
    visit("Format/blv", devices::Format::blv());
    visit("Format/csv", devices::Format::csv(mapping(false)));
    visit("DeviceProfile", devices::DeviceProfile::blv_ch4_400());
    // A tab as the delimiter, then one row of two cells and one row with none.
    visit("CsvPreview", devices::CsvPreview{U'\t', {{"a", kOdd}, {}}});
    visit("AnalysisSettings/default", settings::AnalysisSettings{});
    visit("AnalysisSettings/tuned", tuned());
    visit("Level", settings::Level::Elevated);
    visit("SiteObject", store::SiteObject{"o1", kOdd, "Москва", "", "n", Instant{1714550400, 5}});
    visit("SurveyDetails", survey().details);
    visit("Survey/full", survey());
    visit("Survey/default", store::Survey{});
    // A year before zero and 2^64 - 1, the largest 64-bit unsigned number, which neither a signed
    // integer nor a double holds exactly.
    visit("SurveyBrief", store::SurveyBrief{"s1", Date{-44, 3, 15}, "t", 18446744073709551615ULL, 0});
    visit("ObjectEntry", store::ObjectEntry{store::SiteObject{}, {store::SurveyBrief{}}});
    visit("Preferences/default", prefs::Preferences{});
    visit("Preferences/full",
          prefs::Preferences{prefs::Requisites{"Орг", "Отдел", "Адрес", "т.", "И. И.", "инж.", "П. П.", "нач."},
                             -720,
                             tuned(),
                             {survey().flights[1].profile}});
    visit("Track", route());
    visit("Track/empty", tracks::Track{});
    // The five TrackOptions samples differ in the coordinate system they hold. The two
    // Gauss-Kruger ones differ in whether the second member is given (7) or left empty.
    visit("TrackOptions/auto", tracks::TrackOptions{});
    visit("TrackOptions/wgs84", tracks::TrackOptions{tracks::CrsWgs84{}, true});
    visit("TrackOptions/gk", tracks::TrackOptions{tracks::CrsGaussKruger{crs::DatumName::Gsk2011, 7}, false});
    visit("TrackOptions/gk-guess", tracks::TrackOptions{tracks::CrsGaussKruger{crs::DatumName::Sk95, {}}, false});
    visit("TrackOptions/proj", tracks::TrackOptions{tracks::CrsProj{"+proj=tmerc +lon_0=39"}, false});
    visit("PlacedPhoto", photos::PlacedPhoto{"", "", Instant{}, 0, 0, 0.1, -0.2});
    visit("ImportReport/empty", import::ImportReport{});
    // The counts 1, 2 and 3 differ, so fields written in the wrong order would show.
    visit("ImportReport/full", import::ImportReport{{{"a.csv", 10}, {kOdd, 0}},
                                                    {{"b.csv", "b.csv: не читается"}},
                                                    {"/x/c.csv"},
                                                    1,
                                                    2,
                                                    3,
                                                    {"a.csv: w"},
                                                    {"d.csv"}});
    visit("QualityClass", quality::QualityClass::PoorFix);
    visit("FlightSummary/full", flight_summary(true));
    visit("FlightSummary/bare", flight_summary(false));
    visit("Hotspot/full", hotspot(true));
    visit("Hotspot/bare", hotspot(false));
    visit("Point/zero", point(0));
    visit("Point/plain", point(1));
    visit("Point/slant", point(2));
    visit("Point/not-finite", point(3));
    visit("Point/on-ground", point(5));
    visit("SurveyAnalysis/empty", survey_analysis(false));
    visit("SurveyAnalysis/full", survey_analysis(true));
}

}  // namespace codec_samples
