// The import of map archives from files the user picks (a digest tested when a catalog
// beside them lists the file), and the removal of installed maps.

#include <gas_app/commands/maps/import.hpp>

#include "commands/common.hpp"
#include "commands/maps/files.hpp"

#include <calvetrum_maps/net/digest.hpp>
#include <calvetrum_maps/pmtiles/pmtiles.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <optional>
#include <system_error>
#include <vector>

namespace gas_app::commands::maps {

namespace fs = std::filesystem;
using calvetrum_maps::sha256_file;

namespace {

// The digest that a "regions.json" beside the file gives for it, if any.
std::optional<std::string> expected_digest(const fs::path& source, const std::string& name) {
    auto bytes = gas_core::files::read_file(source.parent_path() / "regions.json");
    if (!bytes) return std::nullopt;
    auto catalog = parse_catalog(gas_core::text::utf8_lossy(*bytes));
    if (!catalog) return std::nullopt;
    for (const auto& r : catalog->regions)
        if (r.file == name) return r.sha256;
    return std::nullopt;
}

// Copies an outside file into the part (opened as every outside file, so a file swapped
// for a pipe since its check cannot hang the copy); the reason when it fails.
std::optional<std::string> copy_to_part(const fs::path& source, const fs::path& part, const Disk& disk) {
    auto in = gas_core::files::InputFile::open(source);
    if (!in) return std::move(in).error().message();
    if (auto refused = disk.no_room(part.parent_path(), in->size())) return refused;
    auto out = OutFile::open(part, false);
    if (!out) return out.error().text;
    const auto write_failed = [&](const WriteError& e) -> std::string {
        if (!e.no_space) return e.text;
        (void)out->close();
        std::error_code ec;
        fs::remove(part, ec);
        return "на диске кончилось место, неполная копия удалена";
    };
    std::vector<char> buffer(1 << 20);
    for (;;) {
        auto got = in->read(buffer.data(), buffer.size());
        if (!got) return std::move(got).error().message();
        if (*got == 0) break;
        if (auto w = out->write(std::string_view(buffer.data(), *got)); !w) return write_failed(w.error());
    }
    if (auto c = out->close(); !c) return write_failed(c.error());
    return std::nullopt;
}

// Copies, checks and installs one file; the reason when it fails.
std::optional<std::string> install_copy(calvetrum_maps::MapStore& store, const fs::path& source, const std::string& id,
                                        const std::optional<std::string>& digest, const Disk& disk) {
    std::error_code ec;
    fs::create_directories(store.folder(), ec);
    if (ec) return ec.message();
    const fs::path part = *store.region_path(id, ".part");
    if (auto reason = copy_to_part(source, part, disk)) return reason;
    if (digest) {
        auto got = sha256_file(part);
        if (!got) return got.error().message();
        if (!calvetrum_maps::same_digest(*got, *digest)) {
            fs::remove(part, ec);
            return std::string("не сходится контрольная сумма — файл повреждён");
        }
    }
    // The copy is what gets installed: check it too, not only the source.
    if (auto copy = calvetrum_maps::Pmtiles::open(part); !copy) {
        auto e = copy.error();
        e.path = path_utf8(source);
        fs::remove(part, ec);
        return e.message();
    }
    fs::rename(part, *store.region_path(id, ".pmtiles"), ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace

gas_core::Result<MapsState> import_maps(Maps& maps, const std::vector<std::string>& paths) {
    auto& store = maps.store();
    std::vector<std::string> lines;
    for (const auto& text : paths) {
        const fs::path source = path_from_utf8(text);
        const fs::path file_name = source.filename();
        if (file_name.empty() || file_name == "." || file_name == "..") continue;
        const std::string name = path_utf8(file_name);
        const auto dot = name.rfind('.');
        const std::string id = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        auto fail = [&](const std::string& reason) { lines.push_back(fmt::format("{}: {}", name, reason)); };

        if (auto archive = calvetrum_maps::Pmtiles::open(source); !archive) {
            fail(archive.error().message());
            continue;
        }
        // Any plain file name is an id here, whatever its script: the user named the file.
        if (!calvetrum_maps::is_region_file_name(id)) {
            fail(refused_file_name(id));
            continue;
        }
        // A running download writes the same part file.
        if (maps.is_downloading(id)) {
            fail(std::string(kAlreadyDownloading));
            continue;
        }
        const auto digest = expected_digest(source, name);
        store.forget(id);
        if (auto reason = install_copy(store, source, id, digest, maps.network().disk)) fail(*reason);
    }
    store.rescan();
    if (lines.empty()) return state_of(maps);
    std::string joined;
    for (const auto& l : lines) {
        if (!joined.empty()) joined.push_back('\n');
        joined += l;
    }
    return std::unexpected(gas_core::Error("Не все карты удалось поставить:\n" + joined));
}

gas_core::Result<MapsState> remove_map(Maps& maps, const std::string& id) {
    auto& store = maps.store();
    // The ids of installed maps are the stems of their files: any plain file name.
    if (!calvetrum_maps::is_region_file_name(id)) return std::unexpected(gas_core::Error(refused_file_name(id)));
    // Its part file is the download's own.
    if (maps.is_downloading(id)) return std::unexpected(gas_core::Error(std::string(kAlreadyDownloading)));
    store.forget(id);
    std::error_code ec;
    fs::remove(*store.region_path(id, ".pmtiles"), ec);
    if (ec) {
        store.rescan();
        return std::unexpected(gas_core::Error(fmt::format("Не удалось удалить карту: {}", ec.message())));
    }
    fs::remove(*store.region_path(id, ".part"), ec);
    store.rescan();
    return state_of(maps);
}

}  // namespace gas_app::commands::maps
