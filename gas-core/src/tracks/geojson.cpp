// GeoJSON reader: geometries, features and collections to lines and points.

#include <gas_core/tracks/readers.hpp>

#include <fmt/format.h>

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

std::optional<RawPair> position(const json::Json& v) {
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
    return RawPair{v[0].get<double>(), v[1].get<double>()};
}

std::vector<RawPair> line_of(const json::Json& v) {
    std::vector<RawPair> line;
    if (!v.is_array()) return line;
    for (const auto& p : v) {
        if (auto pos = position(p)) line.push_back(*pos);
    }
    return line;
}

void lines_of(const json::Json& v, Raw& out) {
    if (!v.is_array()) return;
    for (const auto& part : v) out.lines.push_back(line_of(part));
}

const json::Json& member(const json::Json& v, const char* key) {
    static const json::Json null_value;
    if (!v.is_object()) return null_value;
    auto it = v.find(key);
    return it == v.end() ? null_value : *it;
}

}  // namespace

Result<json::Json, std::string> parse(std::string_view text) {
    if (auto at = too_deep(text)) {
        return std::unexpected(
            fmt::format("GeoJSON не разобрать: recursion limit exceeded at line {} column {}", at->first, at->second));
    }
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected("GeoJSON не разобрать: " + parsed.error());
    return std::move(*parsed);
}

void walk(const json::Json& value, Raw& out) {
    const json::Json* v = &value;
    while (true) {
        const json::Json& type = member(*v, "type");
        if (!type.is_string()) return;
        const std::string& t = type.get_ref<const std::string&>();
        const json::Json& coords = member(*v, "coordinates");
        if (t == "Feature") {
            v = &member(*v, "geometry");
            continue;
        }
        if (t == "Point") {
            if (auto p = position(coords)) out.points.push_back(*p);
        } else if (t == "MultiPoint") {
            if (coords.is_array()) {
                for (const auto& p : coords)
                    if (auto pos = position(p)) out.points.push_back(*pos);
            }
        } else if (t == "LineString") {
            out.lines.push_back(line_of(coords));
        } else if (t == "MultiLineString" || t == "Polygon") {
            lines_of(coords, out);
        } else if (t == "MultiPolygon") {
            if (coords.is_array()) {
                for (const auto& polygon : coords)
                    if (polygon.is_array()) lines_of(polygon, out);
            }
        } else if (t == "FeatureCollection" || t == "GeometryCollection") {
            const json::Json& items = member(*v, t == "FeatureCollection" ? "features" : "geometries");
            if (items.is_array()) {
                for (const auto& item : items) walk(item, out);
            }
        }
        return;
    }
}

}  // namespace gas_core::tracks::geojson
