/*
 * Checks how a raw photo address is split into its three parts, or rejected when it has fewer.
 */
#include <gas_app/schemes/photo.hpp>

#include <gtest/gtest.h>

namespace {

using gas_app::schemes::photo_parts;
using Parts = std::optional<std::array<std::string, 3>>;

TEST(PhotoParts, Decoding) {
    struct Case {
        const char* raw;
        Parts expected;
    };
    // The query is cut first, so "?a/b/c" leaves nothing to split. Encoded slashes separate like
    // plain ones, and slashes after the second separator stay in the last part, which may also be
    // empty. Incomplete or non-hex escapes stay as written: in "%%41" the first percent sign is
    // literal and %41 becomes A. A byte that is not valid UTF-8 turns into U+FFFD.
    const Case cases[] = {
        {"/o1/s1/a.jpg", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o1%2Fs1%2Fa%20b.jpg", std::array<std::string, 3>{"o1", "s1", "a b.jpg"}},
        {"///o1%2fs1/a.jpg", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o1/s1/a.jpg?x=1/2", std::array<std::string, 3>{"o1", "s1", "a.jpg"}},
        {"/o/s/%41", std::array<std::string, 3>{"o", "s", "A"}},
        {"/o/s/a%4", std::array<std::string, 3>{"o", "s", "a%4"}},
        {"/o/s/%G1", std::array<std::string, 3>{"o", "s", "%G1"}},
        {"/o/s/a%", std::array<std::string, 3>{"o", "s", "a%"}},
        {"/o/s/%%41", std::array<std::string, 3>{"o", "s", "%A"}},
        {"/o/s/a+b", std::array<std::string, 3>{"o", "s", "a+b"}},
        {"/o/s/%ff.jpg", std::array<std::string, 3>{"o", "s", "\xef\xbf\xbd.jpg"}},
        {"/o/s/x/y.jpg", std::array<std::string, 3>{"o", "s", "x/y.jpg"}},
        {"/o/s/", std::array<std::string, 3>{"o", "s", ""}},
        {"/o/s", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"?a/b/c", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(photo_parts(c.raw), c.expected);
    }
}

}  // namespace
