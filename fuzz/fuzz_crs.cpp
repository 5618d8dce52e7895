// Feeds arbitrary bytes to both coordinate-system readers and converts a few pairs with
// whatever they accept: no crash, no hang, no undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gas_core/crs/crs.hpp"
#include "crs/crs_internal.hpp"

namespace {

void exercise(const gas_core::crs::Crs& crs) {
    const gas_core::crs::Converter convert(crs);
    volatile double sink = 0;
    for (const auto& [x, y] : {std::pair{7400000.0, 6200000.0}, std::pair{37.5, 55.7}, std::pair{0.0, 0.0}}) {
        const auto p = convert(x, y);
        sink = p.lon + p.lat;
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto crs = gas_core::crs::Crs::from_proj(text)) exercise(*crs);
    if (auto crs = gas_core::crs::Crs::from_wkt(text)) exercise(*crs);
    (void)gas_core::crs::bracket_numbers(text, "TOWGS84[");
    (void)gas_core::crs::parse_list(text);
    return 0;
}
