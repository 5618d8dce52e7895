/*
 * Finds, downloads and keeps a program update. check fetches the manifest and turns it into an
 * offer only if its version is newer than the running one; download_and_keep takes that offer,
 * fetches the package into memory, verifies its signature and the version named in the signed
 * comment, and only then writes it to disk. Both go through one HTTPS fetch, which bounds the size
 * of the answer and passes progress to the caller's events. Failures come back as error texts.
 */
#include <gas_app/updater.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

namespace gas_app::updater {

namespace {

using gas_core::json::Json;

constexpr std::uint64_t max_manifest_size = 1u << 20;
// Progress is reported in steps of at least this many bytes: a report per network chunk
// would flood the page with events.
constexpr std::uint64_t progress_step = 256u << 10;

std::string network_error(std::string_view what) { return fmt::format("network error: {}", what); }

// The state of one fetch, shared between it and the libcurl write callback. It lives on the stack
// of fetch, so the handle must not be used after that function returns.
struct Transfer {
    std::string body;
    std::uint64_t limit = 0;
    bool too_large = false;
    bool started = false;
    std::uint64_t unreported = 0;
    CURL* curl = nullptr;
    const DownloadEvents* events = nullptr;

    // Runs once per transfer, however often it is called. It waits for the first data because the
    // length is known only after the headers; libcurl gives -1 when the server named none, which
    // is passed on as no value.
    void start() {
        if (started) return;
        started = true;
        if (events && events->started) {
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            events->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                        : std::nullopt);
        }
    }
    // Hands over the bytes gathered since the last report, not a running total. A 600 KiB body
    // arriving in 16 KiB chunks is reported as 256, 256 and, by the final call with `all`, 88 KiB.
    void report(bool all) {
        if (events && events->progress && unreported > 0 && (all || unreported >= progress_step)) {
            events->progress(unreported);
            unreported = 0;
        }
    }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.start();
    // Checked before appending, so the body never grows past the limit; a body of exactly the
    // limit is accepted.
    if (t.body.size() + n > t.limit) {
        t.too_large = true;
        return 0;  // ends the transfer
    }
    t.body.append(data, n);
    t.unreported += n;
    t.report(false);
    return n;
}

// The global setup of libcurl must run once before handles are made, and call_once also covers
// fetches that start on several threads at the same time.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One HTTPS GET, the whole body kept in memory up to `limit` bytes. Only HTTPS is followed,
// also through redirects.
gas_core::Result<std::string> fetch(const Settings& settings, const std::string& url, std::uint64_t limit,
                                    const DownloadEvents* events,
                                    std::optional<std::chrono::milliseconds> time_limit = std::nullopt) {
    init_curl();
    CURL* curl = curl_easy_init();
    if (!curl) return std::unexpected(network_error("the HTTP client library could not start"));
    Transfer t;
    t.limit = limit;
    t.curl = curl;
    t.events = events;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // A read timeout: under one byte a second for a minute ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // This bounds the whole transfer, however steadily data flows. Only the manifest request
    // passes it; a package may take as long as it needs while bytes keep coming.
    if (time_limit) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit->count()));
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Calvetrum Gas updater");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (settings.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file->c_str());
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An answer with an empty body never reaches on_data, so the started event is sent from here.
    // It is also sent when the transfer failed, and it needs the handle, so it must come before
    // the cleanup.
    t.start();
    curl_easy_cleanup(curl);
    // Asked before the curl code: returning 0 from on_data makes libcurl report a write error,
    // which would hide the real reason.
    if (t.too_large)
        return std::unexpected(fmt::format("Ответ сервера обновлений больше {} МБ — загрузка прервана.", limit >> 20));
    if (code != CURLE_OK)
        return std::unexpected(network_error(fmt::format("{} ({})", error[0] ? error : curl_easy_strerror(code), url)));
    // The body of an error page has been collected by now, and may have been reported as progress,
    // but it is dropped here.
    if (status != 200) return std::unexpected(network_error(fmt::format("the server answered {} ({})", status, url)));
    t.report(true);
    return std::move(t.body);
}

// A field of another type counts as missing, so a number under "notes" is ignored while a number
// under "version" makes the manifest unreadable.
std::optional<std::string> text_field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The file name the package is kept under: the last segment of its address, made safe.
std::string package_name(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    return gas_core::store::safe_name(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// The token must stand alone between blanks or the ends of the text. Looking for 1.2.3 in
// "version:1.2.30 version:1.2.3", the first match is followed by "0" and passed over, and the
// second one counts.
bool names_version(std::string_view trusted_comment, std::string_view version) {
    const std::string token = "version:" + std::string(version);
    std::size_t at = 0;
    while ((at = trusted_comment.find(token, at)) != std::string_view::npos) {
        const bool starts = at == 0 || trusted_comment[at - 1] == ' ' || trusted_comment[at - 1] == '\t';
        const auto end = at + token.size();
        const bool ends = end == trusted_comment.size() || trusted_comment[end] == ' ' || trusted_comment[end] == '\t';
        if (starts && ends) return true;
        at = end;
    }
    return false;
}

}  // namespace

std::string_view current_platform() {
#if defined(_WIN32)
    return "windows-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-x86_64";
#endif
}

gas_core::Result<Release> read_manifest(std::string_view text, std::string_view platform) {
    const auto bad = [](std::string_view why) {
        return std::unexpected(fmt::format("Ответ сервера обновлений не читается: {}", why));
    };
    auto parsed = gas_core::json::parse(text);
    if (!parsed) return bad(parsed.error().message());
    if (!parsed->is_object()) return bad("ожидался объект JSON");
    Release r;
    auto version = text_field(*parsed, "version");
    if (!version) return bad("нет версии");
    // A leading "v" is a common way of writing a tag; the number is what counts.
    if (version->starts_with('v')) version->erase(0, 1);
    if (!parse_version(*version)) return bad(fmt::format("версия «{}» не в виде X.Y.Z", *version));
    // Stored without the "v", since download_and_keep later looks for exactly this text after
    // "version:" in the signed comment.
    r.version = *version;
    r.notes = text_field(*parsed, "notes");
    r.pub_date = text_field(*parsed, "pub_date");
    auto platforms = parsed->find("platforms");
    if (platforms == parsed->end() || !platforms->is_object())
        return std::unexpected(std::string("the update manifest has no platforms object"));
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return std::unexpected(fmt::format("the update manifest has no entry for platform {}", platform));
    auto url = text_field(*entry, "url");
    auto signature = text_field(*entry, "signature");
    if (!url || !signature) return bad(fmt::format("у платформы {} нет адреса или подписи", platform));
    if (!url->starts_with("https://")) return bad(fmt::format("адрес пакета не HTTPS: {}", *url));
    r.url = *url;
    r.signature = *signature;
    return r;
}

// There are three outcomes: an error, an empty optional when nothing newer is offered, and an
// offer. With 1.4.0 running, a manifest naming "v1.4.0" compares as 0 and gives the empty one.
gas_core::Result<std::optional<Offer>> check(const Settings& settings, std::string_view current_version) {
    auto current = parse_version(current_version);
    if (!current) return std::unexpected(fmt::format("Версия программы «{}» не в виде X.Y.Z.", current_version));
    auto body = fetch(settings, settings.endpoint, max_manifest_size, nullptr, settings.manifest_time_limit);
    if (!body) return std::unexpected(body.error());
    // The version is compared before the platform is looked for: a manifest that offers
    // nothing newer is no failure even when it lacks this platform.
    auto head = gas_core::json::parse(*body);
    // A manifest that cannot be read this far is not reported here; it falls through to
    // read_manifest, which words the error.
    if (head && head->is_object()) {
        if (auto v = text_field(*head, "version")) {
            if (v->starts_with('v')) v->erase(0, 1);
            if (auto offered = parse_version(*v); offered && compare(*offered, *current) <= 0)
                return std::optional<Offer>{};
        }
    }
    auto release = read_manifest(*body, settings.platform);
    if (!release) return std::unexpected(release.error());
    return std::optional<Offer>(Offer{std::move(*release), std::string(current_version)});
}

gas_core::Result<std::filesystem::path> download_and_keep(const Settings& settings, const Offer& offer,
                                                          const std::filesystem::path& folder,
                                                          const DownloadEvents& events) {
    // The comparison is repeated on the offer itself, so an equal or older version is refused
    // before anything is fetched, whoever built the offer.
    auto current = parse_version(offer.current_version);
    auto offered = parse_version(offer.release.version);
    if (!current || !offered || compare(*offered, *current) <= 0)
        return std::unexpected(fmt::format("Версия {} не новее установленной {} — обновление отклонено.",
                                           offer.release.version, offer.current_version));
    // Read before the download, so a build with a bad key fails at once and not after the whole
    // package has arrived.
    auto key = read_public_key(settings.public_key);
    if (!key) return std::unexpected(key.error());
    auto bytes = fetch(settings, offer.release.url, max_package_size, &events);
    if (!bytes) return std::unexpected(bytes.error());
    // This marks the end of the download only; the checks and the write below can still fail.
    if (events.finished) events.finished();

    auto trusted = verify(*key, offer.release.signature, *bytes);
    if (!trusted) return std::unexpected(trusted.error());
    // A good signature shows who signed the bytes, not which release they are. Without this test
    // an older signed package listed under a newer number would be accepted.
    if (!names_version(*trusted, offer.release.version))
        return std::unexpected(
            fmt::format("update signature verification failed: the signed comment does not name version {}",
                        offer.release.version));

    // The file is written only after every check has passed, so a refused package never reaches
    // the folder.
    const auto target = folder / gas_core::files::path_from_utf8(package_name(offer.release.url));
    if (auto written = gas_core::files::write_safely(target, *bytes); !written)
        return std::unexpected(fmt::format("Не удалось сохранить обновление: {}", written.error().message()));
    return target;
}

}  // namespace gas_app::updater
