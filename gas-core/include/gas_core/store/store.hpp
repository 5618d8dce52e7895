#pragma once
// The survey store: one folder tree of sites, surveys, copied logs and photos, and route
// tracks, with one JSON record per site, survey and track.
//
//   <root>/objects/<site id>/object.json
//                           /tracks/<track id>.json
//                           /surveys/<survey id>/survey.json
//                                               /raw/<stored log names>
//                                               /photos/<photo names>
//
// What lies on disk is the whole truth: there is no index, every operation reads the folders
// anew, and every record is replaced by the safe write (temporary file, flush, rename), so a
// reader sees the old record or the new one whole. Ids and names that come from outside (the
// front end, a stored record) are checked before they become paths.
//
// Beside the records lie three files that are no records and that only the store reads:
//   <root>/write.lock                        the lock between processes (`Store::lock_writes`)
//   <root>/copies-in-progress                 where the holder of the lock has copies staged
//   <root>/objects/.../surveys/<id>/flight-spans.txt   the span of each stored log, for as
//                                                      long as that very file is unchanged

#include <gas_core/devices/devices.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/base/result.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/base/time.hpp>
#include <gas_core/tracks/track.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::store {

namespace fs = std::filesystem;

// The error of every store operation; `message()` is the sentence shown to the user.
struct StoreError {
    // Busy: another process holds the store's write lock (`Store::lock_writes`).
    enum class Kind { Io, Corrupt, NotFound, Invalid, Busy };
    Kind kind = Kind::Io;
    std::string detail;  // Io: the system's error text; Corrupt: the reader's message; else the ready text
    std::string path;    // Corrupt: the damaged file, as display text

    static StoreError io(std::string system_text) { return {Kind::Io, std::move(system_text), {}}; }
    static StoreError corrupt(std::string path, std::string reader_message) {
        return {Kind::Corrupt, std::move(reader_message), std::move(path)};
    }
    static StoreError not_found(std::string text) { return {Kind::NotFound, std::move(text), {}}; }
    static StoreError invalid(std::string text) { return {Kind::Invalid, std::move(text), {}}; }
    static StoreError busy(std::string text) { return {Kind::Busy, std::move(text), {}}; }

    // "Ошибка доступа к хранилищу: {}", "Файл хранилища повреждён ({}): {}" or the ready text.
    std::string message() const;
    // A store failure passes up as the common error with its ready text.
    operator Error() const { return Error(message()); }

    bool operator==(const StoreError&) const = default;
};

template <class T>
using StoreResult = Result<T, StoreError>;

// The earliest and latest reading of a flight's log; none for a log that cannot be read.
struct FlightSpan {
    std::optional<Instant> started;
    std::optional<Instant> ended;
    bool operator==(const FlightSpan&) const = default;
};

// A log read and its copy staged, to be listed once the copy is in place.
struct StagedFlight {
    FlightFile file;
    FlightSpan span;
    std::uint64_t readings = 0;
    std::vector<std::string> warnings;
};

// ---- ids and names ---------------------------------------------------------------------

// "o" (site), "s" (survey) or "t" (track), the UTC time as %Y%m%d%H%M%S and milliseconds
// (17 digits), and a per-process counter modulo 1000 (3 digits). The counter is advanced
// atomically before the clock is read, so ids made at once on several threads differ.
std::string new_id(char prefix);

// A file name from the user's files made safe: the reserved characters / \ : * ? " < > | and
// the control characters become "_", white space and then dots are trimmed from both ends,
// an empty result becomes "file", a name that Windows would take for a device (CON,
// NUL, COM1, ...) gets a leading "_", and a name over 255 bytes is shortened in its stem.
std::string safe_name(std::string_view name);

// `safe_name(name)`, or the first of "<stem>-2<ext>", "<stem>-3<ext>", ... that no entry of
// `folder` has. Every name stays within the 255 bytes a file system stores: a longer one is
// shortened in its stem, keeping its extension.
// A name that a copy staged in `batch` and not committed yet will take counts as taken too.
std::string free_name(const fs::path& folder, std::string_view name, const files::CopyBatch* batch = nullptr);
// The `n`th name `free_name` tries for a safe name: "<stem>-<n><ext>", within 255 bytes.
std::string numbered_name(std::string_view safe, std::uint64_t n);

// True when `name` can only mean a file directly inside its folder on every platform: not
// empty, no "/" or "\", no ":" (drive prefixes, alternate streams), no leading ".", no
// control character, not only blanks and dots (Windows takes such a name for the folder
// itself) and not a Windows device name. Every `safe_name` passes.
bool is_plain_name(std::string_view name);

// A site, survey or track id as the store accepts it: ASCII letters, digits and (except
// for tracks) "-", not empty, and not a Windows device name.
bool is_valid_id(std::string_view id, bool allow_hyphen = true);

// True when the metadata of `path` can be read: the store's test of whether a file or
// folder is there.
bool present(const fs::path& path);

// The lower-case form by which sites are sorted (full Unicode lower-casing).
std::string lower_for_sorting(std::string_view text);

// ---- record files ----------------------------------------------------------------------

// Writes `text` as a record file by the safe write (Io on failure).
StoreResult<void> write_record_text(const fs::path& target, std::string_view text);
// Reads a record file as UTF-8 text (Io on failure or invalid UTF-8). A file larger than
// `limit` bytes is damage (Corrupt), told without reading more than its first few kilobytes.
StoreResult<std::string> read_record_text(const fs::path& path,
                                          std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// The largest site or survey record the store reads: a real one, even of a survey with
// thousands of flights and photos, is a few megabytes; a larger file is damage.
inline constexpr std::uint64_t kRecordLimit = std::uint64_t(256) << 20;

// The records written and read in their JSON form: `record_files.hpp`.
// ---- the write lock --------------------------------------------------------------------

// How long a change waits for another process that holds the store.
inline constexpr std::chrono::milliseconds kWriteWait{10'000};

// The store held for changes against other processes (and other holders in this process):
// taken by `Store::lock_writes`, released when it goes. While a thread holds it, the copies
// that the store stages on that thread are noted, so that whoever takes the lock after a
// holder that was killed removes what its copies left.
class WriteLock {
public:
    WriteLock(WriteLock&&) noexcept;
    WriteLock& operator=(WriteLock&&) noexcept;
    // Forgets the note of copies (they are committed or removed by now) and releases.
    ~WriteLock();

    struct Held;  // what the store keeps while the lock is held

private:
    friend class Store;
    explicit WriteLock(std::unique_ptr<Held> held);
    void release() noexcept;
    std::unique_ptr<Held> held_;
};

// ---- the store -------------------------------------------------------------------------

class Store {
public:
    // Creates "<root>/objects" with its ancestors and answers the store.
    static StoreResult<Store> open(const fs::path& root);
    // A store on `root` without touching the disk.
    explicit Store(fs::path root) : root_(std::move(root)) {}

    const fs::path& root() const { return root_; }

    // Takes the lock on "<root>/write.lock" that every change of the store and of the
    // preferences beside it is made under, waiting up to `wait` for another holder; Busy
    // "Хранилище сейчас изменяет другая запущенная копия программы. Повторите чуть позже."
    // when it keeps it. Taken, it first removes the temporary copies that a holder killed
    // before its copies were done left behind.
    StoreResult<WriteLock> lock_writes(std::chrono::milliseconds wait = kWriteWait) const;
    // At start: removes what an interrupted import left, unless another process holds the
    // store now (it may still be writing; the next holder removes them then).
    void remove_leftovers() const;

    // Sites, sorted by lower-cased name, each with its surveys newest first. Any unreadable
    // or damaged record fails the whole list; folders without their record are skipped.
    StoreResult<std::vector<ObjectEntry>> list() const;

    StoreResult<SiteObject> object(std::string_view object_id) const;
    StoreResult<SiteObject> create_object(std::string_view name) const;
    StoreResult<void> save_object(const SiteObject& site) const;
    StoreResult<void> delete_object(std::string_view object_id) const;

    // The site's surveys by date, then by creation, newest first; empty without a folder.
    StoreResult<std::vector<Survey>> surveys(std::string_view object_id) const;
    StoreResult<Survey> survey(std::string_view object_id, std::string_view survey_id) const;
    StoreResult<Survey> create_survey(std::string_view object_id, Date date, std::string_view title,
                                      const settings::AnalysisSettings& settings) const;
    StoreResult<void> save_survey(const Survey& survey) const;
    StoreResult<void> delete_survey(std::string_view object_id, std::string_view survey_id) const;

    // Reads the log with the profile, copies it into "raw" under a free name, appends its
    // flight, reorders the flights by their earliest reading and saves the survey.
    StoreResult<devices::Flight> add_flight(Survey& survey, const fs::path& log,
                                            const devices::DeviceProfile& profile) const;
    // The first half of `add_flight`, for a run of logs whose copies go to the disk together
    // (the batch import): reads the log with the profile while its bytes, as they are read,
    // go to a copy staged in `batch` under a free name in "raw" (no name a copy staged in
    // the batch takes). A copy of the same bytes already in "raw" that the survey does not
    // list (a crash came between its rename and the save of the survey) is taken instead of
    // a new one. A log that cannot be read is Invalid "{name}: {reason}" and leaves nothing
    // staged. `readings`, when given, receives the readings; otherwise they are dropped.
    StoreResult<StagedFlight> stage_flight(const Survey& survey, const fs::path& log,
                                           const devices::DeviceProfile& profile, files::CopyBatch& batch,
                                           devices::LogReadings* readings = nullptr) const;
    // The second half, once the batch that holds their copies is committed: appends the
    // flights, reorders all by their earliest reading (logs without a reading first, equal
    // ones keeping their order) and saves the survey. `spans[i]` is the span of the log of
    // `survey.flights[i]` and is kept in step with the list; a `spans` whose length does not
    // match the list (an empty one at first) is filled by `flight_spans`. The spans of the
    // new flights are kept beside the survey for the next import.
    StoreResult<void> list_flights(Survey& survey, std::vector<StagedFlight> staged,
                                   std::vector<FlightSpan>& spans) const;
    // The span of each listed flight's stored log as it reads now, in list order: the span
    // kept beside the survey where it was taken from that very file (unchanged since) with
    // that profile, else read from the log (and kept for the next time).
    std::vector<FlightSpan> flight_spans(const Survey& survey) const;
    // Drops every flight stored under `stored`, saves the survey, then deletes its log. A log
    // that cannot be deleted stays in "raw" unlisted (the flight is gone all the same): a
    // later import of the same bytes takes it over, and it goes with its survey.
    StoreResult<void> remove_flight(Survey& survey, std::string_view stored) const;
    // Every stored log read again with the profile kept in its flight file, in list order;
    // a log that cannot be read is a flight without readings and with one warning.
    StoreResult<std::vector<devices::Flight>> load_flights(const Survey& survey) const;
    // Copies a photo into the survey's photos folder unless a photo of its safe name is
    // listed already (then false). The survey is not saved.
    // A photo that is no regular file or cannot be opened is Invalid "{name}: {reason}".
    StoreResult<bool> add_photo(Survey& survey, const fs::path& photo) const;
    // The same with the copy staged in `batch` and its name listed at once: the caller
    // commits the batch (flush, then rename) before it saves the survey.
    StoreResult<bool> add_photo(Survey& survey, const fs::path& photo, files::CopyBatch& batch) const;

    // The site's tracks sorted by name; empty without a folder. Only files ending in
    // exactly ".json" count, so leftover temporary files are passed over.
    StoreResult<std::vector<tracks::Track>> tracks(std::string_view object_id) const;
    // The bridge form of `tracks` (the JSON list as the commands answer it), the same bytes
    // and the same failures, made from the stored texts without the tracks' values.
    StoreResult<std::string> tracks_bridge(std::string_view object_id) const;
    // Stores the track under a new "t" id in the site's "tracks" folder.
    StoreResult<tracks::Track> add_track(std::string_view object_id, tracks::Track track) const;
    // The same with the record's text handed piece by piece to the function given to
    // `stored_text`, from the track with its id (for a caller that also answers with the
    // track and writes its coordinates only once). The function may take the track's lines
    // and points as it writes them; the track answered holds what it leaves.
    using StoredPut = std::function<void(std::string_view)>;
    StoreResult<tracks::Track> add_track(
        std::string_view object_id, tracks::Track track,
        const std::function<void(tracks::Track&, const StoredPut&)>& stored_text) const;
    StoreResult<void> delete_track(std::string_view object_id, std::string_view track_id) const;

    // Paths; these only check and join, they never touch the disk (except `photo_path`).
    StoreResult<fs::path> object_dir(std::string_view object_id) const;
    StoreResult<fs::path> survey_dir(std::string_view object_id, std::string_view survey_id) const;
    StoreResult<fs::path> photos_dir(const Survey& survey) const;
    StoreResult<fs::path> raw_dir(const Survey& survey) const;
    // The photo `name` of a survey: "Неверное имя снимка." unless it is a plain file name.
    // Unlike the other paths it looks at the disk: a link anywhere below the root on the
    // way to the photo (a folder or the photo itself) could lead anywhere, and is refused
    // with "Снимок лежит не в папке обследования, а за ссылкой.".
    StoreResult<fs::path> photo_path(std::string_view object_id, std::string_view survey_id,
                                     std::string_view name) const;
    // The stored log of a flight file, checked like a photo name.
    StoreResult<fs::path> log_path(const Survey& survey, std::string_view stored) const;

private:
    // Notes `folder` as one where copies are staged, when this thread holds the write lock.
    void note_copies(const fs::path& folder) const;
    fs::path root_;
};

}  // namespace gas_core::store

namespace gas_core {
using store::Store;
using store::StoreError;
}  // namespace gas_core
