#pragma once
// A small HTTP/1.1 server over POSIX sockets for the test-only host: one thread per
// connection, one request per connection (no keep-alive), bodies by Content-Length only.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devhost {

struct Request {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // without the query, not decoded
    std::string query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Writes the raw bytes of a response that stays open (Server-Sent Events). False once the
// peer has gone.
class Stream {
public:
    explicit Stream(int fd) : fd_(fd) {}
    bool write(std::string_view bytes);

private:
    int fd_;
};

// What a handler does with one request: answer it whole, or take the connection over as a
// stream (called on the connection's thread; returns when the stream ends).
struct Handling {
    std::optional<Response> response;
    std::function<void(Stream&)> stream;
};

using Handler = std::function<Handling(const Request&)>;

std::string_view reason(int status);
// The value of `key` in a query string, percent-decoded.
std::optional<std::string> query_value(std::string_view query, std::string_view key);

class Server {
public:
    // Binds 127.0.0.1 on a port the system picks.
    static std::optional<Server> bind_loopback(std::string& error);
    Server(Server&& other) noexcept;
    Server& operator=(Server&&) = delete;
    ~Server();

    int port() const { return port_; }
    // Serves until `stop_fd` becomes readable; then stops accepting and returns.
    void run(const Handler& handler, int stop_fd);
    // Connections still being answered.
    int active() const { return active_->load(); }

private:
    Server(int fd, int port);
    int fd_ = -1;
    int port_ = 0;
    std::shared_ptr<std::atomic<int>> active_;
};

}  // namespace devhost
