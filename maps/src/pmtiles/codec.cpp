#include "pmtiles/codec_internal.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace calvetrum_maps::codec {

namespace {

// Inflates up to `limit` bytes. Past it the data fails, unless only its head is wanted.
std::optional<std::string> inflate_gzip(std::string_view bytes, std::uint64_t limit, bool head_only) {
    if (bytes.empty()) return std::nullopt;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::uint64_t{bytes.size()} * 3)));
    char buffer[32 * 1024];
    std::size_t used = 0;
    bool ok = false;
    for (;;) {
        // zlib counts in 32-bit units; feed it in slices.
        if (z.avail_in == 0 && used < bytes.size()) {
            const std::size_t slice = std::min<std::size_t>(bytes.size() - used, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + used));
            z.avail_in = static_cast<uInt>(slice);
            used += slice;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        // For the head, one byte past it is enough to know there is more: nothing else is
        // inflated.
        const auto room = head_only ? static_cast<uInt>(std::min<std::uint64_t>(sizeof buffer, limit - out.size() + 1))
                                    : static_cast<uInt>(sizeof buffer);
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = room - z.avail_out;
        if (out.size() + produced > limit) {
            if (head_only) {
                out.append(buffer, static_cast<std::size_t>(limit - out.size()));
                ok = true;
            }
            break;
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0 && used == bytes.size()) {
                ok = true;
                break;
            }
            // Another member follows: gzip allows several, and `gzip -c a b` writes them so.
            if (inflateReset(&z) != Z_OK) break;
            continue;
        }
        // No progress is possible only without input: cut short when none is left.
        if (rc == Z_BUF_ERROR && (z.avail_in != 0 || used == bytes.size())) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> gunzip(std::string_view bytes, std::uint64_t limit) {
    return inflate_gzip(bytes, limit, false);
}

std::optional<std::string> gunzip_head(std::string_view bytes, std::size_t length) {
    return inflate_gzip(bytes, length, true);
}

std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= bytes.size()) return std::nullopt;
        const auto b = static_cast<unsigned char>(bytes[pos++]);
        if (i == 9) {
            // The tenth byte holds only bit 63.
            if (b > 1) return std::nullopt;
            return value | (std::uint64_t{b} << 63);
        }
        // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
        value |= std::uint64_t{b & 0x7fu} << (7 * i);
        if ((b & 0x80u) == 0) return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> directory_count(std::string_view bytes) {
    std::size_t pos = 0;
    return read_varint(bytes, pos);
}

std::optional<Directory> decode_directory(std::string_view bytes, std::uint64_t max_entries) {
    if (bytes.empty()) return std::nullopt;
    std::size_t pos = 0;
    const auto n = read_varint(bytes, pos);
    if (!n || *n > max_entries) return std::nullopt;
    // Every entry needs at least four bytes (one per value): tested before reserving.
    if (*n > (bytes.size() - pos) / 4) return std::nullopt;
    Directory entries(static_cast<std::size_t>(*n));
    std::uint64_t id = 0;
    for (auto& e : entries) {
        const auto delta = read_varint(bytes, pos);
        if (!delta || *delta > std::numeric_limits<std::uint64_t>::max() - id) return std::nullopt;
        id += *delta;
        e.tile_id = id;
    }
    for (auto& e : entries) {
        const auto v = read_varint(bytes, pos);
        if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        e.run_length = static_cast<std::uint32_t>(*v);
    }
    for (auto& e : entries) {
        const auto v = read_varint(bytes, pos);
        if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        e.length = static_cast<std::uint32_t>(*v);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto v = read_varint(bytes, pos);
        if (!v) return std::nullopt;
        if (*v > 0) {
            entries[i].offset = *v - 1;
        } else {
            if (i == 0) return std::nullopt;
            // Follows the previous entry's bytes; a sum past 64 bits cannot address a file.
            const auto& prev = entries[i - 1];
            if (prev.offset > std::numeric_limits<std::uint64_t>::max() - prev.length) return std::nullopt;
            entries[i].offset = prev.offset + prev.length;
        }
    }
    return entries;
}

}  // namespace calvetrum_maps::codec
