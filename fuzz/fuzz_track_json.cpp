// Feeds arbitrary bytes to the quick reader of track records and checks it against the JSON
// layer: it reads a track only where the general reader reads the same one, and the texts
// written for whatever was read are the JSON layer's own, byte for byte.

#include <gas_core/base/json.hpp>
#include <gas_core/tracks/track.hpp>

#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using gas_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto general = gas_core::json::read_text<gas_core::tracks::Track>(text);
    auto read = gas_core::tracks::read_text(text);
    check(read.has_value() == general.has_value());
    if (!general) {
        check(read.error() == general.error());
        return 0;
    }
    const auto tree = gas_core::json::to_json(*general);
    const std::string bridge = gas_core::tracks::write_bridge_text(*read);
    check(bridge == gas_core::json::write_compact(tree));
    check(gas_core::tracks::write_stored_text(*read) == gas_core::json::write_stored(tree));
    if (auto quick = gas_core::tracks::read_quick(text)) check(gas_core::tracks::write_bridge_text(*quick) == bridge);
    return 0;
}
