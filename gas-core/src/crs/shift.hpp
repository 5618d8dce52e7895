#pragma once
// Setting a system's shift to WGS 84 from a datum row.

#include "gas_core/crs/crs.hpp"

namespace gas_core::crs::detail {

// The row's seven shift values (its ellipsoid is left alone).
inline void copy_shift(Crs& crs, const Datum& d) {
    crs.dx = d.dx;
    crs.dy = d.dy;
    crs.dz = d.dz;
    crs.rx = d.rx;
    crs.ry = d.ry;
    crs.rz = d.rz;
    crs.ds = d.ds;
}

}  // namespace gas_core::crs::detail
