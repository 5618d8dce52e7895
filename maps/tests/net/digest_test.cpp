/*
 * Checks the file digest against a known value and against the system's sha256sum, then the error
 * for a missing file and the comparison of digest texts.
 */
#include <calvetrum_maps/net/digest.hpp>

#include "map_fixtures.hpp"

#include <support/process.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace calvetrum_maps {
namespace {

TEST(MapDigest, MatchesSha256sumAndGivesSystemText) {
    test::TempDir dir;
    const auto abc = dir / "abc";
    test::write_file(abc, "abc");
    EXPECT_EQ(*sha256_file(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(sha256_file(dir / "missing"));
#ifndef _WIN32  // sha256sum and the POSIX text of a missing file
    // Three reads' worth of bytes, judged by coreutils.
    std::mt19937 g(2);
    // The generator's fixed seed gives the same bytes on every run.
    std::string bytes(3'000'000, '\0');
    for (auto& c : bytes) c = static_cast<char>(g());
    const auto large = dir / "large";
    test::write_file(large, bytes);
    const auto sum = gas_test::run_process("/usr/bin/sha256sum", {large.string()});
    ASSERT_EQ(sum.exit_code, 0);
    // sha256sum prints 64 hex digits and then the file name, so only the digits are compared.
    EXPECT_EQ(*sha256_file(large), sum.out.substr(0, 64));
    EXPECT_EQ(sha256_file(dir / "missing").error().message(), "No such file or directory (os error 2)");
#endif
    // Letter case is ignored, but a longer text with the same start differs.
    EXPECT_TRUE(same_digest("ABcd", "abCD"));
    EXPECT_FALSE(same_digest("abcd", "abcd0"));
}

}  // namespace
}  // namespace calvetrum_maps
