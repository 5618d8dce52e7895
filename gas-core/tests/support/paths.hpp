#pragma once
// Paths from and to UTF-8 in tests. A std::string turned into a path byte by byte is read in
// the system's ANSI code page on Windows, so a Cyrillic name would come out garbled; these go
// through char8_t on every platform.
//   const fs::path file = dir / gas_test::u8path("Трасса 1.kmz");
//   EXPECT_EQ(gas_test::utf8(file.filename()), "Трасса 1.kmz");

#include <filesystem>
#include <string>
#include <string_view>

namespace gas_test {

inline std::filesystem::path u8path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// The path in its generic form ("/" between parts) as UTF-8.
inline std::string generic_utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace gas_test
