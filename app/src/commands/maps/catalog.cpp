// The map catalog: its reader and writer, the regions that need a refreshed catalog, and
// the choice between the saved copy and the built-in text.

#include <gas_app/commands/maps/catalog.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace gas_app::commands::maps {

using gas_core::json::Json;

namespace {

// Keeps a missing key apart from a value of the wrong type, so that the error says which of the
// two it is. An empty string passes.
gas_core::Result<std::string> text_at(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::unexpected(gas_core::json::missing_field(key));
    if (!it->is_string()) return std::unexpected(gas_core::json::invalid_type(*it, "a string"));
    return it->get<std::string>();
}

// All seven fields are required, and the first bad one ends the reading. Keys not named here are
// ignored. An entry with size 0 or an odd digest is still read; needs_catalog_refresh judges those
// two later, so such a region can be listed though not downloaded.
gas_core::Result<CatalogRegion> read_region(const Json& v) {
    if (!v.is_object()) return std::unexpected(gas_core::json::invalid_type(v, "struct CatalogRegion"));
    CatalogRegion r;
    for (auto [key, field] : {std::pair{"id", &r.id},
                              {"name", &r.name},
                              {"district", &r.district},
                              {"file", &r.file},
                              {"sha256", &r.sha256}}) {
        auto text = text_at(v, key);
        if (!text) return std::unexpected(text.error());
        *field = std::move(*text);
    }
    auto size = v.find("size");
    if (size == v.end()) return std::unexpected(gas_core::json::missing_field("size"));
    // Only a whole non-negative number: 2.0, 1e3 and -1 are refused alike.
    if (!size->is_number_unsigned()) return std::unexpected(gas_core::json::invalid_type(*size, "u64"));
    r.size = size->get<std::uint64_t>();
    auto bounds = v.find("bounds");
    if (bounds == v.end()) return std::unexpected(gas_core::json::missing_field("bounds"));
    if (!bounds->is_array() || bounds->size() != 4)
        return std::unexpected(gas_core::json::invalid_type(*bounds, "an array of four numbers"));
    for (std::size_t i = 0; i < 4; ++i) {
        // Whole numbers pass too and are converted: 30 is read as 30.0.
        if (!(*bounds)[i].is_number()) return std::unexpected(gas_core::json::invalid_type((*bounds)[i], "f64"));
        r.bounds[i] = (*bounds)[i].get<double>();
    }
    return r;
}

// SHA-256 has 32 bytes, hence 64 digits. Both letter cases pass, and an empty text fails on its
// length.
bool is_hex_digest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

// One bad region refuses the whole catalog, so a caller never gets a partly read list. An empty
// list of regions is accepted.
gas_core::Result<Catalog> read_catalog(const Json& value) {
    if (!value.is_object()) return std::unexpected(gas_core::json::invalid_type(value, "struct Catalog"));
    Catalog c;
    auto built = text_at(value, "built");
    if (!built) return std::unexpected(built.error());
    c.built = std::move(*built);
    auto regions = value.find("regions");
    if (regions == value.end()) return std::unexpected(gas_core::json::missing_field("regions"));
    if (!regions->is_array()) return std::unexpected(gas_core::json::invalid_type(*regions, "a sequence"));
    for (const auto& r : *regions) {
        auto region = read_region(r);
        if (!region) return std::unexpected(region.error());
        c.regions.push_back(std::move(*region));
    }
    return c;
}

// Fails both for text that is not JSON and for JSON of the wrong shape, so refresh_catalog can use
// it as the check before it saves a server's answer.
gas_core::Result<Catalog> parse_catalog(std::string_view text) {
    auto parsed = gas_core::json::parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    return read_catalog(*parsed);
}

// A download needs both values: fetch_part takes size 0 as unknown and then skips its limit on the
// bytes received, and install_part compares the finished file with the digest. A size of 5000 with
// a digest of 63 digits therefore still needs a refresh.
bool needs_catalog_refresh(const CatalogRegion& region) { return region.size == 0 || !is_hex_digest(region.sha256); }

gas_core::Result<void> check_downloadable(const CatalogRegion& region) {
    if (!needs_catalog_refresh(region)) return {};
    return std::unexpected(gas_core::Error(fmt::format(
        "В перечне карт нет размера и контрольной суммы карты «{}». Обновите перечень карт и повторите скачивание.",
        region.name)));
}

// The saved copy is optional: an unreadable file, invalid UTF-8 and a failed parse all leave
// `saved` empty, and the built-in list is returned without an error.
Catalog load_catalog(const calvetrum_maps::MapStore& store) {
    std::optional<Catalog> saved;
    if (auto bytes = gas_core::files::read_file(store.folder() / std::string(kSavedCatalogFile));
        bytes && gas_core::text::is_valid_utf8(*bytes)) {
        if (auto c = parse_catalog(*bytes)) saved = std::move(*c);
    }
    // The built-in list never changes while the program runs: read once.
    static const Catalog built_in = parse_catalog(builtin_catalog_text()).value_or(Catalog{});
    // The `built` values are compared as text, character by character, so both must be written in
    // the same form with the largest unit first: "10" sorts before "9". On a tie the saved copy
    // wins.
    if (!saved || saved->built < built_in.built) return built_in;
    return std::move(*saved);
}

}  // namespace gas_app::commands::maps
