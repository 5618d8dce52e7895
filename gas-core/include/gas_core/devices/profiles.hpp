#pragma once
// Device profiles: how to read one detector's logs (the BLV export or a column mapping, and
// the detector clock's offset), the built-in profile, and how a log's start tells which
// profile reads it.

#include <gas_core/devices/measurement.hpp>
#include <gas_core/base/result.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gas_core::devices {

// Column mapping of a delimited log in a detector's own layout. Column numbers count the
// cells of a record from 0.
struct CsvMapping {
    char32_t delimiter = U',';    // the reader refuses a code point above 255
    std::uint64_t skip_rows = 0;  // leading records passed over unexamined
    std::uint64_t time = 0;
    std::string time_format;  // strftime-style, e.g. "%d.%m.%Y %H:%M:%S"
    std::uint64_t lat = 0;
    std::uint64_t lon = 0;
    std::uint64_t value = 0;
    Unit unit = Unit::PpmM;
    std::optional<std::uint64_t> height;
    std::optional<std::uint64_t> signal;
    std::optional<std::uint64_t> range;
    std::optional<std::uint64_t> satellites;
    std::optional<std::uint64_t> scanning;

    bool operator==(const CsvMapping&) const = default;
};

// The mapping dialog's view of a log: the guessed separator and the first lines cut at it.
struct CsvPreview {
    char32_t delimiter = U',';
    std::vector<std::vector<std::string>> rows;

    bool operator==(const CsvPreview&) const = default;
};

// Which reader a profile uses. JSON: an object tagged by "kind": {"kind": "blv"} or
// {"kind": "csv", ...the CsvMapping keys}.
struct Format {
    struct Blv {
        bool operator==(const Blv&) const = default;
    };
    struct Csv {
        CsvMapping mapping;
        bool operator==(const Csv&) const = default;
    };
    std::variant<Blv, Csv> value;

    static Format blv() { return Format{Blv{}}; }
    static Format csv(CsvMapping mapping) { return Format{Csv{std::move(mapping)}}; }

    bool is_blv() const { return std::holds_alternative<Blv>(value); }
    // The mapping of a "csv" format, nullptr for "blv".
    const CsvMapping* csv_mapping() const {
        const auto* c = std::get_if<Csv>(&value);
        return c ? &c->mapping : nullptr;
    }
    // "blv" or "csv".
    std::string_view kind() const { return is_blv() ? "blv" : "csv"; }

    bool operator==(const Format&) const = default;
};

// How to read one detector's logs.
struct DeviceProfile {
    std::string id;
    std::string name;  // shown as the device of every flight read with it
    Format format;
    std::int32_t utc_offset_minutes = 0;  // local time = UTC + offset; valid −1439…1439

    // The built-in profile: "blv-ch4-400", "BLV BL-CH4 400", BLV, 480 minutes.
    static DeviceProfile blv_ch4_400();
    // The built-in profiles in the order they are offered (just the one above).
    static std::vector<DeviceProfile> builtin();
    // The clock offset in seconds east of UTC, or "Неверный часовой пояс прибора: {} мин."
    Result<std::int32_t> offset() const;

    bool operator==(const DeviceProfile&) const = default;
};

inline constexpr std::string_view kBuiltinProfileId = "blv-ch4-400";

// ---- which profile reads a log -----------------------------------------------------------

// The built-in profile when `head`, a log's first bytes, looks like a BLV export within its
// first 4096 bytes; none when it looks like anything else.
std::optional<DeviceProfile> detect_head(std::string_view head);

// How much of a log's start tells whether a saved column layout fits it: its first rows,
// found within its first bytes. Every one of them must read; few enough that a log with a
// rare broken row still fits, enough that a log of another layout does not.
inline constexpr std::uint64_t kLayoutTrialRows = 20;
inline constexpr std::size_t kLayoutTrialBytes = std::size_t(16) << 10;

// The first of `layouts` (column-mapped profiles, in the order to try them) whose reader
// gives, over the first `kLayoutTrialRows` rows that `head` holds whole, at least one row
// and not one broken row; nullptr when none does. `head` is a log's first bytes
// (`kLayoutTrialBytes` of them are plenty), and `whole` says it is the whole log, so that its
// last record counts too without a line break. Profiles of another format, or whose clock
// offset is out of range, never fit.
const DeviceProfile* layout_for(std::string_view head, bool whole, std::span<const DeviceProfile> layouts);

}  // namespace gas_core::devices

namespace gas_core {
using devices::CsvMapping;
using devices::CsvPreview;
using devices::DeviceProfile;
using devices::Format;
}  // namespace gas_core
