// gas_devhost --data DIR [--resources DIR] [--pages DIR] [--map-server URL --map-ca FILE]
//
// Test-only host of the built front end: serves the page files over HTTP on 127.0.0.1 (a
// port the system picks) and passes the page's commands to the program's own command table
// over the data folder DIR, with the core's events forwarded as Server-Sent Events. It
// stands in for the desktop shell in browser tests; it is never installed or shipped.
//
// The first line on standard output is the address to open, http://127.0.0.1:PORT/?token=T.
// Every request must carry the token (the query of the first page load, then the cookie it
// sets, or the header X-Gas-Token) and name this host and port; requests from another origin
// are refused. SIGTERM or SIGINT stops it with exit code 0. --map-server puts a loopback map
// server in place of the built-in one, trusted through the authority certificate --map-ca.
//
// Routes besides the page files:
//   POST /__invoke          {"cmd": NAME, "args": {...}}  ->  {"ok": VALUE} or {"err": TEXT}
//   GET  /__events          the events of the core, each as {"event": NAME, "payload": ...}
//   POST /__shell/dialog    {"op": "open"|"save"|"ask", "options": {...}} -> {"answer": A} or {}
//   POST /__shell/queue     [A, ...]: answers for the next dialogs, in order
//   POST /__shell/process   {"op": "exit"|"restart", ...}: recorded, nothing else happens
//   GET  /__shell/log       every dialog and process request so far
//   GET  /__scheme/photo/SITE/SURVEY/FILE   a stored photo, as the photo scheme answers it
//   GET  /__scheme/pmt/SOURCE/Z/X/Y         a map tile, as the pmt scheme answers it
//   GET  /__pmt/SOURCE/Z/X/Y, /__photo/FILE  the same for a page built with the browser
//                           development switch; FILE is a photo of the survey last named in
//                           a command's objectId and surveyId

#include "devhost/http.hpp"
#include "tool_shell.hpp"

#include <gas_app/data_folder.hpp>
#include <gas_app/schemes/common.hpp>
#include <gas_app/schemes/photo.hpp>
#include <gas_app/schemes/pmt.hpp>
#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/files.hpp>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <list>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The policy the desktop shell sends with its pages, so that the page is tested under it.
constexpr const char* content_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; worker-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(stop_pipe[1], &c, 1);
}

// Events go to every open stream; emitting never waits for a slow reader.
class EventHub {
public:
    struct Subscriber {
        std::deque<std::string> queue;
        bool closed = false;
    };

    std::shared_ptr<Subscriber> subscribe() {
        std::lock_guard lock(mutex_);
        auto s = std::make_shared<Subscriber>();
        if (stopping_) s->closed = true;
        subscribers_.push_back(s);
        return s;
    }

    void unsubscribe(const std::shared_ptr<Subscriber>& s) {
        std::lock_guard lock(mutex_);
        subscribers_.remove(s);
    }

    void publish(std::string message) {
        std::lock_guard lock(mutex_);
        for (auto& s : subscribers_) s->queue.push_back(message);
        changed_.notify_all();
    }

    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& s : subscribers_) s->closed = true;
        changed_.notify_all();
    }

    // Waits for the next message; none when the stream should end (or a heartbeat is due).
    std::optional<std::string> next(const std::shared_ptr<Subscriber>& s, bool& ended) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(15), [&] { return s->closed || !s->queue.empty(); });
        if (s->closed) {
            ended = true;
            return std::nullopt;
        }
        if (s->queue.empty()) return std::nullopt;
        std::string m = std::move(s->queue.front());
        s->queue.pop_front();
        return m;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<std::shared_ptr<Subscriber>> subscribers_;
    bool stopping_ = false;
};

// The stand-ins for the shell's own operations: dialogs answered from a queue, a log.
class ShellOps {
public:
    Json dialog(const Json& request) {
        std::lock_guard lock(mutex_);
        log_.push_back(request);
        if (answers_.empty()) return Json::object();
        Json out = {{"answer", answers_.front()}};
        answers_.pop_front();
        return out;
    }
    void queue(const Json& answers) {
        std::lock_guard lock(mutex_);
        for (const auto& a : answers) answers_.push_back(a);
    }
    void record(const Json& request) {
        std::lock_guard lock(mutex_);
        log_.push_back(request);
    }
    Json log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    std::mutex mutex_;
    std::deque<Json> answers_;
    Json log_ = Json::array();
};

std::string random_token() {
    std::random_device rd;
    std::string t;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) t.push_back(digits[rd() % 16]);
    return t;
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string cookie_value(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        auto semi = cookies.find(';');
        std::string_view c = cookies.substr(0, semi);
        cookies = semi == std::string_view::npos ? std::string_view{} : cookies.substr(semi + 1);
        while (!c.empty() && c.front() == ' ') c.remove_prefix(1);
        if (c.size() > name.size() && c.substr(0, name.size()) == name && c[name.size()] == '=')
            return std::string(c.substr(name.size() + 1));
    }
    return {};
}

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string mime_of(const fs::path& p) {
    auto e = p.extension().string();
    if (e == ".html") return "text/html; charset=utf-8";
    if (e == ".js" || e == ".mjs") return "text/javascript";
    if (e == ".css") return "text/css";
    if (e == ".svg") return "image/svg+xml";
    if (e == ".png") return "image/png";
    if (e == ".json") return "application/json";
    if (e == ".pbf") return "application/x-protobuf";
    if (e == ".txt" || e == ".md") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

devhost::Response text(int status, std::string body) {
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

devhost::Response json_response(const Json& value) {
    return {200, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, value.dump()};
}

struct Host {
    fs::path pages;
    fs::path shim;
    std::string token;
    std::string authority;  // 127.0.0.1:PORT
    gas_app::CommandTable* table = nullptr;
    gas_app::AppState* state = nullptr;
    EventHub* hub = nullptr;
    ShellOps* ops = nullptr;
    const gas_app::commands::maps::Maps* maps = nullptr;
    // Synchronous commands run one at a time, as on the shell's single UI thread.
    std::mutex ui_thread;
    // The site and survey last named by a command, for the development photo addresses.
    std::mutex last_mutex;
    std::string last_site, last_survey;

    devhost::Response scheme_answer(gas_app::schemes::HttpResponse r) {
        devhost::Response out{r.status, {}, std::move(r.body)};
        for (auto& [k, v] : r.headers) out.headers.emplace_back(k, v);
        return out;
    }

    devhost::Handling handle(const devhost::Request& req) {
        // Only pages of this very host may talk to it: no other name (DNS rebinding), no
        // other origin (a web page in the same browser), and never without the token.
        if (req.header("host") != authority) return {text(421, "wrong host"), {}};
        std::string origin = req.header("origin");
        if (!origin.empty() && origin != "http://" + authority) return {text(403, "wrong origin"), {}};
        auto from_query = devhost::query_value(req.query, "token");
        bool first_load = from_query && same_text(*from_query, token);
        bool allowed = first_load || same_text(cookie_value(req.header("cookie"), "gas_devhost"), token) ||
                       same_text(req.header("x-gas-token"), token);
        if (!allowed) return {text(403, "token required"), {}};

        if (req.path == "/__events" && req.method == "GET")
            return {std::nullopt, [this](devhost::Stream& s) { events(s); }};
        if (req.method == "POST") return {post(req), {}};
        if (req.method != "GET" && req.method != "HEAD") return {text(405, "method"), {}};
        if (req.path == "/__devhost/shell.js") {
            auto js = read_file(shim);
            if (!js) return {text(500, "shim missing"), {}};
            return {devhost::Response{200, {{"Content-Type", "text/javascript"}, {"Cache-Control", "no-store"}}, *js},
                    {}};
        }
        if (req.path == "/__shell/log") return {json_response(ops->log()), {}};
        if (req.path.rfind("/__scheme/photo/", 0) == 0)
            return {scheme_answer(gas_app::schemes::photo_response(
                        state->store, req.path.substr(std::string_view("/__scheme/photo").size()))),
                    {}};
        if (req.path.rfind("/__photo/", 0) == 0) {
            std::string path;
            {
                std::lock_guard lock(last_mutex);
                path = "/" + last_site + "/" + last_survey + "/";
            }
            path += req.path.substr(std::string_view("/__photo/").size());
            return {scheme_answer(gas_app::schemes::photo_response(state->store, path)), {}};
        }
        for (std::string_view prefix : {std::string_view("/__scheme/pmt/"), std::string_view("/__pmt/")})
            if (maps && req.path.rfind(prefix, 0) == 0)
                return {scheme_answer(gas_app::schemes::tile_response(*maps, req.path.substr(prefix.size() - 1))), {}};
        if (req.path.rfind("/__scheme/", 0) == 0) return {text(404, ""), {}};
        auto r = page(req.path);
        if (first_load && r.status == 200)
            r.headers.emplace_back("Set-Cookie", "gas_devhost=" + token + "; HttpOnly; SameSite=Strict; Path=/");
        return {r, {}};
    }

    devhost::Response page(const std::string& raw_path) {
        std::string path = gas_app::schemes::percent_decoded(raw_path);
        if (path.empty() || path == "/") path = "/index.html";
        fs::path rel = fs::path(path).relative_path();
        for (const auto& part : rel)
            if (part == "..") return text(404, "");
        fs::path file = pages / rel;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return text(404, "");
        auto body = read_file(file);
        if (!body) return text(404, "");
        if (rel == "index.html") {
            // The page interface is in place before the page's own module runs.
            auto head = body->find("<head>");
            if (head != std::string::npos) body->insert(head + 6, "<script src=\"/__devhost/shell.js\"></script>");
        }
        return {200,
                {{"Content-Type", mime_of(file)},
                 {"Content-Security-Policy", content_policy},
                 {"Cache-Control", "no-store"}},
                std::move(*body)};
    }

    devhost::Response post(const devhost::Request& req) {
        Json body = Json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return text(400, "body is not JSON");
        if (req.path == "/__invoke") {
            if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) return text(400, "cmd");
            Json args = body.contains("args") ? body["args"] : Json::object();
            return invoke(body["cmd"].get<std::string>(), std::move(args));
        }
        if (req.path == "/__shell/dialog") return json_response(ops->dialog(body));
        if (req.path == "/__shell/queue") {
            if (!body.is_array()) return text(400, "a list of answers");
            ops->queue(body);
            return json_response(Json::object());
        }
        if (req.path == "/__shell/process") {
            ops->record(body);
            return json_response(Json::object());
        }
        return text(404, "");
    }

    devhost::Response invoke(const std::string& cmd, Json args) {
        if (args.is_object() && args.contains("objectId") && args["objectId"].is_string() &&
            args.contains("surveyId") && args["surveyId"].is_string()) {
            std::lock_guard lock(last_mutex);
            last_site = args["objectId"].get<std::string>();
            last_survey = args["surveyId"].get<std::string>();
        }
        auto answer = std::make_shared<std::promise<gas_app::Answer>>();
        auto done = answer->get_future();
        {
            std::lock_guard lock(ui_thread);
            table->invoke(cmd, std::move(args), [answer](gas_app::Answer a) { answer->set_value(std::move(a)); });
        }
        gas_app::Answer a = done.get();
        if (!a) return json_response({{"err", a.error().message()}});
        // The answer's text goes into the reply as it is, as the window hands it over: a
        // route's answer is hundreds of megabytes, which a tree of values takes many times.
        std::string reply;
        reply.reserve(a->size() + 7);
        reply.append("{\"ok\":").append(*a).append("}");
        return {200, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, std::move(reply)};
    }

    void events(devhost::Stream& s) {
        if (!s.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\n: ready\n\n"))
            return;
        auto sub = hub->subscribe();
        for (;;) {
            bool ended = false;
            auto m = hub->next(sub, ended);
            if (ended) break;
            if (!s.write(m ? "data: " + *m + "\n\n" : std::string(": idle\n\n"))) break;
        }
        hub->unsubscribe(sub);
    }
};

int usage(const std::string& why) {
    std::cerr << "gas_devhost: " << why
              << "\nusage: gas_devhost --data DIR [--resources DIR] [--pages DIR] [--map-server URL --map-ca FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> data;
    std::string resources = GAS_APP_RESOURCES;
    std::string pages = GAS_DEVHOST_PAGES;
    std::optional<std::string> map_server, map_ca;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--data" || a == "--resources" || a == "--pages" || a == "--map-server" || a == "--map-ca") &&
            i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--data") data = v;
            else if (a == "--resources") resources = v;
            else if (a == "--pages") pages = v;
            else if (a == "--map-server") map_server = v;
            else map_ca = v;
        } else {
            return usage("unknown argument " + a);
        }
    }
    if (!data) return usage("--data is required");
    if (map_server.has_value() != map_ca.has_value()) return usage("--map-server and --map-ca go together");

    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return usage("no pipe");
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const gas_app::DataFolder folder(gas_core::files::path_from_utf8(*data));
    auto state = gas_app::AppState::create(folder);
    if (!state) {
        std::cerr << "gas_devhost: " << state.error().message() << "\n";
        return 1;
    }
    EventHub hub;
    gas_tools::ToolShell shell(gas_core::files::path_from_utf8(resources),
                               [&hub](std::string line) { hub.publish(std::move(line)); });
    gas_app::commands::maps::Maps maps(folder, shell);
    if (map_server) {
        gas_app::commands::maps::Network network;
        network.servers = {*map_server};
        network.client.ca_file = gas_core::files::path_from_utf8(*map_ca);
        maps.set_network(std::move(network));
    }
    auto table = gas_app::program_table(shell, folder, state->get(), &maps);
    ShellOps ops;

    std::string error;
    auto server = devhost::Server::bind_loopback(error);
    if (!server) {
        std::cerr << "gas_devhost: cannot listen on 127.0.0.1: " << error << "\n";
        return 1;
    }
    Host host;
    host.pages = gas_core::files::path_from_utf8(pages);
    host.shim = fs::path(GAS_DEVHOST_SHIM);
    host.maps = &maps;
    host.token = random_token();
    host.authority = "127.0.0.1:" + std::to_string(server->port());
    host.table = table.get();
    host.state = state->get();
    host.hub = &hub;
    host.ops = &ops;

    // Outlives every connection thread: main waits for them, or ends the process.
    const devhost::Handler handler = [&host](const devhost::Request& r) { return host.handle(r); };
    std::cout << "http://" << host.authority << "/?token=" << host.token << std::endl;
    server->run(handler, stop_pipe[0]);

    hub.stop();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (server->active() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (server->active() > 0) {
        // A connection still waits on a command; the process ends without it.
        std::fflush(stdout);
        std::_Exit(0);
    }
    shell.wait();
    return 0;
}
