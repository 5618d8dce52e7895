#pragma once
// The preferences commands.

#include <gas_app/bridge.hpp>

#include <gas_core/store/prefs.hpp>

#include <filesystem>

namespace gas_app::commands::prefs {

// Stores the preferences without the built-in profiles; a profile whose clock offset no log
// reader accepts is refused (the caller holds the write lock).
gas_core::Result<void> save_prefs(const std::filesystem::path& prefs_path, gas_core::Preferences prefs);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::prefs
