#pragma once
// Small helpers shared by the command bodies.

#include <gas_app/bridge.hpp>
#include <gas_app/state.hpp>

#include <filesystem>
#include <string>

namespace gas_app::commands {

// The platform's path of a text as the front end sent it (UTF-8).
inline std::filesystem::path path_of(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Display text of a path, with anything that is not UTF-8 replaced.
std::string display_text(const std::filesystem::path& path);

inline AppState& state_of(Context& c) { return *c.state; }

}  // namespace gas_app::commands
