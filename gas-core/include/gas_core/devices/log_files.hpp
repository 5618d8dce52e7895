#pragma once
// Reading a log file with a device profile into its readings: the whole file, or a trial
// sample of it, or the few lines the mapping dialog shows.

#include <gas_core/base/files.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/devices/flight.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/devices/profiles.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::devices {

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
Result<LogReadings, ParseError> read_text(const std::string& text, const DeviceProfile& profile);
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
// only as far as the lines it shows and the separator guess looks at; of a line longer than
// 32 KiB only its first 32 KiB are shown, so a log of any size and shape is previewed in a
// fixed amount of memory. The error is the system's text or the refusal of an outside file.
Result<CsvPreview> preview_file(const std::filesystem::path& path, std::size_t max_rows);

// The file name a flight read from `path` is shown with: its last component as text.
std::string flight_file_name(const std::filesystem::path& path);

}  // namespace gas_core::devices
