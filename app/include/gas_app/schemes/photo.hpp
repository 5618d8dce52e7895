#pragma once
// The `photo` scheme: stored survey photos served to the web view.

#include <gas_app/schemes/http_response.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gas_core::store {
class Store;
}

namespace gas_app::schemes {

// The request path turned into (site id, survey id, photo file name): query dropped,
// leading slashes dropped, percent escapes decoded byte by byte, invalid UTF-8 replaced,
// then split at "/" into at most three parts. None when there are fewer than three.
std::optional<std::array<std::string, 3>> photo_parts(std::string_view raw_path);

// The whole answer to one request of the scheme; never fails. Only files that the store's
// checked photo path names are read.
HttpResponse photo_response(const gas_core::store::Store& store, std::string_view raw_path);

// The scheme handler's side: answers one request on a new thread of its own, which is not
// waited for, and returns at once. When no thread can be started the request is answered
// at once with status 500, so that it is never left without an answer.
void serve_photo(const gas_core::store::Store& store, std::string raw_path, std::function<void(HttpResponse)> respond);

}  // namespace gas_app::schemes
