// A quick reader for the store's record files.
//
// Listing a store reads every site and survey record, and the general JSON parser spends
// most of that time in its lexer. This reader handles plain, well-formed JSON directly into
// the same `json::Json` value; whenever anything is unusual (a syntax error, a repeated key,
// a number out of range, deep nesting, a large object, invalid UTF-8) it gives up and the
// general parser reads the text instead, so results and error messages are exactly those of
// `json::parse`.

#include <gas_core/store.hpp>
#include <gas_core/text.hpp>

#include <charconv>
#include <cstring>

namespace gas_core::store {

namespace {

class QuickReader {
public:
    explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool document(json::Json& out) {
        skip_space();
        if (!value(out, 0)) return false;
        skip_space();
        return p_ == end_;
    }

private:
    static constexpr int kMaxDepth = 128;
    static constexpr std::size_t kMaxKeys = 64;  // duplicate tests are linear in the keys

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    bool value(json::Json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            default: return number(out);
        }
    }

    bool object(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;
        out = json::Json::object();
        // Keys are held in a vector whose entries cannot be moved (their keys are const),
        // so growing it copies every key: make room for a whole record at once.
        out.get_ref<json::Json::object_t&>().reserve(16);
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        while (true) {
            skip_space();
            if (p_ == end_ || *p_ != '"') return false;
            std::string key;
            if (!string(key)) return false;
            skip_space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skip_space();
            json::Json item;
            if (!value(item, depth)) return false;
            if (out.size() >= kMaxKeys) return false;
            if (!out.get_ref<json::Json::object_t&>().emplace(std::move(key), std::move(item)).second) return false;
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') return false;
            ++p_;
            return true;
        }
    }

    bool array(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;
        out = json::Json::array();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            skip_space();
            json::Json item;
            if (!value(item, depth)) return false;
            out.push_back(std::move(item));
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') return false;
            ++p_;
            return true;
        }
    }

    bool hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool string(std::string& out) {
        ++p_;  // the opening quote
        while (true) {
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) return false;
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            if (*p_ != '\\') return false;  // an unescaped control character
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!hex4(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(out, static_cast<char32_t>(unit));
                    break;
                }
                default: return false;
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(json::Json& out) {
        const char* start = p_;
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        if (*p_ == '0') ++p_;
        else while (p_ != end_ && digit(*p_)) ++p_;
        bool integer = true;
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (integer && negative) {
            std::int64_t v = 0;
            auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc{} || r.ptr != p_) return false;
            out = v;
        } else if (integer) {
            std::uint64_t v = 0;
            auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc{} || r.ptr != p_) return false;
            out = v;
        } else {
            double v = 0;
            auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc{} || r.ptr != p_) return false;
            out = v;
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

json::Read<json::Json> parse_record_json(std::string_view text, bool known_valid_utf8) {
    // The quick reader takes the bytes of strings as they are: invalid UTF-8 is left to the
    // general parser, which refuses it with its own message.
    json::Json out;
    if (!text.starts_with("\xEF\xBB\xBF") && (known_valid_utf8 || text::is_valid_utf8(text)) &&
        QuickReader(text).document(out)) {
        return out;
    }
    return json::parse(text);
}

}  // namespace gas_core::store
