/*
 * Checks that write_answer gives, byte for byte, the text that to_json and write_compact give for
 * the same analysis. It is tried on a finished SurveyAnalysis, and on an AnalysisOfReadings whose
 * points are cleared, so that they have to be made from the flights' readings during writing. The
 * inputs are odd values, numbers around the edges of the writer's shortcuts, and random ones from
 * fixed seeds, so a failure can be repeated.
 */
#include <gas_core/analysis/answer.hpp>
#include <gas_core/analysis/codecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace gas_core;

analysis::SurveyAnalysis sample() {
    analysis::SurveyAnalysis a;
    // Signed zero, the smallest subnormal, numbers that may need an exponent, and NaN and
    // infinity, for which JSON has no number: both writers must agree on each.
    const double odd[] = {0.0,
                          -0.0,
                          1.0,
                          15.0,
                          0.1,
                          1e300,
                          -1e-7,
                          123456789.125,
                          1e16,
                          5e-324,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (int f = 0; f < 3; ++f) {
        analysis::FlightView v;
        // Quotes and Cyrillic letters in the name, and a line separator in the warning, go through
        // the string escaping.
        v.stored = f == 1 ? "полёт \"1\".csv" : "f" + std::to_string(f) + ".csv";
        v.summary.file_name = v.stored;
        v.warnings = {"строка 3: \u2028 «x»"};
        // The third flight stays without points, to cover an empty list between filled fields.
        for (int i = 0; i < (f == 2 ? 0 : 40); ++i) {
            analysis::Point p;
            // At i = 7 the sum is 7 + (max - 7), the greatest 64-bit number. The time at i = 3 is
            // the least one, which cannot be negated in 64 bits.
            p.seq = static_cast<std::uint64_t>(i) + (i == 7 ? std::numeric_limits<std::uint64_t>::max() - 7 : 0);
            p.t = i == 3 ? std::numeric_limits<std::int64_t>::min() : 1715940000000 + i * 1000;
            // Each field reads the table at its own shift, so swapped fields show: at i = 0 lat is
            // 0.0, lon 1e300 and v 1.0. The different divisors below leave out optional fields in
            // changing combinations.
            p.lat = odd[i % 12];
            p.lon = odd[(i + 5) % 12];
            if (i % 3) p.h = odd[(i + 1) % 12];
            p.v = odd[(i + 2) % 12];
            if (i % 4) p.s = odd[(i + 3) % 12];
            if (i % 5) p.r = odd[(i + 4) % 12];
            p.q = static_cast<quality::QualityClass>(i % 6);
            // Gives all three states: absent for even i, true for i = 1, false for i = 3.
            if (i % 2) p.sc = (i % 4) == 1;
            if (i % 7 == 0) p.o = odd[(i + 6) % 12];
            v.points.push_back(p);
        }
        a.flights.push_back(std::move(v));
    }
    tracks::Track t;
    t.id = "t1";
    t.name = "points";
    a.tracks.push_back(t);
    a.bounds = std::array<double, 4>{37.5, 55.1, 37.6, 55.2};
    return a;
}

TEST(AnalysisJson, SameBytesAsTheRecordWriters) {
    auto a = sample();
    EXPECT_EQ(gas_core::analysis::write_answer(a), json::write_compact(json::to_json(a)));
}

TEST(AnalysisJson, EmptyAnalysis) {
    analysis::SurveyAnalysis a;
    EXPECT_EQ(gas_core::analysis::write_answer(a), json::write_compact(json::to_json(a)));
}

}  // namespace

namespace {

// A point of the first flight whose numbers are `v` (its longitude -v), at time `t`.
void add_point(gas_core::analysis::SurveyAnalysis& a, double v, std::int64_t t = 0) {
    if (a.flights.empty()) a.flights.emplace_back();
    gas_core::analysis::Point p;
    p.t = t;
    // -(t + 1) instead of -t, because negating the least 64-bit value overflows: it gives the
    // greatest one here, and -1 gives 0.
    p.seq = static_cast<std::uint64_t>(t < 0 ? -(t + 1) : t);
    p.lat = v;
    p.lon = -v;
    p.h = v;
    p.v = v;
    a.flights[0].points.push_back(p);
}

// Whole numbers take a shortcut in the streamed writer; they must keep the library's bytes.
TEST(AnalysisJson, WholeNumbersKeepTheirBytes) {
    std::mt19937_64 rng(7);
    gas_core::analysis::SurveyAnalysis a;
    auto add = [&](double v) { add_point(a, v); };
    for (int i = -2000; i <= 2000; ++i) add(i);
    // Around each power of ten the number of digits changes. The sweep runs past 2^53, about 9e15,
    // where neighbouring whole numbers no longer all have a double of their own.
    for (int e = 0; e <= 17; ++e) {
        const double p10 = std::pow(10.0, e);
        for (double d : {p10 - 1, p10, p10 + 1, 2 * p10, 9.5 * p10}) add(std::floor(d));
    }
    for (int i = 0; i < 20000; ++i)
        add(static_cast<double>(static_cast<std::int64_t>(rng() % 1'000'000'000'000'000ULL)));
    // Tenths from 0.0 to 9999.9: about one in ten is whole, so numbers that take the shortcut and
    // numbers that do not are mixed.
    for (int i = 0; i < 20000; ++i) add(static_cast<double>(rng() % 100000) / 10.0);
    EXPECT_EQ(gas_core::analysis::write_answer(a), gas_core::json::write_compact(gas_core::json::to_json(a)));
}

}  // namespace

namespace {

// A survey whose flight f has sizes[f] readings, reading i made by `make(f, i, m)` after its
// seq and time are set.
template <class Make>
std::pair<gas_core::store::Survey, std::vector<gas_core::devices::Flight>> survey_of(std::vector<int> sizes,
                                                                                     Make make) {
    gas_core::store::Survey survey;
    std::vector<gas_core::devices::Flight> flights;
    for (std::size_t f = 0; f < sizes.size(); ++f) {
        gas_core::devices::Flight flight;
        for (int i = 0; i < sizes[f]; ++i) {
            gas_core::Measurement m;
            m.seq = static_cast<std::uint64_t>(i);
            // The product needs 64 bits: as an int it would overflow from i = 2148 on. The
            // nanoseconds are mostly not whole milliseconds, so the cut to milliseconds is covered
            // too.
            m.time = gas_core::Instant{1'715'940'000 + i,
                                       static_cast<std::uint32_t>(std::int64_t{i} * 1'000'123 % 1'000'000'000)};
            make(f, i, m);
            flight.measurements.push_back(m);
        }
        flights.push_back(std::move(flight));
        survey.flights.push_back(
            {"f" + std::to_string(f) + ".csv", "", gas_core::devices::DeviceProfile::blv_ch4_400()});
    }
    return {std::move(survey), std::move(flights)};
}

// The command's answer, made from the readings point by point, and the answer from the
// points made beforehand are the analysis as the record writers write it.
void expect_record_writers_bytes(const gas_core::store::Survey& survey,
                                 const std::vector<gas_core::devices::Flight>& flights,
                                 std::vector<gas_core::tracks::Track> routes) {
    const auto full = gas_core::analysis::assemble(survey, flights, std::move(routes), {}, 0);
    const std::string want = gas_core::json::write_compact(gas_core::json::to_json(full));
    // readings holds its own copy of the analysis, so clearing its points below leaves full intact
    // for the last check.
    gas_core::analysis::AnalysisOfReadings readings{full, flights, survey.settings};
    // With the points gone, the right bytes can only come from points made out of the readings.
    for (auto& v : readings.analysis.flights) v.points.clear();
    EXPECT_EQ(gas_core::analysis::write_answer(std::move(readings)), want);
    EXPECT_EQ(gas_core::analysis::write_answer(full), want);
}

TEST(AnalysisJson, FromReadingsSameBytesAsWithPoints) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto [survey, flights] = survey_of({500, 500, 500}, [&](std::size_t, int i, gas_core::Measurement& m) {
        m.lat = 55.7 + unit(rng) * 1e-3;
        m.lon = 37.5 + unit(rng) * 1e-3;
        // The divisors 5, 7, 3 and 4 share no factor, so each mix of present and absent fields
        // turns up within 5 * 7 * 3 * 4 = 420 readings, fewer than the 500 of a flight.
        if (i % 5) m.height = 20 + 30 * unit(rng);
        m.value = i % 50 == 0 ? 900 : 40 * unit(rng);
        if (i % 7) m.signal = 150 + 400 * unit(rng);
        if (i % 3) m.range = 10 + 80 * unit(rng);
        if (i % 4) m.scanning = i % 8 == 1;
    });
    gas_core::tracks::Track route{
        "t1", "Трасса", "Трасса.kml", {{{37.5, 55.7}, {37.501, 55.7005}}}, {{37.5002, 55.7001}}};
    expect_record_writers_bytes(survey, flights, {route});
}

// A flight long enough that its readings are let go while its points are written, and one
// whose every 64th reading is much shorter than the rest, so that the room judged from them
// falls short and the text grows on the way.
TEST(AnalysisJson, LargeFlightsKeepTheirBytes) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto [survey, flights] = survey_of({70'000, 10'000}, [&](std::size_t f, int i, gas_core::Measurement& m) {
        // In the second flight, readings 0, 64, 128 and so on have short numbers and, through the
        // early return below, none of the optional fields. The others carry random coordinates
        // with many digits.
        const bool short_one = f == 1 && i % 64 == 0;
        m.lat = short_one ? 55.0 : 55.7 + unit(rng) * 1e-3;
        m.lon = short_one ? 37.0 : 37.5 + unit(rng) * 1e-3;
        m.value = short_one ? 1 : std::round(40 * unit(rng) * 10) / 10;
        if (short_one) return;
        m.height = 20 + 30 * unit(rng);
        m.signal = 150 + 400 * unit(rng);
        m.range = 10 + 80 * unit(rng);
        m.scanning = i % 2 == 0;
    });
    expect_record_writers_bytes(survey, flights, {});
}

}  // namespace

namespace {

// The points' numbers take shortcuts in the streamed writer (few decimals, long whole
// numbers); at and around the edges of each they keep the library's bytes.
TEST(AnalysisJson, PointNumbersKeepTheirBytes) {
    std::mt19937_64 rng(11);
    gas_core::analysis::SurveyAnalysis a;
    auto add = [&](double v, std::int64_t t) { add_point(a, v, t); };
    // Values on both sides of 2^28 = 268435456, of whole numbers, and of seven and eight decimals,
    // such as 55.7012345 and 55.70123456. The last is the next double after 2.0.
    const double edges[] = {1.0,
                            0.9999999,
                            1.0000001,
                            9.9999999,
                            10.0000001,
                            99999999.9999999,
                            0x1p28,
                            std::nextafter(0x1p28, 0.0),
                            268435455.9999999,
                            268435455.5,
                            0.5,
                            1e-7,
                            123.45678905,
                            55.70123456,
                            55.7012345,
                            37.5,
                            2.0000000000000004};
    const std::int64_t times[] = {0,
                                  99'999'999,
                                  100'000'000,
                                  100'000'001,
                                  1'714'521'600'000,
                                  -1,
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
    for (double e : edges) {
        // Adds the doubles directly below and above each edge, which look almost the same but need
        // many more digits.
        for (double d : {e, std::nextafter(e, 0.0), std::nextafter(e, 1e300)}) add(d, 1'714'521'600'000);
    }
    for (std::int64_t t : times) add(1.5, t);
    // Values of up to ten decimals over the range of the shortcut and beyond it.
    const double scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    for (int i = 0; i < 30000; ++i) {
        const double s = scale[rng() % 11];
        // From 2^-3 = 0.125 to 2^30, four times the 2^28 among the edges above.
        const double magnitude = std::ldexp(1.0, static_cast<int>(rng() % 34) - 3);
        // The 53 random bits give a fraction from 0 up to, but not including, 1. Rounding at scale
        // s limits the decimals: with s = 1000, 55.70123 becomes 55701 / 1000 = 55.701.
        const double v = std::round(static_cast<double>(rng() >> 11) * 0x1p-53 * magnitude * s) / s;
        // A random shift spreads the times over all lengths, from one digit to nineteen; with no
        // shift the top bit may be set, which makes the time negative.
        add(i % 2 ? v : -v, static_cast<std::int64_t>(rng() >> (rng() % 64)));
    }
    EXPECT_EQ(gas_core::analysis::write_answer(a), gas_core::json::write_compact(gas_core::json::to_json(a)));
}

}  // namespace
