// Feeds arbitrary text to the GeoJSON parser and walk; deep nesting must be refused, not
// overflow the stack.

#include <gas_core/text.hpp>
#include <gas_core/tracks/readers.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!gas_core::text::is_valid_utf8(bytes)) return 0;  // the importer refuses it before parsing
    auto value = gas_core::tracks::geojson::parse(bytes);
    if (!value) {
        check(value.error().starts_with("GeoJSON не разобрать: "));
        return 0;
    }
    gas_core::tracks::Raw raw;
    gas_core::tracks::geojson::walk(*value, raw);
    return 0;
}
