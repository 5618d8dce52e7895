/*
 * Checks the update path piece by piece: ordering versions, verifying a package against its
 * signature, reading a manifest for one platform, and the refusals and time limit around the
 * network steps. Most cases sit in tables pairing an input with the result or a fragment of the
 * expected message, and SCOPED_TRACE or a streamed value names the failing row. Keys, packages and
 * signatures come from the test data folder, while the trickled manifest is served by a loopback
 * server that is built only outside Windows.
 */
#include <gas_app/updater.hpp>

#include <gas_core/base/files.hpp>

#include <support/matchers.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include "support/fake_shell.hpp"
#include "support/fixtures.hpp"
#include "support/loopback_servers.hpp"
#endif

namespace {

using namespace gas_app::updater;

std::string data(const std::string& name) {
    return *gas_core::files::read_file(std::filesystem::path(GAS_TEST_DATA) / "updater" / name);
}

// The built-in setting's form of test.pub (its Base64, made with `base64 -w0`).
std::string key_setting() {
    // The setting is a single line of Base64, so line ends that the file may carry are cut before
    // it is used as a key.
    auto text = data("test.pub.setting");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(UpdaterVersion, Precedence) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The rows follow semantic versioning. Numbers compare as numbers, so 0.1.10 is above 0.1.9
    // and pre-release 2 is below 10, where text order would say the opposite. A pre-release ranks
    // below its release, a numeric identifier below a word, and rc below rc.1 because it has fewer
    // identifiers. Build metadata does not count.
    const Case cases[] = {
        {"0.1.1", "0.1.1", 0},
        {"0.1.2", "0.1.1", 1},
        {"0.2.0", "0.1.9", 1},
        {"1.0.0", "0.99.99", 1},
        {"0.1.10", "0.1.9", 1},
        {"0.1.1-beta", "0.1.1", -1},
        {"0.1.1-alpha", "0.1.1-beta", -1},
        {"0.1.1-2", "0.1.1-10", -1},
        {"0.1.1-rc.1", "0.1.1-rc", 1},
        {"0.1.1-1", "0.1.1-a", -1},
        {"0.1.1+build5", "0.1.1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto a = parse_version(c.a), b = parse_version(c.b);
        ASSERT_TRUE(a && b);
        const int got = compare(*a, *b);
        // Only the sign of the comparison matters, so it is reduced first: a result of 5 becomes 1
        // - 0 = 1, and -5 becomes 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.order);
    }
    // All three numbers are required, and leading zeros are refused, in a numeric pre-release
    // identifier too. The v prefix is refused here, although the manifest reader accepts it.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "v1.2.3", " 1.2.3"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdaterSignature, SignaturesMadeByTheSigningTool) {
    auto key = read_public_key(key_setting());
    ASSERT_THAT(key, IsOk());
    const std::string package = data("package.bin");
    struct Case {
        const char* what;
        std::string signature;
        std::string bytes;
        bool valid;
    };
    std::string tampered = package;
    // Flipping one bit of the fourth byte keeps the length, so only a check over the content can
    // notice it.
    tampered[3] ^= 1;
    std::string comment_changed = data("package.bin.minisig");
    // The replacement is as long as the 13 characters it overwrites, and the package's own
    // signature stays intact. The case therefore fails only if the trusted comment is verified as
    // well, which matters because the comment names the version.
    comment_changed.replace(comment_changed.find("version:0.2.0"), 13, "version:9.9.9");
    const Case cases[] = {
        {"pre-hashed", data("package.bin.minisig"), package, true},
        {"legacy, not pre-hashed", data("package.bin.legacy.minisig"), package, true},
        {"tampered package", data("package.bin.minisig"), tampered, false},
        {"another key", data("package.bin.other-key.minisig"), package, false},
        {"trusted comment changed", comment_changed, package, false},
        {"no signature file", "", package, false},
        {"garbage", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", package, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = verify(*key, c.signature, c.bytes);
        if (c.valid) {
            ASSERT_THAT(r, IsOk());
            // A successful check returns the trusted comment, so the version text comes from
            // signed data.
            EXPECT_THAT(*r, testing::StartsWith("version:0.2.0"));
        } else {
            // The page tells a signature failure by its wording.
            EXPECT_THAT(r, FailsWith(testing::HasSubstr("signature")));
        }
    }
}

TEST(UpdaterSignature, BuiltInKeySettingsAreRead) {
    // A good setting must be read first; otherwise a reader that refused everything would pass the
    // rest of this test.
    EXPECT_TRUE(read_public_key(key_setting()));
    const char* refused[] = {
        "", "not base64",
        "dW50cnVzdGVkIGNvbW1lbnQ6IHgKQUFBQQo=",                                          // a key line far too short
        "UldUZVovTHFTK3dnb1VISU1CK0xCbEFTdHFPK2hNR21nc1NiUWwrSjVJL28vVlB6aGVRK0ZHQWoK",  // no comment line
    };
    for (const char* bad : refused) EXPECT_FALSE(read_public_key(bad)) << bad;
}

TEST(UpdaterManifest, Reading) {
    const std::string platform = "linux-x86_64";
    auto ok = read_manifest(R"({"version":"v0.2.0","notes":"Исправления","pub_date":"2027-01-10T12:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://example.invalid/gas_0.2.0.deb","signature":"S"}}})",
                            platform);
    ASSERT_THAT(ok, IsOk());
    // The leading v of the manifest's version is dropped, leaving the plain form that
    // parse_version takes.
    EXPECT_EQ(ok->version, "0.2.0");
    EXPECT_EQ(ok->notes, "Исправления");
    EXPECT_EQ(ok->url, "https://example.invalid/gas_0.2.0.deb");

    struct Case {
        const char* text;
        const char* error_part;
    };
    // Each row gets a little further through the reading than the one before: JSON, version form,
    // platform table, this platform's entry, HTTPS address, signature. The message fragment shows
    // which check refused it, so a manifest failing for another reason does not pass.
    const Case cases[] = {
        {"not json", "не читается"},
        {R"({"version":"0.2"})", "X.Y.Z"},
        {R"({"version":"0.2.0"})", "no platforms"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x/y","signature":"S"}}})",
         "no entry for platform linux-x86_64"},
        {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"http://x/y","signature":"S"}}})", "не HTTPS"},
        {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x/y"}}})", "нет адреса или подписи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(read_manifest(c.text, platform), FailsWith(testing::HasSubstr(c.error_part)));
    }
}

TEST(UpdaterDownload, RefusesAVersionNotNewerBeforeAnyTransfer) {
    Settings settings{.endpoint = "https://127.0.0.1:1/x",
                      .public_key = key_setting(),
                      .ca_file = std::nullopt,
                      .platform = "linux-x86_64"};
    // The same version, an older one and a pre-release of the installed one: none is newer than
    // 0.1.1.
    for (const char* version : {"0.1.1", "0.1.0", "0.1.1-rc.1"}) {
        Offer offer{Release{.version = version, .url = "https://127.0.0.1:1/p", .signature = "S"}, "0.1.1"};
        // The flag is set by the callback for the start of a transfer. If it stays false, the
        // refusal came from comparing versions and not from a failed connection.
        bool started = false;
        auto r = download_and_keep(settings, offer, std::filesystem::temp_directory_path(),
                                   {.started = [&](auto) { started = true; }});
        EXPECT_THAT(r, FailsWith(testing::HasSubstr("не новее"))) << version;
        EXPECT_FALSE(started);
    }
}

#ifndef _WIN32
// A manifest sent two bytes a second would keep the check waiting for ever without a limit
// on the whole request.
TEST(UpdaterCheck, ManifestTrickledByTheServerEndsAtTheTimeLimit) {
    gas_test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    std::filesystem::create_directories(dir / "tls");
    gas_test::put_file(dir / "www" / "manifest.json", R"({"version":"9.9.9","platforms":{}})");
    gas_test::loopback::Certificates certs(dir / "tls");
    gas_test::loopback::FaultServer faults(certs, dir / "www");
    ASSERT_TRUE(certs.made && faults.started());
    // The body is 34 bytes, about 17 seconds at two bytes a second, far beyond the 1.5 second
    // limit. The test's own CA is passed so that the client can accept the loopback server's
    // certificate.
    Settings settings{.endpoint = faults.base("trickle") + "/manifest.json",
                      .public_key = key_setting(),
                      .ca_file = certs.ca,
                      .platform = "linux-x86_64",
                      .manifest_time_limit = std::chrono::milliseconds(1500)};
    // The manifest lists no platforms, so a completed transfer would be refused too. The network
    // error prefix is what shows that the transfer itself was cut short.
    EXPECT_THAT(check(settings, "0.1.1"), FailsWith(testing::HasSubstr("network error: ")));
}
#endif

}  // namespace
