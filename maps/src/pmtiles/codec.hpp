#pragma once
// The byte-level pieces of the archive format: gzip and the varint-coded directories.

#include <calvetrum_maps/pmtiles.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvetrum_maps::codec {

// Inflates gzip data (concatenated members are joined). None when the data does not decode,
// ends early, is followed by anything but another member, or inflates past `limit` bytes.
std::optional<std::string> gunzip(std::string_view bytes, std::uint64_t limit);

// Reads one unsigned varint at `pos`: at most 10 bytes, the tenth adding only its lowest
// bit. None when the bytes run out or the value does not fit 64 bits.
std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t& pos);

// Decodes a directory after decompression. None for anything that is not a directory.
std::optional<Directory> decode_directory(std::string_view bytes);

}  // namespace calvetrum_maps::codec
