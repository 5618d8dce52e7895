// Record ids, safe and unique file names, and the checks that keep outside names inside
// the store.

#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/base/files.hpp>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace gas_core::store {

namespace {

std::atomic<std::uint64_t> g_id_counter{0};

bool is_reserved_char(char32_t c) {
    switch (c) {
        case U'/':
        case U'\\':
        case U':':
        case U'*':
        case U'?':
        case U'"':
        case U'<':
        case U'>':
        case U'|': return true;
        default: return c <= 31 || (c >= 127 && c <= 159);
    }
}

struct LowerRange {
    char32_t first;
    char32_t last;
    int stride;
    int delta;
};

constexpr LowerRange kLowerRanges[] = {
#include "lower_table.inc"
};

char32_t simple_lower(char32_t c) {
    // The table is sorted by `first`; find the last range starting at or before c.
    std::size_t lo = 0, hi = std::size(kLowerRanges);
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (kLowerRanges[mid].first <= c) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return c;
    const auto& r = kLowerRanges[lo - 1];
    if (c > r.last || (c - r.first) % static_cast<char32_t>(r.stride) != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + r.delta);
}

// A letter with case: one that lower-casing changes, or the lower-case form of one.
bool is_cased(char32_t c) {
    if (simple_lower(c) != c) return true;
    for (const auto& r : kLowerRanges) {
        auto upper = static_cast<std::int64_t>(c) - r.delta;
        if (upper >= r.first && upper <= r.last && (upper - r.first) % r.stride == 0) return true;
    }
    return false;
}

}  // namespace

bool present(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

std::string StoreError::message() const {
    switch (kind) {
        case Kind::Io: return fmt::format("Ошибка доступа к хранилищу: {}", detail);
        case Kind::Corrupt: return fmt::format("Файл хранилища повреждён ({}): {}", path, detail);
        case Kind::NotFound:
        case Kind::Invalid:
        case Kind::Busy: break;
    }
    return detail;
}

std::string new_id(char prefix) {
    const std::uint64_t n = g_id_counter.fetch_add(1, std::memory_order_relaxed);
    const CivilTime t = to_civil(now_utc());
    return fmt::format("{}{:04}{:02}{:02}{:02}{:02}{:02}{:03}{:03}", prefix, t.date.year, t.date.month, t.date.day,
                       t.hour, t.minute, t.second, t.nanos / 1'000'000, n % 1000);
}

namespace {

// True when `name` holds nothing but dots and white space (". . ." included).
bool only_dots_and_blanks(std::string_view name) {
    while (true) {
        std::string_view rest = text::trim(name);
        while (!rest.empty() && (rest.front() == '.' || rest.back() == '.')) {
            if (rest.front() == '.') rest.remove_prefix(1);
            else rest.remove_suffix(1);
        }
        if (rest.size() == name.size()) return rest.empty();
        name = rest;
    }
}

}  // namespace

namespace {
// The longest name the file systems of the store take, in bytes of UTF-8 (Windows counts
// UTF-16 units, never more than the bytes).
constexpr std::size_t kLongestName = 255;
std::string fitted(std::string_view name, std::string_view tail);
}  // namespace

std::string safe_name(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t c = text::next_code_point(name, pos);
        if (is_reserved_char(c)) replaced += '_';
        else replaced.append(name.substr(start, pos - start));
    }
    std::string_view trimmed = text::trim(replaced);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
    // Blanks that the dot trimming uncovers stay, but a name of nothing but dots and blanks
    // is no name.
    if (only_dots_and_blanks(trimmed)) return "file";
    std::string out(trimmed);
    if (files::is_device_name(out)) out.insert(0, "_");
    // A name longer than any file system stores is shortened, keeping its extension.
    if (out.size() > kLongestName) out = fitted(out, "");
    return out;
}

namespace {

// The first `limit` bytes of `text`, cut back to the start of a character.
std::string_view cut_to(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Splits a name at its last "." when that dot is not its first character.
std::pair<std::string_view, std::string_view> stem_and_extension(std::string_view name) {
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        return {name.substr(0, dot), name.substr(dot)};
    }
    return {name, {}};
}

// `stem` + `tail` + extension, the stem shortened so that the whole fits the longest name.
// An extension too long to keep with a stem of its own is cut as part of the name.
std::string fitted(std::string_view name, std::string_view tail) {
    auto [stem, ext] = stem_and_extension(name);
    if (ext.size() + tail.size() >= kLongestName / 2) {
        stem = name;
        ext = {};
    }
    std::string_view kept = cut_to(stem, kLongestName - tail.size() - ext.size());
    // A cut may uncover dots and blanks, which Windows drops at the end of a name.
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.remove_suffix(1);
    std::string out(kept.empty() ? std::string_view("file") : kept);
    out += tail;
    out += ext;
    return out;
}

}  // namespace

std::string numbered_name(std::string_view safe, std::uint64_t n) { return fitted(safe, fmt::format("-{}", n)); }

std::string free_name(const fs::path& folder, std::string_view name, const files::CopyBatch* batch) {
    const auto taken = [&](const std::string& candidate) {
        const fs::path path = folder / files::path_from_utf8(candidate);
        return present(path) || (batch && batch->stages(path));
    };
    std::string safe = safe_name(name);
    if (!taken(safe)) return safe;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = numbered_name(safe, n);
        if (!taken(candidate)) return candidate;
    }
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    }
    if (name.find_first_not_of(". ") == std::string_view::npos) return false;
    return !files::is_device_name(name);
}

bool is_valid_id(std::string_view id, bool allow_hyphen) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (allow_hyphen && c == '-');
        if (!ok) return false;
    }
    return !files::is_device_name(id);
}

std::string lower_for_sorting(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    std::size_t pos = 0;
    std::optional<char32_t> previous;
    while (pos < input.size()) {
        const char32_t c = text::next_code_point(input, pos);
        if (c == 0x130) {  // capital I with dot above: "i" and a combining dot
            text::append_utf8(out, U'i');
            text::append_utf8(out, 0x307);
        } else if (c == 0x3A3) {  // capital sigma: the final form at the end of a word
            std::size_t next = pos;
            const bool next_cased = next < input.size() && is_cased(text::next_code_point(input, next));
            const bool final_form = previous && is_cased(*previous) && !next_cased;
            text::append_utf8(out, final_form ? 0x3C2 : 0x3C3);
        } else {
            text::append_utf8(out, simple_lower(c));
        }
        previous = c;
    }
    return out;
}

}  // namespace gas_core::store
