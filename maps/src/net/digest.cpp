/*
 * Hashes a file with OpenSSL's SHA-256 and compares digest texts without regard to ASCII letter
 * case. The file is read front to back by explicit offset and fed to the hash block by block, so
 * memory use does not grow with the file.
 */
#include <calvetrum_maps/net/digest.hpp>
#include <calvetrum_maps/platform/file.hpp>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace calvetrum_maps {

namespace {
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

gas_core::Result<std::string> sha256_file(const std::filesystem::path& path) {
    auto file = platform::SharedReadFile::open(path);
    if (!file) return std::unexpected(file.error());
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(std::string("SHA-256 is not available"));
    // Large reads keep the system calls few; the hash itself is the cost.
    std::vector<char> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        auto n = file->read_at(offset, buffer.data(), buffer.size());
        if (!n) return std::unexpected(n.error());
        // Zero bytes mark the end of the file; an empty file ends here at once and yields the
        // digest of no data.
        if (*n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), *n);
        offset += *n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so the byte 0xAF becomes "af".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

bool same_digest(std::string_view a, std::string_view b) {
    // Without this a shorter `a` would match any `b` that begins with it.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

}  // namespace calvetrum_maps
