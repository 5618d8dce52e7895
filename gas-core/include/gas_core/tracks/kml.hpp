#pragma once
// The KML reader: the coordinate lists of a KML document, whole or fed piece by piece, and the
// KML document inside a KMZ archive. Longitude and latitude as the file writes them; whatever
// it cannot use is skipped, and it fails only when the file as a whole is not KML.

#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace gas_core::tracks {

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
    std::string window_;  // text not yet taken apart, from `begin_`
    std::size_t begin_ = 0;
    std::size_t ready_ = 0;  // end of the decoded text; after it, a character cut by the piece's end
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

}  // namespace gas_core::tracks
