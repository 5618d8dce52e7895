/*
 * Gathers device logs and photos from chosen folders and single files and imports both into one
 * stored survey. Folder contents come already sorted from the collector, while single files are
 * sorted here by their extension. An empty choice or an unknown device profile is refused before
 * the write lock is taken. Under the lock the survey is read and handed to the import, which
 * reports its progress through shell events; the answer carries the survey and the import report.
 */
#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/import.hpp>

#include <gas_core/import/import.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>

#include <mutex>

namespace gas_app::commands::import {

using gas_core::json::to_json;
namespace fs = std::filesystem;

// Judges by the last extension alone, without opening the file: "a.JPG" gives "jpg" and passes,
// "a.jpg.txt" gives "txt" and does not. A name whose only dot comes first, such as ".jpg", counts
// as having no extension.
bool is_photo_name(const fs::path& path) {
    const std::string name = path_utf8(path.filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (!gas_core::text::is_valid_utf8(ext)) return false;
    const auto lower = gas_core::text::ascii_lower(ext);
    return lower == "jpg" || lower == "jpeg";
}

Answer import_files(Shell& shell, AppState& state, const ImportRequest& request) {
    std::vector<fs::path> logs, photos;
    for (const auto& folder : request.folders) {
        auto found = gas_core::import::collect(path_from_utf8(folder));
        if (!found) {
            // A folder inside the chosen one that cannot be read is named itself.
            const std::string name = found.error().folder.empty() ? folder : path_utf8(found.error().folder);
            return std::unexpected(fmt::format("Папка {} не читается: {}", name, found.error().text));
        }
        logs.insert(logs.end(), found->logs.begin(), found->logs.end());
        photos.insert(photos.end(), found->photos.begin(), found->photos.end());
    }
    // Any single file that is not a photo by name is taken for a device log, whatever its
    // extension.
    for (const auto& file : request.files) {
        auto path = path_from_utf8(file);
        (is_photo_name(path) ? photos : logs).push_back(std::move(path));
    }
    if (logs.empty() && photos.empty()) {
        return std::unexpected(std::string("В выбранном нет ни файлов прибора, ни снимков."));
    }
    const auto prefs = gas_core::Preferences::load(state.prefs_path);
    std::optional<gas_core::DeviceProfile> chosen;
    // Without a profile id `chosen` stays empty and is passed on that way. An id that matches no
    // profile ends the import, so a deleted profile is never silently replaced by that empty
    // choice.
    if (request.profile_id) {
        for (auto& p : prefs.all_profiles()) {
            if (p.id == *request.profile_id) {
                chosen = std::move(p);
                break;
            }
        }
        if (!chosen) return std::unexpected(std::string("Профиль прибора не найден — возможно, его удалили."));
    }

    gas_core::Survey survey;
    gas_core::ImportReport report;
    {
        // The survey is read under the same lock that covers the import, so another writer that
        // takes this lock cannot change it between the two. The block ends the lock's life before
        // the answer is built.
        GAS_TRY_ASSIGN(auto lock, state.lock_writes());
        auto stored = state.store.survey(request.object_id, request.survey_id);
        if (!stored) return std::unexpected(std::move(stored).error());
        survey = std::move(*stored);
        // Emits only hand the event to the shell; they never wait while the lock is held.
        auto progress = [&shell](std::uint64_t done, std::uint64_t total, std::string_view current) {
            Progress p{done, total, std::string(current)};
            (void)shell.emit("import:progress", gas_core::json::write_compact(to_json(p)));
        };
        auto imported = gas_core::import::import(state.store, survey, logs, photos, chosen, progress,
                                                 gas_core::import::layouts_to_try(prefs.profiles));
        if (!imported) return std::unexpected(std::move(imported).error());
        report = std::move(*imported);
    }
    return reply(to_json(ImportAnswer{std::move(survey), std::move(report)}));
}

void add_commands(CommandTable& table) {
    table.add("survey_import", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto request, args.required<ImportRequest>("request"));
        return import_files(c.shell, *c.state, request);
    });
}

}  // namespace gas_app::commands::import
