// GeoJSON reader: geometries, features and collections to lines and points.
//
// Large route files are parsed by a compact reader of our own into a flat tree (numbers and
// strings referenced in place) and walked there; the shared JSON parser is the reference.
// The compact reader accepts only text the shared parser accepts with the same values and
// hands anything else (syntax errors, repeated keys, numbers out of range) to the shared parser,
// which then gives its own answer and message.

#include <gas_core/base/json_fast.hpp>
#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/geojson.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <limits>

namespace gas_core::tracks::geojson {

namespace {

// A JSON number at `p` without exponent, -? (0 | [1-9] digits) [. digits], read as the JSON
// layer reads it into a double (a whole number through its integer, so "-0" is 0). Answers
// where it ends, or null when the text there is not of that form or not exactly readable
// this way.
const char* read_json(const char* p, const char* end, double& out) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    decimal::Plain d;
    if (!decimal::scan(p, end, d) || d.leading == 0 || (d.leading > 1 && *p == '0')) return nullptr;
    if (d.point && d.fraction == 0) return nullptr;
    if (d.end != end && (*d.end == 'e' || *d.end == 'E')) return nullptr;
    if (!d.point) {
        out = negative && d.digits ? -static_cast<double>(d.digits) : static_cast<double>(d.digits);
        return d.end;
    }
    const double v = decimal::value(d);
    out = negative ? -v : v;
    return d.end;
}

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
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > kMaxDepth) return std::pair{line, column};
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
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

// `Numbers` is an array whose items are all numbers: its items lie in the tree's pool of
// numbers rather than in nodes of their own (a route's positions are millions of them).
// `Rows` is an array of such arrays all of one length (a line's positions): their numbers lie
// in the pool row after row, and the rows have no nodes either.
enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object, Numbers, Rows };

// 24 bytes: a route file holds millions of numbers. A number's value and the children of an
// array or object share their room.
struct Node {
    std::uint32_t next = 0;  // index of the next sibling, 0 when last
    std::uint32_t key = 0;   // index into `strings` of this node's key, as a member
    std::uint32_t text = 0;  // index into `strings` (strings), or the length of each row (rows)
    Kind kind = Kind::Null;
    std::uint32_t room[2] = {0, 0};  // first child and count (arrays, objects), or the number

    std::uint32_t first() const { return room[0]; }
    std::uint32_t count() const { return room[1]; }
    double number() const {
        double d;
        std::memcpy(&d, room, sizeof d);
        return d;
    }
    void set_number(double d) { std::memcpy(room, &d, sizeof d); }
};
static_assert(sizeof(Node) == 24);

class Tree {
public:
    std::vector<Node> nodes;
    std::vector<double> numbers;      // the items of `Numbers` arrays and of rows
    std::deque<std::string> strings;  // decoded strings and keys
};

// Parses strict JSON into a Tree; nullopt means "not sure": let the shared parser decide.
class Compact {
public:
    explicit Compact(std::string_view text) : in_(text), end_(text.data() + text.size()), size_(text.size()) {}

    std::optional<Tree> run() {
        tree_.nodes.reserve(size_ / 8 + 16);
        tree_.numbers.reserve(size_ / 2 + 1);  // a number and its comma take two bytes or more
        tree_.strings.emplace_back();          // index 0: no key
        in_.skip_space();
        if (!value(0)) return std::nullopt;
        in_.skip_space();
        if (!in_.at_end()) return std::nullopt;
        return std::move(tree_);
    }

private:
    // A string at its opening quote; appends its decoded text to `strings`.
    std::optional<std::uint32_t> string() {
        std::string out;
        if (!in_.string(out)) return std::nullopt;
        tree_.strings.push_back(std::move(out));
        return static_cast<std::uint32_t>(tree_.strings.size() - 1);
    }

    enum class Next { More, Done, Bad };
    // After an item of an object or array: a comma (more items), the closer, or anything else.
    Next after_item(char closer) {
        in_.skip_space();
        if (in_.take(',')) return Next::More;
        if (in_.take(closer)) return Next::Done;
        return Next::Bad;
    }

    // Parses one value into a new node; returns false when unsure.
    bool value(std::uint32_t key) {
        if (in_.at_end()) return false;
        const auto index = static_cast<std::uint32_t>(tree_.nodes.size());
        tree_.nodes.push_back(Node{});
        tree_.nodes[index].key = key;
        const char c = *in_.position();
        // Deeper than the limit: the shared parser's answer, with its message.
        const bool opens = c == '{' || c == '[';
        if (opens && depth_ >= kMaxDepth) return false;
        struct Level {
            int& depth;
            bool on;
            ~Level() {
                if (on) --depth;
            }
        } level{depth_, opens};
        if (opens) ++depth_;
        if (in_.take('{')) {
            tree_.nodes[index].kind = Kind::Object;
            in_.skip_space();
            if (in_.take('}')) return true;
            std::vector<std::uint32_t> keys;
            std::set<std::string_view> many;
            auto key_text = [this](std::uint32_t k) { return std::string_view(tree_.strings[k]); };
            std::uint32_t prev = 0;
            while (true) {
                in_.skip_space();
                if (!in_.next_is('"')) return false;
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
                in_.skip_space();
                if (!in_.take(':')) return false;
                in_.skip_space();
                const auto child = static_cast<std::uint32_t>(tree_.nodes.size());
                if (!value(*k)) return false;
                link(index, prev, child);
                prev = child;
                const Next next = after_item('}');
                if (next == Next::More) continue;
                return next == Next::Done;
            }
        }
        if (in_.take('[')) {
            tree_.nodes[index].kind = Kind::Array;
            in_.skip_space();
            if (in_.take(']')) return true;
            if (in_.next_is('[') && rows(index)) return true;
            if (in_.next_is('-') || (!in_.at_end() && *in_.position() >= '0' && *in_.position() <= '9')) {
                // Numbers only (anything else among them: the shared parser decides).
                Node& node = tree_.nodes[index];
                node.kind = Kind::Numbers;
                node.room[0] = static_cast<std::uint32_t>(tree_.numbers.size());
                while (true) {
                    in_.skip_space();
                    double n = 0;
                    if (!number(n)) return false;
                    tree_.numbers.push_back(n);
                    const Next next = after_item(']');
                    if (next == Next::More) continue;
                    tree_.nodes[index].room[1] =
                        static_cast<std::uint32_t>(tree_.numbers.size()) - tree_.nodes[index].room[0];
                    return next == Next::Done;
                }
            }
            std::uint32_t prev = 0;
            while (true) {
                in_.skip_space();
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
            double n = 0;
            if (!number(n)) return false;
            tree_.nodes[index].kind = Kind::Number;
            tree_.nodes[index].set_number(n);
            return true;
        }
        if (in_.literal("true") || in_.literal("false")) {
            tree_.nodes[index].kind = Kind::Bool;
            return true;
        }
        return in_.literal("null");
    }

    // The items of the array `index`, at its first item's opening bracket, as rows of one
    // length (at least one) in the pool. False with nothing read and nothing kept when the
    // items are anything else: they are then read one by one.
    bool rows(std::uint32_t index) {
        if (depth_ >= kMaxDepth) return false;
        const char* const start = in_.position();
        const std::size_t pool = tree_.numbers.size();
        auto undo = [&] {
            in_.rewind(start);
            tree_.numbers.resize(pool);
            return false;
        };
        std::uint32_t width = 0;
        std::uint32_t count = 0;
        while (true) {
            if (!in_.take('[')) return undo();
            std::uint32_t items = 0;
            while (true) {
                in_.skip_space();
                double n = 0;
                if (!number(n)) return undo();
                tree_.numbers.push_back(n);
                ++items;
                const Next next = after_item(']');
                if (next == Next::More) continue;
                if (next == Next::Bad) return undo();
                break;
            }
            if (count == 0) width = items;
            if (items != width) return undo();
            ++count;
            const Next next = after_item(']');
            if (next == Next::Bad) return undo();
            if (next == Next::Done) break;
            in_.skip_space();
        }
        Node& node = tree_.nodes[index];
        node.kind = Kind::Rows;
        node.text = width;
        node.room[0] = static_cast<std::uint32_t>(pool);
        node.room[1] = count;
        return true;
    }

    // A number as the cursor reads it, plain decimals the quick way.
    bool number(double& out) {
        if (const char* end = read_json(in_.position(), end_, out)) {
            in_.rewind(end);
            return true;
        }
        return in_.number(out);
    }

    void link(std::uint32_t parent, std::uint32_t prev, std::uint32_t child) {
        Node& p = tree_.nodes[parent];
        if (p.room[1] == 0) p.room[0] = child;
        else tree_.nodes[prev].next = child;
        ++p.room[1];
    }

    json::fast::Cursor in_;
    const char* end_;
    std::size_t size_;
    Tree tree_;
    int depth_ = 0;
};

// View of a compact tree node for the walk. An object's repeated key cannot occur here.
struct TreeView {
    const Tree* t;
    std::uint32_t i;
    const double* num = nullptr;  // an item of a `Numbers` array or of a row (then `i` is the array)
    const double* row = nullptr;  // a row of a `Rows` array (then `i` is the array)
    const Node& n() const { return t->nodes[i]; }
    // The first of a run of numbers in the pool that this array holds, or null.
    const double* packed() const {
        if (num) return nullptr;
        if (row) return row;
        return n().kind == Kind::Numbers ? t->numbers.data() + n().first() : nullptr;
    }
    bool rows() const { return !num && !row && n().kind == Kind::Rows; }
    bool is_array() const {
        return !num && (row || n().kind == Kind::Array || n().kind == Kind::Numbers || n().kind == Kind::Rows);
    }
    bool is_number() const { return num || (!row && n().kind == Kind::Number); }
    double number() const { return num ? *num : n().number(); }
    const std::string* string() const {
        return !num && !row && n().kind == Kind::String ? &t->strings[n().text] : nullptr;
    }
    std::size_t size() const {
        if (!is_array()) return 0;
        return row ? n().text : n().count();
    }
    TreeView at(std::size_t k) const {
        if (const double* first = packed()) return {t, i, first + k};
        if (rows()) return {t, i, nullptr, t->numbers.data() + n().first() + k * n().text};
        std::uint32_t c = n().first();
        for (std::size_t j = 0; j < k; ++j) c = t->nodes[c].next;
        return {t, c};
    }
    template <class F>
    void each(F&& f) const {
        if (const double* first = packed()) {
            for (std::size_t j = 0; j < size(); ++j) f(TreeView{t, i, first + j});
            return;
        }
        if (rows()) {
            const double* first = t->numbers.data() + n().first();
            for (std::uint32_t j = 0; j < n().count(); ++j)
                f(TreeView{t, i, nullptr, first + std::size_t{j} * n().text});
            return;
        }
        std::uint32_t c = n().first();
        for (std::uint32_t j = 0; j < n().count(); ++j) {
            f(TreeView{t, c});
            c = t->nodes[c].next;
        }
    }
    std::optional<TreeView> member(const char* key) const {
        if (num || row || n().kind != Kind::Object) return std::nullopt;
        std::uint32_t c = n().first();
        for (std::uint32_t j = 0; j < n().count(); ++j) {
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
    Raw raw;
    std::optional<Tree> tree;
    // The quick reader refuses text nested too deep, so its trees need no depth scan first.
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
