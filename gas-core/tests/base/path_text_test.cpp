#include <gas_core/base/files.hpp>

#include <support/matchers.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using gas_core::files::path_from_utf8;
using gas_core::files::path_utf8;
using gas_core::files::path_utf8_exact;

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct Case {
    std::string what;
    fs::path path;
    std::string display;               // path_utf8
    std::optional<std::string> exact;  // path_utf8_exact
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // Names that are valid Unicode come back unchanged both ways, however they were made.
    for (const std::string name : {"log.csv", "Трасса 1.kmz", "съёмка/фото 01.jpg", "日本.dxf", "emoji 😀.json", ""})
        out.push_back({"from UTF-8: " + name, path_from_utf8(name), name, name});
    const std::string r = kReplacement;
#ifdef _WIN32
    out.push_back({"wide Cyrillic", fs::path(std::wstring(L"\x0422\x0440\x0430\x0441\x0441\x0430.kml")), "Трасса.kml",
                   "Трасса.kml"});
    out.push_back({"wide pair", fs::path(std::wstring(L"\xD83D\xDE00.kml")), "😀.kml", "😀.kml"});
    // A lone surrogate has no UTF-8 form: shown as U+FFFD, and no exact text.
    out.push_back({"lone high surrogate", fs::path(std::wstring(L"a\xD800.kml")), "a" + r + ".kml", std::nullopt});
    out.push_back(
        {"lone low surrogate before a pair", fs::path(std::wstring(L"\xDC00\xD83D\xDE00")), r + "😀", std::nullopt});
    out.push_back({"high surrogate at the end", fs::path(std::wstring(L"x\xDBFF")), "x" + r, std::nullopt});
    // Invalid UTF-8 given for a path became U+FFFD on the way in: a valid name now.
    out.push_back({"invalid UTF-8 in", path_from_utf8("\xD0.csv\xFF"), r + ".csv" + r, r + ".csv" + r});
#else
    // POSIX names are bytes: a name that is not UTF-8 is shown replaced and has no exact text.
    out.push_back({"invalid bytes", fs::path(std::string("\xD0.csv\xFF")), r + ".csv" + r, std::nullopt});
    out.push_back({"Latin-1 name", fs::path(std::string("caf\xE9.txt")), "caf" + r + ".txt", std::nullopt});
    out.push_back({"overlong slash",
                   fs::path(std::string("a\xC0\xAF"
                                        "b")),
                   "a" + r + r + "b", std::nullopt});
    out.push_back(
        {"invalid folder, valid name", fs::path(std::string("\xFF")) / "Трасса.kml", r + "/Трасса.kml", std::nullopt});
#endif
    return out;
}

TEST(PathText, Table) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path_utf8(c.path), c.display);
        EXPECT_EQ(path_utf8_exact(c.path), c.exact);
        // What has exact text is found again from it.
        if (c.exact) {
            EXPECT_EQ(path_from_utf8(*c.exact), c.path);
        }
    }
}

TEST(PathText, InvalidTextNeverThrows) {
    const std::string bad = "\xD0.csv\xFF";
    fs::path p;
    EXPECT_NO_THROW(p = path_from_utf8(bad));
#ifndef _WIN32
    EXPECT_EQ(p.native(), bad);  // POSIX names are bytes: the file named so stays reachable
#endif
    EXPECT_EQ(path_utf8(p), std::string(kReplacement) + ".csv" + kReplacement);
}

TEST(PathText, NamesReachTheFileSystemAsUnicode) {
    const fs::path dir = fs::temp_directory_path() / path_from_utf8("gas-path-text-Я");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = "Трасса 1.kmz";
    std::ofstream(dir / path_from_utf8(name)) << "x";
    std::vector<std::string> seen, exact;
    for (const auto& entry : fs::directory_iterator(dir)) {
        seen.push_back(path_utf8(entry.path().filename()));
        exact.push_back(path_utf8_exact(entry.path().filename()).value_or("<none>"));
    }
    EXPECT_EQ(seen, std::vector<std::string>{name});
    EXPECT_EQ(exact, std::vector<std::string>{name});
    EXPECT_THAT(gas_core::files::read_file(dir / path_from_utf8(name)), IsOk());
    fs::remove_all(dir);
}

}  // namespace
