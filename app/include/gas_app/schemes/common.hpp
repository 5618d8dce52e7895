#pragma once
// What the custom schemes share: the reading of a request path (the web view hands paths over
// still percent-encoded) and the answer on a thread of its own.

#include <gas_app/schemes/http_response.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace gas_app::schemes {

// Each "%XX" with two hexadecimal digits of either case becomes that byte; everything else,
// a stray "%" included, is kept as it is ("%%41" gives "%A", "+" stays "+").
std::string percent_decoded(std::string_view path);

// Computes one request's answer on a new thread, which is never waited for, and hands it to
// `respond` from there; returns at once. When no thread can be started the request is
// answered at once with `failed` (status 500 unless told), so it is never left unanswered.
void answer_on_new_thread(std::function<HttpResponse()> work, std::function<void(HttpResponse)> respond,
                          HttpResponse failed);
void answer_on_new_thread(std::function<HttpResponse()> work, std::function<void(HttpResponse)> respond);

}  // namespace gas_app::schemes
