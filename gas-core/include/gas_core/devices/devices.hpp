#pragma once
// Device logs: the per-file vocabulary of the readers (flights, skipped-row tallies, read
// errors, the numeric cell rule), device profiles, and the one entry point that reads a log
// file into a `Flight`.

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gas_core::devices {

// ---- reading vocabulary ----------------------------------------------------------------

// The rule for every numeric cell of a device log: Unicode white space trimmed, empty gives
// none; a plain decimal number (optional sign, digits with at most one point, optional
// exponent); failing that, the same text with every comma read as a point; non-finite
// values give none.
std::optional<double> number(std::string_view cell);

// Tally of the rows one file's reader skipped.
struct Skipped {
    std::optional<std::string> first_reason;  // "строка {line}: {reason}" of the first broken row
    std::uint64_t no_coordinates = 0;         // rows read before the detector had a position fix
    std::uint64_t broken_rows = 0;

    // Counts one unreadable row; only the first one keeps its reason.
    void broken(std::uint64_t line, std::string_view reason);
    // The warning texts, at most two: rows without coordinates first, then broken rows.
    std::vector<std::string> into_warnings();

    bool operator==(const Skipped&) const = default;
};

// Why a log could not be read.
struct ParseError {
    enum class Kind { Io, Empty, Message };
    Kind kind = Kind::Message;
    std::string detail;  // Io: the system's error text; Message: the whole text; Empty: unused

    static ParseError io(std::string system_text) { return {Kind::Io, std::move(system_text)}; }
    static ParseError empty() { return {Kind::Empty, {}}; }
    static ParseError text(std::string text) { return {Kind::Message, std::move(text)}; }

    // "Не удалось прочитать файл: {}", "Файл пуст." or the message itself.
    std::string message() const;

    bool operator==(const ParseError&) const = default;
};

// What a log reader returns on success.
struct LogReadings {
    std::vector<Measurement> measurements;
    std::vector<std::string> warnings;
};

// One parsed device log; built on every read, never stored.
struct Flight {
    std::string file_name;  // last component of the log's path
    std::string device;     // name of the profile it was read with
    std::vector<Measurement> measurements;
    std::vector<std::string> warnings;

    // Earliest and latest reading time; none without readings.
    std::optional<Instant> started() const;
    std::optional<Instant> ended() const;
};

// ---- device profiles -----------------------------------------------------------------

// Column mapping of a delimited log in a detector's own layout. Column numbers count the
// cells of a record from 0.
struct CsvMapping {
    char32_t delimiter = U',';  // the reader refuses a code point above 255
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

// ---- reading log files -----------------------------------------------------------------

// The built-in profile when the file's first 4096 bytes look like a BLV export; none when
// the file cannot be read or looks like anything else.
std::optional<DeviceProfile> detect(const std::filesystem::path& path);
// The same judged by `head`, a log's first bytes (only its first 4096 are looked at).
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

// Reads one log file with a profile: the whole file, decoded as UTF-8 (invalid sequences
// replaced), the profile's clock offset checked, then the profile's reader. The file is read
// piece by piece: only the readings are held whole.
Result<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile);
// The same on a file already opened; `raw`, when given, sees every byte read, in order,
// before the reader does (the store writes its copy of a log from them), and its error ends
// the read as a read error.
Result<LogReadings, ParseError> read_file(files::InputFile& file, const DeviceProfile& profile,
                                          const std::function<Result<void>(std::string_view bytes)>& raw = {});
// The same after the file is read: `text` is the file's bytes (any encoding faults are
// replaced here), read with the profile's offset and reader.
Result<LogReadings, ParseError> read_text(std::string text, const DeviceProfile& profile);
// The same on bytes the caller keeps.
Result<LogReadings, ParseError> read_bytes(std::string_view bytes, const DeviceProfile& profile);

// What a trial read of a log shows: how many readings it gives, the first `keep` of them in
// the reader's order, and the warnings.
struct LogSample {
    std::uint64_t count = 0;
    std::vector<Measurement> first;
    std::vector<std::string> warnings;
};
// The trial read `read_flight` would give, cut to a sample. With a column mapping only the
// sample is ever held, so a log of any size takes a fixed amount of memory.
Result<LogSample, ParseError> sample_flight(const std::filesystem::path& path, const DeviceProfile& profile,
                                            std::size_t keep);

// The mapping dialog's view of a log file (`csv_mapped::preview` of its decoded text), read
// only as far as the lines it shows and the separator guess looks at. The error is the
// system's text or the refusal of an outside file.
Result<CsvPreview> preview_file(const std::filesystem::path& path, std::size_t max_rows);

// The file name a flight read from `path` is shown with: its last component as text.
std::string flight_file_name(const std::filesystem::path& path);

}  // namespace gas_core::devices

namespace gas_core {
using devices::CsvMapping;
using devices::CsvPreview;
using devices::DeviceProfile;
using devices::Flight;
using devices::Format;
using devices::ParseError;
using devices::Skipped;
}  // namespace gas_core

namespace gas_core::json {
// Readers follow the record rules of the JSON layer: unknown keys ignored, repeated keys
// refused, missing required keys named, the array form accepted ("struct CsvMapping").
template <>
struct Codec<devices::CsvMapping> {
    static Json write(const devices::CsvMapping& m);
    static Read<devices::CsvMapping> read(const Json& j);
};
template <>
struct Codec<devices::Format> {
    static Json write(const devices::Format& f);
    static Read<devices::Format> read(const Json& j);
};
template <>
struct Codec<devices::DeviceProfile> {
    static Json write(const devices::DeviceProfile& p);
    static Read<devices::DeviceProfile> read(const Json& j);
};
// Written only, for the mapping dialog.
template <>
struct Codec<devices::CsvPreview> {
    static Json write(const devices::CsvPreview& p);
};
}  // namespace gas_core::json
