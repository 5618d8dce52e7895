// Feeds arbitrary bytes to the BLV reader and checks what it promises about its readings.

#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/base/text.hpp>

#include "../gas-core/tests/devices/reference_readers.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_readings(const gas_core::devices::LogReadings& r) {
    check(!r.measurements.empty());
    check(r.warnings.size() <= 2);
    for (std::size_t i = 0; i < r.measurements.size(); ++i) {
        const auto& m = r.measurements[i];
        check(std::isfinite(m.lat) && std::isfinite(m.lon) && std::isfinite(m.value));
        check(std::abs(m.lat) <= 90 && std::abs(m.lon) <= 180 && !(m.lat == 0 && m.lon == 0));
        check(!m.height || std::isfinite(*m.height));
        check(!m.signal || std::isfinite(*m.signal));
        check(!m.range || std::isfinite(*m.range));
        check(i == 0 || r.measurements[i - 1].seq <= m.seq);
    }
    for (const auto& w : r.warnings) check(gas_core::text::is_valid_utf8(w));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the clock offset; the rest is the file.
    const std::int32_t offset = (static_cast<std::int32_t>(data[0]) - 128) * 675;  // within ±86399
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // Raw bytes, as a caller that skipped decoding would pass them.
    (void)gas_core::devices::blv::looks_like(bytes);
    const auto parsed = gas_core::devices::blv::parse(bytes, offset);
    if (parsed) check_readings(*parsed);
    // The plain reader gives the same, reading for reading.
    const auto plain = gas_reference::blv(bytes, offset);
    check(parsed.has_value() == plain.has_value());
    if (parsed) {
        check(parsed->measurements == plain->measurements && parsed->warnings == plain->warnings);
    } else {
        check(parsed.error() == plain.error());
    }

    // The road of a stored flight: decoding, offset check, reader.
    auto profile = gas_core::DeviceProfile::blv_ch4_400();
    profile.utc_offset_minutes = offset / 60;
    auto r = gas_core::devices::read_text(std::string(bytes), profile);
    if (r) {
        check_readings(*r);
    } else {
        check(gas_core::text::is_valid_utf8(r.error().message()));
    }
    return 0;
}
