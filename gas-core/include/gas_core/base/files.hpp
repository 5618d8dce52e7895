#pragma once
// Whole-file reads and the one safe write of the program.

#include <gas_core/base/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace gas_core::files {

// The one way from outside UTF-8 text to a path, on every platform; it never throws. Text
// that is not valid UTF-8 keeps its bytes on POSIX; on Windows, where a name is UTF-16, each
// invalid sequence becomes U+FFFD, so such a path names no existing file and its read fails
// with the usual message instead of an exception.
std::filesystem::path path_from_utf8(std::string_view utf8);
// A path as UTF-8 display text, parts that are not valid UTF-8 (or UTF-16) replaced.
std::string path_utf8(const std::filesystem::path& path);

// The system's text for an error code, as shown inside the program's messages.
std::string system_text(const std::error_code& ec);

// Reads a whole file as bytes. The error is the system's text.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `target` so that a crash at any moment leaves either the old or the new
// contents: parent folders are created, the whole text goes to "<target>.tmp" beside it and
// is flushed to disk, then it is renamed over the target. The error is the system's text.
Result<void> write_safely(const std::filesystem::path& target, std::string_view bytes);

// Copies a file so that `target` is either absent or whole: parent folders are created, the
// bytes are copied by the system into a temporary file beside the target, flushed to disk,
// and the temporary file is renamed over the target. The temporary name is the target's
// name between "." and ".tmp", so it can never be a name the store gives a copied file
// (those never begin with a dot). The error is the system's text.
Result<void> copy_safely(const std::filesystem::path& source, const std::filesystem::path& target);
// The temporary name `copy_safely` uses for a target.
std::filesystem::path copy_temp_path_for(const std::filesystem::path& target);

// Writes a file in place in one write (for files the program may lose without harm).
Result<void> write_in_place(const std::filesystem::path& target, std::string_view bytes);

// The temporary name `write_safely` uses for a target.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

}  // namespace gas_core::files
