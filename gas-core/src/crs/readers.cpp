// The two text readers of coordinate systems: PROJ-style parameter strings and .prj WKT.

#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "crs_internal.hpp"
#include "gas_core/base/text.hpp"
#include <gas_core/base/number.hpp>
#include "shift.hpp"

namespace gas_core::crs {

namespace {

// Splits at "," (the pieces are views into `s`).
std::vector<std::string_view> split_commas(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
}

// WKT writes names in double quotes (a quote inside a name doubled), and a name may hold
// anything: GDAL names Krassovsky's ellipsoid "Krassovsky, 1942". Keywords, brackets, commas
// and numbers count only outside names.

// The first `keyword` that starts outside a name, at or after `from`; npos when none.
std::size_t find_unquoted(std::string_view s, std::string_view keyword, std::size_t from = 0) {
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!quoted && i >= from && s.compare(i, keyword.size(), keyword) == 0) return i;
        if (s[i] == '"') quoted = !quoted;  // a doubled quote closes and opens again
    }
    return std::string_view::npos;
}

// The pieces between commas outside names, up to the first "]" outside a name, starting
// outside a name at `from`; none without such a "]". A piece that holds a name is not a
// number, so it is given as empty.
std::optional<std::vector<std::string_view>> unquoted_pieces(std::string_view s, std::size_t from) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    bool named = false;
    std::size_t start = from;
    for (std::size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            named = true;
        } else if (!quoted && (c == ',' || c == ']')) {
            pieces.push_back(named ? std::string_view() : s.substr(start, i - start));
            if (c == ']') return pieces;
            start = i + 1;
            named = false;
        }
    }
    return std::nullopt;
}

// Outside text may be any bytes; the readers work on valid UTF-8 so that messages quoting
// it are valid text too.
std::string as_utf8(std::string_view bytes) {
    return text::is_valid_utf8(bytes) ? std::string(bytes) : text::utf8_lossy(bytes);
}

// Splits at runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const char32_t c = text::next_code_point(s, pos);
        if (text::is_unicode_space(c)) {
            if (start != std::string_view::npos) pieces.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) pieces.push_back(s.substr(start));
    return pieces;
}

void fill_shift(Crs& crs, const std::vector<double>& numbers) {
    double* fields[] = {&crs.dx, &crs.dy, &crs.dz, &crs.rx, &crs.ry, &crs.rz, &crs.ds};
    for (std::size_t i = 0; i < 7; ++i) *fields[i] = i < numbers.size() ? numbers[i] : 0.0;
    // Position-vector rotations (as PROJ strings and TOWGS84 give them) to coordinate frame.
    crs.rx = -crs.rx;
    crs.ry = -crs.ry;
    crs.rz = -crs.rz;
}

struct NamedEllipsoid {
    std::string_view name;
    double a;
    double f;
};

constexpr NamedEllipsoid kEllipsoids[] = {
    {"krass", 6378245.0, 0.003352329869259135},
    {"WGS84", 6378137.0, 0.0033528106647474805},
    {"GRS80", 6378137.0, 0.003352810681182319},
    {"GSK2011", 6378136.5, 0.003352819752979053},
};

using Params = std::map<std::string, std::string, std::less<>>;

// A numeric key: its value, or `fallback` when absent; "+key=value" when it is no number.
Result<double, CrsError> number_key(const Params& params, std::string_view key, double fallback) {
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    if (auto v = parse_number(it->second)) return *v;
    return std::unexpected(CrsError{fmt::format("+{}={}", key, it->second)});
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The value of PARAMETER["NAME", ...: the text up to the next "]" or ",", as a number.
std::optional<double> wkt_parameter(std::string_view upper, std::string_view name) {
    const std::string pattern = fmt::format("PARAMETER[\"{}\",", name);
    const std::size_t at = find_unquoted(upper, pattern);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = upper.substr(at + pattern.size());
    const std::size_t end = rest.find_first_of("],");
    if (end == std::string_view::npos) return std::nullopt;
    return parse_number(text::trim(rest.substr(0, end)));
}

double wkt_parameter(std::string_view upper, std::string_view first, std::string_view second, double fallback) {
    if (auto v = wkt_parameter(upper, first)) return *v;
    if (auto v = wkt_parameter(upper, second)) return *v;
    return fallback;
}

}  // namespace

std::optional<std::vector<double>> parse_list(std::string_view list) {
    const std::string valid = as_utf8(list);
    std::vector<double> numbers;
    for (std::string_view piece : split_commas(valid)) {
        const auto v = parse_number(text::trim(piece));
        if (!v) return std::nullopt;
        numbers.push_back(*v);
    }
    return numbers;
}

std::optional<std::vector<double>> bracket_numbers(std::string_view text_in, std::string_view keyword) {
    const std::string valid = as_utf8(text_in);
    const std::string_view s = valid;
    const std::size_t at = find_unquoted(s, keyword);
    if (at == std::string_view::npos) return std::nullopt;
    const auto pieces = unquoted_pieces(s, at + keyword.size());
    if (!pieces) return std::nullopt;
    std::vector<double> numbers;
    for (std::string_view piece : *pieces) {
        if (auto v = parse_number(text::trim(piece))) numbers.push_back(*v);
    }
    return numbers;
}

Result<Crs, CrsError> Crs::from_proj(std::string_view definition) {
    const std::string valid = as_utf8(definition);
    Params params;
    for (std::string_view piece : split_white_space(valid)) {
        while (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        const std::size_t eq = piece.find('=');
        std::string key(piece.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : std::string(piece.substr(eq + 1));
        params.insert_or_assign(std::move(key), std::move(value));
    }
    if (params.empty()) return std::unexpected(CrsError{"нет +proj"});

    Crs crs;
    if (const auto it = params.find("ellps"); it != params.end()) {
        const NamedEllipsoid* found = nullptr;
        for (const auto& e : kEllipsoids) {
            if (e.name == it->second) found = &e;
        }
        if (!found) return std::unexpected(CrsError{fmt::format("эллипсоид {}", it->second)});
        crs.a = found->a;
        crs.f = found->f;
    } else if (params.contains("a")) {
        GAS_TRY_ASSIGN(crs.a, number_key(params, "a", 0.0));
        crs.f = 0.0;
        if (params.contains("rf")) {
            GAS_TRY_ASSIGN(const double rf, number_key(params, "rf", 0.0));
            crs.f = 1.0 / rf;
        }
    }

    if (const auto it = params.find("towgs84"); it != params.end()) {
        const auto numbers = parse_list(it->second);
        if (!numbers) return std::unexpected(CrsError{fmt::format("+towgs84={}", it->second)});
        fill_shift(crs, *numbers);
    }

    const auto proj = params.find("proj");
    if (proj == params.end()) return std::unexpected(CrsError{"нет +proj"});
    const std::string& name = proj->second;
    if (name == "longlat" || name == "latlong") {
        crs.kind = CrsKind::Geographic;
        return crs;
    }
    if (name != "tmerc" && name != "etmerc") {
        return std::unexpected(
            CrsError{fmt::format("проекция {} — поддерживаются только поперечная Меркатора и широта-долгота", name)});
    }
    crs.kind = CrsKind::TransverseMercator;
    GAS_TRY_ASSIGN(crs.lat_0, number_key(params, "lat_0", 0.0));
    GAS_TRY_ASSIGN(crs.lon_0, number_key(params, "lon_0", 0.0));
    GAS_TRY_ASSIGN(const double k, number_key(params, "k", 1.0));
    GAS_TRY_ASSIGN(crs.k_0, number_key(params, "k_0", k));
    GAS_TRY_ASSIGN(crs.x_0, number_key(params, "x_0", 0.0));
    GAS_TRY_ASSIGN(crs.y_0, number_key(params, "y_0", 0.0));
    return crs;
}

Result<Crs, CrsError> Crs::from_wkt(std::string_view wkt) {
    // Upper-case ASCII letters only, so keywords match in any case and UTF-8 stays intact.
    std::string upper = as_utf8(wkt);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }

    // ELLIPSOID[ (WKT 2) only when the text has no SPHEROID[ at all.
    const bool has_spheroid = find_unquoted(upper, "SPHEROID[") != std::string_view::npos;
    const auto ellipsoid = bracket_numbers(upper, has_spheroid ? "SPHEROID[" : "ELLIPSOID[");
    if (!ellipsoid || ellipsoid->empty()) return std::unexpected(CrsError{"в .prj нет эллипсоида"});

    Crs crs;
    crs.a = (*ellipsoid)[0];
    crs.f = ellipsoid->size() > 1 && (*ellipsoid)[1] > 0 ? 1.0 / (*ellipsoid)[1] : 0.0;

    if (const auto shift = bracket_numbers(upper, "TOWGS84[")) {
        fill_shift(crs, *shift);
    } else if (contains(upper, "PULKOVO_1995") || contains(upper, "PULKOVO 1995") || contains(upper, "SK-95") ||
               contains(upper, "SK95")) {
        detail::copy_shift(crs, datum(DatumName::Sk95));
    } else if (!contains(upper, "GSK") && std::abs(crs.a - 6378245.0) < 1.0) {
        detail::copy_shift(crs, datum(DatumName::Sk42));
    }

    const std::string_view u = upper;
    if (!u.starts_with("PROJCS[") && !u.starts_with("PROJCRS[")) {
        crs.kind = CrsKind::Geographic;
        return crs;
    }
    if (!contains(u, "TRANSVERSE_MERCATOR") && !contains(u, "TRANSVERSE MERCATOR") && !contains(u, "GAUSS_KRUGER") &&
        !contains(u, "GAUSS-KRUGER")) {
        return std::unexpected(CrsError{"проекция в .prj не поперечная Меркатора"});
    }
    crs.kind = CrsKind::TransverseMercator;
    crs.lat_0 = wkt_parameter(u, "LATITUDE_OF_ORIGIN", "LATITUDE OF NATURAL ORIGIN", 0.0);
    crs.lon_0 = wkt_parameter(u, "CENTRAL_MERIDIAN", "LONGITUDE OF NATURAL ORIGIN", 0.0);
    crs.k_0 = wkt_parameter(u, "SCALE_FACTOR", "SCALE FACTOR AT NATURAL ORIGIN", 1.0);
    crs.x_0 = wkt_parameter(u, "FALSE_EASTING", "FALSE EASTING", 0.0);
    crs.y_0 = wkt_parameter(u, "FALSE_NORTHING", "FALSE NORTHING", 0.0);
    return crs;
}

}  // namespace gas_core::crs
