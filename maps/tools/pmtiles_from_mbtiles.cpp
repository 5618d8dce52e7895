// pmtiles_from_mbtiles IN.mbtiles OUT.pmtiles
//
// Turns a vector MBTiles file (as GDAL writes it) into a PMTiles version 3 archive: rows
// flipped from the MBTiles (TMS) order to XYZ, tiles stored as they come (gzip when they
// are), identical tiles stored once, the MBTiles metadata carried into the archive's.

#include "pmtiles_writer.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns the exit status 1, so a caller can print the reason and leave in one statement.
int fail(const std::string& why) {
    std::fprintf(stderr, "pmtiles_from_mbtiles: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: pmtiles_from_mbtiles IN.mbtiles OUT.pmtiles");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return fail("cannot open input");

    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    calvetrum_maps::writer::Options options;
    options.dedupe = true;
    sqlite3_stmt* st = nullptr;
    // The metadata table is optional: when the query cannot be prepared, the archive gets an empty
    // JSON object. The statement is then null, which sqlite3_finalize accepts.
    if (sqlite3_prepare_v2(db, "SELECT name, value FROM metadata", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (name == "json") {
                // With exceptions turned off, malformed JSON comes back as a discarded value and
                // the row is skipped. The members of a good one move to the top level of the
                // archive's metadata.
                auto layers = nlohmann::ordered_json::parse(value, nullptr, false);
                if (!layers.is_discarded())
                    for (auto& [k, v] : layers.items()) meta[k] = v;
            } else if (name == "bounds") {
                std::array<double, 4> b{};
                // Bounds count only when all four numbers parse; otherwise they stay unset and the
                // writer's header falls back to its default world bounds.
                if (std::sscanf(value.c_str(), "%lf,%lf,%lf,%lf", &b[0], &b[1], &b[2], &b[3]) == 4) options.bounds = b;
            } else if (name != "minzoom" && name != "maxzoom" && name != "format" && name != "center") {
                // The four names excluded above do not reach the metadata: the writer takes the
                // zooms from the tiles and the centre from the bounds.
                meta[name] = value;
            }
        }
    }
    sqlite3_finalize(st);
    options.metadata = meta.dump();

    std::vector<calvetrum_maps::writer::Tile> tiles;
    bool all_gzip = true;
    if (sqlite3_prepare_v2(db, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles", -1, &st, nullptr) !=
        SQLITE_OK)
        return fail("no tiles table");
    while (sqlite3_step(st) == SQLITE_ROW) {
        calvetrum_maps::writer::Tile t;
        t.z = static_cast<std::uint8_t>(sqlite3_column_int(st, 0));
        t.x = static_cast<std::uint32_t>(sqlite3_column_int64(st, 1));
        const auto row = static_cast<std::uint32_t>(sqlite3_column_int64(st, 2));
        // TMS counts rows from the south and XYZ from the north, so at zoom 2 row 0 becomes y 3
        // and row 3 becomes y 0.
        t.y = ((1u << t.z) - 1) - row;
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 3));
        t.data.assign(blob, blob + sqlite3_column_bytes(st, 3));
        // Looks for the two gzip magic bytes. The header has one compression code for the whole
        // archive, so a single tile without them makes it say uncompressed.
        all_gzip = all_gzip && t.data.size() > 2 && static_cast<unsigned char>(t.data[0]) == 0x1f &&
                   static_cast<unsigned char>(t.data[1]) == 0x8b;
        tiles.push_back(std::move(t));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (tiles.empty()) return fail("no tiles");
    options.tile_compression = all_gzip ? 2 : 1;

    const std::string archive = calvetrum_maps::writer::write_archive(std::move(tiles), options);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return fail("cannot write output");
    const bool ok = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
    // fclose comes first in the condition so that the file is closed even after a short write;
    // buffered bytes may also fail only here.
    if (std::fclose(out) != 0 || !ok) return fail("cannot write output");
    return 0;
}
