/*
 * Turns JSON text into Json values and back, and converts between Json and C++ values such as
 * numbers, dates and paths. Text enters through parse, which is stricter than the library's
 * parser; a Codec then takes one Json value and returns either the C++ value or a message built by
 * the error helpers. RecordReader finds the fields of a record given as an object or as an array
 * in key order. Output runs through one recursive writer, so the indented and compact forms differ
 * just in white space.
 */
#include <gas_core/base/json.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/json_fast.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace gas_core::json {

namespace {

// Thrown from the parser callback to stop at a repeated key; caught in `parse`.
struct DuplicateKey {
    std::string key;
};

}  // namespace

Read<Json> parse(std::string_view text) {
    // The parser takes a NUL byte for the end of its input, which would let "{...}\0junk"
    // read as the object alone. The whole text is the value: a NUL is never part of it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        // The text before the NUL is parsed first, so an error there, which comes earlier in the
        // text, is the one reported. It holds no NUL itself, so the recursion is one level deep.
        auto head = parse(text.substr(0, nul));
        if (!head) return head;
        const std::string_view before = text.substr(0, nul);
        const auto line = 1 + std::count(before.begin(), before.end(), '\n');
        const auto last_break = before.rfind('\n');
        const auto column = nul - (last_break == std::string_view::npos ? 0 : last_break + 1) + 1;
        return std::unexpected(fmt::format(
            "[json.exception.parse_error.101] parse error at line {}, column {}: syntax error while parsing value - "
            "unexpected NUL character; expected end of input",
            line, column));
    }
    // One key set per open object; arrays push nothing since their events carry no keys.
    std::vector<std::set<std::string>> open_objects;
    auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key: {
                auto key = parsed.get<std::string>();
                // insert gives false in second when the innermost object already has the key.
                // {"a":{"a":1}} passes, since each object has its own set, while {"a":1,"a":2}
                // throws.
                if (!open_objects.empty() && !open_objects.back().insert(key).second) {
                    throw DuplicateKey{std::move(key)};
                }
                break;
            }
            default: break;
        }
        return true;
    };
    // The parser would skip a UTF-8 byte-order mark silently; it is not JSON, so refuse it.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(
            std::string("[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
                        "parsing value - invalid literal; last read: '<U+FEFF>'"));
    }
    // The DuplicateKey thrown by the callback unwinds through the library's parser and ends here,
    // as do the library's own errors, among them the one for a number too large for a double, such
    // as 1e999.
    try {
        return Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
    } catch (const DuplicateKey& d) {
        return std::unexpected(duplicate_field(d.key));
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

namespace {

// The parser's own serializer lays the values out; only floats take the shortest form of
// `fast::write_shortest` (the serializer's may be a digit longer). `indent` < 0 is compact.
void write_value(std::string& out, const Json& value, int indent, int level) {
    // Only called with indent >= 0; the cast would turn a negative indent into a huge count.
    const auto line = [&](int depth) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
    };
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                if (indent >= 0) line(level + 1);
                // The key goes through the library to get its quotes and escapes. With replace,
                // bytes that are not UTF-8 become U+FFFD, where the default handler would throw.
                out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += indent >= 0 ? ": " : ":";
                write_value(out, item, indent, level + 1);
            }
            if (indent >= 0) line(level);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const Json& item : value) {
                if (!first) out += ',';
                first = false;
                if (indent >= 0) line(level + 1);
                write_value(out, item, indent, level + 1);
            }
            if (indent >= 0) line(level);
            out += ']';
            return;
        }
        case Json::value_t::number_float: {
            // The longest text is 24 characters: a sign, 17 digits, a point and an exponent such
            // as e-308. NaN and the infinities come out as null.
            char text[32];
            out.append(text, fast::write_number(text, value.get<double>()));
            return;
        }
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); return;
    }
}

}  // namespace

// Two spaces a level: {"a":[1]} takes five lines, with the 1 indented by four spaces.
std::string write_stored(const Json& value) {
    std::string out;
    write_value(out, value, 2, 0);
    return out;
}

std::string write_compact(const Json& value) {
    std::string out;
    write_value(out, value, -1, 0);
    return out;
}

// Arrays and objects are named by kind alone, so the message does not grow with their content; a
// string is shown whole.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string:
            return fmt::format("string {}", value.dump(-1, ' ', false, Json::error_handler_t::replace));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

// One name gives "expected a", two give "expected one of a or b", three give "expected one of a,
// b, or c", with each name in backquotes. An empty list has a message of its own.
std::string unknown_variant(std::string_view got, std::span<const std::string_view> expected) {
    std::string list;
    std::size_t i = 0;
    for (auto name : expected) {
        if (i > 0) list += (i + 1 == expected.size()) ? (expected.size() == 2 ? " or " : ", or ") : ", ";
        list += fmt::format("`{}`", name);
        ++i;
    }
    if (expected.size() == 0) return fmt::format("unknown variant `{}`, there are no variants", got);
    return fmt::format("unknown variant `{}`, expected {}{}", got, expected.size() == 1 ? "" : "one of ", list);
}

// ---- primitive codecs ----------------------------------------------------------------

Read<bool> Codec<bool>::read(const Json& j) {
    if (!j.is_boolean()) return std::unexpected(invalid_type(j, "a boolean"));
    return j.get<bool>();
}

Read<std::string> Codec<std::string>::read(const Json& j) {
    if (!j.is_string()) return std::unexpected(invalid_type(j, "a string"));
    return j.get<std::string>();
}

Json Codec<double>::write(double v) {
    // JSON has no NaN or infinity, so these are stored as null, which read below refuses as not a
    // number.
    if (!std::isfinite(v)) return nullptr;
    return v;
}

Read<double> Codec<double>::read(const Json& j) {
    if (!j.is_number()) return std::unexpected(invalid_type(j, "f64"));
    return j.get<double>();
}

Json Codec<float>::write(float v) {
    if (!std::isfinite(v)) return nullptr;
    char text[32];
    // A plain cast to double would store 0.1f as 0.10000000149011612. Writing the float's shortest
    // text, "0.1", and reading that as a double stores 0.1 instead.
    const auto written = std::to_chars(text, text + sizeof text, v);
    double widened = 0.0;
    std::from_chars(text, written.ptr, widened);
    return widened;
}

Read<float> Codec<float>::read(const Json& j) {
    if (!j.is_number()) return std::unexpected(invalid_type(j, "f32"));
    return static_cast<float>(j.get<double>());
}

namespace {

// Range check shared by the integer codecs; name goes into the message. 300 read as u8 is an
// invalid value, while 1.0 is an invalid type, since a float is refused even when it is whole.
template <class T>
Read<T> read_integer(const Json& j, std::string_view name) {
    // This test has to come first: is_number_integer is true for unsigned values as well, and
    // reading one above the int64 range as int64 would change it.
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::unexpected(invalid_value(j, name));
        }
        return static_cast<T>(v);
    }
    if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                return std::unexpected(invalid_value(j, name));
            }
        } else {
            // The sign is tested before the cast, which would turn -1 into 2^64 - 1; for u64 that
            // would pass the upper limit.
            if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
                return std::unexpected(invalid_value(j, name));
            }
        }
        return static_cast<T>(v);
    }
    return std::unexpected(invalid_type(j, name));
}

}  // namespace

Read<std::int32_t> Codec<std::int32_t>::read(const Json& j) { return read_integer<std::int32_t>(j, "i32"); }
Read<std::int64_t> Codec<std::int64_t>::read(const Json& j) { return read_integer<std::int64_t>(j, "i64"); }
Read<std::uint32_t> Codec<std::uint32_t>::read(const Json& j) { return read_integer<std::uint32_t>(j, "u32"); }
Read<std::uint64_t> Codec<std::uint64_t>::read(const Json& j) { return read_integer<std::uint64_t>(j, "u64"); }
Read<std::uint8_t> Codec<std::uint8_t>::read(const Json& j) { return read_integer<std::uint8_t>(j, "u8"); }

// ---- times ---------------------------------------------------------------------------
Read<Instant> Codec<Instant>::read(const Json& j) {
    if (!j.is_string()) return std::unexpected(invalid_type(j, "a formatted date and time string"));
    auto t = parse_rfc3339(j.get_ref<const std::string&>());
    if (!t) return std::unexpected(std::string("input contains invalid characters"));
    return *t;
}

namespace {

// Why a text is not a "YYYY-MM-DD" date: a wrong character, too short, too long, or the right
// shape with a month or day that does not exist.
std::string date_text_error(std::string_view s) {
    // A 0 in the shape stands for any digit. The characters are checked before the length, so
    // 2024-1-05 fails on the dash at index 6 as invalid characters, 2024-01 is a premature end,
    // and 2024-02-30 has the right shape and is out of range.
    constexpr std::string_view kShape = "0000-00-00";
    for (std::size_t i = 0; i < s.size() && i < kShape.size(); ++i) {
        const bool ok = kShape[i] == '-' ? s[i] == '-' : (s[i] >= '0' && s[i] <= '9');
        if (!ok) return "input contains invalid characters";
    }
    if (s.size() < kShape.size()) return "premature end of input";
    if (s.size() > kShape.size()) return "trailing input";
    return "input is out of range";
}

}  // namespace

Read<Date> Codec<Date>::read(const Json& j) {
    if (!j.is_string()) return std::unexpected(invalid_type(j, "a formatted date string"));
    const auto& text = j.get_ref<const std::string&>();
    auto d = parse_date(text);
    // date_text_error must see only texts that parse_date refused: it would call a good date out
    // of range as well.
    if (!d) return std::unexpected(date_text_error(text));
    return *d;
}

// ---- paths ---------------------------------------------------------------------------

Json Codec<std::filesystem::path>::write(const std::filesystem::path& p) { return files::path_utf8(p); }

Read<std::filesystem::path> Codec<std::filesystem::path>::read(const Json& j) {
    auto text = Codec<std::string>::read(j);
    if (!text) return std::unexpected(std::move(text).error());
    return files::path_from_utf8(*text);
}

// ---- records -------------------------------------------------------------------------

Read<RecordReader> RecordReader::open(const Json& value, std::string_view record_name,
                                      std::span<const std::string_view> keys) {
    std::string expected = fmt::format("struct {}", record_name);
    if (!value.is_object() && !value.is_array()) return std::unexpected(invalid_type(value, expected));
    // A shorter array is let through here; find returns nullptr for the fields it lacks. Unknown
    // keys of an object are not looked at.
    if (value.is_array() && value.size() > keys.size()) {
        return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    RecordReader reader;
    // The reader keeps a pointer to the caller's value, which has to outlive the reader and the
    // pointers that find returns.
    reader.value_ = &value;
    reader.record_name_ = std::string(record_name);
    reader.keys_.assign(keys.begin(), keys.end());
    return reader;
}

// An object is searched by name; in an array the key's place in keys_ is the index. With keys a
// and b, the array [7] gives 7 for a and nullptr for b. A field holding a JSON null is found, not
// nullptr.
const Json* RecordReader::find(std::string_view key) const {
    if (value_->is_object()) {
        auto it = value_->find(std::string(key));
        return it == value_->end() ? nullptr : &*it;
    }
    auto pos = std::find(keys_.begin(), keys_.end(), key);
    if (pos == keys_.end()) return nullptr;
    auto index = static_cast<std::size_t>(pos - keys_.begin());
    return index < value_->size() ? &(*value_)[index] : nullptr;
}

// For an array the length is to blame, not a name: [7] for a record P with two keys gives "invalid
// length 1, expected struct P with 2 elements".
std::string RecordReader::missing(std::string_view key) const {
    if (value_->is_array()) {
        return invalid_length(value_->size(), fmt::format("struct {} with {} elements", record_name_, keys_.size()));
    }
    return missing_field(key);
}

}  // namespace gas_core::json
