// The files of the maps folder that the downloads and the imports write, and the refusal of
// ids that cannot name them.

#include "commands/maps/files.hpp"

#include <calvetrum_maps/store/store.hpp>

#include <gas_core/base/files.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace gas_app::commands::maps {

namespace fs = std::filesystem;

namespace {

bool is_no_space(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return true;
#endif
    return error == ENOSPC;
}

WriteError write_error(int error) {
    return {gas_core::files::system_text(std::error_code(error, std::generic_category())), is_no_space(error)};
}

}  // namespace

std::string refused_file_name(std::string_view id) {
    const std::string head = fmt::format("Имя карты «{}» не годится для файла", id);
    if (gas_core::files::is_device_name(id)) return head + ": в Windows так называется устройство.";
    if (id.size() > calvetrum_maps::max_region_id_bytes)
        return head + fmt::format(": оно длиннее {} байт.", calvetrum_maps::max_region_id_bytes);
    if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return head + ": в нём есть «/», «\\», «:» или нулевой символ.";
    return head + ".";
}

std::string refused_id(std::string_view id) {
    if (gas_core::files::is_device_name(id)) return refused_file_name(id);
    return fmt::format("Имя карты «{}» не годится для файла: допустимы латинские буквы, цифры, «.», «_» и «-».", id);
}

gas_core::Result<OutFile, WriteError> OutFile::open(const fs::path& path, bool append) {
    // An existing file is looked at before it is opened, as every outside file is.
    std::error_code ec;
    if (fs::exists(path, ec))
        if (auto refused = gas_core::files::refusal(path)) return std::unexpected(WriteError{std::move(*refused)});
#ifdef _WIN32
    int fd = -1;
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : _O_TRUNC);
    if (const int e = ::_wsopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE); e != 0)
        return std::unexpected(write_error(e));
    return OutFile(fd);
#else
    // Without blocking, and the kind looked at again on the handle: a file swapped for a
    // pipe since the look fails here instead of waiting for a reader.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0),
                    0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(write_error(errno));
    OutFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(write_error(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(write_error(EINVAL));
    // Emptied only once it is known to be a file.
    if (!append && ::ftruncate(fd, 0) != 0) return std::unexpected(write_error(errno));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
#endif
}

OutFile::OutFile(OutFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

OutFile::~OutFile() { (void)close(); }

gas_core::Result<void, WriteError> OutFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        const int put =
            ::_write(fd_, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
#endif
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return std::unexpected(write_error(put < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

gas_core::Result<void, WriteError> OutFile::close() {
    if (fd_ < 0) return {};
#ifdef _WIN32
    const int r = ::_close(std::exchange(fd_, -1));
#else
    const int r = ::close(std::exchange(fd_, -1));
#endif
    if (r != 0) return std::unexpected(write_error(errno));
    return {};
}

}  // namespace gas_app::commands::maps
