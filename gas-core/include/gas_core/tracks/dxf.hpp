#pragma once
// The text DXF reader: the LINE, POINT, LWPOLYLINE and POLYLINE entities of a drawing's
// ENTITIES section, in the drawing's own x and y; other entities and sections are skipped.

#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <string_view>

namespace gas_core::tracks {

// Text DXF (already valid UTF-8). Fails with the binary-DXF text.
Result<Raw> dxf(std::string_view text);

}  // namespace gas_core::tracks
