#pragma once
// The batch import of device logs and photos into one survey, the gathering of candidate
// files from a chosen folder, and the placing of a survey's stored photos on its flights.

#include <gas_core/devices/profiles.hpp>
#include <gas_core/photos/photos.hpp>
#include <gas_core/store/store.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gas_core::import {

// What one batch import did. Every list keeps the order in which files were handled.
struct ImportReport {
    // One per log accepted as a flight: the file name as chosen and its number of readings.
    std::vector<std::pair<std::string, std::uint64_t>> flights;
    // One per log that had a profile but could not be read: the file name and the reason
    // (which itself starts with the file name, a colon and a blank).
    std::vector<std::pair<std::string, std::string>> failed;
    // Full paths of the logs no profile was found for.
    std::vector<std::string> unknown;
    std::uint64_t photos_added = 0;
    std::uint64_t photos_outside = 0;    // no readable shooting time, or in no flight's window
    std::uint64_t photos_duplicate = 0;  // the survey already lists a photo of that safe name
    // The readers' warnings of the accepted logs, each "file name: warning".
    std::vector<std::string> warnings;
    // File names of the logs passed over because the survey holds a flight of the very same
    // bytes already (an import repeated after it was cut short), or because one taken earlier
    // in this import had them.
    std::vector<std::string> already_loaded;

    bool operator==(const ImportReport&) const = default;
};

// Called before each file with (files done so far, files in total, the file's name), logs
// first and photos after them, and once more with (total, total, "") when the import
// succeeds. It cannot stop the import.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total, std::string_view current)>;

// The candidate files of one chosen folder, each list sorted by path component by component.
struct Collected {
    std::vector<std::filesystem::path> logs;    // extensions "csv" and "txt" in any case
    std::vector<std::filesystem::path> photos;  // extensions "jpg" and "jpeg" in any case
};

// How deep below the chosen folder `collect` looks: the folder itself and four levels of
// sub-folders.
inline constexpr int kMaxFolderDepth = 4;

struct CollectError {
    // The folder inside the chosen one whose listing failed (a root-only "lost+found" on a
    // card); empty when it was the chosen folder itself.
    std::filesystem::path folder;
    std::string text;  // the system's text
    bool operator==(const CollectError&) const = default;
};

// Gathers the logs and photos in `folder` and its sub-folders (links to folders are
// followed; entries whose names begin with "." are passed over). A file reached along two
// ways (a folder link, a link loop) is collected once. The error names the first folder
// that cannot be read, with the system's text; nothing is collected then.
Result<Collected, CollectError> collect(const std::filesystem::path& folder);

// Imports the logs, then the photos, into `survey` (changed in place: new flight files and
// photo names). A log that cannot be opened or is empty is listed as failed, naming why; a
// log whose bytes a flight of the survey (or a log taken before it in this import) has
// already is listed as already loaded. A log the BLV detection recognises is read with the
// built-in profile even when another was chosen; other logs with `chosen`; without a chosen
// profile, with the first of `layouts` (the user's column-mapped profiles, in the order to
// try them) that reads the log's first records without a broken row; the rest are listed as
// unknown. Each accepted log is stored and the survey saved at once; photos are copied one
// by one and listed in the stored survey by one save after the last. A path given twice (as
// the same file) is handled once. On error, what was done before stays done and no closing
// progress call is made.
Result<ImportReport, store::StoreError> import(const store::Store& store, store::Survey& survey,
                                               const std::vector<std::filesystem::path>& logs,
                                               const std::vector<std::filesystem::path>& photos,
                                               const std::optional<devices::DeviceProfile>& chosen,
                                               const Progress& progress,
                                               const std::vector<devices::DeviceProfile>& layouts = {});

// The user's profiles that an import without a chosen profile tries on a log that is no BLV
// export: the column-mapped ones, newest first (the mapping dialog appends each new one).
std::vector<devices::DeviceProfile> layouts_to_try(const std::vector<devices::DeviceProfile>& profiles);

}  // namespace gas_core::import

namespace gas_core {
using import::ImportReport;
}  // namespace gas_core
