#include <gas_core/store/prefs.hpp>

#include <gas_core/store/codecs.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

#include <system_error>

namespace gas_core::prefs {

namespace fs = std::filesystem;

namespace {

// The preferences stored at `path`, or none when the file is missing or does not load. A
// file larger than any record is damage, and no more of it is read.
std::optional<Preferences> read_stored(const fs::path& path) {
    auto file = files::InputFile::open(path);
    if (!file || file->size() > store::kRecordLimit) return std::nullopt;
    auto bytes = file->read_rest();
    if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
    auto read = json::read_text<Preferences>(*bytes);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Moves a "prefs.json" that does not load out of the way, under a name no file has yet.
Result<void> keep_damaged(const fs::path& path) {
    // Nothing to move when the file is absent or loads. A file that exists but cannot be read
    // counts as damaged too, since read_stored gives none for every kind of failure.
    if (!store::present(path) || read_stored(path)) return {};
    fs::path kept = path;
    kept += ".damaged";
    for (int n = 2; store::present(kept); ++n) {
        // Start again from the original path, because += appends: with "prefs.json.damaged" taken,
        // the next try is "prefs.json.damaged-2", then "-3".
        kept = path;
        kept += ".damaged-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path, kept, ec);
    if (ec) return std::unexpected(files::system_text(ec));
    return {};
}

}  // namespace

Preferences Preferences::load(const fs::path& path) {
    auto stored = read_stored(path);
    return stored ? std::move(*stored) : Preferences{};
}

Result<void> Preferences::save(const fs::path& path) const {
    // A bare file name has no parent path, so there is no folder to create.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(files::system_text(ec));
    }
    // This must come before the write, which would replace the damaged content. If the rename
    // fails, the save stops and the old file stays in place.
    if (auto kept = keep_damaged(path); !kept) return kept;
    return files::write_safely(path, stored_text(*this));
}

// Built-in profiles come first, then the stored ones in their order; equal entries are not merged.
std::vector<devices::DeviceProfile> Preferences::all_profiles() const {
    std::vector<devices::DeviceProfile> out = devices::DeviceProfile::builtin();
    out.insert(out.end(), profiles.begin(), profiles.end());
    return out;
}

std::string stored_text(const Preferences& preferences) { return json::write_stored(json::to_json(preferences)); }

}  // namespace gas_core::prefs
