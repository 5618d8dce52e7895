// Listing a large store: 1,000 sites with 20 surveys each, every record read anew per call.

#include <gas_core/base/files.hpp>
#include <gas_core/store/record_files.hpp>
#include <gas_core/store/store.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace gas_core;

namespace {

// A folder finished by an earlier run is reused whatever these counts are, so delete
// gas-bench-store after changing either one.
constexpr int kSites = 1000;
constexpr int kSurveysPerSite = 20;

// Builds the store once per process in the temporary folder; records as the store writes them.
const store::Store& big_store() {
    // The folder is filled before the second static opens it; later calls skip both initialisers.
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / "gas-bench-store";
        // Building takes a while (every record is flushed to disk); a complete store is reused.
        if (fs::exists(dir / "complete")) return dir;
        // A folder without the marker comes from a build that stopped midway, so it is cleared and
        // rebuilt from nothing.
        fs::remove_all(dir);
        store::Store s = *store::Store::open(dir);
        for (int i = 0; i < kSites; ++i) {
            store::SiteObject site;
            site.id = "o" + std::to_string(100000 + i);
            // 7919 and 1000 share no factor, so the numbers are a permutation of 0 to 999 out of
            // id order: i = 1 gives 919, i = 2 gives 838.
            site.name = "Объект " + std::to_string((i * 7919) % kSites);
            site.location = "Московская область, км " + std::to_string(i);
            site.created = Instant{1741947302 + i, 123000000};
            (void)store::write_json(*s.object_dir(site.id) / "object.json", site);
            for (int k = 0; k < kSurveysPerSite; ++k) {
                store::Survey survey;
                survey.id = "s" + std::to_string(100000 + k);
                survey.object_id = site.id;
                // k stays below 20, so the day exists in any month: k = 19 gives 2025-08-20.
                survey.date = Date{2025, static_cast<std::uint32_t>(1 + k % 12), static_cast<std::uint32_t>(1 + k)};
                survey.title = "Обследование " + std::to_string(k);
                survey.created = Instant{1741947302 + k, 0};
                survey.photos = {"DJI_20250314100001.JPG", "DJI_20250314100002.JPG"};
                survey.flights.push_back(
                    store::FlightFile{"log.csv", "/media/card/log.csv", devices::DeviceProfile::blv_ch4_400()});
                survey.details.customer = "ООО «Заказчик»";
                (void)s.save_survey(survey);
            }
        }
        (void)files::write_in_place(dir / "complete", "");
        return dir;
    }();
    static const store::Store s(root);
    return s;
}

void BM_ListStore(benchmark::State& state) {
    // Building or opening the store happens here, outside the timed loop.
    const auto& s = big_store();
    for (auto _ : state) {
        auto list = s.list();
        if (!list || list->size() != static_cast<std::size_t>(kSites)) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(list);
    }
    // One listing counts as 1,000 × 21 = 21,000 records, the site itself plus its 20 surveys.
    state.SetItemsProcessed(state.iterations() * kSites * (kSurveysPerSite + 1));
}
BENCHMARK(BM_ListStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
