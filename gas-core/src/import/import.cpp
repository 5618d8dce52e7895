// The batch import of logs and photos into a survey, the folder walk that gathers them, and
// the placing of a survey's stored photos.

#include <gas_core/import/import.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/devices/flight.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace gas_core::import {

namespace fs = std::filesystem;

namespace {

enum class Kind { None, Log, Photo };

bool is_hidden(const fs::path& name) {
    const auto t = files::path_utf8_exact(name);
    return t && !t->empty() && t->front() == '.';
}

// The extension is what follows the last "." of the name; a name whose only dot leads it
// has none.
Kind kind_of(const fs::path& name) {
#ifdef _WIN32
    const std::wstring& native = name.native();
    const auto dot = native.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0) return Kind::None;
    const auto ext_text = files::path_utf8_exact(fs::path(native.substr(dot + 1)));
#else
    const std::string& native = name.native();
    const auto dot = native.rfind('.');
    if (dot == std::string::npos || dot == 0) return Kind::None;
    const auto ext_text = files::path_utf8_exact(fs::path(native.substr(dot + 1)));
#endif
    if (!ext_text) return Kind::None;
    const std::string ext = text::ascii_lower(*ext_text);
    if (ext == "csv" || ext == "txt") return Kind::Log;
    if (ext == "jpg" || ext == "jpeg") return Kind::Photo;
    return Kind::None;
}

// The key two spellings of one file share: its canonical path, or, for a path whose
// target cannot be resolved (a dangling link), its absolute normal form.
fs::path identity_of(const fs::path& p) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    if (!ec) return canonical;
    fs::path absolute = fs::absolute(p, ec);
    return (ec ? p : absolute).lexically_normal();
}

// Component by component, each compared by its characters' codes; stable for equal paths.
void sort_paths(std::vector<fs::path>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
}

// Keeps the first of the paths that name one file.
void drop_repeats(std::vector<fs::path>& paths, std::set<fs::path>& seen) {
    std::vector<fs::path> kept;
    kept.reserve(paths.size());
    for (auto& p : paths) {
        if (seen.insert(identity_of(p)).second) kept.push_back(std::move(p));
    }
    paths = std::move(kept);
}

struct Walk {
    // Folder identity to the smallest depth it was walked at. A folder met again no
    // shallower than before (a link loop, two links to it) has nothing new to give.
    std::map<fs::path, int> walked;
    Collected found;
    fs::path failed;  // the folder whose listing failed

    std::error_code folder(const fs::path& dir, int depth) {
        const fs::path id = identity_of(dir);
        if (auto it = walked.find(id); it != walked.end() && it->second <= depth) return {};
        walked[id] = depth;

        std::error_code ec;
        failed = dir;
        fs::directory_iterator it(dir, ec);
        if (ec) return ec;
        const fs::directory_iterator end;
        while (it != end) {
            const fs::directory_entry& entry = *it;
            const fs::path name = entry.path().filename();
            if (!is_hidden(name)) {
                // A link to a folder is a folder: is_directory follows it. A link that leads
                // nowhere is no folder but still an entry of this one, a file candidate.
                bool is_dir = entry.is_directory(ec);
                if (ec == std::errc::no_such_file_or_directory || ec == std::errc::too_many_symbolic_link_levels) {
                    is_dir = false;
                    ec.clear();
                }
                if (ec) return ec;
                if (is_dir) {
                    if (depth < kMaxFolderDepth) {
                        if (auto sub = folder(entry.path(), depth + 1)) return sub;
                        failed = dir;
                    }
                } else {
                    switch (kind_of(name)) {
                        case Kind::Log: found.logs.push_back(entry.path()); break;
                        case Kind::Photo: found.photos.push_back(entry.path()); break;
                        case Kind::None: break;
                    }
                }
            }
            it.increment(ec);
            if (ec) return ec;
        }
        return {};
    }
};

}  // namespace

Result<Collected, CollectError> collect(const fs::path& folder) {
    Walk walk;
    if (auto ec = walk.folder(folder, 0)) {
        return std::unexpected(CollectError{walk.failed == folder ? fs::path() : walk.failed, files::system_text(ec)});
    }
    sort_paths(walk.found.logs);
    sort_paths(walk.found.photos);
    std::set<fs::path> seen;
    drop_repeats(walk.found.logs, seen);
    drop_repeats(walk.found.photos, seen);
    return std::move(walk.found);
}

namespace {

std::string name_of(const fs::path& p) { return files::path_utf8(p.filename()); }

// How many photo copies go to the disk together, at most.
constexpr std::size_t kBatchFiles = 64;
constexpr std::uint64_t kBatchBytes = std::uint64_t(256) << 20;

// What the import looks at of a log before choosing how to read it: its size and its start.
struct LogStart {
    std::uint64_t size = 0;
    std::string head;  // the first `devices::kLayoutTrialBytes` bytes, or all of a shorter log
    bool whole() const { return head.size() >= size; }
};

Result<LogStart> open_start(const fs::path& log) {
    auto file = files::InputFile::open(log);
    if (!file) return std::unexpected(std::move(file).error());
    LogStart start;
    start.size = file->size();
    GAS_TRY_ASSIGN(start.head, file->read_rest(devices::kLayoutTrialBytes));
    return start;
}

// True for a log with no line that holds anything but blanks (a zero-byte one above all).
bool is_blank(const LogStart& start) {
    return start.whole() && start.head.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// True when the file `other` holds exactly the bytes of `log`, whose start was read already:
// the sizes and the starts are compared first, the whole files only when they agree.
bool same_bytes(const fs::path& other, const fs::path& log, const LogStart& start) {
    auto theirs = files::InputFile::open(other);
    if (!theirs || theirs->size() != start.size) return false;
    auto their_head = theirs->read_rest(start.head.size());
    if (!their_head || *their_head != start.head) return false;
    return start.whole() || files::same_contents(other, log);
}

// The logs a new one may repeat, by size: the stored logs of the survey's flights as the
// import found them, then each log the import took.
class KnownLogs {
public:
    KnownLogs(const store::Store& store, const store::Survey& survey) {
        for (const auto& flight : survey.flights) {
            auto path = store.log_path(survey, flight.stored);
            if (!path) continue;
            std::error_code ec;
            const auto size = fs::file_size(*path, ec);
            if (!ec) by_size_.emplace(size, std::move(*path));
        }
    }
    bool holds(const fs::path& log, const LogStart& start) const {
        const auto [from, to] = by_size_.equal_range(start.size);
        return std::any_of(from, to, [&](const auto& known) { return same_bytes(known.second, log, start); });
    }
    void add(const fs::path& log, std::uint64_t size) { by_size_.emplace(size, log); }

private:
    std::multimap<std::uint64_t, fs::path> by_size_;
};

}  // namespace

std::vector<devices::DeviceProfile> layouts_to_try(const std::vector<devices::DeviceProfile>& profiles) {
    std::vector<devices::DeviceProfile> out;
    for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) {
        if (it->format.csv_mapping()) out.push_back(*it);
    }
    return out;
}

namespace {

// What the log step and the photo step share: the report they fill, the batch their copies go
// out in, and the count of files handled that the progress calls give.
struct ImportRun {
    ImportRun(const store::Store& to, store::Survey& into, const Progress& progress_calls, std::uint64_t files)
        : store(to), survey(into), progress(progress_calls), total(files) {}

    const store::Store& store;
    store::Survey& survey;
    const Progress& progress;
    std::uint64_t total;
    std::uint64_t done = 0;
    ImportReport report;
    // Copies go out in batches: each is written as it is read, the batch is flushed to the
    // disk together and only then renamed into place, and the flights are listed in the
    // survey, saved at once, only after that.
    files::CopyBatch batch;
    // The earliest and latest reading of each listed flight, kept in step with the list, so
    // that neither the ordering after each batch nor the photos' windows read a log again.
    std::vector<store::FlightSpan> spans;

    void report_progress(std::string_view name) const {
        if (progress) progress(done, total, name);
    }
    Result<void, store::StoreError> commit() {
        if (auto committed = batch.commit(); !committed) {
            return std::unexpected(store::StoreError::io(std::move(committed).error().message()));
        }
        return {};
    }
    bool batch_full() const { return batch.staged() >= kBatchFiles || batch.staged_bytes() >= kBatchBytes; }
};

// The log step: each log read with its profile and its copy staged; the flights are listed
// batch by batch.
Result<void, store::StoreError> import_logs(ImportRun& run, const std::vector<fs::path>& logs,
                                            const std::optional<devices::DeviceProfile>& chosen,
                                            const std::vector<devices::DeviceProfile>& layouts) {
    const store::Store& store = run.store;
    store::Survey& survey = run.survey;
    ImportReport& report = run.report;
    std::vector<store::StagedFlight> staged;
    const auto list_staged = [&]() -> Result<void, store::StoreError> {
        GAS_TRY(run.commit());
        if (staged.empty()) return {};
        auto listed = store.list_flights(survey, std::move(staged), run.spans);
        staged.clear();
        return listed;
    };
    std::optional<KnownLogs> known;
    for (const fs::path& log : logs) {
        const std::string name = name_of(log);
        run.report_progress(name);
        const auto failed = [&](const devices::ParseError& why) {
            report.failed.emplace_back(name, name + ": " + why.message());
            ++run.done;
        };
        // A pipe, a device or a socket among the logs is named and never opened for reading,
        // and so is a file that cannot be opened: like an empty one, it has no layout to map.
        auto start = open_start(log);
        if (!start) {
            failed(devices::ParseError::io(std::move(start).error().message()));
            continue;
        }
        if (is_blank(*start)) {
            failed(devices::ParseError::empty());
            continue;
        }
        // The usual repair of an import cut short is to import the card again.
        if (!known) known.emplace(store, survey);
        if (known->holds(log, *start)) {
            report.already_loaded.push_back(name);
            ++run.done;
            continue;
        }
        // A BLV export is read as one whatever the user chose: the detection is reliable and
        // a mapping meant for another detector would only misread it.
        std::optional<devices::DeviceProfile> profile = devices::detect_head(start->head);
        if (!profile) profile = chosen;
        if (!profile) {
            if (const auto* layout = devices::layout_for(start->head, start->whole(), layouts)) profile = *layout;
        }
        if (!profile) {
            report.unknown.push_back(files::path_utf8(log));
            ++run.done;
            continue;
        }
        auto flight = store.stage_flight(survey, log, *profile, run.batch);
        if (flight) {
            for (const auto& warning : flight->warnings)
                report.warnings.push_back(fmt::format("{}: {}", name, warning));
            report.flights.emplace_back(name, flight->readings);
            staged.push_back(std::move(*flight));
            known->add(log, start->size);
        } else if (flight.error().kind == store::StoreError::Kind::Invalid) {
            report.failed.emplace_back(name, flight.error().message());
        } else {
            // The logs read before stay stored and listed, as each would have been alone.
            (void)list_staged();
            return std::unexpected(std::move(flight).error());
        }
        ++run.done;
        if (run.batch_full()) GAS_TRY(list_staged());
    }
    return list_staged();
}

// The photo step: the photos whose shooting time lies in a flight's window are copied into
// the survey, which is saved once with all of them.
Result<void, store::StoreError> import_photos(ImportRun& run, const std::vector<fs::path>& photo_paths) {
    if (photo_paths.empty()) return {};
    const store::Store& store = run.store;
    store::Survey& survey = run.survey;
    ImportReport& report = run.report;
    auto& spans = run.spans;
    GAS_TRY(store.raw_dir(survey));
    if (spans.size() != survey.flights.size()) spans = store.flight_spans(survey);
    GAS_TRY_ASSIGN(const std::int32_t offset, photos::clock_offset(survey));
    std::vector<photos::Window> windows;
    for (const auto& span : spans) {
        if (auto w = photos::window_of(span.started, span.ended)) windows.push_back(*w);
    }
    for (const fs::path& photo : photo_paths) {
        const std::string name = name_of(photo);
        run.report_progress(name);
        if (auto refused = files::refusal(photo)) {
            report.failed.emplace_back(name, name + ": " + devices::ParseError::io(std::move(*refused)).message());
            ++run.done;
            continue;
        }
        const auto time = photos::time_from_name(name, offset);
        const bool inside = time && std::any_of(windows.begin(), windows.end(),
                                                [&](const photos::Window& w) { return w.holds(*time); });
        if (inside) {
            auto added = store.add_photo(survey, photo, run.batch);
            if (added) {
                ++(*added ? report.photos_added : report.photos_duplicate);
            } else if (added.error().kind == store::StoreError::Kind::Invalid) {
                report.failed.emplace_back(name, added.error().message());
            } else {
                return std::unexpected(std::move(added).error());
            }
            if (run.batch_full()) GAS_TRY(run.commit());
        } else {
            ++report.photos_outside;
        }
        ++run.done;
    }
    GAS_TRY(run.commit());
    std::stable_sort(survey.photos.begin(), survey.photos.end());
    return store.save_survey(survey);
}

}  // namespace

Result<ImportReport, store::StoreError> import(const store::Store& store, store::Survey& survey,
                                               const std::vector<fs::path>& chosen_logs,
                                               const std::vector<fs::path>& chosen_photos,
                                               const std::optional<devices::DeviceProfile>& chosen,
                                               const Progress& progress,
                                               const std::vector<devices::DeviceProfile>& layouts) {
    // A file chosen twice (directly and inside a chosen folder, or through a link) would
    // otherwise become two flights with every reading counted twice.
    std::set<fs::path> seen;
    std::vector<fs::path> logs = chosen_logs;
    std::vector<fs::path> photo_paths = chosen_photos;
    drop_repeats(logs, seen);
    drop_repeats(photo_paths, seen);

    ImportRun run(store, survey, progress, logs.size() + photo_paths.size());
    GAS_TRY(import_logs(run, logs, chosen, layouts));
    GAS_TRY(import_photos(run, photo_paths));
    if (progress) progress(run.total, run.total, "");
    return std::move(run.report);
}

}  // namespace gas_core::import
