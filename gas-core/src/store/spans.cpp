/*
 * Keeps notes on flights (identity, profile key, time span) in one text file: a header, a
 * tab-separated line per flight and a last line with a digest of all the bytes before it. The
 * writer builds this text from a survey's flights; the reader takes it whole or answers with empty
 * notes, so a caller never gets part of a file.
 */
#include "store/spans.hpp"

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/devices/codecs.hpp>

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace gas_core::store::spans {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "spans 1\n";
constexpr std::string_view kEnd = "end ";
// Far more than the notes of any survey (a line is about 150 bytes).
constexpr std::size_t kLimit = std::size_t(64) << 20;

// 64-bit FNV-1a. The cast keeps bytes above 127 from being sign-extended into the high bits.
// Results are stored in the file, so changing the function makes existing digests and profile keys
// stop matching.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Nanoseconds are padded to nine digits because read_instant refuses any other length: 12 s and 5
// ns become "12.000000005".
void put_instant(std::string& out, const std::optional<Instant>& at) {
    if (at) fmt::format_to(std::back_inserter(out), "{}.{:09}", at->seconds, at->nanos);
    else out += '-';
}

// The whole text must be one number: "12x", an empty text or a value too large for T gives none.
template <class T>
std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "-" is none; anything else must be "<seconds>.<nine digits>".
std::optional<std::optional<Instant>> read_instant(std::string_view text) {
    // The outer optional says whether the text could be read, the inner one whether there is a
    // time, so "-" is a successful read of no time.
    if (text == "-") return std::optional<Instant>();
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return std::nullopt;
    const auto seconds = number<std::int64_t>(text.substr(0, dot));
    const auto nanos = number<std::uint32_t>(text.substr(dot + 1));
    if (!seconds || !nanos || *nanos > 999'999'999) return std::nullopt;
    return std::optional<Instant>(Instant{*seconds, *nanos});
}

// The next field up to a tab; false when there is none.
bool field(std::string_view& line, std::string_view& out) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    out = line.substr(0, tab);
    line.remove_prefix(tab + 1);
    return true;
}

}  // namespace

// Hashes the profile's whole compact JSON, so the key follows every value its codec writes, and
// the form it writes them in.
std::uint64_t profile_key(const devices::DeviceProfile& profile) {
    return fnv1a(json::write_compact(json::to_json(profile)));
}

Notes read(const fs::path& dir) {
    Notes notes;
    auto file = files::InputFile::open(dir / kFileName);
    if (!file || file->size() > kLimit) return notes;
    auto bytes = file->read_rest();
    if (!bytes) return notes;
    std::string_view text = *bytes;
    // The last line carries the digest of everything before it: a file cut short or written
    // over by something else reads as no notes.
    if (!text.starts_with(kHeader) || !text.ends_with('\n')) return notes;
    // Searching from before the closing newline finds the end of the line before the last. For
    // "spans 1\nend ab\n" (15 bytes) it finds 7, so the last line starts at 8 and the digest is 15
    // - 8 - 4 - 1 = 2 characters, "ab".
    const std::size_t end = text.rfind('\n', text.size() - 2) + 1;  // the header's line end at least
    if (text.substr(end, kEnd.size()) != kEnd) return notes;
    const auto digest = number<std::uint64_t>(text.substr(end + kEnd.size(), text.size() - end - kEnd.size() - 1), 16);
    if (!digest || *digest != fnv1a(text.substr(0, end))) return notes;
    text = text.substr(kHeader.size(), end - kHeader.size());
    while (!text.empty()) {
        const auto eol = text.find('\n');
        if (eol == std::string_view::npos) return {};
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        std::string_view identity, profile, started, ended;
        if (!field(line, identity) || !field(line, profile) || !field(line, started) || !field(line, ended)) return {};
        const auto key = number<std::uint64_t>(profile, 16);
        const auto from = read_instant(started);
        const auto to = read_instant(ended);
        // Four tabs have been consumed by now, so what is left of the line is the stored file
        // name, the key of the note.
        if (!key || !from || !to || line.empty()) return {};
        notes[std::string(line)] = Note{std::string(identity), *key, FlightSpan{*from, *to}};
    }
    return notes;
}

void write(const fs::path& dir, const Survey& survey, const Notes& notes) {
    std::string out(kHeader);
    for (const auto& file : survey.flights) {
        // Going by the survey's flights drops notes whose flight is no longer in it.
        const auto it = notes.find(file.stored);
        // Only names that can stand on one line of their own and name a file in "raw".
        if (it == notes.end() || !is_plain_name(file.stored)) continue;
        fmt::format_to(std::back_inserter(out), "{}\t{:x}\t", it->second.identity, it->second.profile);
        put_instant(out, it->second.span.started);
        out += '\t';
        put_instant(out, it->second.span.ended);
        out += '\t';
        out += file.stored;
        out += '\n';
    }
    // Taken before the end line is added, since the reader hashes only the bytes ahead of that
    // line.
    const std::uint64_t digest = fnv1a(out);
    fmt::format_to(std::back_inserter(out), "{}{:x}\n", kEnd, digest);
    (void)files::write_unflushed(dir / kFileName, out);
}

}  // namespace gas_core::store::spans
