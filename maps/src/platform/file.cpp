#include <calvetrum_maps/platform/file.hpp>

#include <gas_core/base/files.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace calvetrum_maps::platform {

namespace {
constexpr std::intptr_t closed = -1;

#ifdef _WIN32
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }
HANDLE native(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
#else
std::error_code last_error() { return {errno, std::generic_category()}; }
#endif
// The system's text of the error just met, as the archive's messages show it.
std::string last_error_text() { return gas_core::files::system_text(last_error()); }
}  // namespace

gas_core::Result<SharedReadFile> SharedReadFile::open(const std::filesystem::path& path) {
#ifdef _WIN32
    // The kind is looked at first, as for every outside file (a device name opens a device).
    if (auto refused = gas_core::files::refusal(path)) return std::unexpected(std::move(*refused));
    // Sharing deletion too: installing a map renames a new file over an archive that tile
    // requests may still be reading, and removing one deletes it.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    return SharedReadFile(reinterpret_cast<std::intptr_t>(h));
#else
    // The core's way of opening an outside file (kind looked at, non-blocking open, kind
    // looked at again on the handle); this reader keeps a handle of its own for its reads.
    auto input = gas_core::files::InputFile::open(path);
    if (!input) return std::unexpected(std::move(input).error().message());
    int fd;
    do {
        fd = ::fcntl(input->handle(), F_DUPFD_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error_text());
    return SharedReadFile(fd);
#endif
}

// The source is left as `closed`, so its destructor does not close the handle a second time.
SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept : handle_(std::exchange(other.handle_, closed)) {}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
    // Without this test a self-move would close the handle it is about to keep.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, closed);
    }
    return *this;
}

SharedReadFile::~SharedReadFile() { close(); }

void SharedReadFile::close() noexcept {
    if (handle_ == closed) return;
#ifdef _WIN32
    ::CloseHandle(native(handle_));
#else
    ::close(static_cast<int>(handle_));
#endif
    handle_ = closed;
}

gas_core::Result<std::size_t> SharedReadFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
#ifdef _WIN32
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // On a handle opened without FILE_FLAG_OVERLAPPED this is a plain read at the given
    // offset; the handle's own position is never consulted.
    if (!::ReadFile(native(handle_), out, chunk, &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
        return std::unexpected(last_error_text());
    }
    return static_cast<std::size_t>(got);
#else
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::size_t{0};
    const std::size_t chunk = std::min<std::size_t>(length, std::size_t{1} << 30);
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), out, chunk, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(last_error_text());
    }
#endif
}

gas_core::Result<std::uint64_t> SharedReadFile::size() const {
#ifdef _WIN32
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(native(handle_), &size)) return std::unexpected(last_error_text());
    return static_cast<std::uint64_t>(size.QuadPart);
#else
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return std::unexpected(last_error_text());
    return static_cast<std::uint64_t>(st.st_size);
#endif
}

}  // namespace calvetrum_maps::platform
