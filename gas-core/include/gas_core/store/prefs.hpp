#pragma once
// The user's preferences, kept in one "prefs.json" beside the store and loaded anew by every
// command that needs them.

#include <gas_core/devices/devices.hpp>
#include <gas_core/store/settings.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace gas_core::prefs {

// The organisation's details printed on reports. Stored as they arrive, not trimmed.
struct Requisites {
    std::string organization;
    std::string department;
    std::string address;
    std::string contacts;
    std::string executor_name;
    std::string executor_position;
    std::string approver_name;
    std::string approver_position;
    bool operator==(const Requisites&) const = default;
};

struct Preferences {
    Requisites requisites;
    std::int32_t display_utc_offset_minutes = 180;  // shown time = UTC + offset; 180 is Moscow time
    settings::AnalysisSettings default_settings;    // copied into every new survey
    std::vector<devices::DeviceProfile> profiles;   // the user's own profiles only

    // The preferences stored at `path`; the defaults when the file is missing, unreadable or
    // does not parse. Never writes anything.
    static Preferences load(const std::filesystem::path& path);

    // Stores the preferences at `path` by the safe write. A file already there that does not
    // load is first kept beside it as "<name>.damaged" (or "<name>.damaged-2", ...), so the
    // profiles and details it held are not lost to the defaults. The error is the system's text.
    Result<void> save(const std::filesystem::path& path) const;

    // The built-in profiles first, then a copy of each stored profile in order.
    std::vector<devices::DeviceProfile> all_profiles() const;

    bool operator==(const Preferences&) const = default;
};

// The stored (pretty) text of "prefs.json".
std::string stored_text(const Preferences& preferences);

}  // namespace gas_core::prefs

namespace gas_core {
using prefs::Preferences;
using prefs::Requisites;
}  // namespace gas_core
