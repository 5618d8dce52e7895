#pragma once
// A site's reference route: polylines and single points in WGS 84 longitude/latitude, its
// JSON texts, and the distance from a point to the nearest route.
//
// A `Track` is a plain value. The route reader (tracks.hpp) makes one with an empty id, the
// store gives it its id and keeps it as "<id>.json" in the site's `tracks` folder (stored
// form: `json::write_stored`), commands and the analysis carry it as compact JSON.

#include <gas_core/base/result.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::tracks {

// One coordinate pair; in JSON an array of two numbers, longitude first.
struct Coord {
    double lon = 0;  // degrees
    double lat = 0;  // degrees
    bool operator==(const Coord&) const = default;
};

using Polyline = std::vector<Coord>;

struct Track {
    std::string id;      // "t..." from the store; empty when fresh from a route file
    std::string name;    // file stem of the route file
    std::string source;  // file name of the route file, without folders
    std::vector<Polyline> lines;
    std::vector<Coord> points;
    bool operator==(const Track&) const = default;
};

// A coordinate pair as the file stores it: its first value in `lon`, its second in `lat`,
// whatever they mean (plane x and y in a shapefile or DXF). It is the record of a track's
// pairs, so that the import converts the lines in place instead of copying them.
using RawPair = Coord;

// The lines and points of one route file as its reader (kml.hpp, geojson.hpp, shp.hpp,
// dxf.hpp) gives them, in the file's own coordinates: longitude/latitude for KML and GeoJSON,
// x/y for shapefiles and DXF.
struct Raw {
    std::vector<std::vector<RawPair>> lines;
    std::vector<RawPair> points;
    bool empty() const { return lines.empty() && points.empty(); }
    bool operator==(const Raw&) const = default;
};

// Distance in metres from (lat, lon) to the nearest segment of any polyline or the nearest
// single point of any track, measured on a flat frame centred on the query point
// (111195 m per degree of latitude, 111195*cos(lat) per degree of longitude). None when the
// tracks hold no segment (polylines of fewer than two pairs are skipped) and no point.
std::optional<double> distance_to_tracks(double lat, double lon, std::span<const Track> tracks);

// `distance_to_tracks` for many points over the same tracks: the boxes that let far parts of
// long routes be passed over are made once. The tracks must outlive the index unchanged.
class TrackIndex {
public:
    explicit TrackIndex(std::span<const Track> tracks);
    ~TrackIndex();
    TrackIndex(const TrackIndex&) = delete;
    TrackIndex& operator=(const TrackIndex&) = delete;
    // The same value as `distance_to_tracks(lat, lon, tracks)`.
    std::optional<double> distance(double lat, double lon) const;

    struct Box;

private:
    std::span<const Track> tracks_;
    std::vector<Box> chunks_;
    std::vector<Box> groups_;
};

// The two JSON texts of a track, written straight from its values (a route of a million
// vertices makes texts of tens of megabytes, which a tree of JSON values would take many
// times over), byte for byte what the JSON layer writes for `json::to_json(track)`: the
// compact (bridge) form appended to `out`, and in the same pass the stored form
// (`json::write_stored`) handed to `put` in pieces, in order. Each number is written once
// for both.
void write_texts(std::string& out, const Track& track, const std::function<void(std::string_view)>& put);
// The same, letting go of each polyline as soon as both texts hold it, so that a route is
// not held as values and as text at once; the track keeps its id, name and source only.
void write_texts(std::string& out, Track&& track, const std::function<void(std::string_view)>& put);

// Pretty-printed (stored) and compact (bridge) JSON text of one track, and of a list.
std::string write_stored_text(const Track& track);
std::string write_bridge_text(const Track& track);
std::string write_bridge_list(std::span<const Track> tracks);
// The bridge form of a list appended to `out`, and the room it takes at most.
void append_bridge_list(std::string& out, std::span<const Track> tracks);
std::size_t bridge_list_room(std::span<const Track> tracks);
// Reads a track from its JSON text; the error is the JSON reader's message.
Result<Track> read_text(std::string_view text);
// The track of a text laid out as the store and the bridge write it, read without a tree of
// JSON values; none for any other text, valid or not (`read_text` then reads it).
std::optional<Track> read_quick(std::string_view text);

// The bridge form of a track text that `read_quick` reads, written straight from the text
// after `lead` bytes left for the caller (a list's "[" or ","), with the track's name to
// sort by; none for any other text.
struct BridgeText {
    std::string name;
    std::string text;
};
std::optional<BridgeText> bridge_quick(std::string_view text, std::size_t lead = 0);
// The same from a text read piece by piece, of which only a window is held: the source fills
// up to `n` bytes at `at` and answers how many, 0 at the text's end. `size` is the text's size
// (the answer's room); none also for a text larger than that.
using TextSource = std::function<std::size_t(char* at, std::size_t n)>;
std::optional<BridgeText> bridge_quick(const TextSource& source, std::size_t size, std::size_t lead = 0);
// `read_quick` of a text read piece by piece, as above.
std::optional<Track> read_quick(const TextSource& source, std::size_t size);
// Both of a file's text, read through the window; none also when the file cannot be read to
// its end (the caller's general reader then says why).
std::optional<Track> read_quick_file(const std::filesystem::path& path);
std::optional<BridgeText> bridge_quick_file(const std::filesystem::path& path, std::size_t lead = 0);

}  // namespace gas_core::tracks
