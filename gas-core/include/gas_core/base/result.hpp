#pragma once
// The result type of every fallible function, and two macros that pass an error up.

#include <expected>
#include <string>
#include <utility>

namespace gas_core {

// A ready-to-show message: the Russian sentence built where the failure happened.
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T, class E = Error>
using Result = std::expected<T, E>;

}  // namespace gas_core

#define GAS_CONCAT_INNER(a, b) a##b
#define GAS_CONCAT(a, b) GAS_CONCAT_INNER(a, b)

// GAS_TRY(expr): evaluates an expected; on error returns it from the enclosing function
// (the error converts to the function's error type).
#define GAS_TRY(expr)                                                        \
    do {                                                                     \
        auto&& gas_try_result_ = (expr);                                     \
        if (!gas_try_result_) return std::unexpected(std::move(gas_try_result_).error()); \
    } while (false)

// GAS_TRY_ASSIGN(decl, expr): like GAS_TRY, then binds the value: GAS_TRY_ASSIGN(auto x, f());
#define GAS_TRY_ASSIGN(decl, expr) GAS_TRY_ASSIGN_IMPL(GAS_CONCAT(gas_try_, __LINE__), decl, expr)
#define GAS_TRY_ASSIGN_IMPL(tmp, decl, expr)                                 \
    auto tmp = (expr);                                                       \
    if (!tmp) return std::unexpected(std::move(tmp).error());                \
    decl = std::move(tmp).value()
