/*
 * Performs HTTPS GET requests through libcurl's easy interface and turns numeric statuses into
 * text. One blocking transfer runs per `get` call; curl calls back with a `Transfer` on that
 * call's stack, which collects the response head, hands it to the handler before the first body
 * bytes, and records whether the handler asked to stop. That record outranks curl's own result
 * code, because a stop makes curl report an error as well.
 */
#include <calvetrum_maps/net/http.hpp>

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace calvetrum_maps::http {

namespace {

constexpr long kReceiveBuffer = 256 * 1024;

// Trouble reaching or authenticating the server or a proxy counts as connect. The connect, stall
// and whole-transfer limits all surface as CURLE_OPERATION_TIMEDOUT, so each of them reads as
// timeout. Codes not listed, such as a connection lost midway, become other.
ErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return ErrorKind::timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_PROXY: return ErrorKind::connect;
        default: return ErrorKind::other;
    }
}

// One transfer's state, reached from the callbacks.
struct Transfer {
    CURL* curl = nullptr;
    Handler* handler = nullptr;
    Head head;
    // Set before the handler is asked, so it gets the head at most once.
    bool head_given = false;
    // Set by whichever callback ended the transfer at the handler's wish; `get` reads it to tell
    // that from a failure.
    bool stopped = false;

    // The status is asked of curl here rather than taken from the header lines, so after redirects
    // it is the final answer's. Returns false when the handler declines; a handler without
    // `on_head` accepts every head.
    bool give_head() {
        head_given = true;
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        head.status = static_cast<int>(code);
        if (handler->on_head && !handler->on_head(head)) stopped = true;
        return !stopped;
    }
};

// `prefix` must be in lower case: only `s` is folded, so an upper-case letter in the prefix would
// never match.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Header lines arrive with their line ending, and it has to go as well as the blanks: " bytes
// 5-9/10\r\n" becomes "bytes 5-9/10".
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// curl passes one whole header line per call, without a terminating NUL, hence the view built from
// the length. Returning anything but the full length would make curl fail the transfer, so lines
// of no interest return it too.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Every status line begins a new answer (a redirect's or the final one).
    if (starts_with_nocase(line, "http/")) t->head.content_range.clear();
    else if (starts_with_nocase(line, "content-range:"))
        t->head.content_range = std::string(trimmed(line.substr(std::strlen("content-range:"))));
    return size * count;
}

// curl calls this now and then even while no data arrives, so a stop also gets through during
// connecting or a stall.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->handler->stop && t->handler->stop()) {
        t->stopped = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

// Returning less than the offered size makes curl end the transfer with a write error. The first
// call delivers the head, so the handler can refuse an answer before seeing any of its body.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->head_given && !t->give_head()) return 0;
    if (t->stopped) return 0;
    if (t->handler->on_data && !t->handler->on_data(std::string_view(data, size * count))) {
        t->stopped = true;
        return 0;
    }
    return size * count;
}

class CurlClient final : public Client {
public:
    explicit CurlClient(const Options& options) : options_(options) {}

    Outcome get(const std::string& url, std::optional<std::uint64_t> range_from, Handler& handler) override {
        CURL* curl = curl_easy_init();
        if (!curl) return {Ending::no_answer, {ErrorKind::other, "the network library could not start a request"}};
        Transfer t;
        t.curl = curl;
        t.handler = &handler;
        char error_text[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
        // An open-ended range: 100 gives "Range: bytes=100-", everything from byte 100 on. curl
        // copies the text into the list, but does not copy the list itself, which must live until
        // the transfer is over.
        if (range_from) headers = curl_slist_append(headers, fmt::format("Range: bytes={}-", *range_from).c_str());

        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
        // Keeps curl from using signals for its timeouts, which would act on the whole process
        // when several threads run.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // curl keeps separate protocol lists for the first URL and for redirects; without this one
        // a redirect could lead to plain HTTP.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
        // curl gives up when the speed stays below this limit for the whole stall time. A limit of
        // 0 would switch the check off, so a configured 0 becomes 1 byte per second.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(std::max<std::uint32_t>(options_.min_speed, 1)));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
        if (options_.time_limit)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.time_limit->count()));
        // curl leaves progress calls off by default; they are turned on only when there is a stop
        // function to ask.
        if (handler.stop) {
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options_.ca_file) {
            const std::string ca = options_.ca_file->string();
            // curl copies string options, so `ca` may end with this block.
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

        const CURLcode code = curl_easy_perform(curl);
        Outcome out;
        // Tested before the code, since a stopped transfer also comes back as a curl error.
        if (t.stopped) {
            out.ending = Ending::stopped;
        } else if (code == CURLE_OK) {
            // An answer without a body still has its head.
            if (!t.head_given && !t.give_head()) out.ending = Ending::stopped;
        } else {
            // The head is given with the first body bytes, so a failure after the headers but
            // before any body still counts as no answer.
            out.ending = t.head_given ? Ending::broken : Ending::no_answer;
            out.error.kind = kind_of(code);
            // The buffer holds the more specific cause when curl filled it; otherwise its first
            // byte is still 0 and the general text of the code serves.
            out.error.text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return out;
    }

private:
    Options options_;
};

struct Phrase {
    int code;
    const char* text;
};

// The standard reason phrases; a server's own wording is never shown.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

gas_core::Result<std::unique_ptr<Client>> make_client(const Options& options) {
    // The static runs curl's process-wide setup once, even when several threads arrive together.
    // Its result is kept, so after a failed setup every later call fails with the same text.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(global)));
    return std::unique_ptr<Client>(new CurlClient(options));
}

// 404 gives "404 Not Found"; a code outside the table, such as 299, gives "299 <unknown status
// code>".
std::string status_text(int status) {
    for (const auto& p : kPhrases)
        if (p.code == status) return fmt::format("{} {}", status, p.text);
    return fmt::format("{} <unknown status code>", status);
}

}  // namespace calvetrum_maps::http
