// The report commands: both gather the certificate's input with `make`; neither takes the
// write lock, so an import running at the same time only makes the report stale.

#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/report.hpp>

#include <gas_report/build/jpeg.hpp>
#include <gas_report/docx/docx.hpp>
#include <gas_report/pdf/pdf.hpp>

#include <gas_core/analysis/analysis.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/store/store.hpp>

#include <fmt/format.h>

#include <array>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace gas_app::commands::report {

namespace fs = std::filesystem;

std::string_view format_name(ReportFormat format) { return format == ReportFormat::Docx ? "docx" : "pdf"; }

namespace {

constexpr char kMapPlaceholderBytes[] = {'\xFF', '\xD8', '\xFF', '\xC0', '\x00', '\x0B', '\x08', '\x00', '\x09',
                                         '\x00', '\x10', '\x01', '\x01', '\x11', '\x00', '\xFF', '\xD9'};

// Gives the six-bit value of a character in the standard Base64 alphabet, or -1. The padding sign
// '=' also gives -1, and decode_base64 relies on that to refuse padding in the wrong place; line
// breaks and spaces are refused the same way.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The length is passed explicitly: the array holds zero bytes and has no terminator, so a view
// made from the pointer alone would end at the first zero.
const std::string_view kMapPlaceholder(kMapPlaceholderBytes, sizeof kMapPlaceholderBytes);

std::string save_failure(std::string_view reason) { return fmt::format("Не удалось сохранить акт: {}", reason); }

// Strict: the length must be a multiple of four, padding may stand only at the very end, and
// unused bits must be zero. Empty text gives an empty string, not nullopt. "TWFu" has the values
// 19, 22, 5, 46 and yields the bytes 77, 97, 110, which is "Man".
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        // Gives 0, 1 or 2. The third character counts only when the fourth is '=' too, so "TQ=A"
        // has padding 0 and its '=' then fails the lookup below.
        const std::size_t padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
        std::array<int, 4> v{};
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            v[k] = base64_value(text[at + k]);
            if (v[k] < 0) return std::nullopt;
        }
        out.push_back(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        // Two characters carry 12 bits for one byte, leaving four over. "TQ==" passes because Q is
        // 16 and its low four bits are zero; "TR==" is refused because R is 17.
        if (padding == 2) {
            if ((v[1] & 0x0F) != 0) return std::nullopt;  // bits the data does not use
            break;
        }
        out.push_back(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
        if (padding == 1) {
            if ((v[2] & 0x03) != 0) return std::nullopt;
            break;
        }
        out.push_back(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
    return out;
}

// Takes a data URL or bare Base64. The part up to the first comma is skipped without a look at the
// media type it names; a comma is not in the alphabet, so valid bare text is never cut.
std::optional<std::string> decode_snapshot(std::string_view text) {
    const auto comma = text.find(',');
    return decode_base64(comma == std::string_view::npos ? text : text.substr(comma + 1));
}

namespace {

constexpr std::size_t kHead = 64 * 1024;

// The preview's decoding verdicts by photo path, size, modification time and head. A stored
// photo is never rewritten in place, so one check (some tens of milliseconds for a camera
// photo) serves every later preview of the form; any change to the file gives another key.
class Verdicts {
public:
    std::optional<bool> find(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto it = known_.find(key);
        if (it == known_.end()) return std::nullopt;
        return it->second;
    }
    void keep(std::string key, bool usable) {
        const std::lock_guard lock(mutex_);
        if (known_.size() >= kLimit) known_.clear();  // a few surveys' worth; then start again
        known_.insert_or_assign(std::move(key), usable);
    }

private:
    static constexpr std::size_t kLimit = 4096;
    std::mutex mutex_;
    std::unordered_map<std::string, bool> known_;
};

Verdicts& verdicts() {
    static Verdicts known;
    return known;
}

// Appends up to `limit` bytes from the file's current position to `bytes`, in place, so
// that a photo read on after its head is never copied; false on a read error.
bool append_from(gas_core::files::InputFile& file, gas_report::Bytes& bytes, std::size_t limit) {
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(std::min<std::uint64_t>(file.left(), limit)));
    std::size_t got = start;
    while (got < bytes.size()) {
        auto n = file.read(bytes.data() + got, bytes.size() - got);
        if (!n) return false;
        if (*n == 0) break;
        got += *n;
    }
    bytes.resize(got);
    return true;
}

bool starts_as_jpeg(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
           static_cast<unsigned char>(head[1]) == 0xD8;
}

// The head of a photo for the preview, when it holds the frame header and the whole file
// decodes; empty bytes when the file is read but holds no usable picture (the builder then
// names it as left out); nothing when it cannot be read. The file is decoded piece by piece
// from the disk, never held whole.
std::optional<gas_report::Bytes> checked_head(const fs::path& path) {
    auto file = gas_core::files::InputFile::open(path);
    if (!file) return std::nullopt;
    gas_report::Bytes head;
    if (!append_from(*file, head, kHead)) return std::nullopt;
    // Some systems keep modification times in whole seconds: the head, read anyway, tells
    // apart a file replaced within the same second by one of the same size.
    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    const std::string key = fmt::format("{}\n{}\n{}\n{:x}", path_utf8(path), file->size(),
                                        ec ? 0 : modified.time_since_epoch().count(), std::hash<std::string>{}(head));
    const auto frame = gas_report::jpeg::frame(head);
    bool whole = false;  // `head` holds the whole file
    auto usable = verdicts().find(key);
    if (!usable) {
        if (frame) {
            bool failed = false;
            bool head_given = false;
            std::string buffer(kHead, '\0');
            const gas_report::jpeg::Pieces next = [&]() -> std::string_view {
                if (!head_given) {
                    head_given = true;
                    return head;
                }
                auto n = file->read(buffer.data(), buffer.size());
                if (!n) failed = true;
                return std::string_view(buffer.data(), n ? *n : 0);
            };
            usable = gas_report::jpeg::embeddable(*frame) && gas_report::jpeg::decodes(next);
            if (failed) return std::nullopt;  // a read error is no verdict on the picture
        } else if (!starts_as_jpeg(head)) {
            usable = false;  // no JPEG at all, however long: nothing more to read
        } else {
            // The frame header lies beyond the head (long metadata first): the whole file,
            // checked as the export checks it, which the builder then probes.
            if (!append_from(*file, head, std::numeric_limits<std::size_t>::max())) return std::nullopt;
            whole = true;
            usable = gas_report::jpeg::usable(head);
        }
        verdicts().keep(key, *usable);
    }
    if (!*usable) return gas_report::Bytes{};
    if (!frame && !whole && !append_from(*file, head, std::numeric_limits<std::size_t>::max())) return std::nullopt;
    return head;
}

// The whole photo for the export; empty bytes, without reading on, for a file that does not
// even begin as a JPEG (a video or an archive under a photo's name may be gigabytes).
std::optional<gas_report::Bytes> whole_photo(const fs::path& path) {
    auto file = gas_core::files::InputFile::open(path);
    if (!file) return std::nullopt;
    gas_report::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(file->size()));
    if (!append_from(*file, bytes, 2)) return std::nullopt;
    if (!starts_as_jpeg(bytes)) return gas_report::Bytes{};
    if (!append_from(*file, bytes, std::numeric_limits<std::size_t>::max())) return std::nullopt;
    return bytes;
}

}  // namespace

gas_report::PhotoLoader photo_loader(const gas_core::Store& store, std::string object_id, std::string survey_id,
                                     PhotoBytes part) {
    return [store, object_id = std::move(object_id), survey_id = std::move(survey_id),
            part](std::string_view name) -> std::optional<gas_report::Bytes> {
        auto path = store.photo_path(object_id, survey_id, name);
        if (!path) return std::nullopt;
        return part == PhotoBytes::Head ? checked_head(*path) : whole_photo(*path);
    };
}

gas_core::Result<gas_report::Document> make(const Shell& shell, const AppState& state, std::string_view object_id,
                                            std::string_view survey_id, const gas_report::ReportOptions& options,
                                            std::optional<gas_report::Bytes> map_jpeg, PhotoBytes photos) {
    const auto& store = state.store;
    auto site = store.object(object_id);
    if (!site) return std::unexpected(site.error().message());
    auto survey = store.survey(object_id, survey_id);
    if (!survey) return std::unexpected(survey.error().message());
    auto analysis = gas_core::analysis::analyze(store, *survey);
    if (!analysis) return std::unexpected(analysis.error().message());
    if (auto folder = store.photos_dir(*survey); !folder) return std::unexpected(folder.error().message());
    const auto prefs = gas_core::Preferences::load(state.prefs_path);

    gas_report::ReportInput input;
    input.options = options;
    input.photo_loader = photo_loader(store, survey->object_id, survey->id, photos);
    input.site = std::move(*site);
    input.survey = std::move(*survey);
    input.analysis = std::move(*analysis);
    input.version = shell.version();
    input.display_offset_minutes = prefs.display_utc_offset_minutes;
    input.map_jpeg = std::move(map_jpeg);
    input.pictures = photos == PhotoBytes::Head ? gas_report::PictureCheck::Probe : gas_report::PictureCheck::Decode;
    return gas_report::build::build(input);
}

gas_core::Result<void> save(const fs::path& path, std::string_view bytes) {
    // Written beside the target under a short name and renamed into place when whole, so a
    // failed export leaves the earlier file as it was (and a NUL in the path is refused).
    // A folder that is not there is not made: the user chose where the file goes.
    std::error_code ec;
    if (path.has_parent_path() && !fs::is_directory(path.parent_path(), ec))
        return std::unexpected(
            save_failure(gas_core::files::system_text(std::make_error_code(std::errc::no_such_file_or_directory))));
    gas_core::files::CopyBatch batch;
    if (auto staged = batch.stage_bytes(bytes, path); !staged)
        return std::unexpected(save_failure(staged.error().message()));
    if (auto committed = batch.commit(); !committed) return std::unexpected(save_failure(committed.error().message()));
    return {};
}

}  // namespace gas_app::commands::report

namespace gas_app::commands::report {

void add_commands(CommandTable& table) {
    table.add("report_preview", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto options, args.required<gas_report::ReportOptions>("options"));
        GAS_TRY_ASSIGN(auto with_map, args.required<bool>("withMap"));
        std::optional<gas_report::Bytes> map;
        if (with_map) map = gas_report::Bytes(kMapPlaceholder);
        auto document = make(c.shell, *c.state, object_id, survey_id, options, std::move(map), PhotoBytes::Head);
        if (!document) return std::unexpected(std::move(document).error());
        return document->body();
    });
    table.add("report_export", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto options, args.required<gas_report::ReportOptions>("options"));
        GAS_TRY_ASSIGN(auto snapshot, args.optional<std::string>("mapJpegB64"));
        GAS_TRY_ASSIGN(auto format, args.required<ReportFormat>("format"));
        GAS_TRY_ASSIGN(auto path, args.required<std::string>("path"));
        std::optional<gas_report::Bytes> map;
        if (snapshot) {
            map = decode_snapshot(*snapshot);
            if (!map) return std::unexpected(std::string("Снимок карты повреждён."));
        }
        auto document = make(c.shell, *c.state, object_id, survey_id, options, std::move(map));
        if (!document) return std::unexpected(std::move(document).error());
        gas_report::Bytes bytes;
        if (format == ReportFormat::Pdf) {
            bytes = gas_report::pdf::render(*document);
        } else {
            auto package = gas_report::docx::render(*document);
            if (!package) return std::unexpected(save_failure(package.error().message()));
            bytes = std::move(*package);
        }
        GAS_TRY(save(path_from_utf8(path), bytes));
        return reply(gas_core::json::to_json(ExportAnswer{std::move(document->left_out)}));
    });
}

}  // namespace gas_app::commands::report
