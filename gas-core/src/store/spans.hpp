#pragma once
// The span of each stored log, kept beside its survey in "flight-spans.txt" so that adding
// a flight need not read every log stored before it. The file is no record: nothing but the
// store reads it, a note counts only while the log it was taken from is that very file,
// unchanged (`files::file_identity`), read with the same profile, and a file that does not
// read back whole is no notes at all. It is written without a flush: a crash may lose it,
// and then the logs are read again.

#include <gas_core/store/store.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace gas_core::store::spans {

// The name of the file beside "survey.json".
inline constexpr std::string_view kFileName = "flight-spans.txt";

struct Note {
    std::string identity;       // `files::file_identity` of the log when its span was taken
    std::uint64_t profile = 0;  // `profile_key` of the profile it was read with
    FlightSpan span;
};

// Notes by stored name.
using Notes = std::unordered_map<std::string, Note>;

// A digest of everything in a profile that the reading of a log depends on.
std::uint64_t profile_key(const devices::DeviceProfile& profile);

// The notes kept in the survey folder `dir`; none when there is no file or it is not whole.
Notes read(const std::filesystem::path& dir);
// Keeps the notes of the flights `survey` lists (the others are dropped); failures are
// passed over, as a missing file only costs the reading of the logs.
void write(const std::filesystem::path& dir, const Survey& survey, const Notes& notes);

}  // namespace gas_core::store::spans
