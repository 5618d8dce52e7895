// The network side of the offline maps: the catalog from the map server, the downloads of
// regional maps (resumed, cancellable, checked against the catalog's digest before they are
// installed), the import of archive files and the removal of installed maps.

#include <gas_app/commands/maps.hpp>

#include "common.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace gas_app::commands::maps {

namespace fs = std::filesystem;
namespace http = calvetrum_maps::http;

namespace {

// Starting value of "last" in download and refresh_catalog. Any server that is tried and passed
// over replaces it, so it reaches the user only when the list has no entries.
constexpr std::string_view kNoServers = "Список адресов сервера пуст.";
// Begins with a space because it is appended to a finished sentence from network_message. It is
// used only where the part file is left on disk.
constexpr std::string_view kResumable = " Скачанное сохранено, можно продолжить.";
// Reported when a body outgrows the catalog's size and when the digest differs. The part is
// removed in both cases, so another try starts from the first byte.
constexpr std::string_view kDamaged = "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.";
// Covers both an answer beyond kCatalogLimit and one that parse_catalog refuses.
constexpr std::string_view kBadCatalog = "Сервер вернул неожиданный перечень карт.";
// Shared by download, import and removal, since all three touch the part file of the same id.
constexpr std::string_view kAlreadyDownloading = "Эта карта уже скачивается.";
// The catalog is some tens of kilobytes; anything this large is not one.
constexpr std::size_t kCatalogLimit = 8u << 20;

// Takes the whole 2xx range, so 200 and 206 both pass; fetch_part tells these two apart itself.
bool is_success(int status) { return status >= 200 && status <= 299; }

// The generic category reads the number as an errno value, which is what the stdio calls here
// leave behind.
std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The part file, written at its end only.
class PartFile {
public:
    // The only way to get a PartFile, as the constructor is private, so an object begins life with
    // an open stream. With append the bytes already on disk stay and writing goes on after them;
    // without it the file is emptied at once, even if nothing is written later.
    static std::expected<PartFile, std::string> open(const fs::path& path, bool append) {
#ifdef _WIN32
        // On Windows a path holds wide characters, and the wide call keeps folder names outside
        // the current code page intact. The "b" stops the runtime from turning newline bytes of
        // the archive into two bytes.
        std::FILE* f = ::_wfopen(path.c_str(), append ? L"ab" : L"wb");
#else
        std::FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
#endif
        // errno is read before any other call can overwrite it.
        if (!f) return std::unexpected(system_text(errno));
        // The pieces are already large: write them straight through.
        std::setvbuf(f, nullptr, _IONBF, 0);
        // The temporary is moved into the result and then destroyed, which works only because the
        // move constructor empties it.
        return PartFile(f);
    }
    // Leaves the source with a null stream, so its destructor closes nothing. fetch_part relies on
    // this when it moves the opened file into its optional.
    PartFile(PartFile&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
    // Assigning over an open file would need that file closed first, with an error nobody sees.
    // Declaring the move operations also removes copying, so a stream has one owner.
    PartFile& operator=(PartFile&&) = delete;
    // A failed close goes unreported here. Code that must know whether the bytes reached the file
    // calls close() itself first.
    ~PartFile() { close(); }

    // Needs an open stream, so it must not follow close(). A short write counts as a failure,
    // though the bytes that did get through remain in the file. With buffering off, a full disk
    // shows up in the write that hit it.
    std::expected<void, std::string> write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) return std::unexpected(system_text(errno));
        return {};
    }
    // May be called repeatedly: after the first call the stream is null and the result is success.
    std::expected<void, std::string> close() {
        if (!f_) return {};
        // The member is nulled before the result is known, because fclose ends the stream even
        // when it fails and a second close from the destructor would be undefined.
        const int r = std::fclose(std::exchange(f_, nullptr));
        if (r != 0) return std::unexpected(system_text(errno));
        return {};
    }

private:
    explicit PartFile(std::FILE* f) : f_(f) {}
    std::FILE* f_;
};

// Gives 0 for a missing file as well as for one whose size can't be read, so the caller then
// fetches from the start.
std::uint64_t length_of(const fs::path& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// "bytes 100-199/500" starts at 100; none when the value is not of that form.
std::optional<std::uint64_t> range_start(std::string_view value) {
    // substr shortens instead of throwing when the value has fewer than six characters, so an
    // empty header simply fails the comparison.
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Checked before multiplying. The limit is 1844674407370955160; ten times that plus the
        // largest digit, 9, still fits in 64 bits.
        if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(value[i] - '0');
    }
    if (i == 0 || i >= value.size() || value[i] != '-') return std::nullopt;
    return n;
}

// The result points into the given catalog, so it is good only while that catalog lives and its
// region list is unchanged. With duplicate ids the first entry wins.
gas_core::Result<const CatalogRegion*> find_region(const Catalog& catalog, const std::string& id) {
    for (const auto& r : catalog.regions)
        if (r.id == id) return &r;
    return std::unexpected(gas_core::Error(fmt::format("Карты «{}» нет в перечне.", id)));
}

}  // namespace

// One address, taken from GAS_MAP_SERVER. The requests append "/maps/..." to it, so it is expected
// without a slash at the end.
std::vector<std::string> Network::builtin_servers() { return {GAS_MAP_SERVER}; }

// Only words the refusal. The test itself is is_plain_region_id, which callers must make before
// they use an id in a file name.
std::string refused_id(std::string_view id) {
    return fmt::format("Имя карты «{}» не годится для файла: допустимы латинские буквы, цифры, «.», «_» и «-».", id);
}

// Makes a new client from the current network settings on each call, so a caller that walks
// several servers makes it once and reuses it. The pointer is moved out, which leaves ownership
// with the caller.
gas_core::Result<std::unique_ptr<http::Client>> client(const Maps& maps) {
    auto c = http::make_client(maps.network().client);
    if (!c) return std::unexpected(gas_core::Error(fmt::format("Не удалось подготовить сетевой запрос: {}", c.error())));
    return std::move(*c);
}

// Timeouts and failed connections get advice in place of the library's text. The remaining kind
// leaves the switch and shows error.text, as there is no better hint to give.
std::string network_message(const http::Error& error) {
    switch (error.kind) {
        case http::ErrorKind::timeout:
            return "Сервер не отвечает. Проверьте подключение к интернету.";
        case http::ErrorKind::connect:
            return "Не удалось связаться с сервером. Проверьте подключение к интернету.";
        case http::ErrorKind::other:
            break;
    }
    return fmt::format("Ошибка связи с сервером: {}", error.text);
}

// Fetches one map from one server into the part file, going on from what is already there. The
// ending steers the caller: "complete" means the part is ready for the digest check, "next" means
// this server was of no use and another may be tried, "failed" means stop. A size of 0 turns off
// both size tests.
Fetch fetch_part(http::Client& client, const std::string& url, const fs::path& part, std::uint64_t size,
                 const std::atomic<bool>& cancel, const ProgressFn& progress) {
    std::uint64_t length = length_of(part);
    // A part left by an earlier run that was fetched but not installed needs no request: with size
    // 500 and 500 bytes on disk the answer is "complete". A longer part passes here too and is
    // then rejected by its digest.
    if (size > 0 && length >= size) return {Fetch::End::complete, {}};

    // A second request is made only when a 206 answer does not continue the part: the part
    // is then emptied and fetched again from its start.
    for (int request = 0; request < 2; ++request) {
        // These variables belong to a single request and start fresh for a second one. The
        // handlers hold references to them, so they may run only while client.get is in progress.
        std::optional<PartFile> file;
        // Set by a handler that stops the transfer for a reason of its own; it then outranks the
        // ending the client reports.
        std::optional<Fetch> result;
        std::uint64_t received = 0;
        bool restart = false;
        int status = 0;

        http::Handler handler;
        handler.on_head = [&](const http::Head& head) {
            // Stored before the refusal below, because the code after the request tells a refused
            // answer from other stops by this value.
            status = head.status;
            // Refusing before the file is opened keeps an error page from overwriting a part that
            // could still be continued.
            if (!is_success(status)) return false;
            // A 200 answer to a range request carries the whole file, so the part is opened for
            // rewriting and the count starts at 0.
            bool append = status == 206;
            // With 100 bytes on disk, "bytes 100-499/500" is appended. "bytes 0-499/500" rewrites
            // the part with the whole file. "bytes 50-499/500" or an unreadable value fits
            // neither, so the part is emptied and a restart is asked for. When nothing was on disk
            // no range was requested and the check is skipped.
            if (append && length > 0 && range_start(head.content_range) != length) {
                append = false;
                // A range from the very start is the whole file: take it as such.
                restart = range_start(head.content_range) != 0;
            }
            // Opening without append is also what empties the part for a restart.
            auto f = PartFile::open(part, append);
            if (!f) {
                result = Fetch{Fetch::End::failed, fmt::format("Не удалось записать карту: {}", f.error())};
                return false;
            }
            file.emplace(std::move(*f));
            // Counts the bytes in the part, not those of this answer, so both the size limit and
            // the progress include what earlier runs fetched.
            received = append ? length : 0;
            // The body would not fit the part. Stopping without a result leads to the restart
            // branch below.
            if (restart) return false;
            // Catches a cancel that came while the server was still answering, before any body is
            // written.
            if (cancel.load()) {
                result = Fetch{Fetch::End::failed, "Скачивание остановлено."};
                return false;
            }
            return true;
        };
        handler.on_data = [&](std::string_view bytes) {
            if (bytes.empty()) return true;
            // Tested before writing. With 400 bytes on disk, a size of 500 and a piece of 101, the
            // sum 501 is refused and the piece is not stored.
            if (size > 0 && received + bytes.size() > size) {
                // More than the catalog's size is never the right file: stop before it
                // fills the disk.
                file->close();
                // The file was closed just above because Windows will not delete one that is open
                // this way. An error in the removal is dropped; the user is told of the damage
                // either way.
                std::error_code ec;
                fs::remove(part, ec);
                result = Fetch{Fetch::End::failed, std::string(kDamaged)};
                return false;
            }
            // The part is kept after a write error, so a later try can go on once there is room.
            if (auto w = file->write(bytes); !w) {
                result = Fetch{Fetch::End::failed, fmt::format("Не удалось записать карту: {}", w.error())};
                return false;
            }
            received += bytes.size();
            // Runs inside the transfer for each non-empty piece, so a slow callback slows the
            // download.
            if (progress) progress(received);
            // Looked at after the write, so the piece just received is kept and a later download
            // continues behind it.
            if (cancel.load()) {
                result = Fetch{Fetch::End::failed, "Скачивание остановлено."};
                return false;
            }
            return true;
        };

        // An empty or missing part sends no range at all and asks for the plain file.
        const std::optional<std::uint64_t> range = length > 0 ? std::optional(length) : std::nullopt;
        const http::Outcome out = client.get(url, range, handler);
        // Has to come before the switch: a write error or a cancel also ends as "stopped" and
        // would lose its own message there.
        if (result) return *result;
        switch (out.ending) {
            case http::Ending::no_answer:
                // Nothing came from this server, so the part is as it was and the next one can be
                // tried.
                return {Fetch::End::next, network_message(out.error)};
            case http::Ending::broken:
                // The connection broke midway. The part stays on disk, and its length becomes the
                // starting point of the next call.
                return {Fetch::End::failed, network_message(out.error) + std::string(kResumable)};
            case http::Ending::stopped:
                // on_head stops the transfer for a status outside 2xx, and the refusal is this
                // server's alone, so the caller moves on.
                if (!is_success(status))
                    return {Fetch::End::next, fmt::format("Сервер ответил {} на запрос карты.", http::status_text(status))};
                if (restart) {
                    // Closes the emptied file before it is opened again. With length at 0 the
                    // second request carries no range, so the answer can't miss the part's end
                    // again.
                    file.reset();
                    length = 0;
                    continue;
                }
                return {Fetch::End::failed, "Скачивание остановлено."};
            case http::Ending::done:
                // Leaves only the switch; the close below follows.
                break;
        }
        // Closed explicitly because the destructor would hide an error that appears only at
        // closing.
        if (auto c = file->close(); !c)
            return {Fetch::End::failed, fmt::format("Не удалось записать карту: {}", c.error())};
        // The received count is not compared with the size here. A body that ended short is caught
        // by the digest in install_part.
        return {Fetch::End::complete, {}};
    }
    return {Fetch::End::failed, std::string(kDamaged)};
}

// Checks the finished part and puts it in place of the installed map. The region's id must have
// passed is_plain_region_id, since the path built from it is dereferenced without a test.
gas_core::Result<void> install_part(Maps& maps, const CatalogRegion& region, const fs::path& part) {
    // Reads the file back from disk, so bytes kept from earlier runs or other servers are covered
    // as well as those just received. If it can't be read, the part is left alone.
    auto digest = sha256_file(part);
    if (!digest) return std::unexpected(gas_core::Error(digest.error()));
    // A part with the wrong digest has to go: left at full length, fetch_part would call it
    // complete on the next try without asking the server, and the same failure would repeat.
    if (!calvetrum_maps::same_digest(*digest, region.sha256)) {
        std::error_code ec;
        fs::remove(part, ec);
        return std::unexpected(gas_core::Error(std::string(kDamaged)));
    }
    auto& store = maps.store();
    // Comes before the file is replaced, with the rescan after it, so the store does not keep its
    // entry for the old file across the change.
    store.forget(region.id);
    std::error_code ec;
    // rename replaces an existing map of that name. When it fails the part remains, and the next
    // download finds it complete and goes straight to installing.
    fs::rename(part, *store.region_path(region.id, ".pmtiles"), ec);
    // Rescanned whatever the rename did: a map left in place must stay listed and served.
    store.rescan();
    if (ec) return std::unexpected(gas_core::Error(fmt::format("Не удалось сохранить карту: {}", ec.message())));
    return {};
}

// Tries the servers in list order with one client and one part file. Bytes fetched from one server
// may be continued from the next; the digest in install_part judges the joined result.
gas_core::Result<void> download(Maps& maps, const CatalogRegion& region, const std::atomic<bool>& cancel,
                                const ProgressFn& progress) {
    const auto& folder = maps.store().folder();
    std::error_code ec;
    // An existing folder is not an error here, so this needs no test beforehand.
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(gas_core::Error(fmt::format("Не удалось создать каталог карт: {}", ec.message())));
    // Relies on download_region having checked the id.
    const fs::path part = *maps.store().region_path(region.id, ".part");
    auto c = client(maps);
    if (!c) return std::unexpected(c.error());
    std::string last(kNoServers);
    for (const auto& base : maps.network().servers) {
        Fetch f = fetch_part(**c, base + "/maps/" + region.file, part, region.size, cancel, progress);
        switch (f.end) {
            // The first complete fetch settles the matter: if its digest is wrong, the remaining
            // servers are not tried.
            case Fetch::End::complete:
                return install_part(maps, region, part);
            case Fetch::End::next:
                // Only the latest server's message is kept, so with two refusals the user sees the
                // second.
                last = std::move(f.message);
                continue;
            // Cancelling, local write errors and broken transfers end the whole download, as
            // opposed to a server that gave no usable answer.
            case Fetch::End::failed:
                return std::unexpected(gas_core::Error(std::move(f.message)));
        }
    }
    return std::unexpected(gas_core::Error(std::move(last)));
}

// Runs a whole download on the calling thread. Every check that can refuse comes before
// begin_download, so a refusal leaves no mark to clear.
gas_core::Result<MapsState> download_region(Maps& maps, Shell& shell, const std::string& id) {
    const Catalog catalog = load_catalog(maps.store());
    auto found = find_region(catalog, id);
    if (!found) return std::unexpected(found.error());
    // A copy, so the long download does not depend on a pointer into the catalog's list.
    const CatalogRegion region = **found;
    // The id becomes part of file names from here on, and the path lookups further down
    // dereference their result on the strength of this check.
    if (!calvetrum_maps::is_plain_region_id(region.id)) return std::unexpected(gas_core::Error(refused_id(region.id)));
    // Without a size and digest the finished file could not be checked: it would be fetched
    // whole only to be thrown away.
    if (auto checkable = check_downloadable(region); !checkable) return std::unexpected(checkable.error());
    // Marks the id as busy and yields the flag that the transfer polls. No flag means another
    // download of this id holds the part file.
    auto flag = maps.begin_download(region.id);
    if (!flag) return std::unexpected(gas_core::Error(std::string(kAlreadyDownloading)));
    auto result = download(maps, region, *flag, [&](std::uint64_t received) {
        // "received" includes bytes from earlier runs, so a resumed download does not report from
        // zero: 400 on disk and a piece of 50 give 450. A failed emit is ignored and the transfer
        // goes on.
        gas_core::json::Json p{{"id", region.id}, {"received", received}, {"total", region.size}};
        (void)shell.emit("maps:progress", gas_core::json::write_compact(p));
    });
    // Must run before the result is examined. Returning first on a failure would leave the id
    // marked as busy, and later downloads, imports and removals of it would be refused.
    maps.end_download(region.id);
    if (!result) return std::unexpected(result.error());
    return state_of(maps);
}

// Only asks for a stop and returns without waiting. fetch_part notices the request at the next
// header or piece, and the part stays for a later download. A call for an id that isn't
// downloading reports nothing.
void cancel(Maps& maps, std::string_view id) { (void)maps.cancel_download(id); }

// Fetches the catalog from the first server that answers with a 2xx status, checks it and saves it
// in the maps folder. Servers that give no answer or another status are passed over; once one has
// answered with success, any later fault ends the refresh.
gas_core::Result<MapsState> refresh_catalog(Maps& maps) {
    auto c = client(maps);
    if (!c) return std::unexpected(c.error());
    std::string last(kNoServers);
    for (const auto& base : maps.network().servers) {
        // Fresh for each server, so nothing from a failed one mixes with the next answer.
        std::string body;
        int status = 0;
        bool too_large = false;
        http::Handler handler;
        handler.on_head = [&](const http::Head& head) {
            status = head.status;
            return is_success(status);
        };
        handler.on_data = [&](std::string_view bytes) {
            // Tested before appending, so the body in memory stays within 8388608 bytes; exactly
            // that many are still accepted.
            if (body.size() + bytes.size() > kCatalogLimit) {
                too_large = true;
                return false;
            }
            body.append(bytes);
            return true;
        };
        const http::Outcome out = (*c)->get(base + "/maps/regions.json", std::nullopt, handler);
        // Must precede the status test: without an answer the status is still 0 and would be
        // reported as a server reply.
        if (out.ending == http::Ending::no_answer) {
            last = network_message(out.error);
            continue;
        }
        if (!is_success(status)) {
            last = fmt::format("Сервер ответил {} на запрос перечня карт.", http::status_text(status));
            continue;
        }
        // The size stop is this handler's own doing, so it is told apart from a network failure
        // before the ending is looked at.
        if (too_large) return std::unexpected(gas_core::Error(std::string(kBadCatalog)));
        // A body cut off midway is dropped rather than parsed.
        if (out.ending == http::Ending::broken) return std::unexpected(gas_core::Error(out.error.text));
        // The same converted text is parsed and then saved, so the file on disk holds exactly what
        // passed the check.
        const std::string text = gas_core::text::utf8_lossy(body);
        // Parsing comes before the file is opened, because opening with "wb" empties the saved
        // catalog. A bad answer thus leaves the earlier one in place.
        if (!parse_catalog(text)) return std::unexpected(gas_core::Error(std::string(kBadCatalog)));
        const fs::path saved = maps.store().folder() / std::string(kSavedCatalogFile);
#ifdef _WIN32
        std::FILE* f = ::_wfopen(saved.c_str(), L"wb");
#else
        std::FILE* f = std::fopen(saved.c_str(), "wb");
#endif
        // Takes the error number as an argument so that it is fixed before the formatting calls
        // can disturb errno.
        auto save_failed = [](int e) {
            return std::unexpected(gas_core::Error(fmt::format("Не удалось сохранить перечень карт: {}", system_text(e))));
        };
        if (!f) return save_failed(errno);
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Kept at once, since the fclose below may change errno.
        const int write_error = errno;
        // fclose stands first in the condition, so the file is closed even after a short write. If
        // the write failed its own error is reported, otherwise that of the close.
        if (std::fclose(f) != 0 || !written) return save_failed(written ? errno : write_error);
        return state_of(maps);
    }
    return std::unexpected(gas_core::Error(std::move(last)));
}

namespace {

// The digest that a "regions.json" beside the file gives for it, if any.
std::optional<std::string> expected_digest(const fs::path& source, const std::string& name) {
    // A missing or unreadable list is not an error: without a digest the import goes on and relies
    // on the archive check alone.
    auto bytes = gas_core::files::read_file(source.parent_path() / "regions.json");
    if (!bytes) return std::nullopt;
    auto catalog = parse_catalog(gas_core::text::utf8_lossy(*bytes));
    if (!catalog) return std::nullopt;
    // Matches the full file name with its extension, not the region id, so a renamed map finds no
    // digest. The first match counts.
    for (const auto& r : catalog->regions)
        if (r.file == name) return r.sha256;
    return std::nullopt;
}

// Copies, checks and installs one file; the reason when it fails.
std::optional<std::string> install_copy(calvetrum_maps::MapStore& store, const fs::path& source, const std::string& id,
                                        const std::optional<std::string>& digest) {
    // Expects an id that passed is_plain_region_id and has no download running, because it writes
    // the same part file a download would. The installed map is replaced only by the last rename,
    // so a failed check leaves it as it was.
    std::error_code ec;
    fs::create_directories(store.folder(), ec);
    if (ec) return ec.message();
    const fs::path part = *store.region_path(id, ".part");
    // Overwrites the remains of an interrupted download, which can't be continued afterwards.
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
    if (digest) {
        // Hashes the copy, so damage done while copying is caught as well as damage in the source.
        auto got = sha256_file(part);
        if (!got) return got.error();
        if (!calvetrum_maps::same_digest(*got, *digest)) {
            // A rejected copy left here would be taken by the next download of this id as a
            // beginning to continue.
            fs::remove(part, ec);
            return std::string("не сходится контрольная сумма — файл повреждён");
        }
    }
    // The copy is what gets installed: check it too, not only the source.
    if (auto copy = calvetrum_maps::Pmtiles::open(part); !copy) {
        // The error names the part file, which the user has not heard of, so the path is swapped
        // for that of the chosen file before the message is made.
        auto e = copy.error();
        e.path = calvetrum_maps::display_path(source);
        fs::remove(part, ec);
        return e.message();
    }
    // The archive opened above lives only within its if statement and is destroyed before the file
    // is renamed.
    fs::rename(part, *store.region_path(id, ".pmtiles"), ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace

// Handles each path by itself: one that fails adds a line and the rest are still tried. If there
// is any such line the whole call returns an error, though other maps may have been installed.
gas_core::Result<MapsState> import_maps(Maps& maps, const std::vector<std::string>& paths) {
    auto& store = maps.store();
    std::vector<std::string> lines;
    for (const auto& text : paths) {
        const fs::path source = path_of(text);
        const fs::path file_name = source.filename();
        // A path without a file name, such as one ending in a slash, is passed over and adds no
        // line to the report.
        if (file_name.empty() || file_name == "." || file_name == "..") continue;
        const std::string name = calvetrum_maps::display_path(file_name);
        const auto dot = name.rfind('.');
        // Cuts at the last dot: "moscow.pmtiles" gives "moscow" and "a.b.pmtiles" gives "a.b". A
        // name whose only dot is at the front, like ".pmtiles", is kept whole instead of giving an
        // empty id.
        const std::string id = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        auto fail = [&](const std::string& reason) { lines.push_back(fmt::format("{}: {}", name, reason)); };

        // The source is opened first, so a file that isn't an archive is turned away before the
        // store or its folder is touched.
        if (auto archive = calvetrum_maps::Pmtiles::open(source); !archive) {
            fail(archive.error().message());
            continue;
        }
        // install_copy builds its paths from this id without testing them again.
        if (!calvetrum_maps::is_plain_region_id(id)) {
            fail(refused_id(id));
            continue;
        }
        // A running download writes the same part file.
        if (maps.is_downloading(id)) {
            fail(std::string(kAlreadyDownloading));
            continue;
        }
        // Looked up by the name with its extension, as the "file" entries are written.
        const auto digest = expected_digest(source, name);
        // Done only after all refusals above, so a refused file leaves the installed map's entry
        // alone.
        store.forget(id);
        if (auto reason = install_copy(store, source, id, digest)) fail(*reason);
    }
    // Once for the whole batch, and also after failures: an id forgotten above whose copy failed
    // may still have its old map on disk, and this lets the store find it again.
    store.rescan();
    if (lines.empty()) return state_of(maps);
    std::string joined;
    for (const auto& l : lines) {
        if (!joined.empty()) joined.push_back('\n');
        joined += l;
    }
    // The new state is not part of an error result, so a caller that wants it after a partial
    // import has to ask for it separately.
    return std::unexpected(gas_core::Error("Не все карты удалось поставить:\n" + joined));
}

// Deletes the installed map and any partial download of the same id. The id is checked for its
// form only, not looked up in the catalog, so maps imported under other names can be removed too.
gas_core::Result<MapsState> remove_map(Maps& maps, const std::string& id) {
    auto& store = maps.store();
    if (!calvetrum_maps::is_plain_region_id(id)) return std::unexpected(gas_core::Error(refused_id(id)));
    // Its part file is the download's own.
    if (maps.is_downloading(id)) return std::unexpected(gas_core::Error(std::string(kAlreadyDownloading)));
    // The store drops its entry before the file goes; both ways out below rescan to bring it back
    // in step with the disk.
    store.forget(id);
    std::error_code ec;
    // A file that isn't there is not an error for this call, so removing a map that was not
    // installed succeeds.
    fs::remove(*store.region_path(id, ".pmtiles"), ec);
    if (ec) {
        // The map is probably still on disk, and after forget only a rescan can list it again.
        store.rescan();
        return std::unexpected(gas_core::Error(fmt::format("Не удалось удалить карту: {}", ec.message())));
    }
    // Drops a partial download too, so a later one starts from the first byte. A failure here is
    // ignored, since the map itself is already gone.
    fs::remove(*store.region_path(id, ".part"), ec);
    store.rescan();
    return state_of(maps);
}

}  // namespace gas_app::commands::maps
