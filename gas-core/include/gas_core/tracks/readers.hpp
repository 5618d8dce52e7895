#pragma once
// The route file readers: each turns one file into lines and points in the file's own
// coordinates (longitude/latitude for KML and GeoJSON, x/y for shapefiles and DXF). They
// skip whatever they cannot use and fail only when the file as a whole is not of their
// format; the error is the ready text.

#include <gas_core/base/json.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::tracks {

// A coordinate pair as the file stores it: its first value in `lon`, its second in `lat`,
// whatever they mean (plane x and y in a shapefile or DXF). It is the record of a track's
// pairs, so that the import converts the lines in place instead of copying them.
using RawPair = Coord;

struct Raw {
    std::vector<std::vector<RawPair>> lines;
    std::vector<RawPair> points;
    bool empty() const { return lines.empty() && points.empty(); }
    bool operator==(const Raw&) const = default;
};

// KML document text (already valid UTF-8). Fails with "Битый KML".
Result<Raw> kml(std::string_view text);

// The KML reader fed a document piece by piece, as a KMZ entry inflates: only the text not
// yet taken apart is held, never the whole document. The result is `kml` of the whole text
// decoded as UTF-8 with replacement, wherever the pieces are cut (inside a character too).
//
//   KmlStream stream;
//   while (...) stream.feed(piece);
//   Result<Raw> raw = stream.finish();
class KmlStream {
public:
    KmlStream();
    ~KmlStream();
    KmlStream(const KmlStream&) = delete;
    KmlStream& operator=(const KmlStream&) = delete;

    void feed(std::string_view bytes);
    // The lines and points once the whole document was fed; "Битый KML" as `kml` gives it.
    Result<Raw> finish();

    class Scanner;

private:
    std::unique_ptr<Scanner> scanner_;
    std::string window_;      // text not yet taken apart, from `begin_`
    std::size_t begin_ = 0;
    std::size_t ready_ = 0;   // end of the decoded text; after it, a character cut by the piece's end
};

// Largest KML entry of a KMZ archive the reader inflates.
inline constexpr std::size_t kKmzEntryLimit = std::size_t{256} << 20;

// A KMZ archive's bytes: the first entry whose name ends in ".kml" (any case) is read with
// `kml`. When that entry holds no line and no point (a document that only links its layers,
// as GIS tools write KMZ), the other KML entries are read too, in archive order.
// Failures: "Архив KMZ не читается: {}", the archive's own message for an entry that cannot
// be opened, "В архиве KMZ нет файла KML.", and the KML reader's text; an archive whose KML
// entries inflate beyond kKmzEntryLimit in all is refused as broken.
struct KmzFailure {
    std::string detail;
    bool unreadable = false;  // an entry could not be read: shown as an unreadable file
    const std::string& message() const { return detail; }
};
Result<Raw, KmzFailure> kmz(std::string_view bytes);

namespace geojson {

// Deepest nesting of arrays and objects accepted in a GeoJSON text.
inline constexpr int kMaxDepth = 128;

// Parses GeoJSON text (strict UTF-8 is the caller's check); nesting beyond kMaxDepth is
// refused before the parser runs. Fails with "GeoJSON не разобрать: {}".
Result<json::Json> parse(std::string_view text);

// Adds the lines and points of one GeoJSON value; lines may be short or empty.
void walk(const json::Json& value, Raw& out);

// `parse` then `walk`, the same result and the same failures, with a faster reader for
// large files.
Result<Raw> read(std::string_view text);

}  // namespace geojson

// Bytes of a .shp file. Fails with "Это не шейп-файл (.shp)." or
// "Тип фигур {} в шейп-файле не поддерживается.".
Result<Raw> shp(std::string_view bytes);

// Text DXF (already valid UTF-8). Fails with the binary-DXF text.
Result<Raw> dxf(std::string_view text);

}  // namespace gas_core::tracks
