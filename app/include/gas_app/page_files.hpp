#pragma once
// The page files of the window: compiled into the executable Brotli-compressed, looked up by
// path and served on the `app` scheme with their MIME type and the page's security policy.

#include <gas_app/schemes/http_response.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gas_app::pages {

using HttpResponse = schemes::HttpResponse;

// One embedded file: its path (beginning with "/"), the compressed bytes and the size of the
// decompressed content.
struct PageFile {
    std::string_view path;
    std::span<const unsigned char> compressed;
    std::size_t size;
};

// All files of one page set, sorted by path (the build step writes them so).
using PageTable = std::span<const PageFile>;

// The MIME type served for a path, by its extension; "application/octet-stream" for others.
std::string_view mime_type(std::string_view path);

// The policy sent with every answer of the `app` scheme: the page runs only its own scripts,
// its workers come from itself or from blob: addresses, and it reaches only the photo and
// tile schemes besides its own files.
std::string_view content_security_policy();

// The table's file for a request path: query and fragment dropped, percent escapes decoded,
// "/" taken as "/index.html". None for any other path.
const PageFile* find(PageTable table, std::string_view raw_path);

// The decompressed content; none when the stored bytes do not decode to the recorded size.
std::optional<std::string> content(const PageFile& file);

// The whole answer of the `app` scheme: 200 with the content, its type and the policy, or
// 404 with an empty body (still with the policy) for a path that is not a page file.
HttpResponse page_response(PageTable table, std::string_view raw_path);

}  // namespace gas_app::pages
