#pragma once
// The result type of every fallible function, and two macros that pass an error up.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace gas_core {

// A ready-to-show message: the Russian sentence built where the failure happened. Every
// error type of the program gives its ready text by `message()`.
class Error {
public:
    Error() = default;
    // Implicit, so that a function failing with a built text can `return std::unexpected(text)`.
    Error(std::string text) : text_(std::move(text)) {}
    Error(const char* text) : text_(text) {}

    const std::string& message() const& { return text_; }
    std::string message() && { return std::move(text_); }

    bool operator==(const Error&) const = default;

private:
    std::string text_;
};

// The result of every fallible function: a value or the error. Unlike g++ 12's
// `std::expected` it may not be dropped unchecked.
template <class T, class E = Error>
class [[nodiscard]] Result : public std::expected<T, E> {
public:
    using std::expected<T, E>::expected;
    Result(const std::expected<T, E>& other) : std::expected<T, E>(other) {}
    Result(std::expected<T, E>&& other) : std::expected<T, E>(std::move(other)) {}

    // Exact matches, so that comparisons do not reach the standard ones through the base.
    friend bool operator==(const Result& a, const Result& b) {
        return static_cast<const std::expected<T, E>&>(a) == static_cast<const std::expected<T, E>&>(b);
    }
    template <class G>
    friend bool operator==(const Result& a, const std::unexpected<G>& e) {
        return !a.has_value() && a.error() == e.error();
    }
    template <class U>
        requires(!std::is_void_v<T> && !std::is_base_of_v<std::expected<T, E>, U>)
    friend bool operator==(const Result& a, const U& value) {
        return a.has_value() && *a == value;
    }
};

}  // namespace gas_core

#define GAS_CONCAT_INNER(a, b) a##b
#define GAS_CONCAT(a, b) GAS_CONCAT_INNER(a, b)

// GAS_TRY(expr): evaluates an expected; on error returns it from the enclosing function
// (the error converts to the function's error type).
#define GAS_TRY(expr)                                                                     \
    do {                                                                                  \
        auto&& gas_try_result_ = (expr);                                                  \
        if (!gas_try_result_) return std::unexpected(std::move(gas_try_result_).error()); \
    } while (false)

// GAS_TRY_ASSIGN(decl, expr): like GAS_TRY, then binds the value: GAS_TRY_ASSIGN(auto x, f());
#define GAS_TRY_ASSIGN(decl, expr) GAS_TRY_ASSIGN_IMPL(GAS_CONCAT(gas_try_, __LINE__), decl, expr)
// `tmp` names a variable and `decl` is a declaration: neither may stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define GAS_TRY_ASSIGN_IMPL(tmp, decl, expr)                  \
    auto tmp = (expr);                                        \
    if (!tmp) return std::unexpected(std::move(tmp).error()); \
    decl = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
