/*
 * Serves stored photos by address. photo_parts splits the request path into three parts,
 * photo_response has the store turn them into a file path and reads that file, and serve_photo
 * does this on a detached thread. A path that does not split, a refusal by the store and an
 * unreadable file all give the same not_found answer.
 */
#include <gas_app/schemes/photo.hpp>

#include <gas_core/base/text.hpp>

namespace gas_app::schemes {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An incomplete or non-hex escape is kept as it stands, so decoding has no failure case.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

// Decoding comes before the split, so "%2F" separates parts just like "/". Only the first two
// slashes count: "/a/b/c/d.jpg?x=1" gives "a", "b" and "c/d.jpg". Parts may be empty, and fewer
// than two slashes give nullopt.
std::optional<std::array<std::string, 3>> photo_parts(std::string_view raw_path) {
    std::string_view path = raw_path.substr(0, raw_path.find('?'));
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::string text = gas_core::text::utf8_lossy(percent_decode(path));
    const auto first = text.find('/');
    if (first == std::string::npos) return std::nullopt;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos) return std::nullopt;
    return std::array<std::string, 3>{text.substr(0, first), text.substr(first + 1, second - first - 1),
                                      text.substr(second + 1)};
}

}  // namespace gas_app::schemes

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

#include <system_error>
#include <thread>

namespace gas_app::schemes {

HttpResponse photo_response(const gas_core::store::Store& store, std::string_view raw_path) {
    HttpResponse not_found;
    auto parts = photo_parts(raw_path);
    if (!parts) return not_found;
    auto path = store.photo_path((*parts)[0], (*parts)[1], (*parts)[2]);
    if (!path) return not_found;
    // Only a plain file: a link planted in the folder could point anywhere.
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. On an error the
    // reported type is not a regular file, so a missing file is turned away here too.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ec))) return not_found;
    auto bytes = gas_core::files::read_file(*path);
    if (!bytes) return not_found;
    HttpResponse ok;
    ok.status = 200;
    // 31536000 seconds is 365 days, during which the image may be reused without asking again; the
    // bytes behind an address should therefore not change.
    ok.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}};
    ok.body = std::move(*bytes);
    return ok;
}

void serve_photo(const gas_core::store::Store& store, std::string raw_path, std::function<void(HttpResponse)> respond) {
    auto shared = std::make_shared<std::function<void(HttpResponse)>>(std::move(respond));
    try {
        // The store is captured by value, so the detached thread does not depend on the caller's
        // reference.
        std::thread([store, path = std::move(raw_path), shared] { (*shared)(photo_response(store, path)); }).detach();
    } catch (const std::system_error&) {
        HttpResponse failed;
        failed.status = 500;
        (*shared)(std::move(failed));
    }
}

}  // namespace gas_app::schemes
