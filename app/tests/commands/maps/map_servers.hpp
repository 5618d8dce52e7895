/*
 * Gives the network tests one shared set of archives, certificates and servers, and each test a
 * maps folder of its own. The first call of world() writes the archives and starts the servers. A
 * Folder then points its Maps at the chosen addresses and writes a catalog with digests taken from
 * the served files. Downloads report their progress to the Recorder, and tests compare those
 * events and the files in the folder with World's bytes.
 */
#pragma once
// The loopback servers of the maps commands' network tests and a maps folder talking to
// them: nginx for what a sound server does, the project's fault server for what a broken
// one does. The servers start once for the whole test program.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/catalog.hpp>
#include <gas_app/commands/maps/download.hpp>
#include <gas_app/maps_state.hpp>
#include <gas_app/shell.hpp>

#include <calvetrum_maps/net/digest.hpp>
#include <pmtiles_writer.hpp>

#include "support/fixtures.hpp"
#include "support/loopback_servers.hpp"

#include <gas_core/base/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace gas_app::commands::maps::fixtures {

namespace fs = std::filesystem;
namespace loopback = gas_test::loopback;

// The process id keeps test programs that run at the same time apart. Anything left by an earlier
// process with the same id is deleted first.
inline const fs::path& scratch() {
    static const fs::path p = [] {
        auto d = fs::temp_directory_path() / ("calvetrum-maps-net-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return p;
}

// An archive of `bytes` bytes or a little more: one incompressible tile of that size.
inline std::string archive(std::size_t bytes, unsigned seed) {
    // A fixed seed gives the same bytes in every run, so sizes and digests are repeatable.
    std::mt19937 g(seed);
    std::string tile(bytes, '\0');
    for (auto& c : tile) c = static_cast<char>(g());
    calvetrum_maps::writer::Options o;
    o.bounds = std::array<double, 4>{37, 55, 38, 56};
    return calvetrum_maps::writer::write_archive({{8, 154, 79, tile}}, o);
}

// The file must exist and be readable, since the result is dereferenced directly.
inline std::string sha256_of(const fs::path& p) { return *calvetrum_maps::sha256_file(p); }

// The servers and the files they serve, once for the whole suite.
struct World {
    // Destroyed last, once the servers have stopped.
    struct Remover {
        // scratch() finishes its own static before World is complete, so its path outlives World
        // and can still be used here. The error_code form keeps remove_all from throwing in a
        // destructor.
        ~Remover() {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        }
    } remover;
    fs::path root = scratch() / "www";
    // The comma expression creates the directory before its path is handed on; nginx below does
    // the same. Members are initialized from top to bottom, so certificates and files are ready
    // before the servers start.
    loopback::Certificates certs{(fs::create_directories(scratch() / "tls"), scratch() / "tls")};
    std::string small = archive(40'000, 1), large = archive(3'000'000, 2);
    fs::path small_file = gas_test::put_file(root / "maps" / "small.pmtiles", small);
    fs::path large_file = gas_test::put_file(root / "maps" / "large.pmtiles", large);
    // Bytes that no archive reader opens, served under a catalog digest that matches them.
    std::string junk = std::string(50'000, 'j');
    fs::path junk_file = gas_test::put_file(root / "maps" / "junk.pmtiles", junk);
    loopback::Nginx nginx{(fs::create_directories(scratch() / "nginx"), scratch() / "nginx"), certs, root};
    loopback::FaultServer faults{certs, root};
};
inline World& world() {
    // Built on first use. The check after it runs on every call, so each test that needs the
    // servers reports that they are missing.
    static World w;
    EXPECT_TRUE(w.certs.made && w.nginx.started() && w.faults.started()) << "the loopback servers did not start";
    return w;
}

// The lock is needed because a download may emit from another thread while the test polls count().
class Recorder final : public Shell {
public:
    bool emit(std::string_view event, std::string payload) noexcept override {
        std::lock_guard lock(m_);
        events.push_back({std::string(event), std::move(payload)});
        return true;
    }
    std::optional<fs::path> resource_dir() const override { return std::nullopt; }
    std::string version() const override { return "0"; }
    // No test here may need the runtime; a call ends the program at once.
    Runtime& runtime() override { std::abort(); }
    std::vector<std::uint64_t> received() {
        std::lock_guard lock(m_);
        std::vector<std::uint64_t> out;
        // Expects progress events only: at() throws for a payload without received.
        for (const auto& [e, p] : events) out.push_back(gas_core::json::parse(p)->at("received").get<std::uint64_t>());
        return out;
    }
    std::size_t count() {
        std::lock_guard lock(m_);
        return events.size();
    }
    // Tests read and clear this directly, without the lock, which is sound only while no download
    // is running.
    std::vector<std::pair<std::string, std::string>> events;

private:
    std::mutex m_;
};

// One maps folder with its own catalog, talking to the given servers.
struct Folder {
    // Must stay before maps, whose constructor reads this member after the argument has been moved
    // into it.
    fs::path folder;
    Maps maps;
    Recorder shell;
    explicit Folder(std::vector<std::string> servers, std::chrono::seconds stall = std::chrono::seconds(60),
                    fs::path at = fresh())
        : folder(std::move(at)), maps(Maps::Paths{std::nullopt, folder}) {
        Network n;
        n.servers = std::move(servers);
        n.client.ca_file = world().certs.ca;
        n.client.stall_timeout = stall;
        maps.set_network(n);
        catalog({region("small", "small.pmtiles", world().small), region("large", "large.pmtiles", world().large),
                 region("junk", "junk.pmtiles", world().junk)});
    }
    static fs::path fresh() {
        static int n = 0;
        auto p = scratch() / ("folder-" + std::to_string(n++));
        fs::create_directories(p);
        return p;
    }
    static CatalogRegion region(std::string id, std::string file, const std::string& bytes) {
        CatalogRegion r{id, "Регион " + id, "Округ", file, bytes.size(), {}, {37, 55, 38, 56}};
        // The digest comes from the file on the server, while size comes from bytes. A file that
        // cannot be read gives an empty digest.
        r.sha256 = calvetrum_maps::sha256_file(world().root / "maps" / file).value_or("");
        return r;
    }
    // Tests may call this again at any time: the next download goes by the new text.
    void catalog(std::vector<CatalogRegion> regions) {
        Catalog c{"9999-12-31", std::move(regions)};
        gas_test::put_file(folder / "catalog.json", gas_core::json::write_compact(gas_core::json::to_json(c)));
    }
    fs::path part(const std::string& id) const { return folder / (id + ".part"); }
    fs::path installed(const std::string& id) const { return folder / (id + ".pmtiles"); }
    gas_core::Result<MapsState> download(const std::string& id) { return download_region(maps, shell, id); }
    void change(const std::function<void(Network&)>& edit) {
        auto n = maps.network();
        edit(n);
        maps.set_network(n);
    }
    // The fixed word for success makes an unexpected success readable in a failed comparison.
    std::string failure(const std::string& id) {
        auto r = download(id);
        return r ? std::string("(success)") : r.error().message();
    }
    // Goes by the store's list, so files placed by hand appear only after a rescan.
    bool listed(const std::string& id) const {
        for (const auto& r : maps.store().installed())
            if (r.id == id) return true;
        return false;
    }
};

inline std::string nginx() { return world().nginx.base(); }

}  // namespace gas_app::commands::maps::fixtures
