// gas_invoke --data DIR [--resources DIR] COMMAND [ARGS_JSON]
// gas_invoke --data DIR [--resources DIR] pmt PATH
//
// Runs one command against the data folder DIR exactly as the shell would: prints every
// event as {"event":NAME,"payload":...}, then {"ok":true,"value":...} or
// {"ok":false,"error":TEXT}. Exit code 0 on success, 1 on failure, 2 on a usage error.
// The pmt form fetches one map tile as the window would and prints the answer as
// {"status":N,"headers":{...},"body_base64":"..."}; the maps folder is DIR/maps and the
// overview map RESOURCES/maps/overview.pmtiles (the one the build made by default).
// Test-only: --map-server URL puts that base address in place of the built-in map server,
// --ca-file FILE trusts that certificate authority (the loopback test servers').
// Test-only: the command hold_write_lock {"objectId":..,"surveyId":..,"log":PATH} takes the
// write lock as a changing command does, stages the log's copy into the survey as an import
// does (objectId, surveyId and log may be left out), prints {"held":true} and keeps both
// until its standard input ends, so that a test can end the process right there.

#include "tool_shell.hpp"

#include <gas_app/commands/maps.hpp>
#include <gas_app/data_folder.hpp>
#include <gas_app/program.hpp>
#include <gas_app/schemes/pmt.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using gas_core::json::Json;
namespace fs = std::filesystem;

// Each event as its own line on the standard output, never two mixed.
void print_event(std::string line) {
    static std::mutex out;
    line += '\n';
    std::lock_guard lock(out);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

int usage(const std::string& why) {
    std::cerr << "gas_invoke: " << why << "\n"
              << "usage: gas_invoke --data DIR [--resources DIR] COMMAND [ARGS_JSON]\n";
    return 2;
}

// The arguments as UTF-8. On Windows the char arguments are in the ANSI code page, which
// cannot hold every name, so they are read again as UTF-16 from the command line.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; wide && i < n; ++i) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(len > 0 ? static_cast<std::size_t>(len - 1) : 0, '\0');
        if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, a.data(), len, nullptr, nullptr);
        out.push_back(std::move(a));
    }
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

std::string tile_answer_line(const gas_app::schemes::HttpResponse& r) {
    Json headers = Json::object();
    for (const auto& [name, value] : r.headers) headers[name] = value;
    return gas_core::json::write_compact(
        Json{{"status", r.status}, {"headers", std::move(headers)}, {"body_base64", base64(r.body)}});
}

void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const std::string& text) {
    print_line("{\"ok\":false,\"error\":" + gas_core::json::write_compact(Json(text)) + "}");
    return 1;
}

int hold_write_lock(gas_app::AppState& state, const Json& args) {
    auto hold = state.lock_writes();
    if (!hold) return fail(hold.error().message());
    gas_core::files::CopyBatch batch;
    if (args.contains("log")) {
        auto survey = state.store.survey(args.value("objectId", std::string()), args.value("surveyId", std::string()));
        if (!survey) return fail(survey.error().message());
        auto staged =
            state.store.stage_flight(*survey, gas_core::files::path_from_utf8(args.value("log", std::string())),
                                     gas_core::DeviceProfile::blv_ch4_400(), batch);
        if (!staged) return fail(staged.error().message());
    }
    print_line("{\"held\":true}");
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

}  // namespace

int main(int argc_in, char** argv_in) {
#ifdef _WIN32
    // The answer is UTF-8 bytes; text mode would add a carriage return before every line end.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::string> argv = arguments(argc_in, argv_in);
    const int argc = static_cast<int>(argv.size());
    std::optional<std::string> data;
    std::optional<std::string> resources;
    std::optional<std::string> map_server;
    std::optional<std::string> ca_file;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" || a == "--resources") {
            if (i + 1 >= argc) return usage(a + " needs a folder");
            (a == "--data" ? data : resources) = argv[++i];
        } else if (a == "--map-server" || a == "--ca-file") {
            if (i + 1 >= argc) return usage(a + " needs a value");
            (a == "--map-server" ? map_server : ca_file) = argv[++i];
        } else {
            rest.push_back(std::move(a));
        }
    }
    if (!data) return usage("--data is required");
    if (rest.empty() || rest.size() > 2) return usage("one command and at most one argument object");
    Json args = Json::object();
    if (rest.size() == 2 && rest[0] != "pmt") {
        auto parsed = gas_core::json::parse(rest[1]);
        if (!parsed) return usage("ARGS_JSON: " + parsed.error().message());
        if (!parsed->is_object()) return usage("ARGS_JSON must be a JSON object");
        args = std::move(*parsed);
    }

    const gas_app::DataFolder folder(gas_core::files::path_from_utf8(*data));
    gas_tools::ToolShell shell(resources ? gas_core::files::path_from_utf8(*resources) : fs::path(GAS_APP_RESOURCES),
                               print_event);
    if (rest[0] == "pmt") {
        if (rest.size() != 2) return usage("pmt needs one tile path");
        const gas_app::commands::maps::Maps maps(folder, shell);
        print_line(tile_answer_line(gas_app::schemes::tile_response(maps, rest[1])));
        return 0;
    }
    auto state = gas_app::AppState::create(folder);
    if (!state) return fail(state.error().message());
    if (rest[0] == "hold_write_lock") return hold_write_lock(**state, args);
    gas_app::commands::maps::Maps maps(folder, shell);
    if (map_server || ca_file) {
        auto network = maps.network();
        if (map_server) network.servers = {*map_server};
        if (ca_file) network.client.ca_file = gas_core::files::path_from_utf8(*ca_file);
        maps.set_network(std::move(network));
    }
    auto table = gas_app::program_table(shell, folder, state->get(), &maps);
    auto answer = table->call(rest[0], std::move(args));
    shell.wait();
    std::fflush(stdout);
    if (answer) {
        // In pieces: an answer may be hundreds of megabytes, not worth a copy.
        std::fputs("{\"ok\":true,\"value\":", stdout);
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        print_line("}");
        return 0;
    }
    return fail(answer.error().message());
}
