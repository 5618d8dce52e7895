#pragma once
// Small helpers shared by the command bodies.

#include <gas_app/bridge.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include <filesystem>
#include <string>
#include <type_traits>

namespace gas_app::commands {

// The platform's path of a text as the front end sent it (UTF-8).
inline std::filesystem::path path_of(const std::string& text) { return gas_core::store::path_from_text(text); }

// Display text of a path, with anything that is not UTF-8 replaced.
inline std::string display_text(const std::filesystem::path& path) { return gas_core::store::path_text(path); }

inline AppState& state_of(Context& c) { return *c.state; }

// A store result as the command's answer: the value as JSON, or the error's ready text
// (a store error reaches an answer through its conversion to the common error).
template <class T>
Answer answer(gas_core::store::StoreResult<T> r) {
    if (!r) return std::unexpected(std::move(r).error());
    if constexpr (std::is_void_v<T>) {
        return reply_null();
    } else {
        return reply(gas_core::json::to_json(*r));
    }
}

}  // namespace gas_app::commands
