#pragma once
// Real HTTPS servers on the loopback for the download tests: a test certificate authority
// made with openssl, nginx with its own configuration and pid file, and the project's fault
// server. Each runs as a child process stopped by its pid, and each stops by itself too.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace gas_test::loopback {

namespace fs = std::filesystem;

inline int run(const std::string& command) { return std::system(command.c_str()); }

// A child process; stopped by its pid when it goes out of scope.
class Child {
public:
    Child() = default;
    Child(std::vector<std::string> argv, int stdout_fd = -1) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
    Child& operator=(Child&& o) noexcept {
        stop();
        pid_ = std::exchange(o.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }
    pid_t pid() const { return pid_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

inline int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool listening(int port) {
    for (int i = 0; i < 250; ++i) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A certificate authority and a server certificate for 127.0.0.1 signed by it.
struct Certificates {
    fs::path ca, cert, key;
    bool made = false;
    explicit Certificates(const fs::path& dir) : ca(dir / "ca.crt"), cert(dir / "server.crt"), key(dir / "server.key") {
        const std::string d = dir.string();
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        std::ofstream(dir / "san.ext") << "subjectAltName=IP:127.0.0.1\n";
        const int r = run("cd '" + d + "' && openssl req -x509 " + ec +
                          " -keyout ca.key -out ca.crt -days 2 -subj /CN=loopback-test-ca 2>/dev/null"
                          " && openssl req " +
                          ec +
                          " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null"
                          " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
                          " -out server.crt -days 2 -extfile san.ext 2>/dev/null");
        made = r == 0;
    }
};

// nginx on 127.0.0.1 serving ROOT: "/" as is, "/slow/" at a limited rate, "/norange/"
// without ranges (a 200 to every Range request), "/s599/" answering 599, "/tohttps/" and
// "/tohttp/" redirecting to the same file over HTTPS and over plain HTTP.
class Nginx {
public:
    Nginx(const fs::path& dir, const Certificates& certs, const fs::path& root) : port_(free_port()) {
        fs::create_directories(dir / "logs");
        const std::string r = root.string() + "/";
        std::ofstream(dir / "nginx.conf")
            << "daemon off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string() << ";\nerror_log "
            << (dir / "logs" / "error.log").string() << ";\n"
            << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
            << "    ssl_certificate " << certs.cert.string() << ";\n    ssl_certificate_key " << certs.key.string()
            << ";\n"
            << "    root " << r << ";\n"
            << "    location /slow/ { alias " << r << "; limit_rate 256k; }\n"
            << "    location /norange/ { alias " << r << "; max_ranges 0; }\n"
            << "    location /s599/ { return 599; }\n"
            << "    location /tohttps/ { rewrite ^/tohttps/(.*)$ https://127.0.0.1:" << port_ << "/$1 redirect; }\n"
            << "    location /tohttp/ { rewrite ^/tohttp/(.*)$ http://127.0.0.1:" << port_
            << "/$1 redirect; }\n  }\n}\n";
        // Bounded in time even when the test dies before stopping it.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        child_ = Child({"timeout", "600", "nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string()}, null_fd);
        ::close(null_fd);
        started_ = listening(port_);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    bool started() const { return started_; }

private:
    int port_;
    bool started_ = false;
    Child child_;
};

#ifdef GAS_FAULT_SERVER
// The project's fault server (python3), serving ROOT with the faults its first path segment names.
class FaultServer {
public:
    FaultServer(const Certificates& certs, const fs::path& root) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        child_ = Child({"python3", GAS_FAULT_SERVER, certs.cert.string(), certs.key.string(), root.string()}, fds[1]);
        ::close(fds[1]);
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(fds[0]);
        port_ = line.empty() ? 0 : std::stoi(line);
    }
    bool started() const { return port_ > 0; }
    std::string base(const std::string& fault) const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/" + fault;
    }

private:
    int port_ = 0;
    Child child_;
};
#endif

}  // namespace gas_test::loopback
