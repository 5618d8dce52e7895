// Reading speed of the device-log readers on generated logs.

#include "helpers_logs.hpp"

#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/csv_mapped.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

namespace {

// Keeps one generated log per row count for the life of the process, so a benchmark function
// entered several times with the same size reuses it. The reference stays valid when other sizes
// are added later, because inserting into a std::map does not move its existing elements.
const std::string& blv_text(std::size_t rows) {
    static std::map<std::size_t, std::string> cache;
    auto& t = cache[rows];
    // An empty string doubles as the mark for "not generated yet", since operator[] creates one
    // for a new key. The fixed seed 42 gives repeated runs the same input.
    if (t.empty()) t = gas_bench::make_blv_log(rows, 42);
    return t;
}

const std::string& mapped_text(std::size_t rows) {
    static std::map<std::size_t, std::string> cache;
    auto& t = cache[rows];
    if (t.empty()) t = gas_bench::make_mapped_log(rows, 42);
    return t;
}

// Takes the size of one pass and multiplies it by the passes made, so it is called after the timed
// loop: 10 iterations over 1,000,000 rows count as 10,000,000 items.
void report(benchmark::State& state, std::size_t bytes, std::size_t rows) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_BlvParse(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    // Fetched before the loop, so generating the log is not timed.
    const std::string& text = blv_text(rows);
    for (auto _ : state) {
        auto r = gas_core::devices::blv::parse(text, 28800);
        // Keeps the compiler from dropping a parse whose result is otherwise unused. The result is
        // destroyed inside the loop, so freeing it counts towards the time.
        benchmark::DoNotOptimize(r);
    }
    report(state, text.size(), rows);
}
BENCHMARK(BM_BlvParse)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The whole road of a stored flight: file read, UTF-8 check, offset, reader.
void BM_BlvReadFlight(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto path = std::filesystem::temp_directory_path() / "gas_bench_devices" / "flight.csv";
    // Written once, untimed; the loop then reads the same file again and again, so the figure is
    // not one of cold disk reads.
    const std::size_t bytes = gas_bench::write_blv_log(path, rows, 42);
    const auto profile = gas_core::DeviceProfile::blv_ch4_400();
    for (auto _ : state) {
        auto f = gas_core::devices::read_flight(path, profile);
        if (!f) state.SkipWithError(f.error().message().c_str());
        benchmark::DoNotOptimize(f);
    }
    report(state, bytes, rows);
}
BENCHMARK(BM_BlvReadFlight)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_CsvMappedParse(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string& text = mapped_text(rows);
    const auto mapping = gas_bench::mapped_log_mapping();
    for (auto _ : state) {
        auto r = gas_core::devices::csv_mapped::parse(text, mapping, 10800);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
    report(state, text.size(), rows);
}
BENCHMARK(BM_CsvMappedParse)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_CsvMappedReadFlight(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    // A different name from the BLV benchmark's file in the same folder, so neither overwrites the
    // other.
    const auto path = std::filesystem::temp_directory_path() / "gas_bench_devices" / "mapped.txt";
    const std::size_t bytes = gas_bench::write_mapped_log(path, rows, 42);
    // The profile wraps the mapping that describes the generated log, so the layout is given to
    // the reader rather than searched for.
    const gas_core::DeviceProfile profile{"csv-1", "mapped", gas_core::Format::csv(gas_bench::mapped_log_mapping()),
                                          180};
    for (auto _ : state) {
        auto f = gas_core::devices::read_flight(path, profile);
        if (!f) state.SkipWithError(f.error().message().c_str());
        benchmark::DoNotOptimize(f);
    }
    report(state, bytes, rows);
}
BENCHMARK(BM_CsvMappedReadFlight)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
