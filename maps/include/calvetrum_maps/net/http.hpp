#pragma once
// The HTTP client of the map downloads: GET only, bodies streamed to the caller piece by
// piece as they arrive. The product builds it with the default options; only tests widen
// what it trusts or shorten how long it waits.

#include <gas_core/base/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calvetrum_maps::http {

// Where a request failed, as far as the user text needs it.
enum class ErrorKind { timeout, connect, other };

struct Error {
    ErrorKind kind = ErrorKind::other;
    std::string text;  // the client's own text, in English
    const std::string& message() const { return text; }
};

struct Head {
    int status = 0;
    std::string content_range;  // empty when the answer has none
};

// The caller's side of one request. Returning false from either stops the transfer, and so
// does `stop` returning true: it is asked about once a second even while nothing arrives
// (before the head too), so that a cancel takes effect on a silent server.
struct Handler {
    std::function<bool(const Head&)> on_head;
    std::function<bool(std::string_view)> on_data;
    std::function<bool()> stop;
};

// How one request ended.
enum class Ending {
    done,       // the whole body was handed over
    no_answer,  // failed before a head arrived (error set)
    broken,     // the body broke off (error set)
    stopped,    // the handler said stop
};

struct Outcome {
    Ending ending = Ending::done;
    Error error;
};

struct Options {
    std::chrono::milliseconds connect_timeout{15'000};
    // A transfer slower than `min_speed` bytes a second for the whole of `stall_timeout`
    // ends as a timeout: the wait for the head counts, and so does a server that sends a
    // trickle to keep the connection open.
    std::chrono::seconds stall_timeout{60};
    std::uint32_t min_speed = 1024;
    // The longest a whole request may take; none for the downloads, which last as long as
    // data keeps coming. Small requests (the catalog) set it.
    std::optional<std::chrono::milliseconds> time_limit;
    // Tests only: the certificate authority trusted in place of the system's (the loopback
    // test servers'). Certificates are checked in every case.
    std::optional<std::filesystem::path> ca_file;
};

class Client {
public:
    virtual ~Client() = default;
    // GET the URL; with `range_from` the request carries "Range: bytes={range_from}-".
    virtual Outcome get(const std::string& url, std::optional<std::uint64_t> range_from, Handler& handler) = 0;
};

// A client over libcurl, or its error text when it cannot be made.
gas_core::Result<std::unique_ptr<Client>> make_client(const Options& options = {});

// "404 Not Found", "416 Range Not Satisfiable", "599 <unknown status code>".
std::string status_text(int status);

}  // namespace calvetrum_maps::http
