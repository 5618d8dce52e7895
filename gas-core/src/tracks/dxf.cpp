// Text DXF reader: LINE, POINT, LWPOLYLINE and POLYLINE entities of the ENTITIES section.

#include <gas_core/base/text.hpp>
#include <gas_core/tracks/dxf.hpp>

#include <gas_core/base/number.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gas_core::tracks {

namespace {

constexpr std::string_view kNotTextDxf =
    "Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII).";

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
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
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
    if (d >= 2147483647.0) i = 2147483647;
    else if (d <= -2147483648.0) i = -2147483648LL;
    else i = static_cast<std::int64_t>(d);
    return (static_cast<std::int32_t>(i) & 1) != 0;
}

// The first value of a group code among groups[from, to), as a number.
const Group* first_of(const std::vector<Group>& g, std::size_t from, std::size_t to, std::int32_t code) {
    for (std::size_t i = from; i < to; ++i)
        if (g[i].code == code) return &g[i];
    return nullptr;
}

std::optional<double> first_number(const std::vector<Group>& g, std::size_t from, std::size_t to,
                                   std::int32_t code) {
    const Group* f = first_of(g, from, to, code);
    if (!f) return std::nullopt;
    return number(f->value);
}

// Index of the next group with code 0 at or after `from`.
std::size_t next_zero(const std::vector<Group>& g, std::size_t from) {
    while (from < g.size() && g[from].code != 0) ++from;
    return from;
}

void finish_polyline(std::vector<RawPair> pts, bool closed, Raw& out) {
    if (closed && pts.size() >= 3) pts.push_back(pts.front());
    if (pts.size() >= 2) out.lines.push_back(std::move(pts));
}

}  // namespace

Result<Raw> dxf(std::string_view text) {
    std::vector<std::string_view> lines;
    bool has_section = false;
    std::size_t pos = 0;
    // As text lines: a line feed ending the text opens no further empty line.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const bool last = nl == std::string_view::npos;
        std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim(line);
        if (line == "SECTION") has_section = true;
        lines.push_back(line);
        if (last) break;
        pos = nl + 1;
    }
    if (lines.size() < 2 || !has_section) return std::unexpected(std::string(kNotTextDxf));

    std::vector<Group> g;
    g.reserve(lines.size() / 2);
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (auto code = group_code(lines[i])) g.push_back({*code, lines[i + 1]});
    }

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
        const std::string_view type = p.value;
        if (type == "LINE") {
            auto x1 = first_number(g, from, to, 10), y1 = first_number(g, from, to, 20);
            auto x2 = first_number(g, from, to, 11), y2 = first_number(g, from, to, 21);
            if (x1 && y1 && x2 && y2) raw.lines.push_back({{*x1, *y1}, {*x2, *y2}});
        } else if (type == "POINT") {
            auto x = first_number(g, from, to, 10), y = first_number(g, from, to, 20);
            if (x && y) raw.points.push_back({*x, *y});
        } else if (type == "LWPOLYLINE") {
            std::vector<double> xs, ys;
            for (std::size_t k = from; k < to; ++k) {
                if (g[k].code == 10) {
                    if (auto v = number(g[k].value)) xs.push_back(*v);
                } else if (g[k].code == 20) {
                    if (auto v = number(g[k].value)) ys.push_back(*v);
                }
            }
            std::vector<RawPair> pts;
            const std::size_t n = std::min(xs.size(), ys.size());
            pts.reserve(n);
            for (std::size_t k = 0; k < n; ++k) pts.push_back({xs[k], ys[k]});
            finish_polyline(std::move(pts), closed_flag(first_number(g, from, to, 70)), raw);
        } else if (type == "POLYLINE") {
            const bool closed = closed_flag(first_number(g, from, to, 70));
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
            finish_polyline(std::move(pts), closed, raw);
            // The walk resumes at the SEQEND pair (an entity start with the flag on).
            i = k;
            continue;
        }
        i = to;
    }
    return raw;
}

}  // namespace gas_core::tracks
