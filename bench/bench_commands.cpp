// The analysis of a large survey, 10 flights of 20,000 readings each: the whole
// survey_analyze command on a stored survey (logs parsed again, analysis, JSON text), and the
// JSON text alone (streamed points against the record writers' JSON tree). Then the route
// commands on a site with a route of a million vertices, beside the same site without it, and
// on a site with a pipeline of 90 lines of 100,000 vertices imported from a KMZ.

#include "helpers_logs.hpp"
#include "helpers_routes.hpp"

#include <gas_app/program.hpp>
#include <gas_app/runtime.hpp>
#include <gas_app/state.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/analysis/answer.hpp>
#include <gas_core/analysis/codecs.hpp>
#include <gas_core/devices/devices.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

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
        state.PauseTiming();
        auto copy = a;  // the command hands its own analysis over
        state.ResumeTiming();
        auto text = gas_core::analysis::write_answer(std::move(copy));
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

// ---- the whole command -------------------------------------------------------------------

// Runs each task at once on the caller's thread, so that the benchmark's CPU time is the
// command's own (the machine may be busy with other work; wall time then says little).
class InlineRuntime final : public gas_app::Runtime {
public:
    bool spawn(std::function<void()> task) override {
        task();
        return true;
    }
};

class BenchShell final : public gas_app::Shell {
public:
    bool emit(std::string_view, std::string) noexcept override { return true; }
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
    std::string version() const override { return "0.1.1"; }
    gas_app::Runtime& runtime() override { return runtime_; }

private:
    InlineRuntime runtime_;
};

// The bench's folder, removed at the end (declared first in StoredSurvey, so removed last).
struct TempRoot {
    std::filesystem::path path;
    TempRoot() = default;
    TempRoot(TempRoot&& o) noexcept : path(std::exchange(o.path, {})) {}
    ~TempRoot() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

struct StoredSurvey {
    TempRoot temp;
    std::filesystem::path root;
    std::unique_ptr<BenchShell> shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;
    gas_core::json::Json args;
};

StoredSurvey& stored_survey() {
    static StoredSurvey s = [] {
        using gas_core::json::Json;
        StoredSurvey out;
        out.root = std::filesystem::temp_directory_path() / ("gas-bench-commands-" + std::to_string(::getpid()));
        out.temp.path = out.root;
        std::filesystem::remove_all(out.root);
        const gas_app::DataFolder data(out.root / "data");
        out.shell = std::make_unique<BenchShell>();
        out.state = std::move(*gas_app::AppState::create(data));
        out.table = gas_app::program_table(*out.shell, data, out.state.get());
        auto site = Json::parse(*out.table->call("object_create", {{"name", "bench"}}));
        auto survey = Json::parse(
            *out.table->call("survey_create", {{"objectId", site["id"]}, {"date", "2024-05-17"}, {"title", "bench"}}));
        Json files = Json::array();
        for (std::size_t i = 0; i < kFlights; ++i) {
            auto p = out.root / "logs" / ("flight-" + std::to_string(i) + ".csv");
            gas_bench::write_blv_log(p, kRows, 100 + i);
            files.push_back(p.string());
        }
        auto imported = out.table->call(
            "survey_import", {{"request", {{"object_id", site["id"]}, {"survey_id", survey["id"]}, {"files", files}}}});
        if (!imported) std::fprintf(stderr, "import failed: %s\n", imported.error().message().c_str());
        out.args = {{"objectId", site["id"]}, {"surveyId", survey["id"]}};
        return out;
    }();
    return s;
}

// One command called over and over; the answer's size is reported beside the time.
void run_command(benchmark::State& state, gas_app::CommandTable& table, const char* name,
                 const gas_core::json::Json& args) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto answer = table.call(name, args);
        if (!answer) {
            state.SkipWithError(answer.error().message().c_str());
            break;
        }
        bytes = answer->size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SurveyAnalyzeCommand(benchmark::State& state) {
    auto& s = stored_survey();
    run_command(state, *s.table, "survey_analyze", s.args);
}
BENCHMARK(BM_SurveyAnalyzeCommand)->Unit(benchmark::kMillisecond);

// The parts of the command, to see where its time goes.
void BM_SurveyLoadFlights(benchmark::State& state) {
    auto& s = stored_survey();
    auto survey = *s.state->store.survey(s.args["objectId"].get<std::string>(), s.args["surveyId"].get<std::string>());
    for (auto _ : state) benchmark::DoNotOptimize(s.state->store.load_flights(survey));
}
BENCHMARK(BM_SurveyLoadFlights)->Unit(benchmark::kMillisecond);

void BM_SurveyAnalyzeOnly(benchmark::State& state) {
    auto& s = stored_survey();
    auto survey = *s.state->store.survey(s.args["objectId"].get<std::string>(), s.args["surveyId"].get<std::string>());
    for (auto _ : state) benchmark::DoNotOptimize(gas_core::analysis::analyze(s.state->store, survey));
}
BENCHMARK(BM_SurveyAnalyzeOnly)->Unit(benchmark::kMillisecond);

// ---- a site with a route of a million vertices ------------------------------------------

// Two sites with one small flight each, the second with a route stored (a million vertices
// in Gauss-Kruger zone 7 from a shapefile, or the pipeline from a KMZ): the route commands on
// each, so that the difference is the route's own cost. The route's file stays for the
// import command.
struct RouteSites {
    TempRoot temp;
    std::unique_ptr<BenchShell> shell;
    std::unique_ptr<gas_app::AppState> state;
    std::unique_ptr<gas_app::CommandTable> table;
    gas_core::json::Json without_route;  // {objectId, surveyId}
    gas_core::json::Json with_route;
    gas_core::json::Json import_args;  // track_import of the route into the first site
};

const gas_core::json::Json kRouteOptions = {{"crs", {{"kind", "gauss_kruger"}, {"datum", "sk42"}, {"zone", nullptr}}},
                                            {"swap_axes", false}};

RouteSites make_route_sites(const char* kind, const char* file_name, const std::string& route_bytes) {
    using gas_core::json::Json;
    RouteSites out;
    const auto root =
        std::filesystem::temp_directory_path() / ("gas-bench-" + std::string(kind) + "-" + std::to_string(::getpid()));
    out.temp.path = root;
    std::filesystem::remove_all(root);
    const gas_app::DataFolder data(root / "data");
    out.shell = std::make_unique<BenchShell>();
    out.state = std::move(*gas_app::AppState::create(data));
    out.table = gas_app::program_table(*out.shell, data, out.state.get());
    const auto route = root / file_name;
    (void)gas_core::files::write_in_place(route, route_bytes);
    const auto log = root / "logs" / "flight.csv";
    gas_bench::write_blv_log(log, 2'000, 7);
    for (int with = 0; with < 2; ++with) {
        auto site = Json::parse(*out.table->call("object_create", {{"name", with ? "with" : "without"}}));
        auto survey = Json::parse(
            *out.table->call("survey_create", {{"objectId", site["id"]}, {"date", "2024-05-17"}, {"title", "bench"}}));
        (void)out.table->call(
            "survey_import",
            {{"request",
              {{"object_id", site["id"]}, {"survey_id", survey["id"]}, {"files", Json::array({log.string()})}}}});
        Json args = {{"objectId", site["id"]}, {"surveyId", survey["id"]}};
        if (with) {
            auto added = out.table->call(
                "track_import", {{"objectId", site["id"]}, {"path", route.string()}, {"options", kRouteOptions}});
            if (!added) std::fprintf(stderr, "route import failed: %s\n", added.error().message().c_str());
            out.with_route = args;
        } else {
            out.without_route = args;
            out.import_args = {{"objectId", site["id"]}, {"path", route.string()}, {"options", kRouteOptions}};
        }
    }
    return out;
}

RouteSites& route_sites() {
    static RouteSites s =
        make_route_sites("routes", "route.shp", gas_bench::shapefile(gas_bench::zone7_route(1'000'000)));
    return s;
}

RouteSites& pipeline_sites() {
    static RouteSites s = make_route_sites("pipeline", "pipeline.kmz",
                                           gas_bench::kmz(gas_bench::kml_lines(gas_bench::pipeline(90, 100'000))));
    return s;
}

gas_core::json::Json site_only(const gas_core::json::Json& args) { return {{"objectId", args["objectId"]}}; }

void BM_TracksListWithoutRoute(benchmark::State& state) {
    run_command(state, *route_sites().table, "tracks_list", site_only(route_sites().without_route));
}
void BM_TracksListWithRoute(benchmark::State& state) {
    run_command(state, *route_sites().table, "tracks_list", site_only(route_sites().with_route));
}
void BM_SurveyAnalyzeWithoutRoute(benchmark::State& state) {
    run_command(state, *route_sites().table, "survey_analyze", route_sites().without_route);
}
void BM_SurveyAnalyzeWithRoute(benchmark::State& state) {
    run_command(state, *route_sites().table, "survey_analyze", route_sites().with_route);
}
BENCHMARK(BM_TracksListWithoutRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksListWithRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyAnalyzeWithoutRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyAnalyzeWithRoute)->Unit(benchmark::kMillisecond);

// The import command of the route's file: reading, conversion, the stored record by the safe
// write and the answer. The stored track is deleted between runs, outside the timing.
void import_command(benchmark::State& state, RouteSites& s) {
    for (auto _ : state) {
        auto answer = s.table->call("track_import", s.import_args);
        if (!answer) {
            state.SkipWithError(answer.error().message().c_str());
            break;
        }
        state.PauseTiming();
        // {"kind":"added","track":{"id":"t...": the id, without reading the whole answer.
        const auto at = answer->find("\"id\":\"") + 6;
        const std::string id = answer->substr(at, answer->find('"', at) - at);
        (void)s.table->call("track_delete", {{"objectId", s.import_args["objectId"]}, {"trackId", id}});
        state.ResumeTiming();
    }
}
void BM_TrackImportCommand(benchmark::State& state) { import_command(state, route_sites()); }
BENCHMARK(BM_TrackImportCommand)->Unit(benchmark::kMillisecond);

// The pipeline: 9 million vertices in 90 lines, a KMZ of a 252 MB document.
void BM_TrackImportPipelineCommand(benchmark::State& state) { import_command(state, pipeline_sites()); }
void BM_TracksListWithPipeline(benchmark::State& state) {
    run_command(state, *pipeline_sites().table, "tracks_list", site_only(pipeline_sites().with_route));
}
void BM_SurveyAnalyzeWithPipeline(benchmark::State& state) {
    run_command(state, *pipeline_sites().table, "survey_analyze", pipeline_sites().with_route);
}
BENCHMARK(BM_TrackImportPipelineCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksListWithPipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyAnalyzeWithPipeline)->Unit(benchmark::kMillisecond);

}  // namespace
