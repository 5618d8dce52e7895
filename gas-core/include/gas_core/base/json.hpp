#pragma once
// The one JSON layer of the program.
//
// Writing: records become `Json` objects with keys in field order; stored files use
// `write_stored` (two-space indentation), the command bridge `write_compact`. Floats are
// written in the shortest form that reads back to the same value, whole ones with ".0".
// A non-finite float is written as null: JSON has no NaN or infinity, and a null tells the
// reader "no value" rather than a made-up number.
//
// Reading: `parse` rejects a key given twice in one object. Records are read with
// `Codec<T>::read`, which accepts the object form (by key, unknown keys ignored, missing
// optional keys defaulted) and the array form (values in field order). Error texts follow
// the wording the program shows everywhere: "missing field `x`", "duplicate field `x`",
// "invalid type: string \"a\", expected struct Levels", and so on.

#include <gas_core/base/result.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace gas_core::json {

using Json = nlohmann::ordered_json;

// Reader errors are plain texts; callers wrap them into their own error kinds.
template <class T>
using Read = Result<T>;

// Parses one JSON value; white space may follow it, nothing else. A syntax error gives the
// parser's own text; a repeated key gives "duplicate field `{key}`".
Read<Json> parse(std::string_view text);

// Pretty form of stored files: two spaces a level, `"key": value`, non-ASCII unescaped.
std::string write_stored(const Json& value);
// Compact form of the command bridge.
std::string write_compact(const Json& value);

// ---- message texts -------------------------------------------------------------------
// What a value is, as the messages name it: `null`, "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view got, std::initializer_list<std::string_view> expected);

// ---- codecs --------------------------------------------------------------------------
// Specialise for each type: `static Json write(const T&)` and `static Read<T> read(const Json&)`.
template <class T>
struct Codec;

template <class T>
Json to_json(const T& value) {
    return Codec<T>::write(value);
}
template <class T>
Read<T> from_json(const Json& value) {
    return Codec<T>::read(value);
}

// Parses text and reads one T from it.
template <class T>
Read<T> read_text(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return Codec<T>::read(*parsed);
}

template <>
struct Codec<bool> {
    static Json write(bool v) { return v; }
    static Read<bool> read(const Json& j);
};
template <>
struct Codec<std::string> {
    static Json write(const std::string& v) { return v; }
    static Read<std::string> read(const Json& j);
};
template <>
struct Codec<double> {
    static Json write(double v);  // null when not finite
    static Read<double> read(const Json& j);
};
// Integers are strict: a number with a fraction or an exponent (180.0, 3e9) is refused, and
// so is a value outside the type's range.
template <>
struct Codec<std::int32_t> {
    static Json write(std::int32_t v) { return v; }
    static Read<std::int32_t> read(const Json& j);
};
template <>
struct Codec<std::int64_t> {
    static Json write(std::int64_t v) { return v; }
    static Read<std::int64_t> read(const Json& j);
};
template <>
struct Codec<std::uint32_t> {
    static Json write(std::uint32_t v) { return v; }
    static Read<std::uint32_t> read(const Json& j);
};
template <>
struct Codec<std::uint64_t> {
    static Json write(std::uint64_t v) { return v; }
    static Read<std::uint64_t> read(const Json& j);
};
template <>
struct Codec<std::uint8_t> {
    static Json write(std::uint8_t v) { return v; }
    static Read<std::uint8_t> read(const Json& j);
};

// Optional values: none is written as null, and null reads as none.
template <class T>
struct Codec<std::optional<T>> {
    static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
    static Read<std::optional<T>> read(const Json& j) {
        if (j.is_null()) return std::optional<T>{};
        auto r = Codec<T>::read(j);
        if (!r) return std::unexpected(std::move(r).error());
        return std::optional<T>{std::move(*r)};
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(Codec<T>::write(item));
        return out;
    }
    static Read<std::vector<T>> read(const Json& j) {
        if (!j.is_array()) return std::unexpected(invalid_type(j, "a sequence"));
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& item : j) {
            auto r = Codec<T>::read(item);
            if (!r) return std::unexpected(std::move(r).error());
            out.push_back(std::move(*r));
        }
        return out;
    }
};

// ---- records -------------------------------------------------------------------------
// Reads the fields of one record from its object form or its array form.
//
//   auto fields = RecordReader::open(j, "Levels", {"elevated", "high"});
//   if (!fields) return std::unexpected(fields.error());
//   Levels out;  // defaults
//   GAS_TRY(fields->optional("elevated", out.elevated));
//   GAS_TRY(fields->optional("high", out.high));
//
// In the array form a value is taken by its key's position; trailing values may be missing
// (required ones then fail with the array-length message) and a surplus value is an error.
class RecordReader {
public:
    static Read<RecordReader> open(const Json& value, std::string_view record_name,
                                   std::initializer_list<std::string_view> keys) {
        return open(value, record_name, std::span<const std::string_view>(keys.begin(), keys.size()));
    }
    static Read<RecordReader> open(const Json& value, std::string_view record_name,
                                   std::span<const std::string_view> keys);

    // The value of a key, or nullptr when it is absent.
    const Json* find(std::string_view key) const;

    template <class T>
    Read<void> required(std::string_view key, T& out) const {
        const Json* v = find(key);
        if (!v) return std::unexpected(missing(key));
        return assign(*v, out);
    }
    // Absent keeps `out` as it is (the default). For an std::optional field, null gives none.
    template <class T>
    Read<void> optional(std::string_view key, T& out) const {
        const Json* v = find(key);
        if (!v) return {};
        return assign(*v, out);
    }

    const std::string& record_name() const { return record_name_; }
    bool is_array() const { return value_->is_array(); }

private:
    template <class T>
    static Read<void> assign(const Json& v, T& out) {
        auto r = Codec<T>::read(v);
        if (!r) return std::unexpected(std::move(r).error());
        out = std::move(*r);
        return {};
    }
    std::string missing(std::string_view key) const;

    const Json* value_ = nullptr;
    std::string record_name_;
    std::vector<std::string_view> keys_;
};

// Helper for writers: `Json o = Json::object(); put(o, "key", value);`
template <class T>
void put(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = Codec<T>::write(value);
}

// ---- field tables --------------------------------------------------------------------
// A record's fields named once, in key order, drive both its writing and its reading:
//
//   constexpr auto kLevelsFields = fields(optional("elevated", &Levels::elevated),
//                                         optional("high", &Levels::high));
//   Json write(const Levels& v) { return write_fields(v, kLevelsFields); }
//   Read<Levels> read(const Json& j) { return read_fields<Levels>(j, "Levels", kLevelsFields); }
//
// A required field must be present when read; an optional one keeps the record's default.
// A field may travel as another type `W` (made from the member's value for writing, turned
// back into it after reading), for a member whose JSON form is not its own type's:
//
//   required_as<Delimiter>("delimiter", &CsvMapping::delimiter)
template <class R, class T, class W = T>
struct Field {
    using Wire = W;
    std::string_view key;
    T R::*member;
    bool required;
};
template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
    return {key, member, true};
}
template <class R, class T>
constexpr Field<R, T> optional(std::string_view key, T R::*member) {
    return {key, member, false};
}
template <class W, class R, class T>
constexpr Field<R, T, W> required_as(std::string_view key, T R::*member) {
    return {key, member, true};
}
template <class... F>
constexpr std::tuple<F...> fields(F... f) {
    return {f...};
}

template <class R, class T, class W>
void put_field(Json& object, const R& value, const Field<R, T, W>& f) {
    if constexpr (std::is_same_v<T, W>) {
        put(object, f.key, value.*f.member);
    } else {
        put(object, f.key, W(value.*f.member));
    }
}

template <class R, class T, class W>
Read<void> read_field(const RecordReader& reader, R& out, const Field<R, T, W>& f) {
    if constexpr (std::is_same_v<T, W>) {
        return f.required ? reader.required(f.key, out.*f.member) : reader.optional(f.key, out.*f.member);
    } else {
        W wire(out.*f.member);
        auto status = f.required ? reader.required(f.key, wire) : reader.optional(f.key, wire);
        if (status) out.*f.member = static_cast<T>(wire);
        return status;
    }
}

// The fields' keys in table order, added to `object`.
template <class R, class... F>
void put_fields(Json& object, const R& value, const std::tuple<F...>& table) {
    std::apply([&](const auto&... f) { (put_field(object, value, f), ...); }, table);
}

// The object with the fields' keys in table order.
template <class R, class... F>
Json write_fields(const R& value, const std::tuple<F...>& table) {
    Json o = Json::object();
    put_fields(o, value, table);
    return o;
}

// The record from its object or array form (see RecordReader), fields read in table order;
// the first failure is the answer.
template <class R, class... F>
Read<R> read_fields(const Json& j, std::string_view record_name, const std::tuple<F...>& table) {
    const std::array<std::string_view, sizeof...(F)> keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(F)>{f.key...}; }, table);
    auto reader = RecordReader::open(j, record_name, keys);
    if (!reader) return std::unexpected(std::move(reader).error());
    R out;
    Read<void> status;
    const bool ok = std::apply(
        [&](const auto&... f) { return ((status = read_field(*reader, out, f), status.has_value()) && ...); }, table);
    if (!ok) return std::unexpected(std::move(status).error());
    return out;
}

}  // namespace gas_core::json
