#pragma once
// The fuzz targets' assertion: stops the run at the first broken promise, in every build.

namespace gas_fuzz {

inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace gas_fuzz
