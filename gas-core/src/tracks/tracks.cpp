// Route import: format by extension, coordinate system by choice or by the file, conversion
// to WGS 84 and the range check.

#include <gas_core/tracks/tracks.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/dxf.hpp>
#include <gas_core/tracks/geojson.hpp>
#include <gas_core/tracks/kml.hpp>
#include <gas_core/tracks/shp.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace gas_core::tracks {

namespace {

TrackError io(std::string text) { return {TrackError::Kind::Io, std::move(text)}; }
TrackError message(std::string text) { return {TrackError::Kind::Message, std::move(text)}; }

constexpr std::string_view kNotUtf8 = "текст не в кодировке UTF-8";

// A path component as UTF-8 text, invalid sequences replaced.
std::string lossy(const std::filesystem::path& p) { return files::path_utf8(p); }

// The extension without its dot, ASCII lower-cased; empty when absent or not valid text.
std::string extension_of(const std::filesystem::path& path) {
    const std::string u = files::path_utf8(path.extension());
    std::string_view e(u);
    if (!text::is_valid_utf8(e)) return {};
    if (e.starts_with('.')) e.remove_prefix(1);
    return text::ascii_lower(e);
}

Result<std::string, TrackError> read_bytes(const std::filesystem::path& path) {
    auto bytes = files::read_file(path);
    if (!bytes) return std::unexpected(io(std::move(bytes).error().message()));
    return std::move(*bytes);
}

// The file's own system: none means the file does not say.
struct Loaded {
    Raw raw;
    std::optional<crs::Crs> own;
};

// The .prj beside a shapefile, only consulted when the user left the choice to the file:
// an explicit choice never depends on it.
Result<std::optional<crs::Crs>, TrackError> read_prj(const std::filesystem::path& shp_path) {
    std::filesystem::path prj = shp_path;
    prj.replace_extension(".prj");
    std::error_code ec;
    (void)std::filesystem::status(prj, ec);
    if (ec) return std::optional<crs::Crs>{};
    GAS_TRY_ASSIGN(std::string text, read_bytes(prj));
    if (!text::is_valid_utf8(text)) return std::unexpected(io(std::string(kNotUtf8)));
    auto parsed = crs::Crs::from_wkt(text);
    if (!parsed) return std::unexpected(message("Файл .prj: " + parsed.error().message()));
    return std::optional<crs::Crs>{std::move(*parsed)};
}

Result<Loaded, TrackError> load(const std::filesystem::path& path, const std::string& ext, bool auto_choice) {
    auto reader_error = [](Error e) { return std::unexpected(message(std::move(e).message())); };
    if (ext == "kml") {
        // Taken apart as it is read: only a window of the text is held, never the whole file.
        auto file = files::InputFile::open(path);
        if (!file) return std::unexpected(io(std::move(file).error().message()));
        KmlStream stream;
        std::string piece(std::size_t{1} << 20, '\0');
        while (true) {
            auto got = file->read(piece.data(), piece.size());
            if (!got) return std::unexpected(io(std::move(got).error().message()));
            if (*got == 0) break;
            stream.feed(std::string_view(piece.data(), *got));
        }
        auto raw = stream.finish();
        if (!raw) return reader_error(std::move(raw).error());
        return Loaded{std::move(*raw), crs::Crs::wgs84()};
    }
    if (ext == "kmz") {
        GAS_TRY_ASSIGN(std::string bytes, read_bytes(path));
        auto raw = kmz(bytes);
        if (!raw) {
            KmzFailure f = std::move(raw).error();
            return std::unexpected(f.unreadable ? io(std::move(f.detail)) : message(std::move(f.detail)));
        }
        return Loaded{std::move(*raw), crs::Crs::wgs84()};
    }
    if (ext == "json" || ext == "geojson") {
        GAS_TRY_ASSIGN(std::string bytes, read_bytes(path));
        if (!text::is_valid_utf8(bytes)) return std::unexpected(io(std::string(kNotUtf8)));
        auto raw = geojson::read(bytes);
        if (!raw) return reader_error(std::move(raw).error());
        Loaded out{std::move(*raw), crs::Crs::wgs84()};
        std::erase_if(out.raw.lines, [](const auto& line) { return line.size() < 2; });
        return out;
    }
    if (ext == "shp") {
        std::optional<crs::Crs> own;
        if (auto_choice) {
            GAS_TRY_ASSIGN(own, read_prj(path));
        }
        GAS_TRY_ASSIGN(std::string bytes, read_bytes(path));
        auto raw = shp(bytes);
        if (!raw) return reader_error(std::move(raw).error());
        return Loaded{std::move(*raw), std::move(own)};
    }
    if (ext == "dxf") {
        GAS_TRY_ASSIGN(std::string bytes, read_bytes(path));
        auto raw = dxf(text::utf8_lossy(bytes));
        if (!raw) return reader_error(std::move(raw).error());
        return Loaded{std::move(*raw), std::nullopt};
    }
    return std::unexpected(
        message(fmt::format("Формат «.{}» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF.", ext)));
}

Result<std::uint32_t, TrackError> guess_zone(const Raw& raw, bool swap_axes) {
    std::optional<RawPair> first;
    for (const auto& line : raw.lines) {
        if (!line.empty()) {
            first = line.front();
            break;
        }
    }
    if (!first && !raw.points.empty()) first = raw.points.front();
    const double easting = first ? (swap_axes ? first->lat : first->lon) : std::nan("");
    const double zone = std::floor(easting / 1000000.0);
    if (!(zone >= 1 && zone <= 60)) {
        return std::unexpected(message("Номер зоны по координатам не определить — укажите его."));
    }
    return static_cast<std::uint32_t>(zone);
}

constexpr std::string_view kOffEarth =
    "После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно.";

bool on_earth(const Coord& c) {
    return std::isfinite(c.lon) && std::isfinite(c.lat) && std::fabs(c.lon) <= 180 && std::fabs(c.lat) <= 90;
}

// A pair as the system reads it: (x, y), or (y, x) with the axes swapped.
bool angles_on_earth(const RawPair& p, bool swap_axes) { return on_earth(swap_axes ? Coord{p.lat, p.lon} : p); }

// Degrees a converted longitude may lie from its zone's central meridian: half the zone's
// six degrees and a margin of one for routes drawn a little past the zone's edge.
constexpr double kZoneReach = 4.0;

bool in_zone(const Coord& c, double central_meridian) {
    // The remainder of a difference within the reach is that difference itself.
    const double off = c.lon - central_meridian;
    return std::fabs(off) <= kZoneReach || std::fabs(std::remainder(off, 360.0)) <= kZoneReach;
}

// A longitude of a zone's edge as the map shows it: zones 31 and up lie west of 180.
double shown_longitude(double lon) { return lon > 180 ? lon - 360 : lon; }

TrackError outside_zone(std::uint32_t zone) {
    const double west = 6.0 * zone - 6.0;
    return message(fmt::format(
        "Точки трассы не попадают в зону {} Гаусса — Крюгера (долготы от {}° до {}°) — проверьте номер зоны "
        "или отметьте «X в файле — северная координата (поменять оси местами)».",
        zone, shown_longitude(west), shown_longitude(west + 6.0)));
}

}  // namespace

std::string TrackError::message() const {
    if (kind == Kind::Io) return "Файл не читается: " + detail;
    return detail;
}

Result<Track, TrackError> read(const std::filesystem::path& path, const TrackOptions& options) {
    const std::string ext = extension_of(path);
    Track track;
    track.name = lossy(path.stem());
    const bool auto_choice = std::holds_alternative<CrsAuto>(options.crs);
    GAS_TRY_ASSIGN(Loaded loaded, load(path, ext, auto_choice));
    if (loaded.raw.empty()) return std::unexpected(message("В файле нет ни линий, ни точек."));

    const std::string file_name = lossy(path.filename());
    crs::Crs system;
    std::optional<std::uint32_t> zone;  // a Gauss-Kruger choice's zone
    if (auto_choice) {
        if (!loaded.own) {
            return std::unexpected(
                TrackError{TrackError::Kind::NeedCrs,
                           fmt::format("В файле «{}» нет сведений о системе координат — укажите её.", file_name)});
        }
        system = *loaded.own;
    } else if (std::holds_alternative<CrsWgs84>(options.crs)) {
        system = crs::Crs::wgs84();
    } else if (const auto* gk = std::get_if<CrsGaussKruger>(&options.crs)) {
        if (gk->zone) {
            zone = *gk->zone;
        } else {
            GAS_TRY_ASSIGN(zone, guess_zone(loaded.raw, options.swap_axes));
        }
        system = crs::Crs::gauss_kruger(gk->datum, *zone);
    } else {
        const auto& proj = std::get<CrsProj>(options.crs);
        auto parsed = crs::Crs::from_proj(proj.definition);
        if (!parsed) return std::unexpected(message(parsed.error().message()));
        system = std::move(*parsed);
    }
    track.source = file_name;

    // Angles of a geographic system are checked before conversion too: plane metres read as
    // degrees would otherwise wrap through the sines and cosines into plausible places.
    if (system.kind == crs::CrsKind::Geographic) {
        const auto on = [&](const RawPair& p) { return angles_on_earth(p, options.swap_axes); };
        for (const auto& line : loaded.raw.lines) {
            if (!std::ranges::all_of(line, on)) return std::unexpected(message(std::string(kOffEarth)));
        }
        if (!std::ranges::all_of(loaded.raw.points, on)) return std::unexpected(message(std::string(kOffEarth)));
    }

    // Pairs are converted in place, whole polylines at a time (the converter overlaps
    // several pairs), and the lines then become the track's: a route is never held twice.
    // The check runs in the same order, lines first, so the first pair off the Earth is the
    // one reported.
    const crs::Converter convert(system);
    for (Polyline& line : loaded.raw.lines) {
        convert.convert_in_place(line, options.swap_axes);
        if (!std::ranges::all_of(line, on_earth)) return std::unexpected(message(std::string(kOffEarth)));
    }
    track.lines = std::move(loaded.raw.lines);
    track.points = std::move(loaded.raw.points);
    convert.convert_in_place(track.points, options.swap_axes);
    if (!std::ranges::all_of(track.points, on_earth)) return std::unexpected(message(std::string(kOffEarth)));

    // A wrong zone still lands on the Earth, hundreds of kilometres off: a guess from a file
    // whose northing comes first, or an easting without its zone number given a zone.
    if (zone) {
        const auto in = [&](const Coord& c) { return in_zone(c, system.lon_0); };
        for (const auto& line : track.lines) {
            if (!std::ranges::all_of(line, in)) return std::unexpected(outside_zone(*zone));
        }
        if (!std::ranges::all_of(track.points, in)) return std::unexpected(outside_zone(*zone));
    }
    return track;
}

}  // namespace gas_core::tracks
