// ESRI shapefile (.shp) reader: points, multipoints, polylines and polygon rings.
//
// Every read is bounded by the end of its own record, and all offset arithmetic is done in
// 64 bits, so a damaged length or count can neither send the reader backwards, nor make it
// read the next record as coordinates, nor make it reserve memory the file does not back.

#include <gas_core/tracks/shp.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace gas_core::tracks {

namespace {

constexpr std::string_view kNotShapefile = "Это не шейп-файл (.shp).";

std::uint32_t u32_be(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::int32_t i32_be(const unsigned char* p) { return static_cast<std::int32_t>(u32_be(p)); }
std::int32_t i32_le(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                     (std::uint32_t{p[3]} << 24));
}
double f64_le(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

// One record's content: reads outside it are refused.
struct Content {
    const unsigned char* data;
    std::int64_t size;
    bool has(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
    }
    RawPair pair(std::int64_t offset) const { return {f64_le(data + offset), f64_le(data + offset + 8)}; }
};

// Poly shapes: parts and points. A count that does not fit the record fails the file.
Result<void> read_poly(const Content& c, Raw& out) {
    if (!c.has(36, 8)) return {};
    const std::int64_t parts = i32_le(c.data + 36);
    const std::int64_t points = i32_le(c.data + 40);
    if (parts < 0 || points < 0) return std::unexpected(std::string(kNotShapefile));
    const std::int64_t points_at = 44 + 4 * parts;
    if (!c.has(44, 4 * parts) || !c.has(points_at, 16 * points)) {
        return std::unexpected(std::string(kNotShapefile));
    }
    // A part starts no earlier than where the previous non-empty part ended, so no point is
    // read twice: start indexes that go back (a damaged file) could otherwise repeat the
    // points once per part, quadratic in the record's size.
    std::int64_t floor = 0;
    for (std::int64_t i = 0; i < parts; ++i) {
        std::int64_t start = i32_le(c.data + 44 + 4 * i);
        std::int64_t end = i + 1 < parts ? i32_le(c.data + 44 + 4 * (i + 1)) : points;
        start = std::clamp<std::int64_t>(start, floor, points);
        end = std::clamp<std::int64_t>(end, 0, points);
        if (end > start) floor = end;
        if (end - start < 2) continue;
        std::vector<RawPair> line;
        line.reserve(static_cast<std::size_t>(end - start));
        for (std::int64_t k = start; k < end; ++k) line.push_back(c.pair(points_at + 16 * k));
        out.lines.push_back(std::move(line));
    }
    return {};
}

Result<void> read_multipoint(const Content& c, Raw& out) {
    if (!c.has(36, 4)) return {};
    const std::int64_t points = i32_le(c.data + 36);
    if (points < 0 || !c.has(40, 16 * points)) return std::unexpected(std::string(kNotShapefile));
    for (std::int64_t k = 0; k < points; ++k) out.points.push_back(c.pair(40 + 16 * k));
    return {};
}

}  // namespace

Result<Raw> shp(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size < 100 || u32_be(data) != 9994) return std::unexpected(std::string(kNotShapefile));
    Raw raw;
    std::int64_t at = 100;
    while (size - at >= 8) {
        const std::int64_t words = i32_be(data + at + 4);
        const std::int64_t start = at + 8;
        // A negative length would lead backwards; like a record running past the end of
        // the file it ends the reading.
        if (words < 0 || 2 * words > size - start) break;
        const Content c{data + start, 2 * words};
        at = start + 2 * words;
        if (!c.has(0, 4)) continue;
        const std::int32_t type = i32_le(c.data);
        switch (type) {
            case 0: break;
            case 1:
            case 11:
            case 21:
                if (c.has(4, 16)) raw.points.push_back(c.pair(4));
                break;
            case 3:
            case 5:
            case 13:
            case 15:
            case 23:
            case 25: GAS_TRY(read_poly(c, raw)); break;
            case 8:
            case 18:
            case 28: GAS_TRY(read_multipoint(c, raw)); break;
            default: return std::unexpected(fmt::format("Тип фигур {} в шейп-файле не поддерживается.", type));
        }
    }
    return raw;
}

}  // namespace gas_core::tracks
