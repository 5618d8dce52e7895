/*
 * Checks that the program's analysis writer gives byte for byte the JSON of the generic record
 * writer. The tests build an analysis, write it both ways and compare the texts; the last one
 * hands the program's writer raw readings instead of finished points. Random input comes from
 * fixed seeds, so a failure can be repeated.
 */
#include <gas_app/commands/analysis.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace gas_core;

// Two flights have 40 points and the third none, so an empty point list is written too. The
// different divisors of i leave out different optional fields from point to point.
analysis::SurveyAnalysis sample() {
    analysis::SurveyAnalysis a;
    // Values on which number formatting easily differs: negative zero, exponents, the smallest
    // subnormal, NaN and infinity. The fields read the list at different offsets, so one point
    // mixes several kinds.
    const double odd[] = {0.0, -0.0, 1.0, 15.0, 0.1, 1e300, -1e-7, 123456789.125, 1e16, 5e-324,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (int f = 0; f < 3; ++f) {
        analysis::FlightView v;
        // The quotes and Cyrillic letters here, and U+2028 in the warning, test string escaping.
        v.stored = f == 1 ? "полёт \"1\".csv" : "f" + std::to_string(f) + ".csv";
        v.summary.file_name = v.stored;
        v.warnings = {"строка 3: \u2028 «x»"};
        for (int i = 0; i < (f == 2 ? 0 : 40); ++i) {
            analysis::Point p;
            // At i == 7 the sum is 7 + max - 7, the largest uint64; at i == 3 the time below is
            // the smallest int64.
            p.seq = static_cast<std::uint64_t>(i) + (i == 7 ? std::numeric_limits<std::uint64_t>::max() - 7 : 0);
            p.t = i == 3 ? std::numeric_limits<std::int64_t>::min() : 1715940000000 + i * 1000;
            p.lat = odd[i % 12];
            p.lon = odd[(i + 5) % 12];
            if (i % 3) p.h = odd[(i + 1) % 12];
            p.v = odd[(i + 2) % 12];
            if (i % 4) p.s = odd[(i + 3) % 12];
            if (i % 5) p.r = odd[(i + 4) % 12];
            p.q = static_cast<quality::QualityClass>(i % 6);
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
    EXPECT_EQ(gas_app::commands::analysis::analysis_json(a), json::write_compact(json::to_json(a)));
}

// A default-built analysis covers the output without flights or tracks.
TEST(AnalysisJson, EmptyAnalysis) {
    analysis::SurveyAnalysis a;
    EXPECT_EQ(gas_app::commands::analysis::analysis_json(a), json::write_compact(json::to_json(a)));
}

}  // namespace

namespace {

// Whole numbers take a shortcut in the streamed writer; they must keep the library's bytes.
TEST(AnalysisJson, WholeNumbersKeepTheirBytes) {
    std::mt19937_64 rng(7);
    gas_core::analysis::SurveyAnalysis a;
    a.flights.emplace_back();
    auto add = [&](double v) {
        gas_core::analysis::Point p;
        // The value is written with both signs; for 0 the longitude becomes negative zero.
        p.lat = v;
        p.lon = -v;
        p.v = v;
        a.flights[0].points.push_back(p);
    };
    for (int i = -2000; i <= 2000; ++i) add(i);
    // Runs past 2^53, about 9.007e15, where neighbouring whole numbers merge: 1e16 + 1 rounds back
    // to 1e16.
    for (int e = 0; e <= 17; ++e) {
        const double p10 = std::pow(10.0, e);
        for (double d : {p10 - 1, p10, p10 + 1, 2 * p10, 9.5 * p10}) add(std::floor(d));
    }
    for (int i = 0; i < 20000; ++i) add(static_cast<double>(static_cast<std::int64_t>(rng() % 1'000'000'000'000'000ULL)));
    // Tenths from 0 to 9999.9, so whole numbers and fractions are mixed.
    for (int i = 0; i < 20000; ++i) add(static_cast<double>(rng() % 100000) / 10.0);
    EXPECT_EQ(gas_app::commands::analysis::analysis_json(a), gas_core::json::write_compact(gas_core::json::to_json(a)));
}

}  // namespace

namespace {

// The command's answer, made from the readings point by point, is the analysis with its
// points as the record writers write it; routes included.
TEST(AnalysisJson, FromReadingsSameBytesAsWithPoints) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    gas_core::store::Survey survey;
    std::vector<gas_core::devices::Flight> flights;
    for (int f = 0; f < 3; ++f) {
        gas_core::devices::Flight flight;
        for (int i = 0; i < 500; ++i) {
            gas_core::Measurement m;
            m.seq = static_cast<std::uint64_t>(i);
            // The product is computed as int: 499 * 1000123 is 499061377, but an i above 2147
            // would overflow before the modulo.
            m.time = gas_core::Instant{1'715'940'000 + i, static_cast<std::uint32_t>(i * 1'000'123 % 1'000'000'000)};
            m.lat = 55.7 + unit(rng) * 1e-3;
            m.lon = 37.5 + unit(rng) * 1e-3;
            if (i % 5) m.height = 20 + 30 * unit(rng);
            m.value = i % 50 == 0 ? 900 : 40 * unit(rng);
            if (i % 7) m.signal = 150 + 400 * unit(rng);
            if (i % 3) m.range = 10 + 80 * unit(rng);
            // Gives three states: absent when i is a multiple of 4, true when i % 8 is 1,
            // otherwise false.
            if (i % 4) m.scanning = i % 8 == 1;
            flight.measurements.push_back(m);
        }
        flights.push_back(std::move(flight));
        // The survey gets one entry per flight, in the same order as the flights vector.
        survey.flights.push_back({"f" + std::to_string(f) + ".csv", "", gas_core::devices::DeviceProfile::blv_ch4_400()});
    }
    gas_core::tracks::Track route{"t1", "Трасса", "Трасса.kml", {{{37.5, 55.7}, {37.501, 55.7005}}}, {{37.5002, 55.7001}}};
    const auto full = gas_core::analysis::assemble(survey, flights, {route}, {}, 0);
    gas_core::analysis::AnalysisOfReadings readings{full, flights, survey.settings};
    // With the points removed from this copy, the writer must make them from the readings; full
    // keeps its own for the expected text.
    for (auto& v : readings.analysis.flights) v.points.clear();
    EXPECT_EQ(gas_app::commands::analysis::analysis_json(std::move(readings)),
              gas_core::json::write_compact(gas_core::json::to_json(full)));
}

}  // namespace
