/*
 * Parses semantic version texts and orders them. parse_version cuts the build part off the end,
 * then the pre-release part, and reads what is left as three numbers; any malformed part makes the
 * whole text invalid. compare relies on that strictness, above all on numbers having no leading
 * zeros.
 */
#include <gas_app/updater.hpp>

#include <algorithm>
#include <charconv>

namespace gas_app::updater {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part: digits without a leading zero (except "0" itself).
std::optional<std::uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    // The digits are already checked, so what fails here is a number too large for 64 bits.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    // The build part goes first because it may itself contain "-", as in "1.2.3+a-b". It is
    // checked but not stored, so versions that differ only there compare as equal.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.'))
            if (!is_identifier(part)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // Only the first dash separates: "1.0.0-rc-1" has the pre-release "rc-1".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    Version v;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) {
            // An identifier of digits must also be a valid number, so "1.0.0-01" is refused.
            if (!is_identifier(part) || (all_digits(part) && !number(part))) return std::nullopt;
            v.pre_release.emplace_back(part);
        }
    }
    return v;
}

// Returns -1, 0 or 1 as a is older than, equal to or newer than b.
int compare(const Version& a, const Version& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    // A pre-release comes before its release.
    if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        if (x == y) continue;
        const bool xn = all_digits(x), yn = all_digits(y);
        // Without leading zeros the shorter number is the smaller one: "9" comes before "10",
        // though as text it would come after.
        if (xn && yn && x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros
        if (xn != yn) return xn ? -1 : 1;                                           // numbers before words
        return x < y ? -1 : 1;  // equal-length numbers compare as text
    }
    // All shared identifiers are equal here, so the longer list is newer: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace gas_app::updater
