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
//
// A type's JSON form is described once, beside the type, and everything else follows from
// it: the general writer and reader here, the quick writer of `json_fast.hpp`, the store's
// quick reader and the page's generated TypeScript declarations.

#include <gas_core/base/result.hpp>
#include <gas_core/base/time.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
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
std::string unknown_variant(std::string_view got, std::span<const std::string_view> expected);
inline std::string unknown_variant(std::string_view got, std::initializer_list<std::string_view> expected) {
    return unknown_variant(got, std::span<const std::string_view>(expected.begin(), expected.size()));
}

// ---- codecs --------------------------------------------------------------------------
// `Codec<T>` writes and reads one type: `static Json write(const T&)` and
// `static Read<T> read(const Json&)`. Most types do not specialise it. Beside the type, in
// its module's codec header (never in the header that callers include for the type itself),
// a function found by argument-dependent lookup describes its form:
//
//   constexpr auto json_fields(const Levels*) {            // a record: an object of fields
//       return json::record<Levels>("Levels", json::optional("elevated", &Levels::elevated),
//                                             json::optional("high", &Levels::high));
//   }
//   constexpr auto json_names(const Unit*) {               // an enumeration: its texts
//       return json::names("Unit", "enum Unit", &unit_name, Unit::PpmM, Unit::LelM);
//   }
//   constexpr auto json_variant(const CrsChoice*) {        // a variant tagged by one key
//       return json::tagged<CrsChoice>("CrsChoice", "kind", json::alternative<CrsAuto>("auto"), ...);
//   }
//
// and the codecs below follow it. Explicit specialisations remain for forms that are none of
// these (times, pairs of coordinates, texts of one character); such a codec names its form
// for the page's declarations as `static constexpr std::string_view script` (TypeScript).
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
// A 32-bit float as the number of its own shortest text: 0.06f is 0.0599999986588955 as a
// double, and a reader must get the value as it was written. Null when not finite.
template <>
struct Codec<float> {
    static Json write(float v);
    static Read<float> read(const Json& j);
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

// An instant as RFC 3339 text ("2024-05-01T12:00:00Z"), a date as "2024-05-01".
template <>
struct Codec<Instant> {
    static constexpr std::string_view script = "string";
    static Json write(const Instant& t) { return format_rfc3339(t); }
    static Read<Instant> read(const Json& j);
};
template <>
struct Codec<Date> {
    static constexpr std::string_view script = "string";
    static Json write(const Date& d) { return format_date(d); }
    static Read<Date> read(const Json& j);
};

// A path as its UTF-8 text (`files::path_utf8`, parts that are no UTF-8 replaced), read back
// by `files::path_from_utf8`.
template <>
struct Codec<std::filesystem::path> {
    static constexpr std::string_view script = "string";
    static Json write(const std::filesystem::path& p);
    static Read<std::filesystem::path> read(const Json& j);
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

// A fixed number of values: an array of exactly that many.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static Json write(const std::array<T, N>& v) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(Codec<T>::write(item));
        return out;
    }
    static Read<std::array<T, N>> read(const Json& j) {
        const std::string expected = "an array of length " + std::to_string(N);
        if (!j.is_array()) return std::unexpected(invalid_type(j, expected));
        if (j.size() != N) return std::unexpected(invalid_length(j.size(), expected));
        std::array<T, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            auto r = Codec<T>::read(j[i]);
            if (!r) return std::unexpected(std::move(r).error());
            out[i] = std::move(*r);
        }
        return out;
    }
};

// Two values as an array of two.
template <class A, class B>
struct Codec<std::pair<A, B>> {
    static Json write(const std::pair<A, B>& v) {
        return Json::array({Codec<A>::write(v.first), Codec<B>::write(v.second)});
    }
    static Read<std::pair<A, B>> read(const Json& j) {
        if (!j.is_array()) return std::unexpected(invalid_type(j, "a tuple of size 2"));
        if (j.size() < 2) return std::unexpected(invalid_length(j.size(), "a tuple of size 2"));
        if (j.size() > 2) return std::unexpected(invalid_length(j.size(), "fewer elements in array"));
        auto a = Codec<A>::read(j[0]);
        if (!a) return std::unexpected(std::move(a).error());
        auto b = Codec<B>::read(j[1]);
        if (!b) return std::unexpected(std::move(b).error());
        return std::pair<A, B>{std::move(*a), std::move(*b)};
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
// A record's fields named once, in key order, drive its writing and its reading:
//
//   constexpr auto json_fields(const Levels*) {
//       return record<Levels>("Levels", optional("elevated", &Levels::elevated), optional("high", &Levels::high));
//   }
//
// The name is the record's in messages ("expected struct Levels") and the declaration's on
// the page. A required field must be present when read; an optional one keeps the record's
// default. A field may travel as another type `W` (made from the member's value for writing,
// turned back into it after reading), for a member whose JSON form is not its own type's:
//
//   required_as<Delimiter>("delimiter", &CsvMapping::delimiter)
//
// Rules of the wire form that belong to one field are properties of the field, so that
// every writer keeps them:
//
//   optional("o", &Point::o).only_when_present()   // no key at all rather than null
//   required("lat", &Point::lat).decimal()         // see `Digits`
template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;
template <class T>
inline constexpr bool is_array_v = false;
template <class T, std::size_t N>
inline constexpr bool is_array_v<std::array<T, N>> = true;
template <class T>
inline constexpr bool is_pair_v = false;
template <class A, class B>
inline constexpr bool is_pair_v<std::pair<A, B>> = true;

// How the quick writer finds a number's text; the text is the same in every case, only the
// work differs. `decimal`: tried first as at most seven decimals (coordinates to 1e-7 degree,
// heights to 0.1 m), which most such numbers are; `repeated`: remembered by value, for a
// number that repeats a lot (heights, ranges, ground offsets).
enum class Digits : std::uint8_t { shortest, decimal, repeated };

template <class R, class T, class W = T>
struct Field {
    using Record = R;
    using Member = T;
    using Wire = W;
    std::string_view key;
    T R::*member;
    bool required;
    bool when_present = false;  // an absent optional leaves its key out
    Digits digits = Digits::shortest;

    constexpr Field only_when_present() const
        requires is_optional_v<T>
    {
        Field f = *this;
        f.when_present = true;
        return f;
    }
    constexpr Field decimal() const
        requires std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>
    {
        Field f = *this;
        f.digits = Digits::decimal;
        return f;
    }
    constexpr Field repeated() const
        requires std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>
    {
        Field f = *this;
        f.digits = Digits::repeated;
        return f;
    }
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

template <class R, class... F>
struct Record {
    using Type = R;
    std::string_view name;
    std::tuple<F...> fields;
    bool array = false;

    // Written as the array of its values in field order rather than as an object (both forms
    // are read).
    constexpr Record as_array() const {
        Record r = *this;
        r.array = true;
        return r;
    }
};
template <class R, class... F>
constexpr Record<R, F...> record(std::string_view name, F... f) {
    static_assert((std::is_same_v<typename F::Record, R> && ...), "a field of another record");
    return {name, {f...}};
}

// The keys of a table in its order.
template <class R, class... F>
constexpr std::array<std::string_view, sizeof...(F)> keys_of(const Record<R, F...>& table) {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(F)>{f.key...}; },
                      table.fields);
}

// True when no two fields share a key.
template <class R, class... F>
constexpr bool keys_distinct(const Record<R, F...>& table) {
    const auto keys = keys_of(table);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i] == keys[j]) return false;
        }
    }
    return true;
}

// The table of a record, found beside it; `fields_of<R>` is it as a constant.
template <class T>
concept HasFields = requires { json_fields(static_cast<const T*>(nullptr)); };
template <HasFields T>
inline constexpr auto fields_of = json_fields(static_cast<const T*>(nullptr));

// A field's value as it travels: the member itself, or its wire type made from it.
template <class R, class T, class W>
decltype(auto) wire_value(const R& value, const Field<R, T, W>& f) {
    if constexpr (std::is_same_v<T, W>) {
        return (value.*f.member);
    } else {
        return W(value.*f.member);
    }
}

template <class R, class T, class W>
void put_field(Json& object, const R& value, const Field<R, T, W>& f) {
    if constexpr (is_optional_v<T>) {
        if (f.when_present && !(value.*f.member)) return;
    }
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
void put_fields(Json& object, const R& value, const Record<R, F...>& table) {
    std::apply([&](const auto&... f) { (put_field(object, value, f), ...); }, table.fields);
}

// The object with the fields' keys in table order (the array of their values for a record
// written as an array).
template <class R, class... F>
Json write_fields(const R& value, const Record<R, F...>& table) {
    if (table.array) {
        Json a = Json::array();
        std::apply(
            [&](const auto&... f) {
                (a.push_back(Codec<typename std::remove_cvref_t<decltype(f)>::Wire>::write(wire_value(value, f))), ...);
            },
            table.fields);
        return a;
    }
    Json o = Json::object();
    put_fields(o, value, table);
    return o;
}

// The record from its object or array form (see RecordReader), fields read in table order;
// the first failure is the answer.
template <class R, class... F>
Read<R> read_fields(const Json& j, const Record<R, F...>& table) {
    const auto keys = keys_of(table);
    auto reader = RecordReader::open(j, table.name, keys);
    if (!reader) return std::unexpected(std::move(reader).error());
    R out;
    Read<void> status;
    const bool ok = std::apply(
        [&](const auto&... f) { return ((status = read_field(*reader, out, f), status.has_value()) && ...); },
        table.fields);
    if (!ok) return std::unexpected(std::move(status).error());
    return out;
}

template <HasFields R>
struct Codec<R> {
    static_assert(keys_distinct(fields_of<R>), "two fields of one key");
    static Json write(const R& v) { return write_fields(v, fields_of<R>); }
    static Read<R> read(const Json& j) { return read_fields<R>(j, fields_of<R>); }
};

// ---- enumerations --------------------------------------------------------------------
// An enumeration travels as the text its own naming function gives; reading takes exactly
// those texts. `expected` is what a value that is no text is said to miss ("enum Unit").
template <class E, std::size_t N>
struct Names {
    using Type = E;
    std::string_view name;
    std::string_view expected;
    std::string_view (*text)(E);
    std::array<E, N> values;
    bool objects = false;

    // Also read from an object of the text alone with null ({"pdf": null}), as a unit
    // variant may come.
    constexpr Names also_as_object() const {
        Names n = *this;
        n.objects = true;
        return n;
    }
};
template <class E, class... V>
constexpr Names<E, sizeof...(V)> names(std::string_view name, std::string_view expected, std::string_view (*text)(E),
                                       V... values) {
    return {name, expected, text, {values...}};
}

template <class T>
concept HasNames = requires { json_names(static_cast<const T*>(nullptr)); };
template <HasNames T>
inline constexpr auto names_of = json_names(static_cast<const T*>(nullptr));

template <HasNames E>
struct Codec<E> {
    static Json write(E v) { return std::string(names_of<E>.text(v)); }
    static Read<E> read(const Json& j) {
        constexpr auto& n = names_of<E>;
        if (n.objects && j.is_object() && j.size() == 1 && j.begin().value().is_null()) return named(j.begin().key());
        if (!j.is_string()) return std::unexpected(invalid_type(j, n.expected));
        return named(j.get_ref<const std::string&>());
    }

private:
    static Read<E> named(const std::string& s) {
        constexpr auto& n = names_of<E>;
        std::array<std::string_view, n.values.size()> texts{};
        for (std::size_t i = 0; i < n.values.size(); ++i) {
            texts[i] = n.text(n.values[i]);
            if (texts[i] == s) return n.values[i];
        }
        return std::unexpected(unknown_variant(s, texts));
    }
};

// ---- tagged variants -----------------------------------------------------------------
// A variant travels as an object whose key `tag` names the alternative, beside that
// alternative's own fields (none for an alternative without a table), or beside the fields
// of one of its members (`alternative("csv", &Format::Csv::mapping)`). The alternatives are
// listed in the variant's order. A record that holds the variant as its only member names it
// (`tagged<Format>("Format", "kind", &Format::value, ...)`).
template <class A>
struct Alternative {
    using Type = A;
    std::string_view tag;
};
template <class A, class M>
struct FlatAlternative {
    using Type = A;
    using Member = M;
    std::string_view tag;
    M A::*member;
};
template <class A>
constexpr Alternative<A> alternative(std::string_view tag) {
    return {tag};
}
template <class A, class M>
constexpr FlatAlternative<A, M> alternative(std::string_view tag, M A::*member) {
    return {tag, member};
}

// `P` is std::nullptr_t when T is the std::variant itself, else the pointer to T's variant.
template <class T, class P, class... A>
struct Tagged {
    using Type = T;
    std::string_view name;  // in "internally tagged enum {name}"
    std::string_view tag;
    P path;
    std::tuple<A...> alternatives;

    const auto& variant_of(const T& v) const {
        if constexpr (std::is_null_pointer_v<P>) {
            return v;
        } else {
            return v.*path;
        }
    }
};
template <class T, class... A>
constexpr Tagged<T, std::nullptr_t, A...> tagged(std::string_view name, std::string_view tag, A... alternatives) {
    return {name, tag, nullptr, {alternatives...}};
}
template <class T, class V, class... A>
constexpr Tagged<T, V T::*, A...> tagged(std::string_view name, std::string_view tag, V T::*path, A... alternatives) {
    return {name, tag, path, {alternatives...}};
}

template <class T>
concept HasVariant = requires { json_variant(static_cast<const T*>(nullptr)); };
template <HasVariant T>
inline constexpr auto variant_of = json_variant(static_cast<const T*>(nullptr));

template <HasVariant T>
struct Codec<T> {
    static constexpr auto& table = variant_of<T>;
    using V = std::remove_cvref_t<decltype(table.variant_of(std::declval<const T&>()))>;
    static constexpr std::size_t kCount = std::tuple_size_v<decltype(table.alternatives)>;
    static_assert(kCount == std::variant_size_v<V>, "one alternative for each of the variant's types");

    static Json write(const T& value) {
        const V& v = table.variant_of(value);
        Json o = Json::object();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (put_alternative<I>(o, v), ...);
        }(std::make_index_sequence<kCount>{});
        return o;
    }

    static Read<T> read(const Json& j) {
        if (!j.is_object())
            return std::unexpected(invalid_type(j, "internally tagged enum " + std::string(table.name)));
        const auto kind = j.find(std::string(table.tag));
        if (kind == j.end()) return std::unexpected(missing_field(table.tag));
        if (!kind->is_string()) return std::unexpected(invalid_type(*kind, "variant identifier"));
        const auto& k = kind->template get_ref<const std::string&>();
        std::optional<Read<T>> out;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((out = read_alternative<I>(j, k)).has_value() || ...);
        }(std::make_index_sequence<kCount>{});
        if (out) return std::move(*out);
        const std::array<std::string_view, kCount> tags = std::apply(
            [](const auto&... a) { return std::array<std::string_view, kCount>{a.tag...}; }, table.alternatives);
        return std::unexpected(unknown_variant(k, tags));
    }

private:
    template <std::size_t I>
    static void put_alternative(Json& o, const V& v) {
        if (v.index() != I) return;
        const auto& alt = std::get<I>(table.alternatives);
        using A = typename std::remove_cvref_t<decltype(alt)>::Type;
        static_assert(std::is_same_v<A, std::variant_alternative_t<I, V>>, "alternatives in the variant's order");
        o[std::string(table.tag)] = std::string(alt.tag);
        if constexpr (requires { alt.member; }) {
            put_fields(o, std::get<I>(v).*alt.member, fields_of<typename std::remove_cvref_t<decltype(alt)>::Member>);
        } else if constexpr (HasFields<A>) {
            put_fields(o, std::get<I>(v), fields_of<A>);
        }
    }

    // None when the tag is another alternative's.
    template <std::size_t I>
    static std::optional<Read<T>> read_alternative(const Json& j, const std::string& k) {
        const auto& alt = std::get<I>(table.alternatives);
        using Alt = std::remove_cvref_t<decltype(alt)>;
        using A = typename Alt::Type;
        if (k != alt.tag) return std::nullopt;
        A a{};
        if constexpr (requires { alt.member; }) {
            auto m = Codec<typename Alt::Member>::read(j);
            if (!m) return Read<T>(std::unexpected(std::move(m).error()));
            a.*alt.member = std::move(*m);
        } else if constexpr (HasFields<A>) {
            auto r = read_fields<A>(j, fields_of<A>);
            if (!r) return Read<T>(std::unexpected(std::move(r).error()));
            a = std::move(*r);
        }
        T out{};
        if constexpr (std::is_null_pointer_v<decltype(table.path)>) {
            out.template emplace<I>(std::move(a));
        } else {
            (out.*table.path).template emplace<I>(std::move(a));
        }
        return Read<T>(std::move(out));
    }
};

}  // namespace gas_core::json
