// The operations of the survey store over its folder tree.

#include <gas_core/store/store.hpp>
#include <gas_core/store/record_files.hpp>
#include <gas_core/base/text.hpp>

#include "store/spans.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace gas_core::store {

namespace {

constexpr std::string_view kSiteMissing = "Объект не найден — возможно, его удалили.";
constexpr std::string_view kSurveyMissing = "Обследование не найдено — возможно, его удалили.";
constexpr std::string_view kBadPhotoName = "Неверное имя снимка.";
constexpr std::string_view kPhotoBehindLink = "Снимок лежит не в папке обследования, а за ссылкой.";

StoreError io_error(const std::error_code& ec) { return StoreError::io(files::system_text(ec)); }

StoreError bad_id(std::string_view id) { return StoreError::invalid(fmt::format("Неверный идентификатор: {}", id)); }

// Missing parents are made as well, and a folder that already exists is no error, so callers can
// run this before each write.
StoreResult<void> make_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(io_error(ec));
    return {};
}

// A folder that is already gone counts as success, so a deletion can be repeated. A failure part
// way leaves whatever had not been deleted yet.
StoreResult<void> remove_tree(const fs::path& dir) {
    if (!present(dir)) return {};
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return std::unexpected(io_error(ec));
    return {};
}

// The entries of a folder; any failure of the listing fails it whole.
StoreResult<std::vector<fs::path>> list_dir(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(io_error(ec));
    std::vector<fs::path> out;
    // A failed increment sets the iterator to the end, so the loop can finish through its own
    // condition with ec set. The check after the loop is what keeps a partial listing from passing
    // as a complete one.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    if (ec) return std::unexpected(io_error(ec));
    return out;
}

std::string file_name_text(const fs::path& path) { return files::path_utf8(path.filename()); }

// The names `free_name` would pass over for `name` in `folder`: those already taken, in the
// order it tries them.
std::vector<std::string> taken_names(const fs::path& folder, std::string_view name) {
    std::vector<std::string> out;
    const std::string safe = safe_name(name);
    if (!present(folder / files::path_from_utf8(safe))) return out;
    out.push_back(safe);
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = numbered_name(safe, n);
        if (!present(folder / files::path_from_utf8(candidate))) return out;
        out.push_back(std::move(candidate));
    }
}

// Stands in for a log that failed to load, so that load_flights still returns one entry per listed
// flight. It has the names and a warning with the reason, but no measurements.
devices::Flight unreadable_flight(const FlightFile& file, std::string_view reason) {
    devices::Flight flight;
    flight.file_name = file.stored;
    flight.device = file.profile.name;
    flight.warnings.push_back(fmt::format("Файл не читается: {}", reason));
    return flight;
}

// Reads a whole file with one open and no size query: records are small and a store
// listing reads thousands of them. A file of more than `limit` bytes fails with
// `errc::file_too_large`, having read no more than that.
Result<std::string, std::error_code> read_small_file(const fs::path& path, std::uint64_t limit) {
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return std::unexpected(std::error_code(errno, std::generic_category()));
    std::setvbuf(f, nullptr, _IONBF, 0);  // reads go straight into our buffers
    // A record fits the first buffer; the text is then made in one allocation of its size.
    char first[8192];
    const std::size_t got = std::fread(first, 1, sizeof first, f);
    std::string out(first, got);
    bool too_large = got > limit;
    if (got == sizeof first && !too_large) {
        // A larger file (a long route) is read straight into room of its size, made once;
        // a file that grows meanwhile is read on to its end all the same, up to the limit.
        std::error_code size_error;
        const auto size = fs::file_size(path, size_error);
        too_large = !size_error && size > limit;
        if (!too_large && !size_error && size > got) out.reserve(static_cast<std::size_t>(size) + 1);
        // One byte past the limit is where a file too large shows.
        const std::uint64_t most = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
        while (!too_large) {
            // The byte of room past the expected size is where the end of the file shows.
            if (out.capacity() == out.size()) out.reserve(2 * out.capacity() + 65536);
            const std::size_t start = out.size();
            const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(out.capacity(), most));
            std::size_t n = 0;
            out.resize_and_overwrite(room, [&](char* text, std::size_t) {
                n = std::fread(text + start, 1, room - start, f);
                return start + n;
            });
            too_large = out.size() > limit;
            if (n == 0) break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    std::fclose(f);
    if (too_large) return std::unexpected(std::make_error_code(std::errc::file_too_large));
    if (failed) return std::unexpected(std::error_code(saved, std::generic_category()));
    return out;
}

}  // namespace

// ---- record files ----------------------------------------------------------------------

StoreResult<void> write_record_text(const fs::path& target, std::string_view text) {
    auto written = files::write_safely(target, text);
    if (!written) return std::unexpected(StoreError::io(std::move(written).error().message()));
    return {};
}

StoreResult<std::string> read_record_text(const fs::path& path, std::uint64_t limit) {
    auto bytes = read_small_file(path, limit);
    if (!bytes && bytes.error() == std::errc::file_too_large) {
        return std::unexpected(StoreError::corrupt(
            files::path_utf8(path),
            fmt::format("файл больше {} МиБ — запись хранилища не бывает такой большой", limit >> 20)));
    }
    if (!bytes) return std::unexpected(StoreError::io(files::system_text(bytes.error())));
    if (!text::is_valid_utf8(*bytes)) return std::unexpected(StoreError::io("текст файла не в кодировке UTF-8"));
    return std::move(*bytes);
}

// ---- paths -----------------------------------------------------------------------------

StoreResult<Store> Store::open(const fs::path& root) {
    // This makes the root as well. Without an "objects" folder, list() on a new store would fail
    // instead of returning an empty list.
    GAS_TRY(make_dirs(root / "objects"));
    return Store(root);
}

StoreResult<fs::path> Store::object_dir(std::string_view object_id) const {
    if (!is_valid_id(object_id)) return std::unexpected(bad_id(object_id));
    return root_ / "objects" / files::path_from_utf8(object_id);
}

StoreResult<fs::path> Store::survey_dir(std::string_view object_id, std::string_view survey_id) const {
    if (!is_valid_id(survey_id)) return std::unexpected(bad_id(survey_id));
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    return site / "surveys" / files::path_from_utf8(survey_id);
}

// Builds the path from the ids inside the record and creates nothing; add_photo makes the folder
// when it is needed.
StoreResult<fs::path> Store::photos_dir(const Survey& survey) const {
    GAS_TRY_ASSIGN(fs::path dir, survey_dir(survey.object_id, survey.id));
    return dir / "photos";
}

StoreResult<fs::path> Store::raw_dir(const Survey& survey) const {
    GAS_TRY_ASSIGN(fs::path dir, survey_dir(survey.object_id, survey.id));
    return dir / "raw";
}

StoreResult<fs::path> Store::photo_path(std::string_view object_id, std::string_view survey_id,
                                        std::string_view name) const {
    if (!is_plain_name(name)) return std::unexpected(StoreError::invalid(std::string(kBadPhotoName)));
    GAS_TRY(survey_dir(object_id, survey_id));
    // Every step below the root, from "objects" to the photo itself; the root may be a link
    // (a data folder moved elsewhere), nothing inside it may.
    const fs::path steps[] = {"objects", files::path_from_utf8(object_id), "surveys", files::path_from_utf8(survey_id),
                              "photos",  files::path_from_utf8(name)};
    fs::path path = root_;
    for (const auto& step : steps) {
        path /= step;
        if (files::is_link(path)) return std::unexpected(StoreError::invalid(std::string(kPhotoBehindLink)));
    }
    return path;
}

StoreResult<fs::path> Store::log_path(const Survey& survey, std::string_view stored) const {
    if (!is_plain_name(stored)) return std::unexpected(StoreError::invalid("Неверное имя файла полёта."));
    GAS_TRY_ASSIGN(fs::path dir, raw_dir(survey));
    return dir / files::path_from_utf8(stored);
}

// ---- sites -----------------------------------------------------------------------------

StoreResult<std::vector<ObjectEntry>> Store::list() const {
    GAS_TRY_ASSIGN(auto entries, list_dir(root_ / "objects"));
    std::vector<ObjectEntry> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        const fs::path record = entry / "object.json";
        auto read = read_json<SiteObject>(record);
        if (!read && !present(record)) continue;  // a folder without its record is no site
        if (!read) return std::unexpected(std::move(read).error());
        SiteObject site = std::move(*read);
        GAS_TRY_ASSIGN(auto site_surveys, surveys(site.id));
        ObjectEntry item;
        item.object = std::move(site);
        item.surveys.reserve(site_surveys.size());
        for (auto& s : site_surveys) {
            item.surveys.push_back(
                SurveyBrief{std::move(s.id), s.date, std::move(s.title), s.flights.size(), s.photos.size()});
        }
        out.push_back(std::move(item));
    }
    // Sort keys are made once per site; the sort is stable, so equal names keep the listing order.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(lower_for_sorting(out[i].object.name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectEntry> sorted;
    sorted.reserve(out.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(out[index]));
    return sorted;
}

StoreResult<SiteObject> Store::object(std::string_view object_id) const {
    GAS_TRY_ASSIGN(fs::path dir, object_dir(object_id));
    const fs::path record = dir / "object.json";
    if (!present(record)) return std::unexpected(StoreError::not_found(std::string(kSiteMissing)));
    return read_json<SiteObject>(record);
}

StoreResult<SiteObject> Store::create_object(std::string_view name) const {
    // The trimmed name is what gets stored, and a name of nothing but white space is refused.
    const std::string_view trimmed = text::trim(name);
    if (trimmed.empty()) return std::unexpected(StoreError::invalid("Укажите название объекта."));
    SiteObject site;
    site.id = new_id('o');
    site.name = std::string(trimmed);
    site.created = now_utc();
    GAS_TRY_ASSIGN(fs::path dir, object_dir(site.id));
    GAS_TRY(write_json(dir / "object.json", site));
    return site;
}

StoreResult<void> Store::save_object(const SiteObject& site) const {
    if (text::trim(site.name).empty()) return std::unexpected(StoreError::invalid("Укажите название объекта."));
    // Called for its check alone: it fails when the record is gone, so saving a stale copy does
    // not bring a deleted site back. A record that exists but cannot be read blocks the save as
    // well.
    GAS_TRY(object(site.id));
    GAS_TRY_ASSIGN(fs::path dir, object_dir(site.id));
    return write_json(dir / "object.json", site);
}

StoreResult<void> Store::delete_object(std::string_view object_id) const {
    // The site's surveys and tracks lie below this folder and go with it.
    GAS_TRY_ASSIGN(fs::path dir, object_dir(object_id));
    return remove_tree(dir);
}

// ---- surveys ---------------------------------------------------------------------------

StoreResult<std::vector<Survey>> Store::surveys(std::string_view object_id) const {
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    const fs::path dir = site / "surveys";
    std::vector<Survey> out;
    // A site without this folder has no surveys, which is the state right after create_object. An
    // unknown but valid site id gives the same empty list.
    if (!present(dir)) return out;
    GAS_TRY_ASSIGN(auto entries, list_dir(dir));
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        const fs::path record = entry / "survey.json";
        auto read = read_json<Survey>(record);
        if (!read && !present(record)) continue;  // a folder without its record is no survey
        if (!read) return std::unexpected(std::move(read).error());
        out.push_back(std::move(*read));
    }
    // Newest date first; on the same date the survey with the later creation time comes first. Two
    // surveys of one day created at 10:00 and 12:00 are listed with the 12:00 one on top.
    std::stable_sort(out.begin(), out.end(), [](const Survey& a, const Survey& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.created > b.created;
    });
    return out;
}

StoreResult<Survey> Store::survey(std::string_view object_id, std::string_view survey_id) const {
    GAS_TRY_ASSIGN(fs::path dir, survey_dir(object_id, survey_id));
    const fs::path record = dir / "survey.json";
    if (!present(record)) return std::unexpected(StoreError::not_found(std::string(kSurveyMissing)));
    return read_json<Survey>(record);
}

StoreResult<Survey> Store::create_survey(std::string_view object_id, Date date, std::string_view title,
                                         const settings::AnalysisSettings& settings) const {
    // Stops the creation when the site is missing or its record is unreadable; the record itself
    // is not used.
    GAS_TRY(object(object_id));
    Survey survey;
    survey.id = new_id('s');
    survey.object_id = std::string(object_id);
    survey.date = date;
    // Unlike a site's name, a title may be empty after trimming.
    survey.title = std::string(text::trim(title));
    survey.created = now_utc();
    // The survey takes its own copy of the settings, so later changes to the caller's set do not
    // affect it.
    survey.settings = settings;
    GAS_TRY(save_survey(survey));
    return survey;
}

// Writes the whole struct over the record, so the caller must hold the current lists of flights
// and photos. It does not ask whether a record is there already, which lets create_survey use it
// for the first save.
StoreResult<void> Store::save_survey(const Survey& survey) const {
    GAS_TRY_ASSIGN(fs::path dir, survey_dir(survey.object_id, survey.id));
    return write_json(dir / "survey.json", survey);
}

StoreResult<void> Store::delete_survey(std::string_view object_id, std::string_view survey_id) const {
    GAS_TRY_ASSIGN(fs::path dir, survey_dir(object_id, survey_id));
    return remove_tree(dir);
}

// ---- flights and photos ----------------------------------------------------------------

StoreResult<devices::Flight> Store::add_flight(Survey& survey, const fs::path& log,
                                               const devices::DeviceProfile& profile) const {
    files::CopyBatch batch;
    devices::LogReadings readings;
    GAS_TRY_ASSIGN(StagedFlight staged, stage_flight(survey, log, profile, batch, &readings));
    if (auto committed = batch.commit(); !committed)
        return std::unexpected(StoreError::io(std::move(committed).error().message()));
    std::vector<FlightSpan> spans;
    std::vector<StagedFlight> list;
    list.push_back(std::move(staged));
    GAS_TRY(list_flights(survey, std::move(list), spans));
    devices::Flight flight;
    flight.file_name = devices::flight_file_name(log);
    flight.device = profile.name;
    flight.measurements = std::move(readings.measurements);
    flight.warnings = std::move(readings.warnings);
    return flight;
}

StoreResult<StagedFlight> Store::stage_flight(const Survey& survey, const fs::path& log,
                                              const devices::DeviceProfile& profile, files::CopyBatch& batch,
                                              devices::LogReadings* readings) const {
    const std::string shown = file_name_text(log);
    const auto refused = [&](const std::string& reason) {
        return std::unexpected(StoreError::invalid(fmt::format("{}: {}", shown, reason)));
    };
    auto source = files::InputFile::open(log);
    if (!source) return refused(devices::ParseError::io(std::move(source).error().message()).message());

    // A log that cannot be read is refused for that before anything about the copy is
    // told: the copy's failures (a bad id, a folder or file that cannot be written) wait
    // until the read is done.
    std::optional<StoreError> not_stored;
    std::string stored;
    bool copying = false;
    if (auto raw = raw_dir(survey); !raw) {
        not_stored = std::move(raw).error();
    } else if (auto made = make_dirs(*raw); !made) {
        not_stored = std::move(made).error();
    } else {
        std::string name = shown;
        if (name.empty()) name = "flight.csv";
        // A copy of these very bytes that no flight lists (a crash came between its rename
        // and the save of the survey) is taken instead of a second copy under a new name.
        for (const std::string& candidate : taken_names(*raw, name)) {
            const bool listed = std::any_of(survey.flights.begin(), survey.flights.end(),
                                            [&](const FlightFile& f) { return f.stored == candidate; });
            const fs::path path = *raw / files::path_from_utf8(candidate);
            if (!listed && !batch.stages(path) && files::same_contents(path, log)) {
                stored = candidate;
                break;
            }
        }
        if (stored.empty()) {
            stored = free_name(*raw, name, &batch);
            note_copies(*raw);
            if (auto begun = batch.begin(*raw / files::path_from_utf8(stored)); !begun) {
                not_stored = StoreError::io(std::move(begun).error().message());
            } else {
                copying = true;
            }
        }
    }
    // The bytes go to the copy as they are read, so that the log is read once.
    auto read = devices::read_file(*source, profile, [&](std::string_view bytes) -> Result<void> {
        if (!copying) return {};
        if (auto written = batch.write(bytes); !written) {
            not_stored = StoreError::io(std::move(written).error().message());
            copying = false;
        }
        return {};
    });
    if (!read || not_stored) batch.abandon();
    if (!read) return refused(read.error().message());
    if (not_stored) return std::unexpected(std::move(*not_stored));
    if (copying) {
        if (auto ended = batch.end(); !ended)
            return std::unexpected(StoreError::io(std::move(ended).error().message()));
    }
    StagedFlight out;
    out.file = FlightFile{std::move(stored), files::path_utf8(log), profile};
    const auto& list = read->measurements;
    if (!list.empty()) {
        const auto [first, last] = std::minmax_element(
            list.begin(), list.end(), [](const Measurement& a, const Measurement& b) { return a.time < b.time; });
        out.span = FlightSpan{first->time, last->time};
    }
    out.readings = list.size();
    out.warnings = read->warnings;
    if (readings) *readings = std::move(*read);
    return out;
}

namespace {

// The span of each listed flight, from `notes` where a note belongs to the very log file and
// its profile, else read from the log; what was read is noted, and `changed` tells so.
std::vector<FlightSpan> spans_of(const Store& store, const Survey& survey, spans::Notes& notes, bool& changed) {
    std::vector<FlightSpan> out;
    out.reserve(survey.flights.size());
    // The flights of a survey mostly share one profile: its key is made once.
    const devices::DeviceProfile* keyed = nullptr;
    std::uint64_t key = 0;
    for (const auto& file : survey.flights) {
        FlightSpan span;
        if (auto path = store.log_path(survey, file.stored)) {
            // Taken before the read: a log changed during it no longer matches its note.
            const auto identity = files::file_identity(*path);
            if (!keyed || !(*keyed == file.profile)) key = spans::profile_key(file.profile);
            keyed = &file.profile;
            const std::uint64_t profile = key;
            const auto note = notes.find(file.stored);
            if (identity && note != notes.end() && note->second.identity == *identity &&
                note->second.profile == profile) {
                span = note->second.span;
            } else if (auto read = devices::read_flight(*path, file.profile)) {
                span = FlightSpan{read->started(), read->ended()};
                if (identity) {
                    notes[file.stored] = spans::Note{*identity, profile, span};
                    changed = true;
                }
            }
        }
        out.push_back(span);
    }
    return out;
}

}  // namespace

std::vector<FlightSpan> Store::flight_spans(const Survey& survey) const {
    auto dir = survey_dir(survey.object_id, survey.id);
    spans::Notes notes;
    if (dir) notes = spans::read(*dir);
    bool changed = false;
    auto out = spans_of(*this, survey, notes, changed);
    if (dir && changed) spans::write(*dir, survey, notes);
    return out;
}

StoreResult<void> Store::list_flights(Survey& survey, std::vector<StagedFlight> staged,
                                      std::vector<FlightSpan>& spans) const {
    GAS_TRY_ASSIGN(const fs::path dir, survey_dir(survey.object_id, survey.id));
    spans::Notes notes = spans::read(dir);
    bool changed = false;
    if (spans.size() != survey.flights.size()) spans = spans_of(*this, survey, notes, changed);
    for (auto& s : staged) {
        // The copy is in place: its span is noted against the file it now is.
        if (auto path = log_path(survey, s.file.stored)) {
            if (auto identity = files::file_identity(*path)) {
                notes[s.file.stored] = spans::Note{std::move(*identity), spans::profile_key(s.file.profile), s.span};
                changed = true;
            }
        }
        survey.flights.push_back(std::move(s.file));
        spans.push_back(s.span);
    }
    // Order by the earliest reading; logs without one go first, equal keys keep their order.
    std::vector<std::pair<FlightSpan, FlightFile>> keyed;
    keyed.reserve(survey.flights.size());
    for (std::size_t i = 0; i < survey.flights.size(); ++i) keyed.emplace_back(spans[i], std::move(survey.flights[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first.started;
        const auto& y = b.first.started;
        if (!x || !y) return !x && y;
        return *x < *y;
    });
    survey.flights.clear();
    spans.clear();
    for (auto& [span, file] : keyed) {
        survey.flights.push_back(std::move(file));
        spans.push_back(span);
    }
    GAS_TRY(save_survey(survey));
    if (changed) spans::write(dir, survey, notes);
    return {};
}

StoreResult<void> Store::remove_flight(Survey& survey, std::string_view stored) const {
    const auto removed = std::erase_if(survey.flights, [&](const FlightFile& f) { return f.stored == stored; });
    if (removed == 0) return std::unexpected(StoreError::not_found("Такого полёта в обследовании нет."));
    GAS_TRY_ASSIGN(fs::path raw, raw_dir(survey));
    // The record is saved first: a save that fails then leaves the log where the record
    // still names it, never a record naming a deleted log.
    GAS_TRY(save_survey(survey));
    // A name that is no plain file name cannot be a file in "raw": there is nothing to delete,
    // and nothing outside the folder may be reached through it. The flight is gone once the
    // record is saved; a log that cannot be deleted now (another program has it open) is
    // only an unlisted copy, which a later import of the same bytes takes over.
    if (is_plain_name(stored)) {
        std::error_code ec;
        fs::remove(raw / files::path_from_utf8(stored), ec);
    }
    return {};
}

StoreResult<std::vector<devices::Flight>> Store::load_flights(const Survey& survey) const {
    // Bad ids in the survey fail the call as a whole here; otherwise every flight would be
    // returned as unreadable for the same reason.
    GAS_TRY(raw_dir(survey));
    std::vector<devices::Flight> out;
    out.reserve(survey.flights.size());
    for (const auto& file : survey.flights) {
        auto path = log_path(survey, file.stored);
        if (!path) {
            out.push_back(unreadable_flight(file, path.error().message()));
            continue;
        }
        auto flight = devices::read_flight(*path, file.profile);
        if (flight) out.push_back(std::move(*flight));
        else out.push_back(unreadable_flight(file, flight.error().message()));
    }
    return out;
}

StoreResult<bool> Store::add_photo(Survey& survey, const fs::path& photo) const {
    files::CopyBatch batch;
    GAS_TRY_ASSIGN(const bool added, add_photo(survey, photo, batch));
    if (auto committed = batch.commit(); !committed)
        return std::unexpected(StoreError::io(std::move(committed).error().message()));
    return added;
}

StoreResult<bool> Store::add_photo(Survey& survey, const fs::path& photo, files::CopyBatch& batch) const {
    GAS_TRY_ASSIGN(fs::path dir, photos_dir(survey));
    GAS_TRY(make_dirs(dir));
    const std::string name = file_name_text(photo);
    if (name.empty()) return std::unexpected(StoreError::invalid("У снимка нет имени."));
    const std::string safe = safe_name(name);
    if (std::find(survey.photos.begin(), survey.photos.end(), safe) != survey.photos.end()) return false;
    // The photo is opened before anything is decided: one that is no regular file or cannot
    // be read is refused with its name, and the caller goes on with the others.
    auto source = files::InputFile::open(photo);
    if (!source) {
        return std::unexpected(StoreError::invalid(
            fmt::format("{}: {}", name, devices::ParseError::io(std::move(source).error().message()).message())));
    }
    // The same picture left in the folder by an import that failed before its survey was
    // saved: list that copy instead of adding another one under a new name.
    if (files::same_contents(dir / files::path_from_utf8(safe), photo)) {
        survey.photos.push_back(safe);
        return true;
    }
    std::string stored = free_name(dir, name);
    note_copies(dir);
    if (auto staged = batch.stage(std::move(*source), dir / files::path_from_utf8(stored)); !staged) {
        return std::unexpected(StoreError::io(std::move(staged).error().message()));
    }
    survey.photos.push_back(std::move(stored));
    return true;
}

// ---- tracks ----------------------------------------------------------------------------

StoreResult<std::vector<tracks::Track>> Store::tracks(std::string_view object_id) const {
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    const fs::path dir = site / "tracks";
    std::vector<tracks::Track> out;
    if (!present(dir)) return out;
    GAS_TRY_ASSIGN(auto entries, list_dir(dir));
    for (const auto& entry : entries) {
        if (entry.extension() != ".json") continue;
        // Read through a window, as the list is; any other text, or one that could not be
        // read, through the record's reader, with its messages.
        if (auto quick = tracks::read_quick_file(entry)) {
            out.push_back(std::move(*quick));
            continue;
        }
        GAS_TRY_ASSIGN(tracks::Track track, read_json<tracks::Track>(entry));
        out.push_back(std::move(track));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const tracks::Track& a, const tracks::Track& b) { return a.name < b.name; });
    return out;
}

StoreResult<std::string> Store::tracks_bridge(std::string_view object_id) const {
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    const fs::path dir = site / "tracks";
    if (!present(dir)) return std::string("[]");
    GAS_TRY_ASSIGN(auto entries, list_dir(dir));
    // Each text one byte longer at its front, where the list's "[" or "," goes.
    std::vector<tracks::BridgeText> texts;
    for (const auto& entry : entries) {
        if (entry.extension() != ".json") continue;
        // Read through a window: a route of millions of vertices is never held as its
        // stored text, which is twice the answer's size.
        if (auto quick = tracks::bridge_quick_file(entry, 1)) {
            texts.push_back(std::move(*quick));
            continue;
        }
        // Any other text, or one that could not be read, through the record's reader, with
        // its messages.
        GAS_TRY_ASSIGN(tracks::Track track, read_json<tracks::Track>(entry));
        texts.push_back({track.name, " " + tracks::write_bridge_text(track)});
    }
    if (texts.empty()) return std::string("[]");
    std::stable_sort(texts.begin(), texts.end(),
                     [](const tracks::BridgeText& a, const tracks::BridgeText& b) { return a.name < b.name; });
    std::size_t size = 1;
    for (const auto& t : texts) size += t.text.size();
    std::string out = std::move(texts.front().text);
    out.reserve(size);
    out[0] = '[';
    for (std::size_t i = 1; i < texts.size(); ++i) {
        texts[i].text[0] = ',';
        out += texts[i].text;
    }
    out += ']';
    return out;
}

StoreResult<tracks::Track> Store::add_track(std::string_view object_id, tracks::Track track) const {
    return add_track(object_id, std::move(track), [](const tracks::Track& t, const StoredPut& put) {
        std::string bridge;
        tracks::write_texts(bridge, t, put);
    });
}

StoreResult<tracks::Track> Store::add_track(
    std::string_view object_id, tracks::Track track,
    const std::function<void(tracks::Track&, const StoredPut&)>& stored_text) const {
    GAS_TRY(object(object_id));
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    track.id = new_id('t');
    auto written = files::write_safely(site / "tracks" / files::path_from_utf8(track.id + ".json"),
                                       [&](const StoredPut& put) { stored_text(track, put); });
    if (!written) return std::unexpected(StoreError::io(std::move(written).error().message()));
    return track;
}

StoreResult<void> Store::delete_track(std::string_view object_id, std::string_view track_id) const {
    // Unlike site and survey ids, a track id has no hyphen; an empty one is refused too.
    if (!is_valid_id(track_id, /*allow_hyphen=*/false)) return std::unexpected(bad_id(track_id));
    GAS_TRY_ASSIGN(fs::path site, object_dir(object_id));
    const fs::path file = site / "tracks" / files::path_from_utf8(std::string(track_id) + ".json");
    if (!present(file)) return {};
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) return std::unexpected(io_error(ec));
    return {};
}

}  // namespace gas_core::store
