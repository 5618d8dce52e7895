// The signature tool's file formats: a public-key file is an untrusted comment line and the
// Base64 of "Ed" + key id (8 bytes) + Ed25519 key (32 bytes); a signature file is an
// untrusted comment line, the Base64 of the algorithm ("ED": the data pre-hashed with
// BLAKE2b-512, "Ed": the data itself) + key id + signature (64 bytes), a trusted comment line
// and the Base64 of the signature over the first signature followed by the trusted comment.

#include <gas_app/updater.hpp>

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gas_app::updater {

namespace {

void init_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be checked
    });
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// The lines of a small text file, a final line end optional, CR before LF dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

}  // namespace

gas_core::Result<PublicKey> read_public_key(std::string_view setting) {
    const std::string bad = "Ключ проверки обновлений в сборке программы неверен.";
    auto file = base64_decode(setting);
    if (!file) return std::unexpected(bad);
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return std::unexpected(bad);
    auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::unexpected(bad);
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

gas_core::Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data) {
    init_sodium();
    const auto fail = [](std::string_view why) {
        return std::unexpected("update signature verification failed: " + std::string(why));
    };
    const auto lines = lines_of(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return fail("the signature file is malformed");
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return fail("the signature file is malformed");
    const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
    if (algorithm != "ED" && algorithm != "Ed") return fail("unknown signature algorithm");
    if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return fail("the package was signed with another key");
    const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

    int result;
    if (algorithm == "ED") {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        result = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
    } else {
        result = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()),
                                             data.size(), key.key.data());
    }
    if (result != 0) return fail("the signature does not match the package");

    const std::string_view trusted = lines[2].substr(trusted_prefix.size());
    std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
    signed_comment.append(trusted);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0)
        return fail("the trusted comment's signature does not match");
    return std::string(trusted);
}

}  // namespace gas_app::updater
