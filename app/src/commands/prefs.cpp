/*
 * Serves the preferences commands from the file at `prefs_path`, keeping no copy in memory: both
 * reading commands load it afresh, so they see the last save. A save replaces the preferences with
 * the set the caller sends, after `save_prefs` has filtered and checked it.
 */
#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/prefs.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace gas_app::commands::prefs {

using gas_core::DeviceProfile;
using gas_core::Preferences;
using gas_core::json::to_json;

gas_core::Result<void> save_prefs(const std::filesystem::path& prefs_path, Preferences prefs) {
    const auto builtin = DeviceProfile::builtin();
    // Matched by id alone: a profile sent under a built-in's id is dropped without an error, even
    // if its other fields differ, and its offset is not checked below.
    std::erase_if(prefs.profiles, [&](const DeviceProfile& p) {
        return std::any_of(builtin.begin(), builtin.end(), [&](const DeviceProfile& b) { return b.id == p.id; });
    });
    // A profile whose clock offset no log reader accepts would only make every later
    // import with it fail; refuse it here with the same text.
    for (const auto& p : prefs.profiles) {
        auto offset = p.offset();
        if (!offset) return std::unexpected(offset.error());
    }
    auto saved = prefs.save(prefs_path);
    if (!saved) return std::unexpected(fmt::format("Настройки не сохранились: {}", saved.error().message()));
    return {};
}

void add_commands(CommandTable& table) {
    table.add("prefs_get", Runs::ui_thread,
              [](Context& c, const Args&) { return reply(to_json(Preferences::load(c.state->prefs_path))); });
    table.add("prefs_save", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto prefs, args.required<Preferences>("prefs"));
        // Taken once the argument has parsed, so a malformed request never asks for the lock; held
        // until the lambda returns, which covers the whole save.
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        GAS_TRY(save_prefs(c.state->prefs_path, std::move(prefs)));
        return reply_null();
    });
    table.add("profiles_list", Runs::ui_thread, [](Context& c, const Args&) {
        return reply(to_json(Preferences::load(c.state->prefs_path).all_profiles()));
    });
}

}  // namespace gas_app::commands::prefs
