#pragma once
// The ESRI shapefile reader: the points and polylines of a .shp file's records, in the file's
// own x and y; null shapes and values beyond the file's end are skipped.

#include <gas_core/base/result.hpp>
#include <gas_core/tracks/track.hpp>

#include <string_view>

namespace gas_core::tracks {

// Bytes of a .shp file. Fails with "Это не шейп-файл (.shp)." or
// "Тип фигур {} в шейп-файле не поддерживается.".
Result<Raw> shp(std::string_view bytes);

}  // namespace gas_core::tracks
