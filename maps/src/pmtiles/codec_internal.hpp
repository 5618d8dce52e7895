#pragma once
// The byte-level pieces of the archive format: gzip and the varint-coded directories.

#include "pmtiles/pmtiles_internal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvetrum_maps::codec {

// Inflates gzip data (concatenated members are joined). None when the data does not decode,
// ends early, is followed by anything but another member, or inflates past `limit` bytes.
std::optional<std::string> gunzip(std::string_view bytes, std::uint64_t limit);
// The first `length` bytes that gzip data inflates to (fewer when it inflates to fewer),
// without inflating the rest. None when the data does not decode that far.
std::optional<std::string> gunzip_head(std::string_view bytes, std::size_t length);

// Reads one unsigned varint at `pos`: at most 10 bytes, the tenth adding only its lowest
// bit. None when the bytes run out or the value does not fit 64 bits.
std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t& pos);

// The entry count that begins a directory. None when it cannot be read.
std::optional<std::uint64_t> directory_count(std::string_view bytes);

// Decodes a directory after decompression. None for anything that is not a directory, and
// for one of more than `max_entries` entries.
std::optional<Directory> decode_directory(std::string_view bytes, std::uint64_t max_entries);

}  // namespace calvetrum_maps::codec
