// Conversion speed of plane coordinates to WGS 84.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gas_core/crs/crs.hpp"
#include "helpers_routes.hpp"

namespace {

using gas_core::crs::Converter;
using gas_core::crs::Crs;
using gas_core::crs::DatumName;
using gas_core::crs::LonLat;

// Several loops time the same work, turning a generated route of zone 7 plane pairs into
// longitudes and latitudes, so their items-per-second figures can be set side by side. convert and
// convert_batch build one Converter per iteration, which puts its setup inside the measured time
// but spreads it over the whole route, while convert_one_by_one goes through Crs for each pair.
// The route is generated before timing starts, and thin wrappers fix the datum for each registered
// run.
constexpr std::size_t kVertices = 1'000'000;

void convert(benchmark::State& state, DatumName datum) {
    const auto pairs = gas_bench::zone7_route(kVertices);
    const Crs crs = Crs::gauss_kruger(datum, 7);
    std::vector<LonLat> out(pairs.size());
    for (auto _ : state) {
        const Converter to_wgs84(crs);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            out[i] = to_wgs84(pairs[i].first, pairs[i].second);
        }
        // Exposing the buffer and then clobbering memory makes the stored results count as used;
        // otherwise the compiler could drop the conversion loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

// The one-pair call, which rebuilds the projection constants each time.
void convert_one_by_one(benchmark::State& state) {
    const auto pairs = gas_bench::zone7_route(kVertices);
    const Crs crs = Crs::gauss_kruger(DatumName::Sk42, 7);
    std::vector<LonLat> out(pairs.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            out[i] = crs.to_wgs84(pairs[i].first, pairs[i].second);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

// The in-place batch form, which converts several pairs side by side.
void convert_batch(benchmark::State& state, DatumName datum) {
    const auto source = gas_bench::zone7_route(kVertices);
    std::vector<LonLat> pairs(source.size());
    const Crs crs = Crs::gauss_kruger(datum, 7);
    for (auto _ : state) {
        // The conversion overwrites its input, so each iteration has to start from plane
        // coordinates again, or the second would convert degrees. The refill is untimed.
        state.PauseTiming();
        for (std::size_t i = 0; i < source.size(); ++i) pairs[i] = {source[i].first, source[i].second};
        state.ResumeTiming();
        const Converter to_wgs84(crs);
        to_wgs84.convert_in_place(pairs);
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
    // Items are pairs, not passes: 10 iterations over 1,000,000 pairs count as 10,000,000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

void BM_GaussKrugerSk42(benchmark::State& state) { convert(state, DatumName::Sk42); }
void BM_GaussKrugerSk42Batch(benchmark::State& state) { convert_batch(state, DatumName::Sk42); }
void BM_GaussKrugerGsk2011Batch(benchmark::State& state) { convert_batch(state, DatumName::Gsk2011); }
void BM_GaussKrugerGsk2011(benchmark::State& state) { convert(state, DatumName::Gsk2011); }
void BM_GaussKrugerSk42OneByOne(benchmark::State& state) { convert_one_by_one(state); }

}  // namespace

BENCHMARK(BM_GaussKrugerSk42)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussKrugerGsk2011)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussKrugerSk42Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussKrugerGsk2011Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussKrugerSk42OneByOne)->Unit(benchmark::kMillisecond);
