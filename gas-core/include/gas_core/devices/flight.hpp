#pragma once
// The per-file vocabulary of the log readers: one parsed log (`Flight`), the tally of rows a
// reader skipped, and why a log could not be read.

#include <gas_core/devices/measurement.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::devices {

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

}  // namespace gas_core::devices

namespace gas_core {
using devices::Flight;
using devices::ParseError;
using devices::Skipped;
}  // namespace gas_core
