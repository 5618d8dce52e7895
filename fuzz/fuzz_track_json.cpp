// Feeds arbitrary bytes to the quick readers of track records and checks them against the
// JSON layer: they read a track only where the general reader reads the same one (the bridge
// copier likewise, from the whole text or through its window in pieces), and the texts
// written for whatever was read are the JSON layer's own, byte for byte.

#include <gas_core/base/json.hpp>
#include <gas_core/tracks/codecs.hpp>
#include <gas_core/tracks/track.hpp>

#include "check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using gas_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto general = gas_core::json::read_text<gas_core::tracks::Track>(text);
    auto read = gas_core::tracks::read_text(text);
    check(read.has_value() == general.has_value());
    const auto copied = gas_core::tracks::bridge_quick(text);
    // Through the window, in pieces of a size the first byte gives.
    const std::size_t piece = size ? 1 + data[0] % 64 : 1;
    std::size_t at = 0;
    const gas_core::tracks::TextSource source = [&](char* into, std::size_t n) {
        const std::size_t got = std::min({n, piece, size - at});
        std::memcpy(into, text.data() + at, got);
        at += got;
        return got;
    };
    const auto windowed = gas_core::tracks::bridge_quick(source, size);
    check(windowed.has_value() == copied.has_value());
    if (windowed) check(windowed->text == copied->text && windowed->name == copied->name);
    if (!general) {
        check(read.error() == general.error());
        check(!copied);
        return 0;
    }
    const auto tree = gas_core::json::to_json(*general);
    const std::string bridge = gas_core::tracks::write_bridge_text(*read);
    check(bridge == gas_core::json::write_compact(tree));
    const std::string stored = gas_core::json::write_stored(tree);
    check(gas_core::tracks::write_stored_text(*read) == stored);
    if (auto quick = gas_core::tracks::read_quick(text)) check(gas_core::tracks::write_bridge_text(*quick) == bridge);
    if (copied) check(copied->text == bridge && copied->name == general->name);
    // Both texts in one pass, the track let go as they are written.
    std::string one_pass;
    std::string pieces;
    gas_core::tracks::write_texts(one_pass, gas_core::tracks::Track(*read), [&](std::string_view p) { pieces += p; });
    check(one_pass == bridge && pieces == stored);
    return 0;
}
