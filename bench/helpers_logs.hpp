#pragma once
// Generators of device logs for the benchmarks: a BLV export as the built-in detector writes
// it (CR LF line ends) and a semicolon-separated log for a column mapping. The same rows,
// seed and size always give the same bytes.
//
// The flight is a lawn-mower pattern over about 2 × 2 km near Moscow, one reading a second,
// with background readings and a few gas plumes, a handful of rows without a position fix
// at the start, and about one row in a thousand broken, as real exports have.

#include <gas_core/devices/devices.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace gas_bench {

// The text of a BLV export with a header and `rows` data rows.
std::string make_blv_log(std::size_t rows, std::uint64_t seed);
// Writes make_blv_log(rows, seed) to `path` (parent folders created) and returns its size in bytes.
std::size_t write_blv_log(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed);

// The same flight as a mapped log: a title line, a header line, then
// "dd.mm.yyyy HH:MM:SS;lat;lon;value;height;signal;range;satellites;scanning" with decimal commas.
std::string make_mapped_log(std::size_t rows, std::uint64_t seed);
std::size_t write_mapped_log(const std::filesystem::path& path, std::size_t rows, std::uint64_t seed);
// The mapping that reads make_mapped_log (skip_rows 2, unit ppm·m).
gas_core::CsvMapping mapped_log_mapping();

}  // namespace gas_bench
