#pragma once
// The quick half of the JSON layer, for the few texts that are large or read by the thousand
// (store records, route files, the analysis answer).
//
// `Cursor` scans plain JSON a token at a time. Each step answers false whenever the text is
// anything but plain (an escape it cannot decode exactly, a number out of range, ...): its
// callers then hand the whole text to `json::parse`, so what they give is always what the
// general layer gives, messages included.
//
// `Writer` fills an answer text through room made beforehand; its numbers and strings come
// out byte for byte as `json::write_compact` writes them. `write` puts any value there that
// has a codec, records field by field from their tables, byte for byte as
// `json::write_compact(json::to_json(value))`.

#include <gas_core/base/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace gas_core::json::fast {

class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    const char* position() const { return p_; }
    void rewind(const char* to) { p_ = to; }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool next_is(char c) const { return p_ != end_ && *p_ == c; }
    // True and past it when the next character is `c`.
    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // True and past it when the text goes on with `word`.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // A string at its opening quote: appends the decoded text to `out` (bytes outside escapes
    // as they are; the caller makes sure the text is valid UTF-8).
    bool string(std::string& out);
    // A number as the general layer keeps it: a whole number as std::int64_t (negative) or
    // std::uint64_t, any other as the nearest double; false beyond those ranges.
    bool number(Json& out);
    // A number as the general layer reads it into a double: a whole number through its
    // 64-bit integer (so "-0" is 0), any other as the nearest double; false when not finite.
    bool number(double& out);

private:
    // Past a number in JSON's grammar; false when the text there is none. `whole` tells
    // whether it had neither fraction nor exponent.
    bool number_text(const char*& first, bool& whole);

    const char* p_;
    const char* end_;
};

// The bytes `json::write_compact` gives for a double (its shortest form that reads back, a
// whole number with ".0", null when not finite), written at `at` with 32 bytes of room.
// Answers the end of what was written.
char* write_number(char* at, double d);
// A finite double's shortest form that reads back to it (the nearest such text when several
// are as short), a whole number below 10^15 with ".0": what both writers of the JSON layer
// put out for a float. 32 bytes of room.
char* write_shortest(char* at, double d);
void append_number(std::string& out, double d);
// A string quoted and escaped as `json::write_compact` writes it.
void append_quoted(std::string& out, std::string_view text);

// The eight digits of v < 10^8 as ASCII, the first in the lowest byte: pairs and then single
// digits split off in all lanes at once, so that they reach the text in one store.
inline std::uint64_t eight_digits(std::uint32_t v) {
    std::uint64_t y = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007FULL;
    y = ((y - hundreds * 100) << 16) | hundreds;
    const std::uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000FULL;
    return ((y - tens * 10) << 8) | tens;
}

// Puts the text of `eight_digits` at `at`.
inline void put_eight(char* at, std::uint64_t digits) {
    std::uint64_t text = digits | 0x3030303030303030ULL;
    if constexpr (std::endian::native == std::endian::big) text = std::byteswap(text);
    std::memcpy(at, &text, sizeof text);
}

// A whole number as the JSON layer writes it; the last eight digits of a large one (the
// times in milliseconds) in one store. Needs 24 bytes of room.
template <class I>
char* write_whole(char* at, I v) {
    if (v < 100'000'000) return std::to_chars(at, at + 24, v).ptr;
    const auto u = static_cast<std::uint64_t>(v);
    at = std::to_chars(at, at + 24, u / 100'000'000).ptr;
    put_eight(at, eight_digits(static_cast<std::uint32_t>(u % 100'000'000)));
    return at + 8;
}

// A number as the JSON layer writes it, quicker for the usual ones: most numbers of a map
// point have seven decimals or fewer (coordinates to 1e-7 degree, heights to 0.1 m). Below
// 2^28 two numbers 1e-7 apart never round to the same double, so such digits, when they read
// back to the value, are the only ones of up to seven decimals that do, and so its shortest.
// Needs 32 bytes of room.
inline char* write_decimal(char* at, double d) {
    const double a = std::fabs(d);
    if (a >= 1.0 && a < 0x1p28) {
        // `a` is positive, so adding a half and cutting is rounding to nearest, halves up.
        const auto units = static_cast<std::uint64_t>(a * 1e7 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
        const auto fraction = static_cast<std::uint32_t>(units % 10'000'000);
        // Both operands are exact, so the quotient is the double nearest to the digits.
        if (fraction != 0 && static_cast<double>(units) / 1e7 == a) {
            if (d < 0) *at++ = '-';
            at = std::to_chars(at, at + 12, units / 10'000'000).ptr;
            *at++ = '.';
            // Seven digits and a zero; the zeros at the end are left out.
            const std::uint64_t digits = eight_digits(fraction * 10);
            put_eight(at, digits);
            return at + 8 - std::countl_zero(digits) / 8;
        }
    }
    return write_number(at, d);
}

// An answer text written through a cursor: each piece is copied straight into room made
// beforehand rather than appended one by one. Call `ensure` before the steps that say they
// need room.
class Writer {
public:
    // Room for `expected` bytes, made at once: a good estimate spares the copies of growing.
    explicit Writer(std::size_t expected);

    // Room for at least `n` more bytes.
    void ensure(std::size_t n) {
        if (out_.size() - used_ < n) make_room(std::max(out_.size() * 2, used_ + n));
    }
    // Needs `n` bytes of room.
    void put(const char* s, std::size_t n) {
        std::memcpy(out_.data() + used_, s, n);
        used_ += n;
    }
    template <std::size_t N>
    void lit(const char (&text)[N]) {
        ensure(N);
        put(text, N - 1);
    }
    void raw(std::string_view s) {
        ensure(s.size());
        put(s.data(), s.size());
    }
    // One value through the general layer's writer.
    void value(const Json& v) { raw(write_compact(v)); }

    // Needs 32 bytes of room.
    void number(double d);
    // A number whose value repeats a lot (heights, ranges): the text of recent values is
    // remembered, the same bits always giving the same text. Needs 32 bytes of room.
    void repeated(double d);
    // `write_whole`: needs 24 bytes of room.
    template <class I>
    void whole(I v) {
        write_at_end([v](char* at) { return write_whole(at, v); });
    }
    // `write_decimal`: needs 32 bytes of room.
    void decimal(double d) {
        write_at_end([d](char* at) { return write_decimal(at, d); });
    }
    // A string, quoted and escaped.
    void quoted(std::string_view text);

    // Writes at the end of the text through `write(char* at)`, which answers the end of what
    // it wrote. Needs the room that takes.
    template <class Write>
    void write_at_end(Write&& write) {
        char* at = out_.data() + used_;
        used_ += static_cast<std::size_t>(write(at) - at);
    }

    // Lets `append(std::string&)` add to the text so far by other means.
    template <class Append>
    void append_text(Append&& append) {
        out_.resize(used_);
        append(out_);
        used_ = out_.size();
        // Some room for what follows, within what is already there when it can be: doubling
        // a large text would copy it.
        make_room(used_ + std::min<std::size_t>(out_.capacity() - used_, 4096));
    }

    // The bytes written so far.
    std::size_t size() const { return used_; }

    std::string take() {
        out_.resize(used_);
        return std::move(out_);
    }

private:
    // Room up to `size` bytes in all. It is not cleared: every byte is written before the
    // text is taken, so each fresh page of a large answer is touched once, by the text.
    void make_room(std::size_t size);

    std::string out_;
    std::size_t used_ = 0;
    static constexpr unsigned kCacheBits = 12;
    struct Slot {
        std::uint64_t bits = 0;
        char text[30];
        std::uint8_t size = 0;
        bool used = false;
    };
    std::vector<Slot> cache_;  // made at the first `repeated`
};

// ---- values from their codecs --------------------------------------------------------
// `write(w, value)` puts a value's compact text through the writer. Records (and the
// alternatives of tagged variants) are walked field by field from their tables: the keys'
// texts are made at compile time, and the room of each run of fields of bounded size
// (numbers, booleans, their optionals) is made once. Texts, lists and records make their own
// room; a value of any other type goes through its codec and the general writer.
//
// `write(w, value, custom)` first offers each value of unbounded size (a text, a list, a
// record, ...) to `custom.write(w, value)` where that call is well formed, so that a writer
// can leave a place of its own in the text (the analysis answer puts its map points there).
struct NoCustom {};

template <class T, class Custom>
void write(Writer& w, const T& value, Custom& custom);

namespace detail {

template <class T>
inline constexpr bool is_whole_v =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char32_t>;

// The most bytes a value of T takes, 0 when that is unbounded.
template <class T>
constexpr std::size_t room_of() {
    if constexpr (std::is_same_v<T, bool>) {
        return 5;
    } else if constexpr (is_whole_v<T>) {
        return 24;
    } else if constexpr (std::is_same_v<T, double>) {
        return 32;
    } else if constexpr (is_optional_v<T>) {
        constexpr std::size_t inner = room_of<typename T::value_type>();
        return inner == 0 ? 0 : std::max<std::size_t>(inner, 4);
    } else {
        return 0;
    }
}

// A bounded value, its room made already.
template <Digits D, class T>
void put_bounded(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        if (v) w.put("true", 4);
        else w.put("false", 5);
    } else if constexpr (is_whole_v<T>) {
        w.whole(v);
    } else if constexpr (std::is_same_v<T, double>) {
        if constexpr (D == Digits::decimal) w.decimal(v);
        else if constexpr (D == Digits::repeated) w.repeated(v);
        else w.number(v);
    } else {
        static_assert(is_optional_v<T>);
        if (v) put_bounded<D>(w, *v);
        else w.put("null", 4);
    }
}

// The text before a field's value: `{"key":` for the first of a record, `,"key":` for the
// others and for every field after a variant's tag (`Open` false).
template <class R, std::size_t I, bool Open = true>
constexpr auto key_text() {
    constexpr std::string_view key = std::get<I>(fields_of<R>.fields).key;
    std::array<char, key.size() + 4> out{};
    out[0] = I == 0 && Open ? '{' : ',';
    out[1] = '"';
    for (std::size_t i = 0; i < key.size(); ++i) out[2 + i] = key[i];
    out[key.size() + 2] = '"';
    out[key.size() + 3] = ':';
    return out;
}
template <class R, std::size_t I, bool Open = true>
inline constexpr auto key_text_v = key_text<R, I, Open>();

// Keys are plain: a quote, a backslash or a control character would need escaping.
constexpr bool plain_key(std::string_view key) {
    for (const char c : key) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

template <class R, std::size_t I>
using FieldAt = std::remove_cvref_t<decltype(std::get<I>(fields_of<R>.fields))>;

template <class R, std::size_t I>
constexpr std::size_t field_room() {
    using F = FieldAt<R, I>;
    if constexpr (!std::is_same_v<typename F::Member, typename F::Wire>) return 0;
    constexpr std::size_t value = room_of<typename F::Member>();
    return value == 0 ? 0 : key_text_v<R, I>.size() + value;
}

// The room of the run of bounded fields that starts at field I (with the closing brace when
// the run ends the record); 0 when field I is unbounded or inside a run.
template <class R, std::size_t I>
constexpr std::size_t run_room() {
    constexpr std::size_t n = std::tuple_size_v<decltype(fields_of<R>.fields)>;
    constexpr auto rooms = []<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<std::size_t, n>{field_room<R, K>()...};
    }(std::make_index_sequence<n>{});
    if (rooms[I] == 0 || (I > 0 && rooms[I - 1] != 0)) return 0;
    std::size_t sum = 0;
    std::size_t k = I;
    while (k < n && rooms[k] != 0) sum += rooms[k++];
    return k == n ? sum + 1 : sum;
}

template <class R, std::size_t I, bool Open, class Custom>
void write_field(Writer& w, const R& r, Custom& custom) {
    constexpr auto f = std::get<I>(fields_of<R>.fields);
    using F = decltype(f);
    // A constant of the function rather than of the program: its bytes are stored as
    // immediates, not loaded.
    constexpr auto key = key_text<R, I, Open>();
    static_assert(plain_key(f.key), "a key that needs escaping");
    static_assert(!(I == 0 && Open && f.when_present), "the first field is always written");
    const auto& v = r.*f.member;
    if constexpr (run_room<R, I>() != 0) w.ensure(run_room<R, I>());
    if constexpr (is_optional_v<typename F::Member>) {
        if (f.when_present && !v) return;
    }
    if constexpr (field_room<R, I>() != 0) {
        w.put(key.data(), key.size());
        put_bounded<f.digits>(w, v);
    } else {
        w.raw(std::string_view(key.data(), key.size()));
        if constexpr (std::is_same_v<typename F::Member, typename F::Wire>) {
            fast::write(w, v, custom);
        } else {
            fast::write(w, typename F::Wire(v), custom);
        }
    }
}

template <class R, class Custom>
void write_record(Writer& w, const R& r, Custom& custom) {
    constexpr std::size_t n = std::tuple_size_v<decltype(fields_of<R>.fields)>;
    if constexpr (fields_of<R>.array) {
        w.lit("[");
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == 0 ? void() : w.lit(","), fast::write(w, wire_value(r, std::get<I>(fields_of<R>.fields)), custom)),
             ...);
        }(std::make_index_sequence<n>{});
        w.lit("]");
    } else if constexpr (n == 0) {
        w.lit("{}");
    } else {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (write_field<R, I, true>(w, r, custom), ...);
        }(std::make_index_sequence<n>{});
        if constexpr (field_room<R, n - 1>() != 0) w.put("}", 1);
        else w.lit("}");
    }
}

// The fields of a record after a variant's tag, each with its comma.
template <class R, class Custom>
void write_after_tag(Writer& w, const R& r, Custom& custom) {
    constexpr std::size_t n = std::tuple_size_v<decltype(fields_of<R>.fields)>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (write_field<R, I, false>(w, r, custom), ...);
    }(std::make_index_sequence<n>{});
}

// `{"tag":"name"` and the alternative's fields, when the variant holds alternative I.
template <class T, std::size_t I, class V, class Custom>
void write_alternative(Writer& w, const V& v, Custom& custom) {
    if (v.index() != I) return;
    constexpr auto& table = variant_of<T>;
    const auto& alt = std::get<I>(table.alternatives);
    using Alt = std::remove_cvref_t<decltype(alt)>;
    w.lit("{");
    w.quoted(table.tag);
    w.lit(":");
    w.quoted(alt.tag);
    if constexpr (requires { alt.member; }) {
        write_after_tag(w, std::get<I>(v).*alt.member, custom);
    } else if constexpr (HasFields<typename Alt::Type>) {
        write_after_tag(w, std::get<I>(v), custom);
    }
    w.lit("}");
}

template <class T, class Custom>
void write_variant(Writer& w, const T& value, Custom& custom) {
    constexpr auto& table = variant_of<T>;
    const auto& v = table.variant_of(value);
    constexpr std::size_t n = std::tuple_size_v<decltype(table.alternatives)>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (write_alternative<T, I>(w, v, custom), ...);
    }(std::make_index_sequence<n>{});
}

// The quoted texts of an enumeration's values in their table's order, made once.
template <class E>
const std::array<std::string, names_of<E>.values.size()>& quoted_names() {
    static const auto texts = [] {
        std::array<std::string, names_of<E>.values.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = write_compact(Codec<E>::write(names_of<E>.values[i]));
        return out;
    }();
    return texts;
}

// True when the table lists the values 0, 1, 2, ... in order, so that a value is its place.
template <class E>
constexpr bool dense_names() {
    for (std::size_t i = 0; i < names_of<E>.values.size(); ++i) {
        if (static_cast<std::size_t>(names_of<E>.values[i]) != i) return false;
    }
    return true;
}

// The quoted text of a value, nullptr for a value the table does not list.
template <class E>
const std::string* quoted_name(E v) {
    const auto& texts = quoted_names<E>();
    if constexpr (dense_names<E>()) {
        const auto i = static_cast<std::size_t>(v);
        return i < texts.size() ? &texts[i] : nullptr;
    } else {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (names_of<E>.values[i] == v) return &texts[i];
        }
        return nullptr;
    }
}

}  // namespace detail

template <class T, class Custom>
void write(Writer& w, const T& value, Custom& custom) {
    constexpr std::size_t room = detail::room_of<T>();
    if constexpr (room != 0) {
        w.ensure(room);
        detail::put_bounded<Digits::shortest>(w, value);
    } else if constexpr (requires { custom.write(w, value); }) {
        custom.write(w, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.quoted(value);
    } else if constexpr (is_vector_v<T> || is_array_v<T>) {
        w.lit("[");
        bool first = true;
        for (const auto& item : value) {
            if (!first) w.lit(",");
            first = false;
            fast::write(w, item, custom);
        }
        w.lit("]");
    } else if constexpr (is_pair_v<T>) {
        w.lit("[");
        fast::write(w, value.first, custom);
        w.lit(",");
        fast::write(w, value.second, custom);
        w.lit("]");
    } else if constexpr (HasFields<T>) {
        detail::write_record(w, value, custom);
    } else if constexpr (HasVariant<T>) {
        detail::write_variant(w, value, custom);
    } else if constexpr (HasNames<T>) {
        if (const std::string* text = detail::quoted_name(value)) w.raw(*text);
        else w.value(Codec<T>::write(value));
    } else {
        w.value(Codec<T>::write(value));
    }
}

template <class T>
void write(Writer& w, const T& value) {
    NoCustom none;
    fast::write(w, value, none);
}

}  // namespace gas_core::json::fast
