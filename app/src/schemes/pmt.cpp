/*
 * Serves map tiles for paths of the form source/z/x/y. The path is trimmed and split, the source
 * and the three numbers are checked, and the map store is asked for the tile. The status tells the
 * cases apart: 404 for a path of another shape or source, 400 for bad numbers, 500 when the store
 * fails, and 200 otherwise, with an empty body when there is no such tile.
 */
#include <gas_app/schemes/pmt.hpp>
#include <gas_app/schemes/common.hpp>

#include <limits>
#include <optional>
#include <vector>

namespace gas_app::schemes {

namespace {

// Decimal digits with one optional leading "+", within `max`. Written by hand:
// std::from_chars refuses the plus sign.
std::optional<std::uint64_t> parse_number(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it can happen. With max 255 and v = 25, digit 5 gives 250 / 10
        // = 25 and passes, while digit 6 gives 249 / 10 = 24 and is refused.
        if (v > (max - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

// Empty parts are kept, so "detail//1/2" still has four parts and fails later as a bad number.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

HttpResponse answer(std::uint16_t status) {
    HttpResponse r;
    r.status = status;
    r.headers = {{"Access-Control-Allow-Origin", "*"}};
    return r;
}

}  // namespace

HttpResponse tile_response(const Maps& maps, std::string_view raw_path) {
    std::string_view path = raw_path.substr(0, raw_path.find('?'));
    path = path.substr(0, path.find('#'));
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto parts = split(path, '/');
    if (parts.size() != 4) return answer(404);
    calvetrum_maps::Source source;
    if (parts[0] == "overview") {
        source = calvetrum_maps::Source::overview;
    } else if (parts[0] == "detail") {
        source = calvetrum_maps::Source::detail;
    } else {
        return answer(404);
    }
    const auto z = parse_number(parts[1], std::numeric_limits<std::uint8_t>::max());
    const auto x = parse_number(parts[2], std::numeric_limits<std::uint32_t>::max());
    const auto y = parse_number(parts[3], std::numeric_limits<std::uint32_t>::max());
    // The limits used above make the narrowing casts below lossless.
    if (!z || !x || !y) return answer(400);

    auto tile = maps.store().tile(source, static_cast<std::uint8_t>(*z), static_cast<std::uint32_t>(*x),
                                  static_cast<std::uint32_t>(*y));
    if (!tile) return answer(500);
    HttpResponse r = answer(200);
    if (*tile) {
        r.headers.insert(r.headers.begin(), {"Content-Type", "application/x-protobuf"});
        r.body = std::move(**tile);
    }
    return r;
}

// The maps are captured by reference, unlike the path, so they must outlive the thread that
// answers.
void serve_tile(const Maps& maps, std::string raw_path, std::function<void(HttpResponse)> respond) {
    answer_on_new_thread([&maps, path = std::move(raw_path)] { return tile_response(maps, path); }, std::move(respond),
                         answer(500));
}

}  // namespace gas_app::schemes
