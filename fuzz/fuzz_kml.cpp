// Feeds arbitrary bytes to the KML reader (as the importer decodes them), to the same reader
// fed in pieces (of sizes the first bytes give, cut anywhere) and to the KMZ archive reader,
// and checks what the reader promises: its lines, and the same result however it is fed.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/kml.hpp>

#include "check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    gas_core::tracks::KmlStream stream;
    for (std::size_t at = 0, k = 0; at < size; ++k) {
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[k % size] % 23);
        stream.feed(bytes.substr(at, piece));
        at += piece;
    }
    const auto fed = stream.finish();
    check(fed.has_value() == raw.has_value());
    if (raw) {
        // Compared bit for bit: NaN coordinates never compare equal.
        auto same = [](const std::vector<gas_core::tracks::RawPair>& a,
                       const std::vector<gas_core::tracks::RawPair>& b) {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
        };
        check(fed->lines.size() == raw->lines.size() && same(fed->points, raw->points));
        for (std::size_t i = 0; i < raw->lines.size(); ++i) check(same(fed->lines[i], raw->lines[i]));
    }
    auto packed = gas_core::tracks::kmz(bytes);
    if (packed) check_raw(*packed);
    else check(!packed.error().message().empty());
    return 0;
}
