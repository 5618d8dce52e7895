/*
 * Answers requests for photos out of the store. The raw request path is cut into three parts, the
 * store turns these into a file path, and the file's bytes become a JPEG response. A failure at
 * any of these steps gives the same default-constructed response, so the caller cannot tell which
 * one it was.
 */
#include <gas_app/schemes/photo.hpp>
#include <gas_app/schemes/common.hpp>

#include <gas_core/base/text.hpp>

namespace gas_app::schemes {

std::optional<std::array<std::string, 3>> photo_parts(std::string_view raw_path) {
    std::string_view path = raw_path.substr(0, raw_path.find('?'));
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // Decoding comes after the query and fragment are cut, so an encoded "?" stays part of a name,
    // but before the split, so an encoded "/" separates parts.
    const std::string text = gas_core::text::utf8_lossy(percent_decoded(path));
    const auto first = text.find('/');
    if (first == std::string::npos) return std::nullopt;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos) return std::nullopt;
    // Only the first two slashes split: "/a/b/c/d.jpg?x=1" gives "a", "b" and "c/d.jpg".
    return std::array<std::string, 3>{text.substr(0, first), text.substr(first + 1, second - first - 1),
                                      text.substr(second + 1)};
}

}  // namespace gas_app::schemes

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

namespace gas_app::schemes {

HttpResponse photo_response(const gas_core::store::Store& store, std::string_view raw_path) {
    HttpResponse not_found;
    auto parts = photo_parts(raw_path);
    if (!parts) return not_found;
    // The store refuses a link anywhere on the way (one planted in the folder could point
    // anywhere), and the read anything but a regular file.
    auto path = store.photo_path((*parts)[0], (*parts)[1], (*parts)[2]);
    if (!path) return not_found;
    auto bytes = gas_core::files::read_file(*path);
    if (!bytes) return not_found;
    HttpResponse ok;
    ok.status = 200;
    ok.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}};
    ok.body = std::move(*bytes);
    return ok;
}

// The lambda holds its own copy of the store and of the path, so neither argument has to outlive
// this call.
void serve_photo(const gas_core::store::Store& store, std::string raw_path, std::function<void(HttpResponse)> respond) {
    answer_on_new_thread([store, path = std::move(raw_path)] { return photo_response(store, path); },
                         std::move(respond));
}

}  // namespace gas_app::schemes
