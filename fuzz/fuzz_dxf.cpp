// Feeds arbitrary bytes to the text DXF reader, decoded as the importer decodes them.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/dxf.hpp>

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using gas_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto raw = gas_core::tracks::dxf(gas_core::text::utf8_lossy(bytes));
    if (!raw) return 0;
    for (const auto& line : raw->lines) check(line.size() >= 2);
    return 0;
}
