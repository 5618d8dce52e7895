/*
 * Accepts loopback connections and answers one request on each, with a detached thread per
 * connection. The thread reads the head and body, calls the handler, then either sends its whole
 * response or lets it write to the socket as a stream, and closes the connection. A request that
 * cannot be read gets a 400 without reaching the handler. The threads share the handler by
 * reference and a counter of open connections, so the handler must outlive every connection, not
 * just the call to run.
 */
#include "http.hpp"

#include <gas_app/schemes/common.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace devhost {

namespace {

// Applies while the end of the head has not been seen, and is checked after each read of up to 16
// KiB. A head that ends within the latest read is accepted even if it passes the limit slightly.
constexpr std::size_t max_head = 64 * 1024;
constexpr std::size_t max_body = 64 * 1024 * 1024;

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, and char may be signed, so each byte goes through
    // unsigned char first.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the same text, so the result is valid only as long as the caller's buffer
// is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed peer into an error return; without it SIGPIPE could end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one request; none when the peer sent something that is not one.
std::optional<Request> read_request(int fd) {
    std::string data;
    char buf[16384];
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        data.append(buf, static_cast<std::size_t>(n));
        // The whole buffer is searched each time, so a blank line split between two reads is still
        // found. Bytes after it are the start of the body and are kept.
        head_end = data.find("\r\n\r\n");
        if (head_end == std::string::npos && data.size() > max_head) return std::nullopt;
    }
    Request req;
    std::string_view head(data.data(), head_end);
    auto line_end = head.find("\r\n");
    std::string_view first = head.substr(0, line_end);
    auto sp1 = first.find(' ');
    auto sp2 = first.rfind(' ');
    // The target lies between the first and the last space. In "GET /a?b=1 HTTP/1.1" these are at
    // 3 and 10, which gives the 6 characters "/a?b=1". With a single space both searches meet at
    // the same place and the request is refused.
    if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
    req.method = std::string(first.substr(0, sp1));
    req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    auto q = req.target.find('?');
    // Without a question mark q is npos, so the path is the whole target and the query stays
    // empty.
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
    while (!rest.empty()) {
        auto e = rest.find("\r\n");
        std::string_view line = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Names are stored in lower case to match the lookup in Request::header. When a name is
        // repeated, the last value replaces the earlier ones.
        req.headers[lower(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
    }
    std::size_t length = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
        try {
            // stoull throws on text that is not a number and on one too large for its type; both
            // end as an unreadable request.
            length = std::stoull(it->second);
        } catch (...) {
            return std::nullopt;
        }
        if (length > max_body) return std::nullopt;
    }
    // Skips the four bytes of the blank line. What is left may be part of the body, all of it, or
    // more.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        req.body.append(buf, static_cast<std::size_t>(n));
    }
    // Cuts off bytes beyond the declared length. Without a Content-Length the length is 0 and the
    // body ends up empty.
    req.body.resize(length);
    return req;
}

std::string serialise(const Response& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + std::string(reason(r.status)) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    // The length and the close header are added here for every whole response, so a handler does
    // not set them itself.
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += r.body;
    return out;
}

}  // namespace

std::string Request::header(std::string_view name) const {
    auto it = headers.find(lower(name));
    // A missing header and one with an empty value both give an empty string.
    return it == headers.end() ? std::string() : it->second;
}

bool Stream::write(std::string_view bytes) { return write_all(fd_, bytes); }

std::string_view reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 421: return "Misdirected Request";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        auto eq = pair.find('=');
        // The key is compared as sent, and only the value is decoded. The first match wins, and a
        // key without an equals sign has an empty value: "a=1&b" gives "" for b and none for c.
        if (pair.substr(0, eq) == key)
            return gas_app::schemes::percent_decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<Server> Server::bind_loopback(std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Port 0 lets the system choose, and getsockname then writes the chosen port back into addr,
    // where the return below reads it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // errno is read before close, which could overwrite it.
        error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return Server(fd, ntohs(addr.sin_port));
}

// The counter is held by shared_ptr because the detached threads keep their own copy and may
// finish after the server is gone.
Server::Server(int fd, int port) : fd_(fd), port_(port), active_(std::make_shared<std::atomic<int>>(0)) {}

Server::Server(Server&& other) noexcept : fd_(other.fd_), port_(other.port_), active_(std::move(other.active_)) {
    // Leaves the moved-from server without a socket, so only one destructor closes it. Its counter
    // has moved too, so active() must not be called on it.
    other.fd_ = -1;
}

Server::~Server() {
    if (fd_ >= 0) ::close(fd_);
}

void Server::run(const Handler& handler, int stop_fd) {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        // Waits without a timeout until there is a connection or a stop signal.
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        // The stop is checked before accepting, so connections still waiting are left unaccepted.
        // POLLHUP counts too: closing the other end of a pipe stops the server just as writing to
        // it does.
        if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted before the thread starts, so active() includes a connection as soon as it has
        // been handed over.
        active_->fetch_add(1);
        std::thread([client, &handler, active = active_]() {
            if (auto req = read_request(client)) {
                Handling h = handler(*req);
                // A stream takes precedence over a response. If the handler sets neither, the
                // connection closes without an answer.
                if (h.stream) {
                    Stream s(client);
                    h.stream(s);
                } else if (h.response) {
                    write_all(client, serialise(*h.response));
                }
            } else {
                write_all(client, serialise(Response{400, {{"Content-Type", "text/plain"}}, "bad request"}));
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
            // Lowered after the socket is closed, so once run has returned, a count of zero means
            // every connection is finished.
            active->fetch_sub(1);
        }).detach();
    }
    ::close(fd_);
    // Marks the socket as closed so that the destructor does not close the same number again.
    // Threads may still be answering at this point.
    fd_ = -1;
}

}  // namespace devhost
