#pragma once
// The one platform layer of the map reader: a file opened read-only that any number of
// threads read at explicit offsets. No read uses or moves a shared file position, and the
// file stays open while another part of the program renames a new file over it or deletes
// it (on Windows the handle shares reading, writing and deletion; on POSIX that is given).
// Only a regular file opens, its kind looked at before a non-blocking open as for every
// outside file: a named pipe called "x.pmtiles" would otherwise hang the open for ever.

#include <gas_core/base/result.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace calvetrum_maps::platform {

class SharedReadFile {
public:
    // The error is a text ready to follow "не удалось прочитать {path}: ": the system's text
    // or the refusal of a file that is not a regular one.
    static gas_core::Result<SharedReadFile> open(const std::filesystem::path& path);

    SharedReadFile(SharedReadFile&& other) noexcept;
    SharedReadFile& operator=(SharedReadFile&& other) noexcept;
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    ~SharedReadFile();

    // Reads at most `length` bytes starting at `offset`; 0 means the end of the file. The
    // errors of these two are the system's text.
    gas_core::Result<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t length) const;
    // The file's length now, from the open handle.
    gas_core::Result<std::uint64_t> size() const;

private:
    explicit SharedReadFile(std::intptr_t handle) : handle_(handle) {}
    void close() noexcept;

    std::intptr_t handle_;
};

}  // namespace calvetrum_maps::platform
