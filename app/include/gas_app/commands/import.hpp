#pragma once
// The import of logs and photos into a survey, with its progress events.

#include <gas_app/bridge.hpp>

#include <gas_core/import/import.hpp>
#include <gas_core/store/records.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gas_app::commands::import {

// The argument `request` of `survey_import`.
struct ImportRequest {
    std::string object_id;
    std::string survey_id;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::optional<std::string> profile_id;
};

// The payload of the event "import:progress".
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string current;
};

// The answer of `survey_import`: the survey as stored after it, and what it did.
struct ImportAnswer {
    gas_core::Survey survey;
    gas_core::ImportReport report;
};

// True when a single chosen file goes to the photos: its name's extension (after the last
// dot, which must not be the name's first character) is "jpg" or "jpeg" in any case.
bool is_photo_name(const std::filesystem::path& path);

// `survey_import` after its argument is read.
Answer import_files(Shell& shell, AppState& state, const ImportRequest& request);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::import
