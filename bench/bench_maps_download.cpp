// A regional map of 1 GB downloaded from a loopback nginx over HTTPS, beside `curl -o` of the
// same URL in the same run; then the file digest beside `sha256sum` on the same file. The
// counters give the rates, their ratios, the progress events of the whole command and the
// process's peak resident memory. The whole command ("ours") includes the digest of the
// finished file, read once more; "transfer" is the network part alone. A second case counts
// the progress events of a 200 kB map that the fault server sends one byte per TLS record.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/download.hpp>

#include <calvetrum_maps/net/digest.hpp>

#include <loopback_servers.hpp>

#include <gas_core/base/json.hpp>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
namespace loopback = gas_test::loopback;
using namespace gas_app::commands::maps;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSize = 1ull << 30;

// Counts the progress events and keeps the last one.
class Quiet final : public gas_app::Shell {
public:
    bool emit(std::string_view, std::string payload) noexcept override {
        ++events;
        last = std::move(payload);
        return true;
    }
    std::uint64_t events = 0;
    std::string last;
    std::optional<fs::path> resource_dir() const override { return std::nullopt; }
    std::string version() const override { return "0"; }
    gas_app::Runtime& runtime() override { std::abort(); }
};

double seconds_of(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The header of an archive of `kSize` bytes whose root directory is the one byte 0 (no
// tiles), the rest of the file its tile data; and that byte.
std::string empty_archive_head() {
    std::string h = "PMTiles";
    h.push_back(3);
    for (std::uint64_t v :
         {std::uint64_t{127}, std::uint64_t{1}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{128},
          std::uint64_t{0}, std::uint64_t{128}, kSize - 128, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}})
        for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    h += std::string("\0\x01\x01\x01\0\0", 6);
    h.append(127 - h.size() + 1, '\0');
    return h;
}

void BM_DownloadBesideCurl(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("calvetrum-bench-download-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "www" / "maps");
    fs::create_directories(dir / "tls");
    fs::create_directories(dir / "nginx");
    const fs::path source = dir / "www" / "maps" / "big.pmtiles";
    {
        // Bytes that do not repeat within any short window (the body is sent as is anyway),
        // behind the header of an archive without tiles, which the install opens.
        std::ofstream out(source, std::ios::binary);
        std::mt19937_64 g(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t written = 0; written < kSize; written += block.size() * 8) {
            for (auto& v : block) v = g();
            if (written == 0) std::memcpy(block.data(), empty_archive_head().data(), empty_archive_head().size());
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const std::string q = "'" + source.string() + "'";
    std::string expected;
    // Both digests read the file from the page cache (the first read warms it).
    (void)command_output("cat " + q + " > /dev/null");
    std::string ours_digest;
    const double digest_s = seconds_of([&] { ours_digest = calvetrum_maps::sha256_file(source).value_or(""); });
    const double sha256sum_s = seconds_of([&] { expected = command_output("sha256sum " + q).substr(0, 64); });

    loopback::Certificates certs(dir / "tls");
    loopback::Nginx nginx(dir / "nginx", certs, dir / "www");
    if (!certs.made || !nginx.started()) {
        state.SkipWithError("the loopback nginx did not start");
        return;
    }
    const fs::path folder = dir / "maps";
    fs::create_directories(folder);
    Catalog c{"9999-12-31", {{"big", "Большая", "Округ", "big.pmtiles", kSize, expected, {37, 55, 38, 56}}}};
    std::ofstream(folder / "catalog.json") << gas_core::json::write_compact(gas_core::json::to_json(c));

    double curl_s = 1e9, ours_s = 0, transfer_s = 1e9;
    bool ok = true;
    for (auto _ : state) {
        const std::string url = nginx.base() + "/maps/big.pmtiles";
        auto run_curl = [&] {
            curl_s = std::min(curl_s, seconds_of([&] {
                                  loopback::run("curl -s --cacert '" + certs.ca.string() + "' -o '" +
                                                (dir / "curl.out").string() + "' " + url);
                              }));
            fs::remove(dir / "curl.out");
        };
        Maps maps(Maps::Paths{std::nullopt, folder});
        Network n;
        n.servers = {nginx.base()};
        n.client.ca_file = certs.ca;
        maps.set_network(n);
        Quiet shell;
        // The transfer alone (into the part file), between two runs of curl.
        run_curl();
        {
            auto client = std::move(*gas_app::commands::maps::client(maps));
            std::atomic<bool> cancelled{false};
            transfer_s = seconds_of([&] {
                ok = fetch_part(*client, url, folder / "big.part", kSize, cancelled, [](std::uint64_t) {}).end ==
                     Fetch::End::complete;
            });
            fs::remove(folder / "big.part");
        }
        run_curl();
        // The whole command: the transfer, the digest of the finished file and the install.
        shell.events = 0;
        ours_s = seconds_of([&] { ok = ok && download_region(maps, shell, "big").has_value(); });
        state.counters["events"] = static_cast<double>(shell.events);
        ok = ok && shell.last.find("\"received\":" + std::to_string(kSize) + ",") != std::string::npos;
        fs::remove(folder / "big.pmtiles");
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(kSize) / (1 << 20);
    state.counters["curl_MBps"] = mb / curl_s;
    state.counters["ours_MBps"] = mb / ours_s;
    state.counters["ours_vs_curl"] = curl_s / ours_s;
    state.counters["transfer_vs_curl"] = curl_s / transfer_s;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["sha256sum_MBps"] = mb / sha256sum_s;
    state.counters["digest_MBps"] = mb / digest_s;
    state.counters["digest_vs_sha256sum"] = sha256sum_s / digest_s;
    if (!ok || ours_digest != expected) state.SkipWithError("the download or the digest failed");
    fs::remove_all(dir);
}
BENCHMARK(BM_DownloadBesideCurl)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EventsOfTinyRecords(benchmark::State& state) {
    constexpr std::uint64_t kSmall = 200'000;
    const fs::path dir = fs::temp_directory_path() / ("calvetrum-bench-tiny-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "www" / "maps");
    fs::create_directories(dir / "tls");
    const fs::path source = dir / "www" / "maps" / "small.pmtiles";
    {
        std::ofstream out(source, std::ios::binary);
        std::mt19937 g(3);
        for (std::uint64_t i = 0; i < kSmall; ++i) out.put(static_cast<char>(g()));
    }
    const std::string digest = calvetrum_maps::sha256_file(source).value_or("");
    loopback::Certificates certs(dir / "tls");
    loopback::FaultServer faults(certs, dir / "www");
    if (!certs.made || !faults.started()) {
        state.SkipWithError("the fault server did not start");
        return;
    }
    const fs::path folder = dir / "maps";
    fs::create_directories(folder);
    Catalog c{"9999-12-31", {{"small", "Малая", "Округ", "small.pmtiles", kSmall, digest, {37, 55, 38, 56}}}};
    std::ofstream(folder / "catalog.json") << gas_core::json::write_compact(gas_core::json::to_json(c));
    bool ok = true;
    Quiet shell;
    for (auto _ : state) {
        Maps maps(Maps::Paths{std::nullopt, folder});
        Network n;
        n.servers = {faults.base("tiny")};
        n.client.ca_file = certs.ca;
        maps.set_network(n);
        shell.events = 0;
        // Not an archive: the event count is what is measured, whatever the end.
        (void)download_region(maps, shell, "small");
        fs::remove(folder / "small.part");
        fs::remove(folder / "small.pmtiles");
    }
    ok = shell.last.find("\"received\":" + std::to_string(kSmall) + ",") != std::string::npos;
    state.counters["events"] = static_cast<double>(shell.events);
    if (!ok) state.SkipWithError("the last event does not carry the whole size");
    fs::remove_all(dir);
}
BENCHMARK(BM_EventsOfTinyRecords)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
