/*
 * Produces synthetic routes and serialises them in memory as shapefile, DXF, GeoJSON, KML and KMZ.
 * A seeded random walk supplies the vertices, either as one line or as many lines joined end to
 * end, and the format functions turn those pairs into bytes without touching the disk. The text
 * formats print three decimals, while the shapefile stores the doubles as they are. The KMZ step
 * takes finished KML text and packs it with libzip.
 */
#include "helpers_routes.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <bit>
#include <cstdint>
#include <iterator>

namespace gas_bench {

namespace {

// High byte first whatever the host's byte order. A shapefile mixes both orders: its file code,
// record number and record length are big-endian, the geometry little-endian.
void be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void le64(std::string& s, double d) {
    auto v = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A walk of random steps of up to a metre east and north, less the given drifts.
struct Walk {
    std::uint64_t state;
    double x, y;
    double west, south;  // drift per step, metres

    // One generator step feeds both axes from separate 24-bit fields, each scaled to [0, 1) before
    // the drift is taken off.
    std::pair<double, double> next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        x += static_cast<double>(state >> 40) / (1 << 24) - west;
        y += static_cast<double>((state >> 16) & 0xffffff) / (1 << 24) - south;
        return {x, y};
    }
};

}  // namespace

// A wandering line in zone 7, about 300 km long.
Route zone7_route(std::size_t n) {
    Route pairs;
    pairs.reserve(n);
    // The mean step is 0.5 less the drift, so 0.05 m east and 0.3 m north: a million vertices go
    // about 50 km east and 300 km north.
    Walk walk{12345, 7'400'000, 6'100'000, 0.45, 0.2};
    for (std::size_t i = 0; i < n; ++i) pairs.push_back(walk.next());
    return pairs;
}

std::string shapefile(const Route& pts) {
    std::string content;
    // A polyline record: type 3, a bounding box of zeros, one part, the point count, and the index
    // where that part starts.
    le32(content, 3);
    for (int i = 0; i < 4; ++i) le64(content, 0);
    le32(content, 1);
    le32(content, static_cast<std::uint32_t>(pts.size()));
    le32(content, 0);
    for (auto [x, y] : pts) le64(content, x), le64(content, y);
    std::string file(100, '\0');
    file[2] = 0x27;
    file[3] = 0x0A;
    be32(file, 1);
    // The length is counted in 16-bit words: 48 + 16n bytes, so a million points give 8,000,024.
    be32(file, static_cast<std::uint32_t>(content.size() / 2));
    return file + content;
}

std::string dxf(const Route& pts) {
    // DXF alternates group codes and values: 90 carries the vertex count, 70 with 0 marks the
    // polyline as open, and 10 and 20 carry x and y.
    std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(pts.size()) + "\n70\n0\n";
    for (auto [x, y] : pts) s += fmt::format("10\n{:.3f}\n20\n{:.3f}\n", x, y);
    return s + "0\nENDSEC\n0\nEOF\n";
}

std::string geojson(const Route& pts) {
    std::string s =
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[)";
    for (std::size_t i = 0; i < pts.size(); ++i)
        s += fmt::format("{}[{:.3f},{:.3f}]", i ? "," : "", pts[i].first, pts[i].second);
    return s + "]}}]}";
}

std::string kml(const Route& pts) {
    std::string s = "<kml><Placemark><LineString><coordinates>";
    for (auto [x, y] : pts) s += fmt::format("{:.3f},{:.3f},0 ", x, y);
    return s + "</coordinates></LineString></Placemark></kml>";
}

std::vector<Route> pipeline(std::size_t lines, std::size_t per_line) {
    std::vector<Route> out(lines);
    // One walk runs through all the lines. Creating it inside the loop would make them identical
    // instead of continuing one another.
    Walk walk{777, 7'450'000, 6'100'000, 0.5, 0.45};
    for (Route& line : out) {
        line.reserve(per_line);
        for (std::size_t i = 0; i < per_line; ++i) line.push_back(walk.next());
    }
    return out;
}

std::string kml_lines(const std::vector<Route>& lines) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        "<Document>\n<Folder><name>pipeline</name>\n";
    for (std::size_t k = 0; k < lines.size(); ++k) {
        s += fmt::format("<Placemark>\n<name>section {}</name>\n<LineString>\n<coordinates>\n", k + 1);
        // A tuple takes 28 bytes, so nine million of them make the 252 MB document.
        for (auto [x, y] : lines[k]) fmt::format_to(std::back_inserter(s), "  {:.3f},{:.3f},0\n", x, y);
        s += "</coordinates>\n</LineString>\n</Placemark>\n";
    }
    return s + "</Folder>\n</Document>\n</kml>\n";
}

std::string kmz(const std::string& kml) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archive_bytes = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = archive_bytes ? zip_open_from_source(archive_bytes, ZIP_TRUNCATE, &error) : nullptr;
    std::string out;
    if (archive) {
        // The archive takes over one reference when it opens and drops it on close or discard.
        // This second one keeps the packed bytes readable afterwards and is released at the end.
        zip_source_keep(archive_bytes);
        // The last argument 0 leaves the buffer owned by the caller. It is read during zip_close,
        // so the text must live until then.
        zip_source_t* entry = zip_source_buffer(archive, kml.data(), kml.size(), 0);
        // Once added, the entry belongs to the archive; it is freed here just when adding fails.
        if (entry && zip_file_add(archive, "doc.kml", entry, ZIP_FL_ENC_UTF_8) < 0) zip_source_free(entry);
        zip_stat_t st;
        if (zip_close(archive) != 0) {
            // A failed close leaves the archive open, so it has to be discarded; the result is
            // then an empty string.
            zip_discard(archive);
        } else if (zip_source_open(archive_bytes) == 0) {
            if (zip_source_stat(archive_bytes, &st) == 0) {
                out.resize(static_cast<std::size_t>(st.size));
                const zip_int64_t got = zip_source_read(archive_bytes, out.data(), st.size);
                out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            }
            zip_source_close(archive_bytes);
        }
    }
    if (archive_bytes) zip_source_free(archive_bytes);
    zip_error_fini(&error);
    return out;
}

}  // namespace gas_bench
