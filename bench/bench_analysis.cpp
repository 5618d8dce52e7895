// Hotspot search on generated surveys: slant beams around a few leaks, and a large survey
// whose nadir clusters dominate. Then the whole answer of the analysis command on a stored
// survey of one large flight, and its text alone.

#include "helpers_logs.hpp"

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/analysis/answer.hpp>
#include <gas_core/analysis/beams.hpp>
#include <gas_core/analysis/hotspots.hpp>
#include <gas_core/store/store.hpp>

#include "analysis/beams_internal.hpp"
#include "analysis/hotspots_internal.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using gas_core::Instant;
using gas_core::Measurement;
using gas_core::devices::Flight;

constexpr double kLat0 = 55.0;
constexpr double kLon0 = 37.0;
const double kKx = 111195.0 * std::cos(kLat0 * std::numbers::pi / 180.0);

Measurement at(double x, double y, double ppm, double height, double range, std::uint64_t seq) {
    Measurement m;
    m.seq = seq;
    m.time = Instant{1'750'000'000 + static_cast<std::int64_t>(seq), 0};
    m.lat = kLat0 + y / 111195.0;
    m.lon = kLon0 + x / kKx;
    m.value = ppm;
    m.height = height;
    m.signal = 500.0;
    m.range = range;
    return m;
}

// `count` slant readings seen from positions 40 to 120 m around three leaks, with a few
// per cent of noise in the offsets, over a background of vertical readings. A share
// `stray` of them has offsets that point at no leak: they end as rings, one pass each.
std::vector<Flight> slant_survey(int count, double stray = 0.0) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double leaks[3][2] = {{0, 0}, {400, 150}, {-250, 300}};
    Flight f{"slant.csv", "BLV", {}, {}};
    std::uint64_t seq = 0;
    for (int i = 0; i < count; ++i) {
        const auto& leak = leaks[i % 3];
        const double angle = unit(rng) * 2 * std::numbers::pi;
        const double dist = 40.0 + 80.0 * unit(rng);  // always slant at 40 m up
        const double x = leak[0] + dist * std::cos(angle), y = leak[1] + dist * std::sin(angle);
        double offset = dist * (0.97 + 0.06 * unit(rng));
        if (unit(rng) < stray) offset = 40.0 + 150.0 * unit(rng);
        const double height = 40.0;
        // A background reading between slant ones keeps them from standing out as spikes.
        f.measurements.push_back(at(x, y, 50.0, height, 41.0, seq++));
        f.measurements.push_back(
            at(x, y, 150.0 + 400.0 * unit(rng), height, std::sqrt(offset * offset + height * height), seq++));
    }
    return {f};
}

// A lawn-mower survey of `lines` lines of 1000 readings 1 m apart, 5 m between lines; the
// readings within `radius` metres of the leaks are elevated.
std::vector<Flight> large_survey(int lines, int leaks, std::size_t* elevated, double radius = 30.0) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> sources;
    for (int i = 0; i < leaks; ++i) sources.emplace_back(1000.0 * unit(rng), 5.0 * lines * unit(rng));
    // Leaks sorted by y let each line look only at the nearby ones.
    std::sort(sources.begin(), sources.end(), [](auto a, auto b) { return a.second < b.second; });
    Flight f{"large.csv", "BLV", {}, {}};
    f.measurements.reserve(static_cast<std::size_t>(lines) * 1000);
    std::uint64_t seq = 0;
    *elevated = 0;
    for (int line = 0; line < lines; ++line) {
        const double y = 5.0 * line;
        auto lo =
            std::lower_bound(sources.begin(), sources.end(), y - radius, [](auto s, double v) { return s.second < v; });
        for (int i = 0; i < 1000; ++i) {
            const double x = line % 2 ? 999.0 - i : i;
            double ppm = 20.0 + 30.0 * unit(rng);
            for (auto it = lo; it != sources.end() && it->second <= y + radius; ++it) {
                const double dx = x - it->first, dy = y - it->second;
                if (dx * dx + dy * dy <= radius * radius) ppm = 200.0 + 300.0 * unit(rng);
            }
            if (ppm >= 100.0) ++*elevated;
            f.measurements.push_back(at(x, y, ppm, 30.0, 31.0, seq++));
        }
    }
    return {f};
}

void BM_SlantLeaks(benchmark::State& state) {
    const auto flights = slant_survey(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)) / 100.0);
    std::size_t hotspots = 0, rings = 0;
    for (auto _ : state) {
        const auto result = gas_core::hotspots::find(flights, {});
        hotspots = result.hotspots.size();
        rings = result.rings.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["hotspots"] = static_cast<double>(hotspots);
    state.counters["rings"] = static_cast<double>(rings);
}
// Second argument: per cent of stray circles.
BENCHMARK(BM_SlantLeaks)
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({1000, 30})
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond);

// The whole analysis of one survey (search, summaries, map points, bounds) from read flights.
void BM_AnalyseSlantLeaks(benchmark::State& state) {
    const auto flights = slant_survey(static_cast<int>(state.range(0)), 0.3);
    gas_core::store::Survey survey;
    survey.flights.push_back({"slant.csv", "", gas_core::devices::DeviceProfile::blv_ch4_400()});
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::analysis::assemble(survey, flights, {}, {}, 0));
}
BENCHMARK(BM_AnalyseSlantLeaks)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SlantLeaksReference(benchmark::State& state) {
    const auto flights = slant_survey(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::hotspots::find_reference(flights, {}));
}
BENCHMARK(BM_SlantLeaksReference)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Second argument: 0 for 195 leaks of 30 m, 1 for 6,500 small leaks of 5 m (many seeds:
// the case where scanning the whole candidate list per seed is slowest).
std::vector<Flight> large_case(const benchmark::State& state, std::size_t* elevated) {
    const int lines = static_cast<int>(state.range(0));
    return state.range(1) == 0 ? large_survey(lines, 195 * lines / 1000, elevated)
                               : large_survey(lines, 6500 * lines / 1000, elevated, 5.0);
}

void BM_LargeSurvey(benchmark::State& state) {
    std::size_t elevated = 0;
    const auto flights = large_case(state, &elevated);
    std::size_t hotspots = 0, spikes = 0;
    for (auto _ : state) {
        const auto result = gas_core::hotspots::find(flights, {});
        hotspots = result.hotspots.size();
        spikes = result.spikes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["readings"] = static_cast<double>(flights[0].measurements.size());
    state.counters["elevated"] = static_cast<double>(elevated);
    state.counters["hotspots"] = static_cast<double>(hotspots);
    state.counters["spikes"] = static_cast<double>(spikes);
}
BENCHMARK(BM_LargeSurvey)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LargeSurveyReference(benchmark::State& state) {
    std::size_t elevated = 0;
    const auto flights = large_case(state, &elevated);
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::hotspots::find_reference(flights, {}));
    state.counters["elevated"] = static_cast<double>(elevated);
}
BENCHMARK(BM_LargeSurveyReference)->Args({1000, 0})->Args({1000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// The same block of 10 lines (10,000 readings, two leaks of 30 m) repeated northwards
// `blocks` times, so that the work per reading is the same at every size: how the search
// grows with the survey, free of the generator's own mix.
std::vector<Flight> tiled_survey(int blocks) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double leaks[2][2] = {{300.0, 12.0}, {720.0, 37.0}};
    Flight f{"tiled.csv", "BLV", {}, {}};
    f.measurements.reserve(static_cast<std::size_t>(blocks) * 10'000);
    std::uint64_t seq = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int line = 0; line < 10; ++line) {
            const double y = 50.0 * b + 5.0 * line;
            for (int i = 0; i < 1000; ++i) {
                const double x = line % 2 ? 999.0 - i : i;
                double ppm = 20.0 + 30.0 * unit(rng);
                for (const auto& l : leaks) {
                    const double dx = x - l[0], dy = y - 50.0 * b - l[1];
                    if (dx * dx + dy * dy <= 30.0 * 30.0) ppm = 200.0 + 300.0 * unit(rng);
                }
                f.measurements.push_back(at(x, y, ppm, 30.0, 31.0, seq++));
            }
        }
    }
    return {f};
}

void BM_TiledSurvey(benchmark::State& state) {
    const auto flights = tiled_survey(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::hotspots::find(flights, {}));
    state.counters["ns_per_reading"] =
        benchmark::Counter(static_cast<double>(flights[0].measurements.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TiledSurvey)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One grid search over many circles: circle-by-circle against point-by-point.
std::vector<gas_core::beams::Ring> rings_around(int count) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<gas_core::beams::Ring> rings;
    for (int i = 0; i < count; ++i) {
        const double angle = unit(rng) * 2 * std::numbers::pi;
        const double dist = 30.0 + 90.0 * unit(rng);
        rings.push_back({dist * std::cos(angle), dist * std::sin(angle), dist, 2.5, static_cast<std::uint64_t>(i)});
    }
    return rings;
}

void BM_Locate(benchmark::State& state) {
    const auto rings = rings_around(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::beams::locate(rings, 15.0, 25.0));
}
BENCHMARK(BM_Locate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LocateReference(benchmark::State& state) {
    const auto rings = rings_around(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::beams::locate_reference(rings, 15.0, 25.0));
}
BENCHMARK(BM_LocateReference)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// ---- the analysis answer ---------------------------------------------------------------

// A store in a folder of its own with one site and one survey of one flight of `rows`
// readings from the bench's BLV generator; the folder is removed at the end.
struct StoredFlight {
    std::filesystem::path root;
    gas_core::store::Store store{""};
    gas_core::store::Survey survey;
    ~StoredFlight() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

const StoredFlight& stored_flight(std::size_t rows) {
    static std::map<std::size_t, std::unique_ptr<StoredFlight>> made;
    auto& slot = made[rows];
    if (slot) return *slot;
    slot = std::make_unique<StoredFlight>();
    StoredFlight& s = *slot;
    s.root = std::filesystem::temp_directory_path() /
             ("gas-bench-analysis-" + std::to_string(::getpid()) + "-" + std::to_string(rows));
    std::filesystem::remove_all(s.root);
    const auto log = s.root / "logs" / "flight.csv";
    gas_bench::write_blv_log(log, rows, 42);
    auto stored = [&]() -> gas_core::store::StoreResult<void> {
        GAS_TRY_ASSIGN(s.store, gas_core::store::Store::open(s.root / "data"));
        GAS_TRY_ASSIGN(auto site, s.store.create_object("bench"));
        GAS_TRY_ASSIGN(s.survey, s.store.create_survey(site.id, {2024, 5, 1}, "bench", {}));
        GAS_TRY(s.store.add_flight(s.survey, log, gas_core::devices::DeviceProfile::blv_ch4_400()));
        return {};
    }();
    if (!stored) {
        std::fprintf(stderr, "the bench's survey could not be stored: %s\n", stored.error().message().c_str());
        std::exit(1);
    }
    return s;
}

// The command's whole work: the flight's log read again, the analysis, the answer text.
void BM_SurveyAnswer(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const StoredFlight& s = stored_flight(rows);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto analysis = gas_core::analysis::analyze_readings(s.store, s.survey);
        if (!analysis) {
            state.SkipWithError(analysis.error().message().c_str());
            break;
        }
        auto text = gas_core::analysis::write_answer(std::move(*analysis));
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["answer_bytes_per_reading"] = static_cast<double>(bytes) / static_cast<double>(rows);
    state.counters["ns_per_reading"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SurveyAnswer)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The answer text alone, from the analysis with its readings (handed over afresh each time).
void BM_AnswerText(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const StoredFlight& s = stored_flight(rows);
    const auto analysis = gas_core::analysis::analyze_readings(s.store, s.survey);
    if (!analysis) {
        state.SkipWithError(analysis.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = *analysis;
        state.ResumeTiming();
        benchmark::DoNotOptimize(gas_core::analysis::write_answer(std::move(copy)));
    }
    state.counters["ns_per_reading"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnswerText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
