#pragma once
// What the downloads and the imports share: the files of the maps folder they write, the
// refusal of an id that cannot name such a file, and the text of a region already being
// downloaded.

#include <gas_core/base/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace gas_app::commands::maps {

inline constexpr std::string_view kAlreadyDownloading = "Эта карта уже скачивается.";

// The text refusing an id that cannot name a file in the maps folder: for a catalog's id,
// which must be plain ASCII, or for the name of an imported file or an installed map.
std::string refused_id(std::string_view id);
std::string refused_file_name(std::string_view id);

// Why a write failed: the system's text, and whether the disk was full.
struct WriteError {
    std::string text;
    bool no_space = false;
    const std::string& message() const { return text; }
};

// A file of the maps folder written at its end: the part of a download or an import, the
// saved catalog. Opened without blocking and only when it is a regular file (or a new one),
// so that a named pipe of that name fails at once instead of hanging the command.
class OutFile {
public:
    static gas_core::Result<OutFile, WriteError> open(const std::filesystem::path& path, bool append);
    OutFile(OutFile&& o) noexcept;
    OutFile& operator=(OutFile&&) = delete;
    ~OutFile();

    gas_core::Result<void, WriteError> write(std::string_view bytes);
    gas_core::Result<void, WriteError> close();

private:
    explicit OutFile(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace gas_app::commands::maps
