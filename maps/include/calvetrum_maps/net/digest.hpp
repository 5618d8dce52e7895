#pragma once
// The SHA-256 of a whole file, read in a stream (map archives are hundreds of megabytes).

#include <gas_core/base/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace calvetrum_maps {

// 64 lower-case hexadecimal characters, or the system's error text.
gas_core::Result<std::string> sha256_file(const std::filesystem::path& path);

// Two digests in hexadecimal are the same when they have the same length and are equal
// after ASCII letters are folded to one case.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace calvetrum_maps
