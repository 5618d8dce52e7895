// Feeds arbitrary bytes to the KML reader (as the importer decodes them) and to the KMZ
// archive reader, and checks what the reader promises about its lines.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/readers.hpp>

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using gas_fuzz::check;

void check_raw(const gas_core::tracks::Raw& raw) {
    for (const auto& line : raw.lines) check(line.size() >= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto raw = gas_core::tracks::kml(gas_core::text::utf8_lossy(bytes));
    if (raw) check_raw(*raw);
    else check(raw.error() == "Битый KML");
    auto packed = gas_core::tracks::kmz(bytes);
    if (packed) check_raw(*packed);
    else check(!packed.error().message().empty());
    return 0;
}
