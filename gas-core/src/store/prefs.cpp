#include <gas_core/store/prefs.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

#include <system_error>

namespace gas_core::prefs {

namespace fs = std::filesystem;

namespace {

// The preferences stored at `path`, or none when the file is missing or does not load.
std::optional<Preferences> read_stored(const fs::path& path) {
    auto bytes = files::read_file(path);
    if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
    auto read = json::read_text<Preferences>(*bytes);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Moves a "prefs.json" that does not load out of the way, under a name no file has yet.
Result<void> keep_damaged(const fs::path& path) {
    if (!store::present(path) || read_stored(path)) return {};
    fs::path kept = path;
    kept += ".damaged";
    for (int n = 2; store::present(kept); ++n) {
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
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(files::system_text(ec));
    }
    if (auto kept = keep_damaged(path); !kept) return kept;
    return files::write_safely(path, stored_text(*this));
}

std::vector<devices::DeviceProfile> Preferences::all_profiles() const {
    std::vector<devices::DeviceProfile> out = devices::DeviceProfile::builtin();
    out.insert(out.end(), profiles.begin(), profiles.end());
    return out;
}

std::string stored_text(const Preferences& preferences) {
    return json::write_stored(json::to_json(preferences));
}

}  // namespace gas_core::prefs

namespace gas_core::json {

using prefs::Preferences;
using prefs::Requisites;

Json Codec<Requisites>::write(const Requisites& v) {
    Json o = Json::object();
    put(o, "organization", v.organization);
    put(o, "department", v.department);
    put(o, "address", v.address);
    put(o, "contacts", v.contacts);
    put(o, "executor_name", v.executor_name);
    put(o, "executor_position", v.executor_position);
    put(o, "approver_name", v.approver_name);
    put(o, "approver_position", v.approver_position);
    return o;
}

Read<Requisites> Codec<Requisites>::read(const Json& j) {
    auto f = RecordReader::open(j, "Requisites",
                                {"organization", "department", "address", "contacts", "executor_name",
                                 "executor_position", "approver_name", "approver_position"});
    if (!f) return std::unexpected(f.error());
    Requisites out;
    GAS_TRY(f->optional("organization", out.organization));
    GAS_TRY(f->optional("department", out.department));
    GAS_TRY(f->optional("address", out.address));
    GAS_TRY(f->optional("contacts", out.contacts));
    GAS_TRY(f->optional("executor_name", out.executor_name));
    GAS_TRY(f->optional("executor_position", out.executor_position));
    GAS_TRY(f->optional("approver_name", out.approver_name));
    GAS_TRY(f->optional("approver_position", out.approver_position));
    return out;
}

Json Codec<Preferences>::write(const Preferences& v) {
    Json o = Json::object();
    put(o, "requisites", v.requisites);
    put(o, "display_utc_offset_minutes", v.display_utc_offset_minutes);
    put(o, "default_settings", v.default_settings);
    put(o, "profiles", v.profiles);
    return o;
}

Read<Preferences> Codec<Preferences>::read(const Json& j) {
    auto f = RecordReader::open(j, "Preferences",
                                {"requisites", "display_utc_offset_minutes", "default_settings", "profiles"});
    if (!f) return std::unexpected(f.error());
    Preferences out;
    GAS_TRY(f->optional("requisites", out.requisites));
    GAS_TRY(f->optional("display_utc_offset_minutes", out.display_utc_offset_minutes));
    GAS_TRY(f->optional("default_settings", out.default_settings));
    GAS_TRY(f->optional("profiles", out.profiles));
    return out;
}

}  // namespace gas_core::json
