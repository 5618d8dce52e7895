/*
 * Answers requests for page files out of a table of Brotli-compressed entries. page_response
 * drives the rest: find turns the raw request path into a table entry, content unpacks that entry,
 * and mime_type picks the type from the path stored in it. The table must be sorted by path,
 * because the lookup is a binary search. No unpacked copy is kept, so each request for a file
 * unpacks it again.
 */
#include <gas_app/page_files.hpp>
#include <gas_app/schemes/common.hpp>

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace gas_app::pages {

namespace {

// A dot before the last slash belongs to a folder name: "/v1.2/readme" has no extension, while
// "/a.min.js" gives "js".
std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

// The extension must match exactly, case included, so "PNG" and a missing extension both end up as
// application/octet-stream.
std::string_view mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        // A module worker of any other type is refused by the web view.
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"ico", "image/x-icon"},
        {"json", "application/json"},
        {"pbf", "application/x-protobuf"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain; charset=utf-8"},
        {"md", "text/plain; charset=utf-8"},
        {"wasm", "application/wasm"},
    }};
    const auto ext = extension_of(path);
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

std::string_view content_security_policy() {
    // data: images are the map renderer's control icons inside its style sheet; blob: images
    // and workers are how it hands decoded tiles and its worker code around.
    return "default-src 'self'; script-src 'self'; style-src 'self'; "
           "img-src 'self' data: blob: photo: pmt:; connect-src 'self' photo: pmt:; "
           "worker-src 'self' blob:; font-src 'self'; object-src 'none'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'";
}

// The query and fragment are cut off before decoding, so an escaped "%3F" stays part of the file
// name. "/map/a%20b.js?v=2" is looked up as "/map/a b.js".
const PageFile* find(PageTable table, std::string_view raw_path) {
    std::string_view path = raw_path.substr(0, raw_path.find_first_of("?#"));
    // Glyph addresses arrive escaped ("/map/fonts/Noto%20Sans%20Regular/0-255.pbf").
    std::string decoded = schemes::percent_decoded(path);
    if (decoded.empty() || decoded == "/") decoded = "/index.html";
    // lower_bound gives the first entry not less than the wanted path, which may be a different
    // file, hence the equality check after it.
    auto it = std::lower_bound(table.begin(), table.end(), decoded,
                               [](const PageFile& f, const std::string& p) { return f.path < p; });
    if (it == table.end() || it->path != decoded) return nullptr;
    return &*it;
}

std::optional<std::string> content(const PageFile& file) {
    std::string out(file.size, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes written. Data that
    // unpacks to more or fewer bytes than file.size gives no content.
    std::size_t decoded = out.size();
    const auto status = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
    return out;
}

HttpResponse page_response(PageTable table, std::string_view raw_path) {
    HttpResponse answer;
    answer.status = 404;
    // Set before the lookup, so the 404 and 500 answers carry the policy too.
    answer.headers = {{"Content-Security-Policy", std::string(content_security_policy())}};
    const PageFile* file = find(table, raw_path);
    if (!file) return answer;
    auto body = content(*file);
    if (!body) {
        answer.status = 500;
        return answer;
    }
    answer.status = 200;
    // The type comes from the entry's path, not the requested one: "/" resolves to "/index.html"
    // and is sent as text/html.
    answer.headers.insert(answer.headers.begin(), {"Content-Type", std::string(mime_type(file->path))});
    // The page files change only with the program; a reload must still see a new build.
    answer.headers.emplace_back("Cache-Control", "no-cache");
    answer.body = std::move(*body);
    return answer;
}

}  // namespace gas_app::pages
