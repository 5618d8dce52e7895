/*
 * Assembles a PMTiles archive from tiles given in any order: header, root directory, metadata,
 * leaf directories, then tile bytes. Both writers take the same path: `plan` sorts the tiles by id
 * and assigns data offsets, `make_layout` turns the entries into directories, and `header` derives
 * the section positions from their sizes, so it has to come after them. `Planned::stored` carries
 * the data order from planning to writing, and the offsets hold only if tile bytes are emitted in
 * that order. One writer returns the archive as a string, the other asks for each tile's bytes
 * while writing the file.
 */
#include "pmtiles_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace calvetrum_maps::writer {

namespace {

// One directory row. With a `run_length` above zero it locates tile bytes, and `offset` counts
// from the start of the tile data; with zero it points to a leaf directory, and `offset` counts
// from the start of the leaf section.
struct Entry {
    std::uint64_t tile_id = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t run_length = 0;
};

// Seven bits per byte, lowest first, the top bit set while more bytes follow: 300 becomes AC 02,
// and zero still takes one byte.
void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Writes the count, then one column per field instead of row after row. Entries must come in
// ascending id order, since ids are stored as unsigned differences that would wrap otherwise: 5,
// 6, 9 become 5, 1, 3.
std::string serialize(const std::vector<Entry>& entries, bool contiguous_offsets) {
    std::string out;
    put_varint(out, entries.size());
    std::uint64_t last = 0;
    for (const auto& e : entries) {
        put_varint(out, e.tile_id - last);
        last = e.tile_id;
    }
    for (const auto& e : entries) put_varint(out, e.run_length);
    for (const auto& e : entries) put_varint(out, e.length);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool follows = i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
        // Real offsets are stored plus one, which keeps zero free to mean "right after the
        // previous entry". Offsets 0 and 10 with lengths of 10 are written as 1 and 0, or as 1 and
        // 11 without `contiguous_offsets`.
        put_varint(out, contiguous_offsets && follows ? 0 : entries[i].offset + 1);
    }
    return out;
}

std::string compress(const std::string& bytes, std::uint8_t compression) {
    return compression == 2 ? gzip(bytes) : bytes;
}

struct Layout {
    std::string root;
    std::string leaves;
};

// Splits entries into leaves of `size`, nesting `levels` deep; the root points at the top.
Layout with_leaves(const std::vector<Entry>& entries, std::size_t size, int levels, const Options& o) {
    Layout layout;
    std::vector<Entry> level = entries;
    // The first pass cuts up the tile entries, each later one the pointers made by the pass
    // before. Ten entries with size 4 and two levels give three leaves, then one leaf of three
    // pointers, and a root with a single pointer. `size` must be above zero or the inner loop
    // would not advance.
    for (int depth = 0; depth < levels; ++depth) {
        std::vector<Entry> pointers;
        for (std::size_t i = 0; i < level.size(); i += size) {
            std::vector<Entry> chunk(level.begin() + static_cast<std::ptrdiff_t>(i),
                                     level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), i + size)));
            const std::string bytes = compress(serialize(chunk, o.contiguous_offsets), o.internal_compression);
            // The offset is the length of the leaf section so far, so the pointer has to be made
            // before the chunk's bytes are appended.
            pointers.push_back(
                {chunk.front().tile_id, layout.leaves.size(), static_cast<std::uint32_t>(bytes.size()), 0});
            layout.leaves += bytes;
        }
        level = std::move(pointers);
    }
    layout.root = compress(serialize(level, o.contiguous_offsets), o.internal_compression);
    return layout;
}

Layout make_layout(const std::vector<Entry>& entries, const Options& o) {
    if (o.leaf_size > 0) return with_leaves(entries, o.leaf_size, std::clamp(o.leaf_levels, 1, 4), o);
    Layout root_only{compress(serialize(entries, o.contiguous_offsets), o.internal_compression), {}};
    // Header and root together must fit into the first 16 KiB, hence the 127 header bytes taken
    // off.
    if (root_only.root.size() <= 16384 - 127) return root_only;
    double size = 4096;
    for (;;) {
        Layout layout = with_leaves(entries, static_cast<std::size_t>(size), 1, o);
        if (layout.root.size() <= 16384 - 127) return layout;
        // Larger leaves mean fewer pointers in the root, so it shrinks with each try: 4096 entries
        // per leaf, then 4915, then 5898.
        size *= 1.2;
    }
}

// Degrees as whole ten-millionths: 85.0511287 becomes 850511287. Even 180 degrees, 1800000000,
// fits into 32 signed bits.
std::int32_t e7(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e7)); }

std::string header(const Options& o, const Layout& layout, std::uint64_t metadata_length, std::uint64_t data_length,
                   std::uint64_t addressed, std::uint64_t entry_count, std::uint64_t contents, std::uint8_t min_zoom,
                   std::uint8_t max_zoom) {
    const std::array<double, 4> b = o.bounds.value_or(std::array<double, 4>{-180, -85.0511287, 180, 85.0511287});
    // The header's fixed size: 8 bytes of magic and version, eleven 8-byte numbers, 6 single
    // bytes, 16 of bounds, and 9 for the centre's zoom and position. A field added or dropped
    // below would shift every section away from its stated offset.
    const std::uint64_t root_offset = 127;
    const std::uint64_t metadata_offset = root_offset + layout.root.size();
    const std::uint64_t leaf_offset = metadata_offset + metadata_length;
    const std::uint64_t data_offset = leaf_offset + layout.leaves.size();
    std::string h = "PMTiles";
    h.push_back(static_cast<char>(o.version));
    put_le(h, root_offset, 8);
    put_le(h, layout.root.size(), 8);
    put_le(h, metadata_offset, 8);
    put_le(h, metadata_length, 8);
    put_le(h, leaf_offset, 8);
    put_le(h, layout.leaves.size(), 8);
    put_le(h, data_offset, 8);
    put_le(h, data_length, 8);
    put_le(h, addressed, 8);
    put_le(h, entry_count, 8);
    put_le(h, contents, 8);
    h.push_back(1);  // clustered: tile data in id order
    h.push_back(static_cast<char>(o.internal_compression));
    h.push_back(static_cast<char>(o.tile_compression));
    h.push_back(static_cast<char>(o.tile_type));
    h.push_back(static_cast<char>(min_zoom));
    h.push_back(static_cast<char>(max_zoom));
    for (double v : b) put_le(h, static_cast<std::uint32_t>(e7(v)), 4);
    h.push_back(static_cast<char>(min_zoom));
    put_le(h, static_cast<std::uint32_t>(e7((b[0] + b[2]) / 2)), 4);
    put_le(h, static_cast<std::uint32_t>(e7((b[1] + b[3]) / 2)), 4);
    return h;
}

struct Planned {
    std::vector<Entry> entries;
    std::vector<std::size_t> stored;  // index of the tile whose bytes each stored content is
    std::uint64_t data_length = 0;
    std::uint64_t addressed = 0;
    std::uint8_t min_zoom = 255, max_zoom = 0;
};

}  // namespace

std::string gzip(std::string_view bytes) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The buffer is sized for the worst case up front, because the single `Z_FINISH` call below
    // has to complete the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Counts the tiles of all lower zooms, then adds the position along the curve. At zoom 1, (0,0),
// (0,1), (1,1), (1,0) get ids 1 to 4; zoom 0 skips both loops and gives 0.
std::uint64_t reference_tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
    // The Hilbert order as a walk through quadrant states: whether the remaining bits are
    // seen swapped and/or mirrored. The four transforms commute, so a state is two flags.
    std::uint64_t lower = 0;
    for (int i = 0; i < z; ++i) lower += std::uint64_t{1} << (2 * i);
    bool swapped = false, mirrored = false;
    std::uint64_t d = 0;
    for (int level = z - 1; level >= 0; --level) {
        unsigned bx = (x >> level) & 1u, by = (y >> level) & 1u;
        if (swapped) std::swap(bx, by);
        if (mirrored) bx ^= 1u, by ^= 1u;
        const unsigned quadrant = bx ? (by ? 2u : 3u) : (by ? 1u : 0u);
        d = d * 4 + quadrant;
        // The first and last quadrants hold a turned copy of the curve. For zoom 2, tile (3,0),
        // the first step gives quadrant 3 and sets both flags; the next bits 1,0 are swapped and
        // mirrored back to 1,0, quadrant 3 again, so the id is 5 + 15 = 20.
        if (by == 0) {
            swapped = !swapped;
            if (bx == 1) mirrored = !mirrored;
        }
    }
    return lower + d;
}

namespace {

// `bytes_of` is called only when `o.dedupe` is set; otherwise the lengths in `refs` are enough to
// place everything.
template <class Bytes>
Planned plan(const std::vector<TileRef>& refs, const std::vector<std::uint32_t>& runs, const Options& o,
             Bytes bytes_of) {
    std::vector<std::size_t> order(refs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::uint64_t> ids(refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) ids[i] = reference_tile_id(refs[i].z, refs[i].x, refs[i].y);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });

    Planned p;
    std::unordered_map<std::string, std::uint64_t> seen;  // content -> offset (dedupe only)
    std::string previous;
    for (std::size_t i : order) {
        const auto& t = refs[i];
        p.min_zoom = std::min(p.min_zoom, t.z);
        p.max_zoom = std::max(p.max_zoom, t.z);
        p.addressed += runs[i];
        if (o.dedupe) {
            const std::string& data = bytes_of(i);
            // A run grows only if the bytes match and the id is the next one after it. Ids 5, 6,
            // 7, 8 holding A, A, B, A make three entries: a run of two, B, and a third pointing
            // back to the first A; two contents are stored, four tiles addressed.
            if (!p.entries.empty() && data == previous &&
                p.entries.back().tile_id + p.entries.back().run_length == ids[i]) {
                p.entries.back().run_length += runs[i];
                continue;
            }
            auto [it, fresh] = seen.try_emplace(data, p.data_length);
            if (fresh) {
                p.stored.push_back(i);
                p.data_length += data.size();
            }
            p.entries.push_back({ids[i], it->second, static_cast<std::uint32_t>(data.size()), runs[i]});
            previous = data;
            continue;
        }
        p.entries.push_back({ids[i], p.data_length, t.length, runs[i]});
        p.stored.push_back(i);
        p.data_length += t.length;
    }
    // Without tiles the starting value 255 would otherwise reach the header.
    if (refs.empty()) p.min_zoom = 0;
    return p;
}

}  // namespace

std::string write_archive(std::vector<Tile> tiles, const Options& o) {
    std::vector<TileRef> refs;
    std::vector<std::uint32_t> runs;
    for (const auto& t : tiles) {
        refs.push_back({t.z, t.x, t.y, static_cast<std::uint32_t>(t.data.size())});
        runs.push_back(t.run_length);
    }
    Planned p = plan(refs, runs, o, [&](std::size_t i) -> const std::string& { return tiles[i].data; });
    const Layout layout = make_layout(p.entries, o);
    const std::string metadata = compress(o.metadata, o.internal_compression);
    std::string out = header(o, layout, metadata.size(), p.data_length, p.addressed, p.entries.size(), p.stored.size(),
                             o.min_zoom.value_or(p.min_zoom), o.max_zoom.value_or(p.max_zoom));
    // This order must match the offsets computed in `header`.
    out += layout.root;
    out += metadata;
    out += layout.leaves;
    for (std::size_t i : p.stored) out += tiles[i].data;
    return out;
}

bool write_archive_file(const std::filesystem::path& path, const std::vector<TileRef>& tiles,
                        const std::function<void(std::size_t, std::string&)>& fill, const Options& o) {
    std::vector<std::uint32_t> runs(tiles.size(), 1);
    Options plain = o;
    plain.dedupe = false;  // would need every tile's bytes up front
    // The explicit return type lets `plan` compile against a callback that only throws; with
    // `dedupe` off it is not reached.
    Planned p = plan(tiles, runs, plain, [](std::size_t) -> const std::string& { throw std::logic_error("unused"); });
    const Layout layout = make_layout(p.entries, plain);
    const std::string metadata = compress(o.metadata, o.internal_compression);
    const std::string head = header(plain, layout, metadata.size(), p.data_length, p.addressed, p.entries.size(),
                                    p.stored.size(), o.min_zoom.value_or(p.min_zoom), o.max_zoom.value_or(p.max_zoom));
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    // After the first failure nothing more is written, though `fill` is still called for the
    // remaining tiles.
    auto put = [&](std::string_view s) { ok = ok && std::fwrite(s.data(), 1, s.size(), f) == s.size(); };
    put(head);
    put(layout.root);
    put(metadata);
    put(layout.leaves);
    std::string buffer;
    for (std::size_t i : p.stored) {
        buffer.clear();
        fill(i, buffer);
        // The directories already on disk were built from the announced lengths, so a tile of
        // another size would displace all that follow.
        if (buffer.size() != tiles[i].length) ok = false;
        put(buffer);
    }
    // `fclose` stands first so that the file is closed even after a failure; it also reports
    // errors from flushing buffered data.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace calvetrum_maps::writer
