// Feeds arbitrary text to the GeoJSON reader: deep nesting must be refused, not overflow the
// stack, and the fast reader must give what the shared parser and the walk give.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/geojson.hpp>

#include <cmath>
#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using gas_fuzz::check;

bool same(const gas_core::tracks::RawPair& a, const gas_core::tracks::RawPair& b) {
    return std::signbit(a.lon) == std::signbit(b.lon) && std::signbit(a.lat) == std::signbit(b.lat) && a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace geojson = gas_core::tracks::geojson;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto fast = geojson::read(bytes);
    auto value = geojson::parse(bytes);
    check(fast.has_value() == value.has_value());
    if (!value) {
        check(value.error().message().starts_with("GeoJSON не разобрать: "));
        check(fast.error() == value.error());
        return 0;
    }
    gas_core::tracks::Raw raw;
    geojson::walk(*value, raw);
    check(fast->lines.size() == raw.lines.size() && fast->points.size() == raw.points.size());
    for (std::size_t i = 0; i < raw.points.size(); ++i) check(same(fast->points[i], raw.points[i]));
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        check(fast->lines[i].size() == raw.lines[i].size());
        for (std::size_t k = 0; k < raw.lines[i].size(); ++k) check(same(fast->lines[i][k], raw.lines[i][k]));
    }
    return 0;
}
