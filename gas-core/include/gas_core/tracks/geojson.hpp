#pragma once
// The GeoJSON reader: the lines and points of a GeoJSON text, longitude and latitude as the
// file writes them; values it cannot use are skipped.

#include <gas_core/base/json.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <string_view>

namespace gas_core::tracks {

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

}  // namespace gas_core::tracks
