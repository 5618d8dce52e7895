/*
 * Checks that file names survive the trip between UTF-8 text and file system paths, and that names
 * which are not valid text still give something printable. The conversions are tested alone first,
 * then with a real folder.
 */
#include <gas_core/base/files.hpp>

#include <support/matchers.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using gas_core::files::path_from_utf8;
using gas_core::files::path_utf8;

TEST(PathText, ValidNamesComeBackUnchanged) {
    for (const std::string name : {"log.csv", "Трасса 1.kmz", "съёмка/фото 01.jpg", "日本.dxf", "emoji 😀.json"})
        EXPECT_EQ(path_utf8(path_from_utf8(name)), name);
}

TEST(PathText, InvalidTextNeverThrows) {
    // 0xD0 announces a second byte that the dot is not, and 0xFF never occurs in UTF-8, so each
    // becomes one U+FFFD (EF BF BD).
    const std::string bad = "\xD0.csv\xFF";
    fs::path p;
    EXPECT_NO_THROW(p = path_from_utf8(bad));
#ifdef _WIN32
    EXPECT_EQ(path_utf8(p), "\xEF\xBF\xBD.csv\xEF\xBF\xBD");
#else
    EXPECT_EQ(p.native(), bad);  // POSIX names are bytes: the file named so stays reachable
    EXPECT_EQ(path_utf8(p), "\xEF\xBF\xBD.csv\xEF\xBF\xBD");
#endif
}

#ifdef _WIN32
TEST(PathText, LoneSurrogatesShowAsReplacement) {
    EXPECT_EQ(path_utf8(fs::path(std::wstring(L"a\xD800.kml"))), "a\xEF\xBF\xBD.kml");
    // The unpaired low half is replaced, but the correct pair after it must still decode to one
    // four-byte character.
    EXPECT_EQ(path_utf8(fs::path(std::wstring(L"\xDC00\xD83D\xDE00"))), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}
#endif

TEST(PathText, NamesReachTheFileSystemAsUnicode) {
    const fs::path dir = fs::temp_directory_path() / path_from_utf8("gas-path-text-Я");
    // The folder name is fixed, so remains of an interrupted run would otherwise show up in the
    // listing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = "Трасса 1.kmz";
    std::ofstream(dir / path_from_utf8(name)) << "x";
    std::vector<std::string> seen;
    for (const auto& entry : fs::directory_iterator(dir)) seen.push_back(path_utf8(entry.path().filename()));
    EXPECT_EQ(seen, std::vector<std::string>{name});
    EXPECT_THAT(gas_core::files::read_file(dir / path_from_utf8(name)), IsOk());
    fs::remove_all(dir);
}
