#pragma once
// Small helpers shared by the command bodies.

#include <gas_app/bridge.hpp>
#include <gas_app/state.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include <filesystem>
#include <string>
#include <type_traits>

namespace gas_app::commands {

// Paths of the texts the front end sends (UTF-8), and paths shown back as text.
using gas_core::files::path_from_utf8;
using gas_core::files::path_utf8;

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
