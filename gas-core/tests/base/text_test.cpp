/*
 * Checks UTF-8 validation, the replacement of invalid bytes by U+FFFD, and the trimming of Unicode
 * white space.
 */
#include <gas_core/base/text.hpp>

#include <gtest/gtest.h>

using namespace gas_core::text;

TEST(Text, LossyUtf8ReplacesMaximalSubparts) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"Объект", "Объект"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated 3-byte sequence: one U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    // Bad bytes after 16 and after 8 ASCII characters: a long valid start must not hide what
    // follows.
    EXPECT_FALSE(is_valid_utf8("abcdefghijklmnop\xFF"));
    EXPECT_FALSE(is_valid_utf8("abcdefgh\xE2\x82"));
    EXPECT_TRUE(is_valid_utf8("abcdefgh\xC3\xA9ijklmnopqrstuvw"));
    EXPECT_TRUE(is_valid_utf8("\xC3\xA9"));
}

// Only the ends are trimmed, so the space in "x y" stays, and a text of nothing but spaces becomes
// empty.
TEST(Text, TrimsUnicodeWhiteSpaceButNotBom) {
    EXPECT_EQ(trim(" \t\u00A0x y\u3000\r\n"), "x y");
    EXPECT_EQ(trim("\uFEFFx"), "\uFEFFx");
    EXPECT_EQ(trim("   "), "");
}
