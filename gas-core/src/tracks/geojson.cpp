// GeoJSON reader: geometries, features and collections to lines and points.
//
// Large route files are parsed by a compact reader of our own into a flat tree (numbers and
// strings referenced in place) and walked there; the shared JSON parser is the reference.
// The compact reader accepts only text the shared parser accepts with the same values and
// hands anything else (syntax errors, repeated keys, surrogate escapes) to the shared parser,
// which then gives its own answer and message.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/readers.hpp>

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <deque>
#include <set>
#include <limits>

namespace gas_core::tracks::geojson {

namespace {

// Finds the first place where arrays and objects nest deeper than kMaxDepth, skipping
// strings. Returns (line, column) of the opening bracket that goes too deep, 1-based.
std::optional<std::pair<std::size_t, std::size_t>> too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        if (in_string) {
            if (c == '\\') {
                ++i;
                ++column;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxDepth) return std::pair{line, column};
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

// ---- the walk, over either tree ------------------------------------------------------

// Json view for the walk.
struct JsonView {
    const json::Json* v;
    bool is_array() const { return v->is_array(); }
    bool is_number() const { return v->is_number(); }
    double number() const { return v->get<double>(); }
    bool is_string_equal(std::string_view s) const { return v->is_string() && v->get_ref<const std::string&>() == s; }
    const std::string* string() const { return v->is_string() ? &v->get_ref<const std::string&>() : nullptr; }
    std::size_t size() const { return v->is_array() ? v->size() : 0; }
    JsonView at(std::size_t i) const { return {&(*v)[i]}; }
    template <class F>
    void each(F&& f) const {
        for (const auto& item : *v) f(JsonView{&item});
    }
    std::optional<JsonView> member(const char* key) const {
        if (!v->is_object()) return std::nullopt;
        auto it = v->find(key);
        if (it == v->end()) return std::nullopt;
        return JsonView{&*it};
    }
};

template <class V>
std::optional<RawPair> position(const V& v) {
    if (!v.is_array() || v.size() < 2) return std::nullopt;
    const V x = v.at(0), y = v.at(1);
    if (!x.is_number() || !y.is_number()) return std::nullopt;
    return RawPair{x.number(), y.number()};
}

template <class V>
std::vector<RawPair> line_of(const V& v) {
    std::vector<RawPair> line;
    if (!v.is_array()) return line;
    line.reserve(v.size());
    v.each([&](const V& p) {
        if (auto pos = position(p)) line.push_back(*pos);
    });
    return line;
}

template <class V>
void lines_of(const std::optional<V>& v, Raw& out) {
    if (!v || !v->is_array()) return;
    v->each([&](const V& part) { out.lines.push_back(line_of(part)); });
}

template <class V>
void walk_any(const V& value, Raw& out) {
    std::optional<V> v = value;
    while (v) {
        const auto type = v->member("type");
        if (!type) return;
        const std::string* tp = type->string();
        if (!tp) return;
        const std::string_view t = *tp;
        const auto coords = v->member("coordinates");
        if (t == "Feature") {
            v = v->member("geometry");
            continue;
        }
        if (t == "Point") {
            if (coords) {
                if (auto p = position(*coords)) out.points.push_back(*p);
            }
        } else if (t == "MultiPoint") {
            if (coords && coords->is_array()) {
                coords->each([&](const V& p) {
                    if (auto pos = position(p)) out.points.push_back(*pos);
                });
            }
        } else if (t == "LineString") {
            out.lines.push_back(coords ? line_of(*coords) : std::vector<RawPair>{});
        } else if (t == "MultiLineString" || t == "Polygon") {
            lines_of(coords, out);
        } else if (t == "MultiPolygon") {
            if (coords && coords->is_array()) {
                coords->each([&](const V& polygon) {
                    if (polygon.is_array()) lines_of(std::optional<V>(polygon), out);
                });
            }
        } else if (t == "FeatureCollection" || t == "GeometryCollection") {
            const auto items = v->member(t == "FeatureCollection" ? "features" : "geometries");
            if (items && items->is_array()) items->each([&](const V& item) { walk_any(item, out); });
        }
        return;
    }
}

// ---- the compact reader --------------------------------------------------------------

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct Node {
    Kind kind = Kind::Null;
    std::uint32_t count = 0;       // children of an array or object
    std::uint32_t next = 0;        // index of the next sibling, 0 when last
    std::uint32_t first = 0;       // first child (arrays, objects)
    std::uint32_t key = 0;         // index into `strings` of this node's key, as a member
    std::uint32_t text = 0;        // index into `strings` (strings)
    double number = 0;
};

class Tree {
public:
    std::vector<Node> nodes;
    std::deque<std::string> strings;  // decoded strings and keys
};

// Parses strict JSON into a Tree; nullopt means "not sure": let the shared parser decide.
class Compact {
public:
    explicit Compact(std::string_view text) : s_(text) {}

    std::optional<Tree> run() {
        tree_.nodes.reserve(s_.size() / 8 + 16);
        tree_.strings.emplace_back();  // index 0: no key
        skip_space();
        if (!value(0)) return std::nullopt;
        skip_space();
        if (pos_ != s_.size()) return std::nullopt;
        return std::move(tree_);
    }

private:
    void skip_space() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A string at pos_ (the opening quote); appends its decoded text to `strings`.
    std::optional<std::uint32_t> string() {
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) return std::nullopt;
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                break;
            }
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                const std::size_t start = pos_;
                while (pos_ < s_.size()) {
                    const auto d = static_cast<unsigned char>(s_[pos_]);
                    if (d == '"' || d == '\\' || d < 0x20) break;
                    ++pos_;
                }
                out.append(s_.substr(start, pos_ - start));
                continue;
            }
            if (pos_ + 1 >= s_.size()) return std::nullopt;
            const char e = s_[pos_ + 1];
            pos_ += 2;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    if (pos_ + 4 > s_.size()) return std::nullopt;
                    int cp = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex(s_[pos_ + k]);
                        if (h < 0) return std::nullopt;
                        cp = cp * 16 + h;
                    }
                    pos_ += 4;
                    if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;  // pairs: shared parser
                    if (cp < 0x80) {
                        out.push_back(static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    }
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        tree_.strings.push_back(std::move(out));
        return static_cast<std::uint32_t>(tree_.strings.size() - 1);
    }

    // A number in JSON's grammar; integers are read as integers first, as the shared
    // parser does, so "-0" is a zero without sign.
    std::optional<double> number() {
        const std::size_t start = pos_;
        auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (!digit()) return std::nullopt;
        if (s_[pos_] == '0') {
            ++pos_;
        } else {
            while (digit()) ++pos_;
        }
        bool integer = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (!digit()) return std::nullopt;
            while (digit()) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digit()) return std::nullopt;
            while (digit()) ++pos_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (integer) {
            if (*first == '-') {
                std::int64_t v = 0;
                auto [p, ec] = std::from_chars(first, last, v);
                if (ec == std::errc() && p == last) return static_cast<double>(v);
            } else {
                std::uint64_t v = 0;
                auto [p, ec] = std::from_chars(first, last, v);
                if (ec == std::errc() && p == last) return static_cast<double>(v);
            }
        }
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        if (ec != std::errc() || p != last) return std::nullopt;  // out of range: shared parser
        return d;
    }

    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    enum class Next { More, Done, Bad };
    // After an item of an object or array: a comma (more items), the closer, or anything else.
    Next after_item(char closer) {
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
            ++pos_;
            return Next::More;
        }
        if (pos_ < s_.size() && s_[pos_] == closer) {
            ++pos_;
            return Next::Done;
        }
        return Next::Bad;
    }

    // Parses one value into a new node; returns false when unsure.
    bool value(std::uint32_t key) {
        if (pos_ >= s_.size()) return false;
        const auto index = static_cast<std::uint32_t>(tree_.nodes.size());
        tree_.nodes.push_back(Node{});
        tree_.nodes[index].key = key;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            tree_.nodes[index].kind = Kind::Object;
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            std::vector<std::uint32_t> keys;
            std::set<std::string_view> many;
            auto key_text = [this](std::uint32_t k) { return std::string_view(tree_.strings[k]); };
            std::uint32_t prev = 0;
            while (true) {
                skip_space();
                if (pos_ >= s_.size() || s_[pos_] != '"') return false;
                auto k = string();
                if (!k) return false;
                // A repeated key: the shared parser's answer.
                if (keys.size() < 32) {
                    for (auto other : keys)
                        if (tree_.strings[other] == tree_.strings[*k]) return false;
                    keys.push_back(*k);
                    if (keys.size() == 32)
                        for (auto k2 : keys) many.insert(key_text(k2));
                } else if (!many.insert(tree_.strings[*k]).second) {
                    return false;
                }
                skip_space();
                if (pos_ >= s_.size() || s_[pos_] != ':') return false;
                ++pos_;
                skip_space();
                const auto child = static_cast<std::uint32_t>(tree_.nodes.size());
                if (!value(*k)) return false;
                link(index, prev, child);
                prev = child;
                const Next next = after_item('}');
                if (next == Next::More) continue;
                return next == Next::Done;
            }
        }
        if (c == '[') {
            ++pos_;
            tree_.nodes[index].kind = Kind::Array;
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            std::uint32_t prev = 0;
            while (true) {
                skip_space();
                const auto child = static_cast<std::uint32_t>(tree_.nodes.size());
                if (!value(0)) return false;
                link(index, prev, child);
                prev = child;
                const Next next = after_item(']');
                if (next == Next::More) continue;
                return next == Next::Done;
            }
        }
        if (c == '"') {
            auto t = string();
            if (!t) return false;
            tree_.nodes[index].kind = Kind::String;
            tree_.nodes[index].text = *t;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            auto n = number();
            if (!n) return false;
            tree_.nodes[index].kind = Kind::Number;
            tree_.nodes[index].number = *n;
            return true;
        }
        if (literal("true") || literal("false")) {
            tree_.nodes[index].kind = Kind::Bool;
            return true;
        }
        if (literal("null")) return true;
        return false;
    }

    void link(std::uint32_t parent, std::uint32_t prev, std::uint32_t child) {
        Node& p = tree_.nodes[parent];
        if (p.count == 0) p.first = child;
        else tree_.nodes[prev].next = child;
        ++p.count;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    Tree tree_;
};

// View of a compact tree node for the walk. An object's repeated key cannot occur here.
struct TreeView {
    const Tree* t;
    std::uint32_t i;
    const Node& n() const { return t->nodes[i]; }
    bool is_array() const { return n().kind == Kind::Array; }
    bool is_number() const { return n().kind == Kind::Number; }
    double number() const { return n().number; }
    const std::string* string() const { return n().kind == Kind::String ? &t->strings[n().text] : nullptr; }
    std::size_t size() const { return is_array() ? n().count : 0; }
    TreeView at(std::size_t k) const {
        std::uint32_t c = n().first;
        for (std::size_t j = 0; j < k; ++j) c = t->nodes[c].next;
        return {t, c};
    }
    template <class F>
    void each(F&& f) const {
        std::uint32_t c = n().first;
        for (std::uint32_t j = 0; j < n().count; ++j) {
            f(TreeView{t, c});
            c = t->nodes[c].next;
        }
    }
    std::optional<TreeView> member(const char* key) const {
        if (n().kind != Kind::Object) return std::nullopt;
        std::uint32_t c = n().first;
        for (std::uint32_t j = 0; j < n().count; ++j) {
            if (t->strings[t->nodes[c].key] == key) return TreeView{t, c};
            c = t->nodes[c].next;
        }
        return std::nullopt;
    }
};

// The reader's failure for text nested deeper than kMaxDepth, or none.
std::optional<std::string> depth_failure(std::string_view text) {
    const auto at = too_deep(text);
    if (!at) return std::nullopt;
    return fmt::format("GeoJSON не разобрать: recursion limit exceeded at line {} column {}", at->first, at->second);
}

}  // namespace

Result<json::Json> parse(std::string_view text) {
    if (auto failure = depth_failure(text)) return std::unexpected(std::move(*failure));
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected("GeoJSON не разобрать: " + parsed.error().message());
    return std::move(*parsed);
}

void walk(const json::Json& value, Raw& out) { walk_any(JsonView{&value}, out); }

Result<Raw> read(std::string_view text) {
    if (auto failure = depth_failure(text)) return std::unexpected(std::move(*failure));
    Raw raw;
    std::optional<Tree> tree;
    if (text::is_valid_utf8(text)) tree = Compact(text).run();
    if (tree) {
        walk_any(TreeView{&*tree, 0}, raw);
        return raw;
    }
    GAS_TRY_ASSIGN(json::Json value, parse(text));
    walk(value, raw);
    return raw;
}

}  // namespace gas_core::tracks::geojson
