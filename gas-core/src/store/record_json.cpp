// A quick reader for the store's record files.
//
// Listing a store reads every site and survey record, and the general JSON parser spends
// most of that time in its lexer. This reader handles plain, well-formed JSON directly into
// the same `json::Json` value; whenever anything is unusual (a syntax error, a repeated key,
// a number out of range, deep nesting, a large object, invalid UTF-8) it gives up and the
// general parser reads the text instead, so results and error messages are exactly those of
// `json::parse`.

#include <gas_core/store/record_files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/base/text.hpp>

#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gas_core::store {

namespace {

// The members of the object that starts at the next '{' (after blanks), each value read by
// `member(key)`, or the items of the array at the next '[', each read by `item()`. False as
// soon as a reader gives up or the text is no such object or array.
template <class Member>
bool read_object(json::fast::Cursor& in, Member&& member) {
    in.skip_space();
    if (!in.take('{')) return false;
    in.skip_space();
    if (in.take('}')) return true;
    while (true) {
        in.skip_space();
        if (!in.next_is('"')) return false;
        std::string key;
        if (!in.string(key)) return false;
        in.skip_space();
        if (!in.take(':')) return false;
        in.skip_space();
        if (!member(key)) return false;
        in.skip_space();
        if (in.take(',')) continue;
        return in.take('}');
    }
}

template <class Item>
bool read_array(json::fast::Cursor& in, Item&& item) {
    in.skip_space();
    if (!in.take('[')) return false;
    in.skip_space();
    if (in.take(']')) return true;
    while (true) {
        in.skip_space();
        if (!item()) return false;
        in.skip_space();
        if (in.take(',')) continue;
        return in.take(']');
    }
}

// A whole JSON value into a `json::Json`, or false to leave the text to the general parser.
class QuickReader {
public:
    explicit QuickReader(json::fast::Cursor& in) : in_(in) {}

    bool document(json::Json& out) {
        in_.skip_space();
        if (!value(out, 0)) return false;
        in_.skip_space();
        return in_.at_end();
    }

    static constexpr int kMaxDepth = 128;
    static constexpr std::size_t kMaxKeys = 64;  // duplicate tests are linear in the keys

    bool value(json::Json& out, int depth) {
        if (in_.at_end()) return false;
        switch (*in_.position()) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!in_.string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': out = true; return in_.literal("true");
            case 'f': out = false; return in_.literal("false");
            case 'n': out = nullptr; return in_.literal("null");
            default: return in_.number(out);
        }
    }

private:
    bool object(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        out = json::Json::object();
        // Keys are held in a vector whose entries cannot be moved (their keys are const),
        // so growing it copies every key: make room for a whole record at once.
        auto& members = out.get_ref<json::Json::object_t&>();
        members.reserve(16);
        return read_object(in_, [&](std::string& key) {
            json::Json item;
            if (!value(item, depth)) return false;
            if (members.size() >= kMaxKeys) return false;
            return members.emplace(key, std::move(item)).second;
        });
    }

    bool array(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        out = json::Json::array();
        return read_array(in_, [&] {
            json::Json item;
            if (!value(item, depth)) return false;
            out.push_back(std::move(item));
            return true;
        });
    }

    json::fast::Cursor& in_;
};

// Typed readers for the two records a store listing reads by the thousand, driven by their
// field tables. They take only the exact form the store writes (an object of known keys, each
// once, with values of the right kind) and answer none for anything else, which then goes the
// general way: text to JSON value to record codec. A none is never an error by itself.
class TypedReader {
public:
    explicit TypedReader(std::string_view text) : in_(text) {}

    // Reads `{ "key": value, ... }`: `field(key)` reads the value and answers false to give
    // up (also for a key it does not know). Keys are told apart by `field`'s own bit mask.
    template <class Field>
    bool object(Field&& field) {
        return read_object(in_, field);
    }

    template <class Item>
    bool array(Item&& item) {
        return read_array(in_, item);
    }

    bool text(std::string& out) {
        if (!in_.next_is('"')) return false;
        out.clear();
        return in_.string(out);
    }

    bool date(Date& out) {
        std::string t;
        if (!text(t)) return false;
        auto d = parse_date(t);
        if (!d) return false;
        out = *d;
        return true;
    }

    bool instant(Instant& out) {
        std::string t;
        if (!text(t)) return false;
        auto i = parse_rfc3339(t);
        if (!i) return false;
        out = *i;
        return true;
    }

    // Any other record: through a JSON value and its codec.
    template <class T>
    bool record(T& out) {
        json::Json value;
        if (!QuickReader(in_).value(value, 1)) return false;
        auto read = json::Codec<T>::read(value);
        if (!read) return false;
        out = std::move(*read);
        return true;
    }

    // A single JSON value read by the codec of T (numbers, null, booleans: no allocation).
    template <class T>
    bool scalar(T& out) {
        json::Json value;
        if (!QuickReader(in_).value(value, 1) || value.is_structured()) return false;
        auto read = json::Codec<T>::read(value);
        if (!read) return false;
        out = std::move(*read);
        return true;
    }

    bool end() {
        in_.skip_space();
        return in_.at_end();
    }

    const char* position() const { return in_.position(); }
    void rewind(const char* to) { in_.rewind(to); }

private:
    json::fast::Cursor in_;
};

// Marks key `bit` as seen; false when it was seen already.
bool first_time(std::uint64_t& seen, std::size_t bit) {
    if (seen & (std::uint64_t{1} << bit)) return false;
    seen |= std::uint64_t{1} << bit;
    return true;
}

template <class T>
bool quick(TypedReader& r, T& out);
template <class R, class T, class W>
bool quick_field(TypedReader& r, R& out, const json::Field<R, T, W>& f);
template <std::size_t I, class T>
bool take_bare(T& out);

// A record by its field table: each key once, every required key present.
template <class R>
bool quick_fields(TypedReader& r, R& out) {
    constexpr auto& table = json::fields_of<R>;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(table.fields)>>;
    static_assert(n <= 64);
    constexpr std::uint64_t required = std::apply(
        [](const auto&... f) {
            std::uint64_t mask = 0, bit = 1;
            ((mask |= f.required ? bit : 0, bit <<= 1), ...);
            return mask;
        },
        table.fields);
    std::uint64_t seen = 0;
    const bool ok = r.object([&](const std::string& key) {
        bool found = false;
        bool good = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((std::get<I>(table.fields).key == key &&
                    (found = true, good = first_time(seen, I) && quick_field(r, out, std::get<I>(table.fields)))) ||
                   ...);
        }(std::make_index_sequence<n>{});
        return found && good;
    });
    return ok && (seen & required) == required;
}

template <class R, class T, class W>
bool quick_field(TypedReader& r, R& out, const json::Field<R, T, W>& f) {
    if constexpr (std::is_same_v<T, W>) {
        return quick(r, out.*f.member);
    } else {
        W wire(out.*f.member);
        if (!quick(r, wire)) return false;
        out.*f.member = static_cast<T>(wire);
        return true;
    }
}

// A variant only when it is an alternative without fields, written as the tag alone; any
// other is left to its codec.
template <class T>
bool quick_tag(TypedReader& r, T& out) {
    constexpr auto& table = json::variant_of<T>;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(table.alternatives)>>;
    std::string tag;
    bool seen = false;
    const bool ok = r.object([&](const std::string& key) {
        if (key != table.tag || seen) return false;
        seen = true;
        return r.text(tag);
    });
    if (!ok || !seen) return false;
    bool found = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::get<I>(table.alternatives).tag == tag && (found = take_bare<I>(out))) || ...);
    }(std::make_index_sequence<n>{});
    return found;
}

template <std::size_t I, class T>
bool take_bare(T& out) {
    constexpr auto& table = json::variant_of<T>;
    using Alt = std::remove_cvref_t<decltype(std::get<I>(table.alternatives))>;
    using A = typename Alt::Type;
    if constexpr (requires { std::get<I>(table.alternatives).member; } || json::HasFields<A>) {
        return false;
    } else {
        if constexpr (std::is_null_pointer_v<std::remove_cvref_t<decltype(table.path)>>) {
            out.template emplace<I>();
        } else {
            (out.*table.path).template emplace<I>();
        }
        return true;
    }
}

template <class T>
inline constexpr bool is_scalar_v = std::is_arithmetic_v<T>;
template <class T>
inline constexpr bool is_scalar_v<std::optional<T>> = std::is_arithmetic_v<T>;

// One value in the exact form the store writes it: texts, dates and times, lists, records by
// their tables and bare tags straight from the text, numbers and the like through their codec
// (without allocation), anything else through a JSON value and its codec. False gives up.
template <class T>
bool quick(TypedReader& r, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        return r.text(out);
    } else if constexpr (std::is_same_v<T, Date>) {
        return r.date(out);
    } else if constexpr (std::is_same_v<T, Instant>) {
        return r.instant(out);
    } else if constexpr (is_scalar_v<T>) {
        return r.scalar(out);
    } else if constexpr (json::is_vector_v<T>) {
        return r.array([&] {
            typename T::value_type item;
            if (!quick(r, item)) return false;
            out.push_back(std::move(item));
            return true;
        });
    } else if constexpr (json::HasFields<T>) {
        return quick_fields(r, out);
    } else if constexpr (json::HasVariant<T>) {
        const char* start = r.position();
        if (quick_tag(r, out)) return true;
        r.rewind(start);
        return r.record(out);
    } else {
        return r.record(out);
    }
}

// A whole record text in the store's form, or none.
template <class R>
std::optional<R> quick_text(std::string_view text) {
    TypedReader r(text);
    R out;
    if (!quick_fields(r, out) || !r.end()) return std::nullopt;
    return out;
}

}  // namespace

template <>
std::optional<Survey> quick_record<Survey>(std::string_view text) {
    return quick_text<Survey>(text);
}

template <>
std::optional<SiteObject> quick_record<SiteObject>(std::string_view text) {
    return quick_text<SiteObject>(text);
}

json::Read<json::Json> parse_record_json(std::string_view text, bool known_valid_utf8) {
    // The quick reader takes the bytes of strings as they are: invalid UTF-8 is left to the
    // general parser, which refuses it with its own message.
    json::Json out;
    json::fast::Cursor in(text);
    if (!text.starts_with("\xEF\xBB\xBF") && (known_valid_utf8 || text::is_valid_utf8(text)) &&
        QuickReader(in).document(out)) {
        return out;
    }
    return json::parse(text);
}

}  // namespace gas_core::store
