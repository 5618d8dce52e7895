// Feeds arbitrary bytes to the column-mapped reader (with a mapping taken from the first
// bytes), to the delimiter guess and the preview, and to the JSON readers of mappings and
// profiles.

#include <gas_core/devices/codecs.hpp>
#include <gas_core/devices/devices.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/text.hpp>

#include "../gas-core/tests/devices/reference_readers.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A trap fires whether or not NDEBUG is defined, unlike assert.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Besides ordinary separators the list holds ones that clash with CSV itself (quote, line ends),
// NUL, and characters that take two or three bytes in UTF-8.
constexpr char32_t kDelimiters[] = {U',',  U';', U'\t',     U'|',      U'"',      U'\n',
                                    U'\r', U' ', U'\u00A7', U'\u00FF', U'\u2116', U'\0'};
// Eight formats, matching the three bits that choose among them.
constexpr const char* kFormats[] = {"%d.%m.%Y %H:%M:%S", "%Y-%m-%d %H:%M:%S", "%d.%m.%y %H:%M", "%F %T",
                                    "%Y%m%d%H%M%S",      "%m/%d/%Y %H:%M:%S", "%D %R",          "%e.%m.%Y%n%T%%"};

}  // namespace

// The first six bytes choose the mapping and clock offset and the rest is the file, so a saved
// input replays the same case. Changing how these bytes are used gives existing inputs another
// meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    gas_core::CsvMapping m;
    m.delimiter = kDelimiters[data[0] % std::size(kDelimiters)];
    m.skip_rows = data[1] % 4;
    m.time = data[2] % 4;
    // The bit ranges overlap and columns may coincide: 70 gives time 2, latitude 5 and longitude
    // 2.
    m.lat = (data[2] >> 2) % 6;
    m.lon = (data[2] >> 5) % 6;
    m.value = data[3] % 6;
    m.unit = (data[3] & 0x80) ? gas_core::Unit::LelM : gas_core::Unit::PpmM;
    // Bit 0 says whether the column is mapped and the next three bits which one, up to 7, so it
    // may lie past the end of a row.
    if (data[4] & 1) m.height = (data[4] >> 1) % 8;
    if (data[4] & 0x10) m.satellites = (data[4] >> 5) % 8;
    if (data[5] & 1) m.scanning = (data[5] >> 1) % 8;
    // The largest possible index, which no row can reach.
    if (data[5] & 0x10) m.signal = UINT64_MAX;
    m.time_format = kFormats[(data[5] >> 5) % std::size(kFormats)];
    // Steps of 675 seconds, from -86,400 for byte 0 to 85,725 for byte 255. The same byte also
    // sets skip_rows.
    const std::int32_t offset = (static_cast<std::int32_t>(data[1]) - 128) * 675;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 6), size - 6);

    {
        // The plain reader gives the same, reading for reading.
        const auto parsed = gas_core::devices::csv_mapped::parse(bytes, m, offset);
        // A second reader serves as the oracle: both must accept or refuse alike, with equal
        // readings and warnings or equal errors.
        const auto plain = gas_reference::mapped(bytes, m, offset);
        check(parsed.has_value() == plain.has_value());
        if (parsed) {
            check(parsed->measurements == plain->measurements && parsed->warnings == plain->warnings);
        } else {
            check(parsed.error() == plain.error());
        }
    }
    if (auto r = gas_core::devices::csv_mapped::parse(bytes, m, offset)) {
        check(!r->measurements.empty() && r->warnings.size() <= 2);
        // Starting from zero also demands that the first seq be at least 1.
        std::uint64_t last = 0;
        for (const auto& x : r->measurements) {
            check(std::isfinite(x.lat) && std::isfinite(x.lon) && std::isfinite(x.value));
            check(std::abs(x.lat) <= 90 && std::abs(x.lon) <= 180);
            check(x.seq > last);  // rising strictly, in file order
            last = x.seq;
            check(x.unit == m.unit);
        }
        for (const auto& w : r->warnings) check(gas_core::text::is_valid_utf8(w));
    } else {
        check(gas_core::text::is_valid_utf8(r.error().message()));
    }

    // The guess and the preview get valid UTF-8, whereas parse above took the raw bytes.
    const std::string text = gas_core::text::utf8_lossy(bytes);
    const char32_t guess = gas_core::devices::csv_mapped::guess_delimiter(text);
    check(guess == U',' || guess == U';' || guess == U'\t' || guess == U'|');
    const auto preview = gas_core::devices::csv_mapped::preview(text, 12);
    check(preview.rows.size() <= 12);
    (void)gas_core::json::write_compact(gas_core::json::to_json(preview));

    // The same bytes as JSON of a mapping and of a profile: readers either fail or read a
    // value that writes and reads back the same.
    if (auto mapping = gas_core::json::read_text<gas_core::CsvMapping>(bytes)) {
        // Values are compared, not texts, since the input may differ in spacing or key order from
        // what is written back.
        const auto again = gas_core::json::read_text<gas_core::CsvMapping>(
            gas_core::json::write_compact(gas_core::json::to_json(*mapping)));
        check(again && *again == *mapping);
    }
    if (auto profile = gas_core::json::read_text<gas_core::DeviceProfile>(bytes)) {
        // The profile makes the same round trip through the stored form of the writer instead of
        // the compact one.
        const auto again = gas_core::json::read_text<gas_core::DeviceProfile>(
            gas_core::json::write_stored(gas_core::json::to_json(*profile)));
        check(again && *again == *profile);
    }
    return 0;
}
