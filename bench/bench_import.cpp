// The batch import against a plain recursive copy of the same files.
//
// A memory card of 20 BLV logs of 100,000 rows and 500 photos of 5 MB each (names carrying
// shooting times inside the flights) is generated once in the temporary folder; then
//   CopyTree*/0    runs `cp -r` of the card (or of its logs or photos) into a scratch folder,
//   CopyTree*/1    the same followed by `sync`,
//   Import         collects the card and imports it into a fresh survey,
//   ImportLogs     imports only the logs,
//   ImportPhotos   imports only the photos, into a survey whose flights are already stored,
//   ImportLogsAgain  imports the logs into a survey that holds them already (the repair of
//                  an import cut short: every log is found loaded and none is copied),
//   ImportMappedLogs/0  imports 20 column-mapped logs with their profile chosen,
//   ImportMappedLogs/1  the same without a chosen profile, the fitting layout the last of
//                  ten saved ones tried,
// each reporting bytes per second over the card's (or the photos') size. Every timed run
// writes to a fresh folder that is removed, untimed, afterwards. For the figure of the import
// beside the copy, run the two interleaved:
//   bench_import --benchmark_filter='CopyTreeCard/1|BM_Import/' --benchmark_enable_random_interleaving=true
//
//   OneMoreLog/N/K imports one more 100,000-row log into a survey that already holds N flights
// (logs of the same size); with K = 0 the spans the store keeps beside the survey are removed,
// untimed, before every run, so that every stored log is read again as when none are kept:
//   bench_import --benchmark_filter=OneMoreLog

#include <gas_core/devices/devices.hpp>
#include <gas_core/import/import.hpp>
#include <gas_core/store/store.hpp>

#include "helpers_logs.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace gas_core;

namespace {

constexpr std::size_t kLogs = 20;
constexpr std::size_t kRowsPerLog = 100'000;
constexpr std::size_t kPhotos = 500;
constexpr std::size_t kPhotoBytes = 5u << 20;

using gas_bench::write_blv_log;

struct Card {
    fs::path root;  // scratch root of the whole benchmark
    fs::path card;  // the "memory card": logs/ and photos/
    std::uint64_t bytes = 0;
    std::uint64_t photo_bytes = 0;
    std::vector<fs::path> logs;
    std::vector<fs::path> photos;
    std::vector<fs::path> mapped;  // outside the card: column-mapped logs
    std::uint64_t mapped_bytes = 0;
};

// "%Y%m%d%H%M%S" of a UTC instant on a clock `offset_seconds` east of UTC.
std::string local_stamp(const Instant& utc, std::int32_t offset_seconds) {
    const CivilTime t = to_civil(utc.plus_seconds(offset_seconds));
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", t.date.year, t.date.month, t.date.day, t.hour, t.minute,
                       t.second);
}

Card make_card() {
    Card c;
    c.root = fs::temp_directory_path() / "gas-bench-import";
    fs::remove_all(c.root);
    c.card = c.root / "card";
    std::vector<devices::Flight> flights;
    for (std::size_t i = 0; i < kLogs; ++i) {
        const fs::path p = c.card / "logs" / fmt::format("flight{:02}.csv", i + 1);
        c.bytes += write_blv_log(p, kRowsPerLog, 1000 + i);
        c.logs.push_back(p);
        auto f = devices::read_flight(p, devices::DeviceProfile::blv_ch4_400());
        if (!f) throw std::runtime_error("generated log does not read: " + f.error().message());
        flights.push_back(std::move(*f));
    }
    // Photo names on the detector's clock, spread over the flights' readings.
    const std::int32_t offset = *devices::DeviceProfile::blv_ch4_400().offset();
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string bytes(kPhotoBytes, '\0');
    for (std::size_t i = 0; i < kPhotos; ++i) {
        const auto& flight = flights[i % flights.size()];
        const Instant from = *flight.started();
        const std::int64_t span = std::max<std::int64_t>(1, flight.ended()->seconds - from.seconds);
        const Instant at = from.plus_seconds(static_cast<std::int64_t>(i * 7919) % span);
        // Incompressible content behind a JPEG start marker.
        for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(&bytes[k], &state, 8);
        }
        bytes[0] = '\xFF';
        bytes[1] = '\xD8';
        const fs::path p = c.card / "photos" / fmt::format("DJI_{}_{:04}.JPG", local_stamp(at, offset), i + 1);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        c.photos.push_back(p);
        c.bytes += bytes.size();
        c.photo_bytes += bytes.size();
    }
    for (std::size_t i = 0; i < kLogs; ++i) {
        const fs::path p = c.root / "mapped" / fmt::format("log{:02}.txt", i + 1);
        c.mapped_bytes += gas_bench::write_mapped_log(p, kRowsPerLog, 2000 + i);
        c.mapped.push_back(p);
    }
    return c;
}

// Removes the generated card when the program ends: it takes a few gigabytes.
struct CardCleanup {
    fs::path root;
    ~CardCleanup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const Card& card() {
    static const Card c = make_card();
    static const CardCleanup cleanup{c.root};
    return c;
}

struct Target {
    Store store;
    Survey survey;
};

Target fresh_survey(const fs::path& root) {
    fs::remove_all(root);
    auto store = Store::open(root);
    if (!store) throw std::runtime_error(store.error().message());
    auto site = store->create_object("Bench");
    auto survey = store->create_survey(site->id, Date{2026, 6, 25}, "", {});
    if (!survey) throw std::runtime_error(survey.error().message());
    return Target{std::move(*store), std::move(*survey)};
}

// `cp -r`, and with `synced` followed by `sync`, so that the copy is on the disk when the
// time is taken, as the import's copies are (each is flushed before its rename).
void copy_tree(benchmark::State& state, const fs::path& source, std::uint64_t bytes, bool synced) {
    const fs::path target = card().root / "cp-target";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        if (synced && std::system("sync") != 0) state.SkipWithError("sync failed");
        state.ResumeTiming();
        const std::string cmd =
            fmt::format("cp -r '{}' '{}'{}", source.string(), target.string(), synced ? " && sync" : "");
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    fs::remove_all(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_CopyTreeCard(benchmark::State& state) { copy_tree(state, card().card, card().bytes, state.range(0) != 0); }
void BM_CopyTreePhotos(benchmark::State& state) {
    copy_tree(state, card().card / "photos", card().photo_bytes, state.range(0) != 0);
}
void BM_CopyTreeLogs(benchmark::State& state) {
    copy_tree(state, card().card / "logs", card().bytes - card().photo_bytes, state.range(0) != 0);
}

void BM_Import(benchmark::State& state) {
    const fs::path root = card().root / "store";
    import::ImportReport last;
    for (auto _ : state) {
        state.PauseTiming();
        Target t = fresh_survey(root);
        // As before the copy: the removal of the last run's files is on the disk before the
        // time starts, so that the first flush of the import does not wait for it.
        if (std::system("sync") != 0) state.SkipWithError("sync failed");
        state.ResumeTiming();
        auto found = import::collect(card().card);
        if (!found) {
            state.SkipWithError(found.error().text.c_str());
            break;
        }
        auto report = import::import(t.store, t.survey, found->logs, found->photos, std::nullopt, {});
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            break;
        }
        last = std::move(*report);
    }
    fs::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>(card().bytes * state.iterations()));
    state.counters["flights"] = static_cast<double>(last.flights.size());
    state.counters["photos_added"] = static_cast<double>(last.photos_added);
}

void BM_ImportLogs(benchmark::State& state) {
    const fs::path root = card().root / "store";
    for (auto _ : state) {
        state.PauseTiming();
        Target t = fresh_survey(root);
        state.ResumeTiming();
        auto report = import::import(t.store, t.survey, card().logs, {}, std::nullopt, {});
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            break;
        }
    }
    fs::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>((card().bytes - card().photo_bytes) * state.iterations()));
}

void BM_ImportPhotos(benchmark::State& state) {
    const fs::path root = card().root / "store";
    std::uint64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Target t = fresh_survey(root);
        auto logs = import::import(t.store, t.survey, card().logs, {}, std::nullopt, {});
        if (!logs) {
            state.SkipWithError(logs.error().message().c_str());
            break;
        }
        state.ResumeTiming();
        auto report = import::import(t.store, t.survey, {}, card().photos, std::nullopt, {});
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            break;
        }
        added = report->photos_added;
    }
    fs::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>(card().photo_bytes * state.iterations()));
    state.counters["photos_added"] = static_cast<double>(added);
}

void BM_ImportLogsAgain(benchmark::State& state) {
    const fs::path root = card().root / "store";
    import::ImportReport last;
    for (auto _ : state) {
        state.PauseTiming();
        Target t = fresh_survey(root);
        auto first = import::import(t.store, t.survey, card().logs, {}, std::nullopt, {});
        if (!first) {
            state.SkipWithError(first.error().message().c_str());
            break;
        }
        state.ResumeTiming();
        auto report = import::import(t.store, t.survey, card().logs, {}, std::nullopt, {});
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            break;
        }
        last = std::move(*report);
    }
    fs::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>((card().bytes - card().photo_bytes) * state.iterations()));
    state.counters["flights"] = static_cast<double>(last.flights.size());
}

// Saved layouts of other detectors, newest first, and the one that reads the logs last.
std::vector<devices::DeviceProfile> saved_layouts() {
    std::vector<devices::DeviceProfile> out;
    for (int i = 0; i < 9; ++i) {
        CsvMapping other = gas_bench::mapped_log_mapping();
        other.time_format = i % 2 ? "%Y-%m-%d %H:%M:%S" : "%d/%m/%Y %H:%M:%S";
        other.skip_rows = static_cast<std::uint64_t>(i % 3);
        out.push_back(devices::DeviceProfile{fmt::format("csv-{}", i), "other", devices::Format::csv(other), 180});
    }
    out.push_back(
        devices::DeviceProfile{"csv-fits", "mapped", devices::Format::csv(gas_bench::mapped_log_mapping()), 180});
    return out;
}

void BM_ImportMappedLogs(benchmark::State& state) {
    const fs::path root = card().root / "store";
    const auto layouts = saved_layouts();
    const bool tried = state.range(0) != 0;
    std::optional<devices::DeviceProfile> chosen;
    if (!tried) chosen = layouts.back();
    import::ImportReport last;
    for (auto _ : state) {
        state.PauseTiming();
        Target t = fresh_survey(root);
        state.ResumeTiming();
        auto report = import::import(t.store, t.survey, card().mapped, {}, chosen, {},
                                     tried ? layouts : std::vector<devices::DeviceProfile>{});
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            break;
        }
        last = std::move(*report);
    }
    fs::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>(card().mapped_bytes * state.iterations()));
    state.counters["flights"] = static_cast<double>(last.flights.size());
}

// Logs only (no photos): the stored flights and the one more log.
struct LogSet {
    fs::path root;
    std::vector<fs::path> stored;  // kLogs logs, imported again and again for more flights
    fs::path more;
};

const LogSet& log_set() {
    static const LogSet set = [] {
        LogSet s;
        s.root = fs::temp_directory_path() / "gas-bench-one-more";
        fs::remove_all(s.root);
        for (std::size_t i = 0; i < kLogs; ++i) {
            s.stored.push_back(s.root / "logs" / fmt::format("flight{:02}.csv", i + 1));
            write_blv_log(s.stored.back(), kRowsPerLog, 2000 + i);
        }
        s.more = s.root / "more" / "more.csv";
        write_blv_log(s.more, kRowsPerLog, 3000);
        return s;
    }();
    static const CardCleanup cleanup{set.root};
    return set;
}

void BM_OneMoreLog(benchmark::State& state) {
    const auto flights = static_cast<std::size_t>(state.range(0));
    const bool spans_kept = state.range(1) != 0;
    const LogSet& logs = log_set();
    const fs::path root = logs.root / "store";
    Target t = fresh_survey(root);
    for (std::size_t done = 0; done < flights; done += kLogs) {
        const std::vector<fs::path> part(
            logs.stored.begin(), logs.stored.begin() + static_cast<std::ptrdiff_t>(std::min(kLogs, flights - done)));
        if (auto stored = import::import(t.store, t.survey, part, {}, std::nullopt, {}); !stored) {
            state.SkipWithError(stored.error().message().c_str());
            return;
        }
    }
    const Survey before = t.survey;
    const fs::path dir = *t.store.survey_dir(before.object_id, before.id);
    for (auto _ : state) {
        state.PauseTiming();
        if (!spans_kept) fs::remove(dir / "flight-spans.txt");
        Survey survey = before;
        state.ResumeTiming();
        auto report = import::import(t.store, survey, {logs.more}, {}, std::nullopt, {});
        state.PauseTiming();
        if (!report || survey.flights.size() != flights + 1) {
            state.SkipWithError(report ? "the log was not listed" : report.error().message().c_str());
            break;
        }
        // Back to the survey as it was, for the next run.
        (void)t.store.save_survey(before);
        fs::remove(dir / "raw" / "more.csv");
        state.ResumeTiming();
    }
    fs::remove_all(root);
}

}  // namespace

#define GAS_ONCE(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
GAS_ONCE(BM_CopyTreeCard)->Arg(0)->Arg(1);
GAS_ONCE(BM_Import);
GAS_ONCE(BM_CopyTreeLogs)->Arg(0)->Arg(1);
GAS_ONCE(BM_ImportLogs);
GAS_ONCE(BM_CopyTreePhotos)->Arg(0)->Arg(1);
GAS_ONCE(BM_ImportPhotos);
GAS_ONCE(BM_ImportLogsAgain);
GAS_ONCE(BM_ImportMappedLogs)->Arg(0)->Arg(1);
BENCHMARK(BM_OneMoreLog)
    ->ArgsProduct({{0, 20, 100}, {0, 1}})
    ->ArgNames({"flights", "kept"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
