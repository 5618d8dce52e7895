// Text DXF reader: the text's lines, taken in pairs of group code and value, walked for the
// LINE, POINT, LWPOLYLINE and POLYLINE entities of the ENTITIES section, one reader each.

#include <gas_core/tracks/dxf.hpp>

#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gas_core::tracks {

namespace {

constexpr std::string_view kNotTextDxf = "Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII).";

// The value is a view into the caller's text, so groups must not outlive that text.
struct Group {
    std::int32_t code;
    std::string_view value;
};

// A 32-bit signed decimal group code with an optional sign.
std::optional<std::int32_t> group_code(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') negative = s[i++] == '-';
    // A sign with no digits after it is no code.
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        // 2147483648 itself passes here because it is valid with a minus; the range check below
        // refuses it without one.
        if (v > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<double> number(std::string_view s) { return parse_number(s); }

// The closed flag: the value cut to a 32-bit integer (saturating, not a number is 0), bit 0.
bool closed_flag(std::optional<double> v) {
    if (!v || std::isnan(*v)) return false;
    double d = std::trunc(*v);
    std::int64_t i = 0;
    // Saturates before the cast, since converting a double outside the integer's range is
    // undefined. A flag of 129 has bit 0 set and means closed, 128 does not.
    if (d >= 2147483647.0) i = 2147483647;
    else if (d <= -2147483648.0) i = -2147483648LL;
    else i = static_cast<std::int64_t>(d);
    return (static_cast<std::int32_t>(i) & 1) != 0;
}

// An entity's own groups: those after its code 0 group, up to the next code 0.
using Groups = std::span<const Group>;

// The first value of a group code among the groups, as a number.
std::optional<double> first_number(Groups g, std::int32_t code) {
    for (const Group& x : g)
        if (x.code == code) return number(x.value);
    return std::nullopt;
}

// Index of the next group with code 0 at or after `from`.
std::size_t next_zero(const std::vector<Group>& g, std::size_t from) {
    while (from < g.size() && g[from].code != 0) ++from;
    return from;
}

void finish_polyline(std::vector<RawPair> pts, bool closed, Raw& out) {
    // Closing repeats the first vertex at the end, so three vertices become four. With two, the
    // closing segment would only retrace the first.
    if (closed && pts.size() >= 3) pts.push_back(pts.front());
    // A single vertex makes no line and is dropped.
    if (pts.size() >= 2) out.lines.push_back(std::move(pts));
}

// The text's lines, split at line feeds (a carriage return before one dropped) and trimmed;
// a line feed ending the text opens no further empty line.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const bool last = nl == std::string_view::npos;
        std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(text::trim(line));
        if (last) break;
        pos = nl + 1;
    }
    return lines;
}

// The lines taken in consecutive pairs, code then value; a pair whose code is no group code is
// dropped without re-aligning the pairs after it, as is an odd last line.
std::vector<Group> groups_of(const std::vector<std::string_view>& lines) {
    std::vector<Group> g;
    g.reserve(lines.size() / 2);
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (auto code = group_code(lines[i])) g.push_back({*code, lines[i + 1]});
    }
    return g;
}

// LINE: the first 10, 20, 11 and 21 give a 2-point line when all four are numbers.
void read_line(Groups own, Raw& out) {
    auto x1 = first_number(own, 10), y1 = first_number(own, 20);
    auto x2 = first_number(own, 11), y2 = first_number(own, 21);
    if (x1 && y1 && x2 && y2) out.lines.push_back({{*x1, *y1}, {*x2, *y2}});
}

// POINT: the first 10 and 20, when both are numbers.
void read_point(Groups own, Raw& out) {
    auto x = first_number(own, 10), y = first_number(own, 20);
    if (x && y) out.points.push_back({*x, *y});
}

// LWPOLYLINE: all 10 values paired in order with all 20 values (values that are no numbers
// dropped), as many pairs as the shorter list; closed by the first 70.
void read_lwpolyline(Groups own, Raw& out) {
    std::vector<double> xs, ys;
    for (const Group& x : own) {
        if (x.code == 10) {
            if (auto v = number(x.value)) xs.push_back(*v);
        } else if (x.code == 20) {
            if (auto v = number(x.value)) ys.push_back(*v);
        }
    }
    std::vector<RawPair> pts;
    const std::size_t n = std::min(xs.size(), ys.size());
    pts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) pts.push_back({xs[k], ys[k]});
    finish_polyline(std::move(pts), closed_flag(first_number(own, 70)), out);
}

// POLYLINE, whose own groups are g[from, to): the VERTEX entities that follow it up to SEQEND
// (or the end of the data), each giving its last 10 and last 20; other entities before SEQEND
// are passed over. Answers the index of the SEQEND group, where the walk resumes.
std::size_t read_polyline(const std::vector<Group>& g, std::size_t from, std::size_t to, Raw& out) {
    const bool closed = closed_flag(first_number(Groups(g).subspan(from, to - from), 70));
    std::vector<RawPair> pts;
    std::size_t k = to;
    while (k < g.size() && !(g[k].code == 0 && g[k].value == "SEQEND")) {
        // g[k] is a code 0 group here: an entity inside the polyline.
        const std::size_t vfrom = k + 1;
        const std::size_t vto = next_zero(g, vfrom);
        if (g[k].value == "VERTEX") {
            const Group* x = nullptr;
            const Group* y = nullptr;
            for (std::size_t m = vfrom; m < vto; ++m) {
                if (g[m].code == 10) x = &g[m];
                else if (g[m].code == 20) y = &g[m];
            }
            if (x && y) {
                auto xv = number(x->value), yv = number(y->value);
                if (xv && yv) pts.push_back({*xv, *yv});
            }
        }
        k = vto;
    }
    finish_polyline(std::move(pts), closed, out);
    return k;
}

}  // namespace

Result<Raw> dxf(std::string_view text) {
    const std::vector<std::string_view> lines = text_lines(text);
    if (lines.size() < 2 || std::ranges::find(lines, "SECTION") == lines.end()) {
        return std::unexpected(std::string(kNotTextDxf));
    }
    const std::vector<Group> g = groups_of(lines);

    // The walk over the groups, with the flag of being inside the ENTITIES section.
    Raw raw;
    bool entities = false;
    std::size_t i = 0;
    while (i < g.size()) {
        const Group& p = g[i];
        if (p.code == 2 && p.value == "ENTITIES") {
            entities = true;
            ++i;
            continue;
        }
        if (p.code != 0) {
            ++i;
            continue;
        }
        if (!entities || p.value == "ENDSEC") {
            entities = false;
            ++i;
            continue;
        }
        const std::size_t from = i + 1;
        const std::size_t to = next_zero(g, from);
        const Groups own = Groups(g).subspan(from, to - from);
        const std::string_view type = p.value;
        if (type == "LINE") {
            read_line(own, raw);
        } else if (type == "POINT") {
            read_point(own, raw);
        } else if (type == "LWPOLYLINE") {
            read_lwpolyline(own, raw);
        } else if (type == "POLYLINE") {
            // The walk resumes at the SEQEND pair (an entity start with the flag on).
            i = read_polyline(g, from, to, raw);
            continue;
        }
        i = to;
    }
    return raw;
}

}  // namespace gas_core::tracks
