// The map server: the catalog from it, and the downloads of regional maps (resumed,
// cancellable, checked against the catalog's digest before they are installed).

#include <gas_app/commands/maps/download.hpp>

#include <gas_app/commands/codecs.hpp>

#include "commands/maps/files.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace gas_app::commands::maps {

namespace fs = std::filesystem;
namespace http = calvetrum_maps::http;

namespace {

constexpr std::string_view kNoServers = "Список адресов сервера пуст.";
constexpr std::string_view kResumable = " Скачанное сохранено, можно продолжить.";
constexpr std::string_view kDamaged = "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.";
constexpr std::string_view kBadCatalog = "Сервер вернул неожиданный перечень карт.";
constexpr std::string_view kStopped = "Скачивание остановлено.";
constexpr std::string_view kNoSpaceLeft =
    "Не удалось записать карту: на диске кончилось место. Недокачанный файл удалён — освободите место и "
    "скачайте карту снова.";
// The catalog is some tens of kilobytes; anything this large is not one.
constexpr std::size_t kCatalogLimit = 8u << 20;

bool is_success(int status) { return status >= 200 && status <= 299; }

std::uint64_t length_of(const fs::path& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// "bytes 100-199/500" starts at 100; none when the value is not of that form.
std::optional<std::uint64_t> range_start(std::string_view value) {
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(value[i] - '0');
    }
    if (i == 0 || i >= value.size() || value[i] != '-') return std::nullopt;
    return n;
}

gas_core::Result<const CatalogRegion*> find_region(const Catalog& catalog, const std::string& id) {
    for (const auto& r : catalog.regions)
        if (r.id == id) return &r;
    return std::unexpected(gas_core::Error(fmt::format("Карты «{}» нет в перечне.", id)));
}

}  // namespace

gas_core::Result<std::unique_ptr<http::Client>> client(const Maps& maps,
                                                       std::optional<std::chrono::milliseconds> time_limit) {
    auto options = maps.network().client;
    if (time_limit) options.time_limit = time_limit;
    auto c = http::make_client(options);
    if (!c)
        return std::unexpected(
            gas_core::Error(fmt::format("Не удалось подготовить сетевой запрос: {}", c.error().message())));
    return std::move(*c);
}

std::string network_message(const http::Error& error) {
    switch (error.kind) {
        case http::ErrorKind::timeout: return "Сервер не отвечает. Проверьте подключение к интернету.";
        case http::ErrorKind::connect: return "Не удалось связаться с сервером. Проверьте подключение к интернету.";
        case http::ErrorKind::other: break;
    }
    return fmt::format("Ошибка связи с сервером: {}", error.text);
}

Fetch fetch_part(http::Client& client, const std::string& url, const fs::path& part, std::uint64_t size,
                 const std::atomic<bool>& cancel, const ProgressFn& progress, const Disk& disk) {
    std::uint64_t length = length_of(part);
    if (size > 0 && length >= size) return {Fetch::End::complete, {}};
    const fs::path folder = part.parent_path();
    // What is still to come must fit, with room to spare, before anything is asked for.
    if (auto refused = disk.no_room(folder, size > length ? size - length : 0))
        return {Fetch::End::failed, std::move(*refused)};
    const auto failed = [](std::string message) { return Fetch{Fetch::End::failed, std::move(message)}; };

    // A second request is made only when a 206 answer does not continue the part: the part
    // is then emptied and fetched again from its start.
    for (int request = 0; request < 2; ++request) {
        std::optional<OutFile> file;
        std::optional<Fetch> result;
        std::uint64_t received = 0;
        // The bytes not written yet: at most one piece.
        std::string piece;
        bool restart = false;
        int status = 0;

        // A full disk must not leave a part that every later download would resume and
        // every later save of the store would then lack room for.
        const auto drop_part = [&] {
            if (file) (void)file->close();
            std::error_code ec;
            fs::remove(part, ec);
        };
        const auto write_failed = [&](const WriteError& e) {
            if (!e.no_space) return failed(fmt::format("Не удалось записать карту: {}", e.text));
            drop_part();
            return failed(std::string(kNoSpaceLeft));
        };
        const auto flush = [&] {
            if (piece.empty() || !file) return true;
            if (auto w = file->write(piece); !w) {
                result = write_failed(w.error());
                return false;
            }
            received += piece.size();
            piece.clear();
            if (progress) progress(received);
            return true;
        };

        http::Handler handler;
        handler.on_head = [&](const http::Head& head) {
            status = head.status;
            if (!is_success(status)) return false;
            bool append = status == 206;
            if (append && length > 0 && range_start(head.content_range) != length) {
                append = false;
                // A range from the very start is the whole file: take it as such.
                restart = range_start(head.content_range) != 0;
            }
            if (!append && length > 0 && !restart) {
                // Starting over: the whole map must now fit.
                if (auto refused = disk.no_room(folder, size)) {
                    result = failed(std::move(*refused));
                    return false;
                }
            }
            auto f = OutFile::open(part, append);
            if (!f) {
                result = write_failed(f.error());
                return false;
            }
            file.emplace(std::move(*f));
            received = append ? length : 0;
            if (restart) return false;
            if (cancel.load()) {
                result = failed(std::string(kStopped));
                return false;
            }
            piece.reserve(kPiece);
            return true;
        };
        handler.on_data = [&](std::string_view bytes) {
            if (bytes.empty()) return true;
            if (size > 0 && received + piece.size() + bytes.size() > size) {
                // More than the catalog's size is never the right file: stop before it
                // fills the disk.
                drop_part();
                result = failed(std::string(kDamaged));
                return false;
            }
            while (!bytes.empty()) {
                const std::size_t take = std::min(kPiece - piece.size(), bytes.size());
                piece.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                if (piece.size() == kPiece && !flush()) return false;
            }
            if (cancel.load()) {
                if (flush()) result = failed(std::string(kStopped));
                return false;
            }
            return true;
        };
        // Asked while nothing arrives too: a cancel ends a wait for a silent server at once.
        handler.stop = [&] { return cancel.load(); };

        const std::optional<std::uint64_t> range = length > 0 ? std::optional(length) : std::nullopt;
        const http::Outcome out = client.get(url, range, handler);
        // What came is kept, however the transfer ended (a cancel, a broken connection).
        if (!result && !restart) flush();
        if (result) return *result;
        switch (out.ending) {
            case http::Ending::no_answer: return {Fetch::End::next, network_message(out.error)};
            case http::Ending::broken: return failed(network_message(out.error) + std::string(kResumable));
            case http::Ending::stopped:
                if (cancel.load()) return failed(std::string(kStopped));
                if (!is_success(status))
                    return {Fetch::End::next,
                            fmt::format("Сервер ответил {} на запрос карты.", http::status_text(status))};
                if (restart) {
                    file.reset();
                    length = 0;
                    if (auto refused = disk.no_room(folder, size)) return failed(std::move(*refused));
                    continue;
                }
                return failed(std::string(kStopped));
            case http::Ending::done: break;
        }
        if (file)
            if (auto c = file->close(); !c) return write_failed(c.error());
        return {Fetch::End::complete, {}};
    }
    return failed(std::string(kDamaged));
}

gas_core::Result<void> install_part(Maps& maps, const CatalogRegion& region, const fs::path& part) {
    auto digest = sha256_file(part);
    if (!digest) return std::unexpected(digest.error());
    // A file that matches the digest but is no readable archive would be installed and then
    // never listed: it is as damaged as one that does not match.
    const bool damaged = !calvetrum_maps::same_digest(*digest, region.sha256) || !calvetrum_maps::Pmtiles::open(part);
    if (damaged) {
        std::error_code ec;
        fs::remove(part, ec);
        return std::unexpected(gas_core::Error(std::string(kDamaged)));
    }
    auto& store = maps.store();
    store.forget(region.id);
    std::error_code ec;
    fs::rename(part, *store.region_path(region.id, ".pmtiles"), ec);
    // Rescanned whatever the rename did: a map left in place must stay listed and served.
    store.rescan();
    if (ec) return std::unexpected(gas_core::Error(fmt::format("Не удалось сохранить карту: {}", ec.message())));
    return {};
}

gas_core::Result<void> download(Maps& maps, const CatalogRegion& region, const std::atomic<bool>& cancel,
                                const ProgressFn& progress) {
    const auto& folder = maps.store().folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(gas_core::Error(fmt::format("Не удалось создать каталог карт: {}", ec.message())));
    const fs::path part = *maps.store().region_path(region.id, ".part");
    auto c = client(maps);
    if (!c) return std::unexpected(c.error());
    std::string last(kNoServers);
    for (const auto& base : maps.network().servers) {
        Fetch f =
            fetch_part(**c, base + "/maps/" + region.file, part, region.size, cancel, progress, maps.network().disk);
        switch (f.end) {
            case Fetch::End::complete: return install_part(maps, region, part);
            case Fetch::End::next: last = std::move(f.message); continue;
            case Fetch::End::failed: return std::unexpected(gas_core::Error(std::move(f.message)));
        }
    }
    return std::unexpected(gas_core::Error(std::move(last)));
}

gas_core::Result<MapsState> download_region(Maps& maps, Shell& shell, const std::string& id) {
    const Catalog catalog = load_catalog(maps.store());
    auto found = find_region(catalog, id);
    if (!found) return std::unexpected(found.error());
    const CatalogRegion region = **found;
    if (!calvetrum_maps::is_plain_region_id(region.id)) return std::unexpected(gas_core::Error(refused_id(region.id)));
    // Without a size and digest the finished file could not be checked: it would be fetched
    // whole only to be thrown away.
    if (auto checkable = check_downloadable(region); !checkable) return std::unexpected(checkable.error());
    auto flag = maps.begin_download(region.id);
    if (!flag) return std::unexpected(gas_core::Error(std::string(kAlreadyDownloading)));
    auto result = download(maps, region, *flag, [&](std::uint64_t received) {
        const MapsProgress p{region.id, received, region.size};
        (void)shell.emit("maps:progress", gas_core::json::write_compact(gas_core::json::to_json(p)));
    });
    maps.end_download(region.id);
    if (!result) return std::unexpected(result.error());
    return state_of(maps);
}

void cancel(Maps& maps, std::string_view id) { (void)maps.cancel_download(id); }

gas_core::Result<MapsState> refresh_catalog(Maps& maps) {
    // A small answer: a whole time limit besides the minimum speed, so that a server that
    // trickles it cannot keep the command (which no cancel reaches) running for ever.
    auto c = client(maps, maps.network().catalog_time_limit);
    if (!c) return std::unexpected(c.error());
    std::string last(kNoServers);
    for (const auto& base : maps.network().servers) {
        std::string body;
        int status = 0;
        bool too_large = false;
        http::Handler handler;
        handler.on_head = [&](const http::Head& head) {
            status = head.status;
            return is_success(status);
        };
        handler.on_data = [&](std::string_view bytes) {
            if (body.size() + bytes.size() > kCatalogLimit) {
                too_large = true;
                return false;
            }
            body.append(bytes);
            return true;
        };
        const http::Outcome out = (*c)->get(base + "/maps/regions.json", std::nullopt, handler);
        if (out.ending == http::Ending::no_answer) {
            last = network_message(out.error);
            continue;
        }
        if (!is_success(status)) {
            last = fmt::format("Сервер ответил {} на запрос перечня карт.", http::status_text(status));
            continue;
        }
        if (too_large) return std::unexpected(gas_core::Error(std::string(kBadCatalog)));
        if (out.ending == http::Ending::broken) return std::unexpected(gas_core::Error(out.error.text));
        const std::string text = gas_core::text::utf8_lossy(body);
        if (!parse_catalog(text)) return std::unexpected(gas_core::Error(std::string(kBadCatalog)));
        const fs::path saved = maps.store().folder() / std::string(kSavedCatalogFile);
        // Replaced whole by a rename; a crash may leave the earlier list, which is checked
        // when read, as this one was.
        if (auto written = gas_core::files::write_unflushed(saved, text); !written)
            return std::unexpected(
                gas_core::Error(fmt::format("Не удалось сохранить перечень карт: {}", written.error().message())));
        return state_of(maps);
    }
    return std::unexpected(gas_core::Error(std::move(last)));
}

}  // namespace gas_app::commands::maps
