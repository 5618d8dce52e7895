#pragma once
// Route import: one route file (KML, KMZ, GeoJSON, shapefile with its .prj, text DXF) to a
// `Track` in WGS 84, with the user's choice of coordinate system.
//
//   auto options = json::from_json<tracks::TrackOptions>(args["options"]);  // codecs.hpp
//   auto track = tracks::read(path, *options);   // id empty; the store gives it one
//   if (!track && track.error().kind == tracks::TrackError::Kind::NeedCrs) ... ask the user

#include <gas_core/crs/crs.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace gas_core::tracks {

// The coordinate system of a route file, as the user chose it.
struct CrsAuto {
    bool operator==(const CrsAuto&) const = default;
};
struct CrsWgs84 {
    bool operator==(const CrsWgs84&) const = default;
};
struct CrsGaussKruger {
    crs::DatumName datum = crs::DatumName::Sk42;
    std::optional<std::uint32_t> zone;  // none: guessed from the first easting
    bool operator==(const CrsGaussKruger&) const = default;
};
struct CrsProj {
    std::string definition;
    bool operator==(const CrsProj&) const = default;
};
using CrsChoice = std::variant<CrsAuto, CrsWgs84, CrsGaussKruger, CrsProj>;

struct TrackOptions {
    CrsChoice crs;
    bool swap_axes = false;  // the file stores northing (latitude) first
    bool operator==(const TrackOptions&) const = default;
};

struct TrackError {
    enum class Kind {
        Io,       // `detail` is the system's error text of a file operation
        Message,  // `detail` is ready to show
        NeedCrs,  // the file does not say its coordinate system; `detail` asks for one
    };
    Kind kind = Kind::Message;
    std::string detail;

    // "Файл не читается: {}" for Io, otherwise the detail itself.
    std::string message() const;
    bool operator==(const TrackError&) const = default;
};

// Reads a route file into a track with an empty id; reads only, writes nothing.
Result<Track, TrackError> read(const std::filesystem::path& path, const TrackOptions& options);

}  // namespace gas_core::tracks
