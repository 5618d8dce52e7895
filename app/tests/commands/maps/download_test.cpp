// The map server and the downloads against real servers on the loopback.

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/maps/download.hpp>
#include <gas_app/commands/maps/import.hpp>
#include <gas_app/commands/maps/state.hpp>

#include "commands/maps/files.hpp"
#include "map_servers.hpp"

#include <calvetrum_maps/net/http.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/base/text.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <future>
#include <sys/mount.h>
#include <sys/stat.h>
#include <mutex>
#include <random>

namespace gas_app::commands::maps {
namespace {

using gas_core::json::to_json;

using namespace fixtures;
namespace http = calvetrum_maps::http;
using gas_core::json::Json;

// Timeout and connect errors have fixed texts that drop the detail "x". The other kind appends its
// detail, so the HTTP library's own words reach the user.
TEST(MapServerTexts, NetworkTexts) {
    EXPECT_EQ(network_message({http::ErrorKind::timeout, "x"}),
              "Сервер не отвечает. Проверьте подключение к интернету.");
    EXPECT_EQ(network_message({http::ErrorKind::connect, "x"}),
              "Не удалось связаться с сервером. Проверьте подключение к интернету.");
    EXPECT_EQ(network_message({http::ErrorKind::other, "Failure when receiving data"}),
              "Ошибка связи с сервером: Failure when receiving data");
}

// The installed file is compared with the served one by digest, so a lost or doubled piece shows
// even when the progress events look right.
TEST(MapDownload, WholeFileWithEventsThenInstalled) {
    Folder f({nginx()});
    auto state = f.download("large");
    ASSERT_TRUE(state) << state.error().message();
    // listed asks the store and not the disk, so this also proves that the download registered the
    // new file by itself; no rescan is called here.
    EXPECT_TRUE(f.listed("large"));
    EXPECT_FALSE(fs::exists(f.part("large")));
    EXPECT_EQ(sha256_of(f.installed("large")), sha256_of(world().large_file));
    EXPECT_TRUE(state->downloading.empty());
    auto r = f.shell.received();
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    EXPECT_EQ(r.back(), world().large.size());
    EXPECT_EQ(f.shell.events.front().first, "maps:progress");
    EXPECT_TRUE(f.shell.events.front().second.starts_with(R"({"id":"large","received":)"));
    // The closing brace is part of the searched text: total must be the last field and the whole
    // number, not merely one that starts with the same digits.
    EXPECT_NE(f.shell.events.front().second.find(",\"total\":" + std::to_string(world().large.size()) + "}"),
              std::string::npos);
}

// The counterpart, a redirect to plain HTTP, ends in an error in FailuresAndWhatStaysBehind.
TEST(MapDownload, FollowsRedirectsToHttps) {
    Folder f({nginx() + "/tohttps"});
    ASSERT_TRUE(f.download("small"));
    EXPECT_EQ(sha256_of(f.installed("small")), sha256_of(world().small_file));
}

// A resumed download has to obey the server's answer: 206 continues after the kept bytes, 200
// sends the file from its start and the kept bytes must be dropped. Appending after a 200 would
// leave 10,000 junk bytes in front and fail the digest.
TEST(MapDownload, ResumesWith206AndRestartsOn200) {
    // Less than the small archive, which has at least 40,000 bytes, so something is left to
    // request.
    const std::size_t kept = 10'000;
    for (bool ranges : {true, false}) {
        Folder f({ranges ? nginx() : nginx() + "/norange"});
        // With ranges the kept bytes are the file's own; without, junk that must go.
        gas_test::put_file(f.part("small"), ranges ? world().small.substr(0, kept) : std::string(kept, 'x'));
        ASSERT_TRUE(f.download("small")) << ranges;
        EXPECT_EQ(sha256_of(f.installed("small")), sha256_of(world().small_file));
        auto r = f.shell.received();
        ASSERT_FALSE(r.empty());
        if (ranges) {
            // Progress counts the kept bytes too: the first event after a resume is already above
            // 10,000.
            EXPECT_GT(r.front(), kept);
        } else {
            // After a restart the count begins again from zero, so the junk is not included and no
            // event can go beyond the file's size.
            EXPECT_LE(r.front(), world().small.size());
        }
        EXPECT_EQ(r.back(), world().small.size());
    }
}

// While one thread downloads a map, a second download, an import and a removal of the same id are
// all refused, because each of them would touch the same files. After the cancel the part stays
// and a later download picks it up.
TEST(MapDownload, CancelKeepsThePartAndTheNextDownloadContinues) {
    Folder f({nginx() + "/slow"});
    // Runs on its own thread because the call blocks until the download ends; the cancel has to
    // come from this one. The first progress event, awaited below, shows that bytes are already in
    // the part.
    auto running = std::async(std::launch::async, [&] { return f.failure("large"); });
    while (f.shell.count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The refusal comes at once and leaves the running download alone, which is still listed as
    // downloading further down.
    EXPECT_EQ(f.failure("large"), "Эта карта уже скачивается.");
    EXPECT_EQ(import_maps(f.maps, {world().large_file.string()}).error().message(),
              "Не все карты удалось поставить:\nlarge.pmtiles: Эта карта уже скачивается.");
    EXPECT_EQ(remove_map(f.maps, "large").error().message(), "Эта карта уже скачивается.");
    EXPECT_EQ(state_of(f.maps).downloading, std::vector<std::string>{"large"});
    cancel(f.maps, "large");
    cancel(f.maps, "small");  // not downloading: nothing happens
    // get waits for the thread to finish. Only after that are the part's size and the downloading
    // list settled, and the recorder's events free to be cleared without its lock.
    EXPECT_EQ(running.get(), "Скачивание остановлено.");
    const auto kept = fs::file_size(f.part("large"));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, world().large.size());
    EXPECT_TRUE(state_of(f.maps).downloading.empty());

    // The slow address is replaced by the full-speed one in the same Maps, so the second download
    // meets the part the first one left.
    f.maps.set_network([&] {
        auto n = f.maps.network();
        n.servers = {nginx()};
        return n;
    }());
    f.shell.events.clear();
    ASSERT_TRUE(f.download("large"));
    // The events were cleared, so front is the first one of the second download. A value above
    // kept proves a resume and not a new start.
    EXPECT_GT(f.shell.received().front(), kept);
    EXPECT_EQ(sha256_of(f.installed("large")), sha256_of(world().large_file));
}

// Each case is one server setup, the start of the message it must give and whether a part may
// remain. Only the cut body leaves one: its bytes are good as far as they go, while an error page
// or too many bytes give nothing to continue from.
TEST(MapDownload, FailuresAndWhatStaysBehind) {
    struct Case {
        const char* what;
        std::vector<std::string> servers;
        std::string part;  // the part before the download
        std::string expected;
        bool part_after;
    };
    const std::string whole = world().small;
    // No server listens on a port that was just found free, so connecting fails immediately
    // instead of running into a timeout.
    const std::string refused = "https://127.0.0.1:" + std::to_string(loopback::free_port());
    const std::vector<Case> cases = {
        {"404", {nginx() + "/none"}, "", "Сервер ответил 404 Not Found на запрос карты.", false},
        {"599", {nginx() + "/s599"}, "", "Сервер ответил 599 <unknown status code> на запрос карты.", false},
        {"last address decides",
         {nginx() + "/none", refused},
         "",
         "Не удалось связаться с сервером. Проверьте подключение к интернету.",
         false},
        {"no addresses", {}, "", "Список адресов сервера пуст.", false},
        {"not a URL", {"no scheme"}, "", "Ошибка связи с сервером: ", false},
        {"redirect to plain HTTP", {nginx() + "/tohttp"}, "", "Ошибка связи с сервером: ", false},
        {"cut body", {world().faults.base("cut")}, "", "Ошибка связи с сервером: ", true},
        {"oversized body",
         {world().faults.base("oversize")},
         "",
         "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.",
         false},
    };
    for (const auto& c : cases) {
        Folder f(c.servers);
        if (!c.part.empty()) gas_test::put_file(f.part("small"), c.part);
        const auto got = f.failure("small");
        // Only the beginning is compared, as the texts for other network errors end in the HTTP
        // library's wording, which may differ between its versions.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what << ": " << got;
        EXPECT_EQ(fs::exists(f.part("small")), c.part_after) << c.what;
        EXPECT_FALSE(f.listed("small")) << c.what;
        // The server sends half of the body and hangs up. The message promises that the download
        // can go on, so the case continues it from a sound server and checks the joined file's
        // digest.
        if (std::string(c.what) == "cut body") {
            EXPECT_TRUE(got.ends_with(" Скачанное сохранено, можно продолжить.")) << got;
            EXPECT_EQ(fs::file_size(f.part("small")), world().small.size() / 2);
            f.maps.set_network([&] {
                auto n = f.maps.network();
                n.servers = {nginx()};
                return n;
            }());
            ASSERT_TRUE(f.download("small"));
            EXPECT_EQ(sha256_of(f.installed("small")), sha256_of(world().small_file));
        }
    }
}

// Three answers to a request that do not simply deliver the rest of the file: silence after some
// bytes, a refusal of the range, and a range that starts at the wrong place.
TEST(MapDownload, StallAnd416AndWrongOffset) {
    {
        // The stall limit is one second here in place of the default sixty, which keeps the test
        // short.
        Folder f({world().faults.base("stall")}, std::chrono::seconds(1));
        EXPECT_EQ(f.failure("small"),
                  "Сервер не отвечает. Проверьте подключение к интернету. Скачанное сохранено, можно продолжить.");
        // The fault server goes silent after 1000 bytes, and all of them must be on the disk when
        // the download gives up.
        EXPECT_EQ(fs::file_size(f.part("small")), 1000u);
    }
    {
        // An outdated catalog: the part is the server's whole file, the catalog wants more.
        Folder f({nginx()});
        auto r = Folder::region("small", "small.pmtiles", world().small);
        // With size ten bytes too large, the full file counts as an unfinished part. The request
        // then starts at the file's very end, where the server has nothing to give, hence 416.
        r.size += 10;
        f.catalog({r});
        gas_test::put_file(f.part("small"), world().small);
        EXPECT_EQ(f.failure("small"), "Сервер ответил 416 Range Not Satisfiable на запрос карты.");
        // The part is kept: its bytes may be right and only the catalog out of date.
        EXPECT_EQ(fs::file_size(f.part("small")), world().small.size());
    }
    {
        // A 206 from byte 0 to a resumed request must not be appended to the part.
        Folder f({world().faults.base("from0")});
        // Appending the whole file to these 5000 bytes would give a file 5000 bytes too long with
        // a wrong digest.
        gas_test::put_file(f.part("small"), world().small.substr(0, 5000));
        ASSERT_TRUE(f.download("small"));
        EXPECT_EQ(sha256_of(f.installed("small")), sha256_of(world().small_file));
    }
}

TEST(MapDownload, CompletePartInstallsWithoutRequestAndBadDigestIsDeleted) {
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(loopback::free_port());
    {
        // Any request to this address would fail, so a success means that the part alone was
        // enough.
        Folder f({nowhere});
        gas_test::put_file(f.part("small"), world().small);
        ASSERT_TRUE(f.download("small"));
        // Installing a finished part reports no progress either, since nothing is received.
        EXPECT_EQ(f.shell.count(), 0u);
        EXPECT_TRUE(f.listed("small"));
    }
    {
        Folder f({nginx()});
        auto r = Folder::region("small", "small.pmtiles", world().small);
        // Has the length of a SHA-256 in hex but does not match the file, so the transfer succeeds
        // and only the check after it fails.
        r.sha256 = std::string(64, '0');
        auto upper = Folder::region("large", "large.pmtiles", world().large);
        // toupper is defined only for values of unsigned char and for EOF, so the char is cast
        // before the call.
        for (auto& ch : upper.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        f.catalog({r, upper});
        EXPECT_EQ(f.failure("small"), "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.");
        // A part with a wrong digest must go. Kept, it would count as complete and fail the same
        // way on every later attempt.
        EXPECT_FALSE(fs::exists(f.part("small")));
        EXPECT_TRUE(f.download("large")) << "an upper-case digest matches";
    }
    {
        Folder f({nginx()});
        auto unknown = Folder::region("unlisted", "small.pmtiles", world().small);
        // Without a size and a digest there is nothing to check a download against, so
        // check_downloadable refuses the region before any transfer.
        unknown.size = 0;
        unknown.sha256.clear();
        f.catalog({Folder::region("a/b", "small.pmtiles", world().small),
                   Folder::region("..", "small.pmtiles", world().small), unknown});
        EXPECT_EQ(f.failure("unlisted"), check_downloadable(unknown).error().message());
        EXPECT_EQ(f.failure("nowhere"), "Карты «nowhere» нет в перечне.");
        EXPECT_EQ(f.failure("a/b"), refused_id("a/b"));
        EXPECT_EQ(f.failure(".."), refused_id(".."));
        EXPECT_EQ(fs::directory_iterator(f.folder)->path().filename(), "catalog.json");
    }
    {
        // Another server's certificate authority: no answer, whatever the bytes would be.
        Folder f({nginx()});
        f.maps.set_network([&] {
            auto n = f.maps.network();
            // Without the test authority the client cannot verify the server's certificate. The
            // failed handshake is reported with the same text as a refused connection.
            n.client.ca_file.reset();
            return n;
        }());
        EXPECT_EQ(f.failure("small"), "Не удалось связаться с сервером. Проверьте подключение к интернету.");
    }
}

// A refresh tries the servers in order and replaces catalog.json only with a usable answer. On
// failure the old file must stay byte for byte, as downloads depend on it.
TEST(MapCatalog, RefreshSavesTheTextOrKeepsTheOldOne) {
    const auto www = world().root / "cat";
    Catalog fresh{"9999-12-31", {Folder::region("small", "small.pmtiles", world().small)}};
    std::string text = gas_core::json::write_compact(to_json(fresh));
    // Overwrites the first byte of a two-byte Cyrillic letter. One bad name must not cost the user
    // the whole catalog.
    text.replace(text.find("Регион"), 1, "\xFF");  // one invalid byte in a name
    gas_test::put_file(www / "ok" / "maps" / "regions.json", text);
    gas_test::put_file(www / "noregions" / "maps" / "regions.json", R"({"built":"2030-01-01"})");
    {
        // The first address answers 404, so success proves that the second one was tried.
        Folder f({nginx() + "/cat/none", nginx() + "/cat/ok"});
        auto state = refresh_catalog(f.maps);
        ASSERT_TRUE(state) << state.error().message();
        // The folder started with three regions and the served catalog has one, so the count shows
        // which of them is in use.
        EXPECT_EQ(state->catalog.regions.size(), 1u);
        const auto saved = *gas_core::files::read_file(f.folder / "catalog.json");
        // What is saved is the server's text with the invalid bytes replaced, not a catalog
        // written anew from the parsed values.
        EXPECT_EQ(saved, gas_core::text::utf8_lossy(text));
        // These three bytes are U+FFFD, the replacement character, in UTF-8.
        EXPECT_NE(saved.find("\xEF\xBF\xBD"), std::string::npos);
    }
    struct Case {
        std::string server, expected;
    };
    // The answers are valid JSON without regions, a body that never ends and a plain 404. The
    // endless body must be cut off by the client, or the refresh would not return.
    for (const auto& c : std::vector<Case>{
             {nginx() + "/cat/noregions", "Сервер вернул неожиданный перечень карт."},
             {world().faults.base("endless"), "Сервер вернул неожиданный перечень карт."},
             {nginx() + "/cat/none", "Сервер ответил 404 Not Found на запрос перечня карт."},
         }) {
        Folder f({c.server});
        const auto before = *gas_core::files::read_file(f.folder / "catalog.json");
        auto r = refresh_catalog(f.maps);
        ASSERT_FALSE(r) << c.server;
        EXPECT_EQ(r.error().message(), c.expected);
        EXPECT_EQ(*gas_core::files::read_file(f.folder / "catalog.json"), before);
    }
}

TEST(MapDownload, FromTheRunnerWithProgressLines) {
    // Needs no servers: this folder only supplies a catalog for the runner, which gets its server
    // address and certificate authority on the command line.
    Folder f({});
    const auto data = f.folder.parent_path() / "runner-data";
    fs::create_directories(data / "maps");
    fs::copy_file(f.folder / "catalog.json", data / "maps" / "catalog.json");
    const auto out = data / "out.txt";
    // The paths stand in single quotes for the shell. Output goes to a file so that it can be
    // searched and shown when the exit code is wrong.
    const int rc = loopback::run(std::string("'") + GAS_INVOKE + "' --data '" + data.string() + "' --map-server " +
                                 nginx() + " --ca-file '" + world().certs.ca.string() +
                                 "' maps_download '{\"id\":\"small\"}' > '" + out.string() + "'");
    const auto text = *gas_core::files::read_file(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("{\"event\":\"maps:progress\",\"payload\":{\"id\":\"small\",\"received\":"), std::string::npos)
        << text;
    EXPECT_NE(text.find("{\"ok\":true,"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(data / "maps" / "small.pmtiles"));
}

// ---- pieces, room on the disk, files that are no archive ------------------------------

TEST(MapDownload, WrittenAndReportedPieceByPiece) {
    // A normal server, and one that sends every byte in a TLS record of its own: the events
    // follow the pieces written, not the network's record sizes.
    struct Case {
        std::string server, id;
        std::uint64_t size;
    };
    for (const auto& c : std::vector<Case>{{nginx(), "large", world().large.size()},
                                           {world().faults.base("tiny"), "small", world().small.size()}}) {
        SCOPED_TRACE(c.server);
        Folder f({c.server});
        ASSERT_TRUE(f.download(c.id));
        const auto r = f.shell.received();
        // The division rounds up, so a last short piece has its own event. With a size of 10 and
        // pieces of 4, (10 + 3) / 4 gives 3 events: 4, 8 and 10.
        ASSERT_EQ(r.size(), (c.size + kPiece - 1) / kPiece);
        // The last event is left out, since it reports the file's size and not a multiple of the
        // piece.
        for (std::size_t i = 0; i + 1 < r.size(); ++i) EXPECT_EQ(r[i], (i + 1) * kPiece);
        EXPECT_EQ(r.back(), c.size);
    }
}

// The digest of junk matches its catalog entry, so only the attempt to open it as an archive can
// reveal the damage.
TEST(MapDownload, DigestMatchingFileThatIsNoArchiveIsDamage) {
    Folder f({nginx()});
    EXPECT_EQ(f.failure("junk"), "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.");
    EXPECT_FALSE(fs::exists(f.part("junk")));
    EXPECT_FALSE(fs::exists(f.installed("junk")));
    // A part already whole is tested the same way, without a request.
    gas_test::put_file(f.part("junk"), world().junk);
    // A request would now end in the connection error. Getting the damage text instead proves that
    // the finished part was examined without one.
    f.change([](Network& n) { n.servers = {"https://127.0.0.1:" + std::to_string(loopback::free_port())}; });
    EXPECT_EQ(f.failure("junk"), "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.");
    EXPECT_FALSE(fs::exists(f.part("junk")));
}

// A folder on a tmpfs of its own, so that the disk really fills; not made where this test
// may not mount one (without root, or in a container without the right).
struct SmallDisk {
    // Declared before mounted, whose initializer mounts onto this directory; members are
    // initialized in the order of their declaration.
    fs::path dir = Folder::fresh();
    bool mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
    // A copy would unmount the same directory a second time. Declaring this constructor also
    // suppresses the implicit default one, which is why that is brought back below.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk() = default;
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree at once, even when a file on it is still
        // open.
        if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
    }
};

TEST(MapDownload, RefusedWhenTheDiskHasNoRoomForIt) {
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(loopback::free_port());
    const std::string no_room = "Для карты не хватает места на диске: ";
    {
        // The catalog's size is what must fit, whatever the server would send.
        Folder f({nowhere});
        // With 40 MB claimed free the small map passes the room check. The next download therefore
        // gets as far as the unreachable server, and its connection error is the sign of that.
        f.change([](Network& n) { n.disk.free_space = [](const fs::path&) { return std::uint64_t{40u << 20}; }; });
        EXPECT_EQ(f.failure("small"), "Не удалось связаться с сервером. Проверьте подключение к интернету.");
        auto lying = Folder::region("small", "small.pmtiles", world().small);
        // 9 << 30 is 9216 MB. The message asks for 9248, so the default margin on top of the map
        // is 32 MB.
        lying.size = 9ull << 30;
        f.catalog({lying});
        EXPECT_THAT(f.failure("small"), testing::StartsWith(no_room + "нужно 9248 МБ с запасом, свободно 40 МБ."));
        // What a part holds already counts.
        lying.size = (8u << 20) + 10;
        f.catalog({lying});
        gas_test::put_file(f.part("small"), std::string(8u << 20, 'x'));
        EXPECT_EQ(f.failure("small"), "Не удалось связаться с сервером. Проверьте подключение к интернету.");
        EXPECT_EQ(fs::file_size(f.part("small")), 8u << 20);
    }
    // Made after the first block so that the checks with a claimed free space run even where
    // mounting is not allowed.
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    {
        // The third argument puts the maps folder on the 1 MB disk, where a map of 3,000,000 bytes
        // cannot fit.
        Folder f({nowhere}, std::chrono::seconds(60), disk.dir);
        EXPECT_THAT(f.failure("large"), testing::StartsWith(no_room));
        EXPECT_FALSE(fs::exists(f.part("large")));
    }
    {
        // The disk fills while the map is written (the free space claimed plenty): the part
        // goes, and the disk has its room back.
        Folder f({nginx()}, std::chrono::seconds(60), disk.dir);
        // Claiming 1 TB and asking for no margin gets the download past the room check, so that
        // the write itself runs out of space.
        f.change([](Network& n) {
            n.disk.free_space = [](const fs::path&) { return std::uint64_t{1} << 40; };
            n.disk.margin = 0;
        });
        EXPECT_EQ(f.failure("large"),
                  "Не удалось записать карту: на диске кончилось место. Недокачанный файл удалён — "
                  "освободите место и скачайте карту снова.");
        EXPECT_FALSE(fs::exists(f.part("large")));
        EXPECT_FALSE(f.listed("large"));
        // 500,000 bytes fit on the 1 MB disk only if the part's space was really given back.
        EXPECT_TRUE(gas_core::files::write_safely(disk.dir / "store.json", std::string(500'000, 's')));
    }
}

// ---- slow and silent servers -------------------------------------------------------------

TEST(MapDownload, CancelReachesADownloadStillWaitingForTheHead) {
    // The server reads the request and says nothing; only the cancel can end this soon.
    Folder f({world().faults.base("silent")});
    // A silent server causes no progress events, so the loop below waits for the downloading mark
    // instead of the recorder's count.
    auto running = std::async(std::launch::async, [&] { return f.failure("small"); });
    while (!f.maps.is_downloading("small")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is on its way
    cancel(f.maps, "small");
    // Without the cancel reaching the waiting request, this would last until the stall limit of
    // sixty seconds and give the timeout text.
    EXPECT_EQ(running.get(), "Скачивание остановлено.");
    EXPECT_TRUE(state_of(f.maps).downloading.empty());
}

TEST(MapServer, TrickleEndsAtTheMinimumSpeedOrTheTimeLimit) {
    {
        // Two bytes a second is a stall for a download.
        Folder f({world().faults.base("trickle")}, std::chrono::seconds(1));
        EXPECT_EQ(f.failure("small"),
                  "Сервер не отвечает. Проверьте подключение к интернету. Скачанное сохранено, можно продолжить.");
    }
    {
        // The catalog request has a time limit of its own, however fast the trickle is.
        gas_test::put_file(world().root / "maps" / "regions.json",
                           gas_core::json::write_compact(to_json(Catalog{"2030-01-01", {}})));
        Folder f({world().faults.base("trickle")});
        f.change([](Network& n) {
            // At a minimum of one byte a second the trickle is no longer a stall. That leaves the
            // 1.5 second limit as the only thing to end the request.
            n.client.min_speed = 1;
            n.catalog_time_limit = std::chrono::milliseconds(1500);
        });
        const auto before = *gas_core::files::read_file(f.folder / "catalog.json");
        auto r = refresh_catalog(f.maps);
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message(), testing::HasSubstr("timed out"));
        EXPECT_EQ(*gas_core::files::read_file(f.folder / "catalog.json"), before);
    }
}

// ---- named pipes, device names, names of every script ----------------------------------

TEST(MapFiles, NamedPipesInTheMapsFolderOrImportedEndAtOnce) {
    Folder f({nginx()});
    ASSERT_EQ(::mkfifo((f.folder / "pipe.pmtiles").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(f.part("small").c_str(), 0600), 0);
    gas_test::put_file(f.installed("large"), world().large);
    f.maps.store().rescan();
    // Only the real file counts: the scan passes over the pipe although its name ends in .pmtiles.
    ASSERT_EQ(f.maps.store().installed().size(), 1u);
    EXPECT_EQ(f.failure("small"), "Не удалось записать карту: это именованный канал, а не файл");

    const auto pipe = scratch() / "import-pipe" / "piped.pmtiles";
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto r = import_maps(f.maps, {pipe.string()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Не все карты удалось поставить:\npiped.pmtiles: не удалось прочитать " +
                                       pipe.string() + ": это именованный канал, а не файл");

    // Every command of a fresh process opens the maps folder first.
    const auto data = f.folder.parent_path() / "pipe-data";
    fs::create_directories(data / "maps");
    ASSERT_EQ(::mkfifo((data / "maps" / "x.pmtiles").c_str(), 0600), 0);
    // If the process hangs on the pipe, timeout stops it after 20 seconds and returns a nonzero
    // status, so a hang becomes a failed check.
    EXPECT_EQ(loopback::run("timeout 20 '" + std::string(GAS_INVOKE) + "' --data '" + data.string() +
                            "' maps_state > /dev/null"),
              0);
}

// The lower-case nul shows that device names are matched in either case. The Cyrillic id is
// refused here, though an import accepts such a name: ids from a catalog follow the narrower rule.
TEST(MapDownload, CatalogIdsThatNameDevicesAreRefusedBeforeAnyFile) {
    Folder f({nginx()});
    f.catalog({Folder::region("nul", "small.pmtiles", world().small),
               Folder::region("COM1", "small.pmtiles", world().small),
               Folder::region("карта", "small.pmtiles", world().small)});
    for (const char* id : {"nul", "COM1", "карта"}) EXPECT_EQ(f.failure(id), refused_id(id)) << id;
    EXPECT_EQ(fs::directory_iterator(f.folder)->path().filename(), "catalog.json");
}

}  // namespace
}  // namespace gas_app::commands::maps
