#pragma once
// The self-updater: a signed manifest fetched over HTTPS, the package downloaded with
// progress reports, and its minisign signature (Ed25519) checked on the downloaded bytes
// before anything is written to its final place. Only a version newer than the running one
// is ever offered or taken.
//
// Manifest (JSON):
//   {"version": "0.1.2", "notes": "...", "pub_date": "2027-01-10T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../package", "signature": "<.minisig text>"}}}
// The signature's trusted comment must name the version it signs as "version:0.1.2", so that
// an old signed package cannot be passed off under a newer number.
//
// Failures the page sorts by their words (a connection, a signature, a missing platform) are
// worded in English for that; the page shows its own Russian text for each. Every other
// failure is a ready Russian sentence.

#include <array>
#include <chrono>
#include <cstdint>
#include <gas_core/base/result.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_app::updater {

struct Settings {
    std::string endpoint;
    std::string public_key;  // Base64 of the public-key file
    // Tests only: the certificate authority of a loopback server, in place of the system's.
    std::optional<std::filesystem::path> ca_file;
    std::string platform;  // the manifest's key for this system, e.g. "linux-x86_64"
    // The longest the manifest request may take whole: it is small, and a server that
    // trickles it must not keep the check waiting for ever. Tests shorten it.
    std::chrono::milliseconds manifest_time_limit{60'000};
};

// This build's platform key.
std::string_view current_platform();

// ---- versions ----------------------------------------------------------------------------

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
};
// Semantic-version text "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; none when it is not one.
std::optional<Version> parse_version(std::string_view text);
// Precedence: negative, zero or positive as a is older than, equal to or newer than b.
int compare(const Version& a, const Version& b);

// ---- signatures --------------------------------------------------------------------------

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};
// Reads the built-in setting: Base64 of "untrusted comment: ...\n<Base64 key line>\n".
gas_core::Result<PublicKey> read_public_key(std::string_view setting);

// Checks a minisign signature file's text against `data` (pre-hashed "ED" or plain "Ed"),
// including the signature over its trusted comment; answers the trusted comment.
gas_core::Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data);

// ---- manifest ----------------------------------------------------------------------------

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // the text of the .minisig file
};

// The release the manifest offers to this platform; fails when the text is no manifest, the
// version is not semantic-version text, or the platform has no entry.
gas_core::Result<Release> read_manifest(std::string_view text, std::string_view platform);

// ---- the two operations --------------------------------------------------------------------

struct Offer {
    Release release;
    std::string current_version;
};

// Asks the endpoint; none when the offered version is not newer than `current_version`.
gas_core::Result<std::optional<Offer>> check(const Settings& settings, std::string_view current_version);

struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
    std::function<void()> finished;
};

// Downloads the offered package, checks its signature and its signed version, and only then
// keeps it in `folder` under the name its address ends with; answers the kept file's path.
gas_core::Result<std::filesystem::path> download_and_keep(const Settings& settings, const Offer& offer,
                                                          const std::filesystem::path& folder,
                                                          const DownloadEvents& events);

// The largest package accepted, so a hostile server cannot fill the memory.
inline constexpr std::uint64_t max_package_size = 512ull << 20;

}  // namespace gas_app::updater
