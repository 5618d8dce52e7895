// Feeds arbitrary bytes to the shapefile reader: no hang, no read outside the file, no
// allocation beyond what the file's bytes can back.

#include <gas_core/tracks/shp.hpp>

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using gas_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto raw = gas_core::tracks::shp(bytes);
    if (!raw) return 0;
    std::size_t pairs = raw->points.size();
    for (const auto& line : raw->lines) {
        check(line.size() >= 2);
        pairs += line.size();
    }
    // Each pair comes from 16 bytes of the file.
    check(pairs * 16 <= size);
    return 0;
}
