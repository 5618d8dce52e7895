// The analysis answer of a large survey: 10 flights of 20,000 readings each, written as the
// command's JSON text (streamed points against the record writers' JSON tree).

#include "helpers_logs.hpp"

#include <gas_app/commands/analysis_json.hpp>

#include <gas_core/analysis.hpp>
#include <gas_core/devices.hpp>
#include <gas_core/json.hpp>

#include <benchmark/benchmark.h>

namespace {

using gas_core::analysis::SurveyAnalysis;

constexpr std::size_t kFlights = 10;
constexpr std::size_t kRows = 20'000;

const SurveyAnalysis& large_analysis() {
    static const SurveyAnalysis analysis = [] {
        gas_core::Survey survey;
        std::vector<gas_core::Flight> flights;
        for (std::size_t i = 0; i < kFlights; ++i) {
            auto read = gas_core::devices::read_text(gas_bench::make_blv_log(kRows, 100 + i),
                                                     gas_core::DeviceProfile::blv_ch4_400());
            gas_core::Flight f;
            f.file_name = "flight-" + std::to_string(i) + ".csv";
            f.measurements = std::move(read->measurements);
            flights.push_back(std::move(f));
            gas_core::FlightFile file;
            file.stored = "flight-" + std::to_string(i) + ".csv";
            survey.flights.push_back(file);
        }
        return gas_core::analysis::assemble(survey, flights, {}, {}, 0);
    }();
    return analysis;
}

void BM_AnalysisJsonStreamed(benchmark::State& state) {
    const auto& a = large_analysis();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = gas_app::commands::survey::analysis_json(a);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AnalysisJsonStreamed)->Unit(benchmark::kMillisecond);

void BM_AnalysisJsonTree(benchmark::State& state) {
    const auto& a = large_analysis();
    for (auto _ : state) {
        auto text = gas_core::json::write_compact(gas_core::json::to_json(a));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_AnalysisJsonTree)->Unit(benchmark::kMillisecond);

}  // namespace
