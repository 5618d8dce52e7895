/*
 * Helpers shared by the scheme handlers: one decodes escaped paths, the other computes an answer
 * on its own detached thread and passes it to the respond callback.
 */
#include <gas_app/schemes/common.hpp>

#include <memory>
#include <system_error>
#include <thread>

namespace gas_app::schemes {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes once, left to right: "%41" becomes 4 * 16 + 1 = 65, "A", and "%2541" becomes "%41". A
// "%" without two hex digits after it is copied unchanged.
std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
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

void answer_on_new_thread(std::function<HttpResponse()> work, std::function<void(HttpResponse)> respond,
                          HttpResponse failed) {
    // Shared so that the callback is still available here when the thread cannot be started and
    // the failed answer must be sent.
    auto shared = std::make_shared<std::function<void(HttpResponse)>>(std::move(respond));
    try {
        std::thread([work = std::move(work), shared] { (*shared)(work()); }).detach();
    } catch (const std::system_error&) {
        (*shared)(std::move(failed));
    }
}

void answer_on_new_thread(std::function<HttpResponse()> work, std::function<void(HttpResponse)> respond) {
    HttpResponse failed;
    failed.status = 500;
    answer_on_new_thread(std::move(work), std::move(respond), std::move(failed));
}

}  // namespace gas_app::schemes
