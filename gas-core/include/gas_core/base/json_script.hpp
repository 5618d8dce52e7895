#pragma once
// TypeScript declarations of JSON forms, made from the same tables as the codecs, for the
// page's side of the command bridge.
//
//   json::script::Declarations d;
//   d.declare<store::Survey>();          // Survey and every named type it holds
//   std::string text = d.text();         // "export interface Survey {...}" and the rest
//
// A record becomes an interface of its keys (an optional written as null: `T | null`; one
// left out when absent: `key?: T`), an enumeration a union of its texts, a tagged variant a
// union of objects on its tag, the array forms tuples. A codec of another form names its
// TypeScript type itself (`Codec<T>::script`). Two types of one name are refused.

#include <gas_core/base/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace gas_core::json::script {

class Declarations {
public:
    // Declares T (when it is a named type) and every named type it holds.
    template <class T>
    void declare() {
        (void)type<T>();
    }

    // The TypeScript type of T's JSON form, declaring the named types it needs.
    template <class T>
    std::string type() {
        if constexpr (std::is_same_v<T, bool>) {
            return "boolean";
        } else if constexpr (std::is_arithmetic_v<T>) {
            return "number";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return "string";
        } else if constexpr (requires { Codec<T>::script; }) {
            return std::string(Codec<T>::script);
        } else if constexpr (is_optional_v<T>) {
            return grouped(type<typename T::value_type>()) + " | null";
        } else if constexpr (is_vector_v<T>) {
            return grouped(type<typename T::value_type>()) + "[]";
        } else if constexpr (is_array_v<T>) {
            const std::string item = type<typename T::value_type>();
            std::string out = "[";
            for (std::size_t i = 0; i < std::tuple_size_v<T>; ++i) out += (i ? ", " : "") + item;
            return out + "]";
        } else if constexpr (is_pair_v<T>) {
            return "[" + type<typename T::first_type>() + ", " + type<typename T::second_type>() + "]";
        } else if constexpr (HasFields<T>) {
            if constexpr (fields_of<T>.array) {
                return named<T>(fields_of<T>.name, [&] { return "type " + name_of<T>() + " = " + tuple<T>() + ";"; });
            } else {
                return named<T>(fields_of<T>.name, [&] { return "interface " + name_of<T>() + " " + object<T>(); });
            }
        } else if constexpr (HasNames<T>) {
            return named<T>(names_of<T>.name, [&] {
                std::string out = "type " + name_of<T>() + " =";
                bool first = true;
                for (const auto v : names_of<T>.values) {
                    out += first ? " " : " | ";
                    first = false;
                    out += quoted(names_of<T>.text(v));
                }
                return out + ";";
            });
        } else if constexpr (HasVariant<T>) {
            return named<T>(variant_of<T>.name, [&] { return "type " + name_of<T>() + " =" + variant<T>() + ";"; });
        } else {
            static_assert(sizeof(T) == 0, "a type without a JSON form");
        }
    }

    // Every declaration, in the order the types were first met, each exported.
    std::string text() const {
        std::string out;
        for (const auto& name : order_) {
            out += "export " + declarations_.at(name) + "\n\n";
        }
        if (!out.empty()) out.pop_back();
        return out;
    }

private:
    template <class T>
    std::string name_of() {
        return std::string(owner_name<T>());
    }
    template <class T>
    static std::string_view owner_name() {
        if constexpr (HasFields<T>) return fields_of<T>.name;
        else if constexpr (HasNames<T>) return names_of<T>.name;
        else return variant_of<T>.name;
    }

    // The name of a declared type; `make` gives its declaration the first time.
    template <class T, class Make>
    std::string named(std::string_view name, Make&& make) {
        const std::string key(name);
        const auto owner = owners_.find(key);
        if (owner != owners_.end()) {
            if (owner->second != &typeid(T)) throw std::logic_error("two types named " + key);
            return key;
        }
        owners_.emplace(key, &typeid(T));
        order_.push_back(key);
        declarations_[key] = "";  // taken before its fields, so that a type may hold itself
        declarations_[key] = make();
        return key;
    }

    // `{ key: T; ... }` on lines of their own, two spaces in.
    template <class R>
    std::string object() {
        std::string out = "{\n";
        std::apply([&](const auto&... f) { ((out += "  " + member(f) + ";\n"), ...); }, fields_of<R>.fields);
        return out + "}";
    }

    // The values of a record written as an array: `[T, T]`.
    template <class R>
    std::string tuple() {
        std::string out;
        std::apply([&](const auto&... f) { ((out += (out.empty() ? "" : ", ") + member_type(f)), ...); },
                   fields_of<R>.fields);
        return "[" + out + "]";
    }

    template <class F>
    std::string member_type(const F&) {
        return type<typename F::Wire>();
    }

    // The same on one line: `key: T; key: T`.
    template <class R>
    std::string inline_members() {
        std::string out;
        std::apply([&](const auto&... f) { ((out += "; " + member(f)), ...); }, fields_of<R>.fields);
        return out;
    }

    template <class F>
    std::string member(const F& f) {
        using W = typename F::Wire;
        if constexpr (is_optional_v<W>) {
            if (f.when_present) return std::string(f.key) + "?: " + type<typename W::value_type>();
        }
        return std::string(f.key) + ": " + type<W>();
    }

    template <class T>
    std::string variant() {
        constexpr auto& table = variant_of<T>;
        std::string out;
        std::apply([&](const auto&... a) { ((out += "\n  | " + alternative(table.tag, a)), ...); }, table.alternatives);
        return out;
    }

    template <class A>
    std::string alternative(std::string_view tag, const A& a) {
        const std::string head = "{ " + std::string(tag) + ": " + quoted(a.tag);
        using Type = typename A::Type;
        if constexpr (requires { a.member; }) {
            return "(" + head + " } & " + type<typename A::Member>() + ")";
        } else if constexpr (HasFields<Type>) {
            return head + inline_members<Type>() + " }";
        } else {
            return head + " }";
        }
    }

    static std::string quoted(std::string_view text) { return write_compact(Json(text)); }
    // A union or an intersection in parentheses, for a list of it.
    static std::string grouped(const std::string& type) {
        return type.find_first_of("|&") == std::string::npos ? type : "(" + type + ")";
    }

    std::vector<std::string> order_;
    std::map<std::string, std::string> declarations_;
    std::map<std::string, const std::type_info*> owners_;
};

}  // namespace gas_core::json::script
