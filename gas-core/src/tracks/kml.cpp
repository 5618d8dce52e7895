// KML reader (a plain text scan for coordinate lists) and the KMZ archive around it.

#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/readers.hpp>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace gas_core::tracks {

namespace {

constexpr std::string_view kBrokenKml = "Битый KML";

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length of the Unicode white space code point at `pos`, or 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
    std::size_t next = pos;
    const char32_t cp = text::next_code_point(s, next);
    return text::is_unicode_space(cp) ? next - pos : 0;
}

// One value of a tuple as a number, plain decimals the quick way.
bool number(std::string_view s, double& out) {
    if (decimal::read_text(s.data(), s.data() + s.size(), out)) return true;
    const auto v = parse_number(s);
    if (!v) return false;
    out = *v;
    return true;
}

// A plain decimal with its sign from `p`, up to the first other character; null when there
// is none there or it is not read exactly that way.
const char* quick_number(const char* p, const char* end, double& out) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    decimal::Plain d;
    if (!decimal::scan(p, end, d) || d.leading + d.fraction == 0) return nullptr;
    const double v = decimal::value(d);
    out = negative ? -v : v;
    return d.end;
}

// The tuple at `pos` when it is two plain decimals and a comma, then the tuple's end or a
// comma and more ASCII up to it: added to `out` and `pos` moved past it. False, with nothing
// changed, for any other tuple.
bool quick_tuple(std::string_view body, std::size_t& pos, std::vector<RawPair>& out) {
    const char* const end = body.data() + body.size();
    double x = 0, y = 0;
    const char* p = quick_number(body.data() + pos, end, x);
    if (!p || p == end || *p != ',') return false;
    p = quick_number(p + 1, end, y);
    if (!p) return false;
    if (p != end && *p == ',') {
        while (p != end && static_cast<unsigned char>(*p) < 0x80 && !is_ascii_space(static_cast<unsigned char>(*p))) ++p;
        if (p != end && static_cast<unsigned char>(*p) >= 0x80) return false;
    } else if (p != end && !is_ascii_space(static_cast<unsigned char>(*p))) {
        return false;
    }
    out.push_back({x, y});
    pos = static_cast<std::size_t>(p - body.data());
    return true;
}

// Reads the tuples of one coordinate list: white-space separated, comma-separated pieces,
// the first two being longitude and latitude.
void read_tuples(std::string_view body, std::vector<RawPair>& out) {
    std::size_t pos = 0;
    const std::size_t n = body.size();
    // Each tuple holds a comma: room for all of them at once, so the list is never copied as
    // it grows.
    out.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), ',')));
    while (pos < n) {
        std::size_t skip = space_at(body, pos);
        if (skip > 0) {
            pos += skip;
            continue;
        }
        // The common tuple, plain decimals "x,y" or "x,y,..." in ASCII, read in one pass;
        // anything else is taken apart below.
        if (quick_tuple(body, pos, out)) continue;
        // The tuple's end and its first two commas, in one pass.
        std::size_t end = pos;
        std::size_t c1 = std::string_view::npos, c2 = std::string_view::npos;
        while (end < n) {
            const auto c = static_cast<unsigned char>(body[end]);
            if (c < 0x80) {
                if (is_ascii_space(c)) break;
                if (c == ',') {
                    if (c1 == std::string_view::npos) c1 = end - pos;
                    else if (c2 == std::string_view::npos) c2 = end - pos;
                }
                ++end;
            } else {
                if (space_at(body, end) != 0) break;
                std::size_t next = end;
                text::next_code_point(body, next);
                end = next;
            }
        }
        const std::string_view tuple = body.substr(pos, end - pos);
        pos = end;
        if (c1 == std::string_view::npos) continue;
        const std::string_view first = tuple.substr(0, c1);
        const std::string_view second =
            tuple.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
        double x = 0, y = 0;
        if (!number(first, x) || !number(second, y)) continue;
        out.push_back({x, y});
    }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place from `pos` where `word` (lower case, starting with a character that has no
// case) stands in `hay` in any ASCII case; npos when nowhere.
std::size_t find_any_case(std::string_view hay, std::string_view word, std::size_t pos) {
    const char* const data = hay.data();
    const std::size_t n = hay.size();
    while (pos < n) {
        const void* at = std::memchr(data + pos, word[0], n - pos);
        if (!at) return std::string_view::npos;
        pos = static_cast<std::size_t>(static_cast<const char*>(at) - data);
        if (n - pos < word.size()) return std::string_view::npos;
        std::size_t i = 1;
        while (i < word.size() && ascii_lower(data[pos + i]) == word[i]) ++i;
        if (i == word.size()) return pos;
        ++pos;
    }
    return std::string_view::npos;
}

// The last occurrence of a tag before a position, found by walking forward only.
class LastBefore {
public:
    LastBefore(std::string_view hay, std::string_view tag) : hay_(hay), tag_(tag) {
        next_ = find_any_case(hay_, tag_, 0);
    }
    // The last occurrence starting before `limit`; positions must not decrease between calls.
    std::optional<std::size_t> before(std::size_t limit) {
        while (next_ != std::string_view::npos && next_ < limit) {
            last_ = next_;
            next_ = find_any_case(hay_, tag_, next_ + 1);
        }
        return last_;
    }

private:
    std::string_view hay_;
    std::string_view tag_;
    std::size_t next_ = std::string_view::npos;
    std::optional<std::size_t> last_;
};

}  // namespace

Result<Raw> kml(std::string_view text) {
    // Tags are found in any case in the text itself: a lower-cased copy of a large file
    // would cost as much memory again.
    const std::string_view low = text;
    LastBefore point(low, "<point");
    LastBefore linestring(low, "<linestring");
    LastBefore linearring(low, "<linearring");
    Raw raw;
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = find_any_case(low, "<coordinates", pos);
        if (open == std::string_view::npos) break;
        const std::size_t gt = low.find('>', open);
        if (gt == std::string_view::npos) return std::unexpected(std::string(kBrokenKml));
        const std::size_t close = find_any_case(low, "</coordinates>", gt + 1);
        if (close == std::string_view::npos) return std::unexpected(std::string(kBrokenKml));

        std::vector<RawPair> tuples;
        read_tuples(text.substr(gt + 1, close - gt - 1), tuples);

        const auto last_point = point.before(open);
        const auto last_ls = linestring.before(open);
        const auto last_lr = linearring.before(open);
        std::optional<std::size_t> line_tag = last_ls;
        if (last_lr && (!line_tag || *last_lr > *line_tag)) line_tag = last_lr;
        const bool is_line = !last_point || (line_tag && *line_tag > *last_point);
        if (is_line) {
            if (tuples.size() >= 2) raw.lines.push_back(std::move(tuples));
        } else {
            raw.points.insert(raw.points.end(), tuples.begin(), tuples.end());
        }
        pos = close;
    }
    return raw;
}

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool ends_with_kml(std::string_view name) {
    if (name.size() < 4) return false;
    return text::ascii_lower(name.substr(name.size() - 4)) == ".kml";
}

KmzFailure message(std::string text) { return KmzFailure{std::move(text), false}; }

// Reads one entry whole; `budget` is what may still be inflated, counted while inflating
// (an entry's declared size is not trusted).
Result<std::string, KmzFailure> read_entry(zip_t* archive, zip_uint64_t index, std::size_t& budget) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return std::unexpected(message(zip_strerror(archive)));
    std::string out;
    std::string buffer(std::size_t{1} << 16, '\0');
    while (true) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return std::unexpected(KmzFailure{zip_file_strerror(file.get()), true});
        if (got == 0) break;
        const auto size = static_cast<std::size_t>(got);
        if (size > budget) {
            return std::unexpected(message(
                "Архив KMZ не читается: файл KML в нём распаковывается больше чем в 256 МиБ."));
        }
        budget -= size;
        out.append(buffer.data(), size);
    }
    return out;
}

}  // namespace

Result<Raw, KmzFailure> kmz(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(message("Архив KMZ не читается: " + text));
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(message("Архив KMZ не читается: " + text));
    }
    zip_error_fini(&error);

    std::vector<zip_uint64_t> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name && ends_with_kml(name)) entries.push_back(static_cast<zip_uint64_t>(i));
    }
    if (entries.empty()) return std::unexpected(message("В архиве KMZ нет файла KML."));

    std::size_t budget = kKmzEntryLimit;
    Raw raw;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        GAS_TRY_ASSIGN(std::string bytes_of_entry, read_entry(archive.get(), entries[k], budget));
        auto part = kml(text::utf8_lossy(bytes_of_entry));
        if (!part) return std::unexpected(message(std::move(part).error().message()));
        raw.lines.insert(raw.lines.end(), std::make_move_iterator(part->lines.begin()),
                         std::make_move_iterator(part->lines.end()));
        raw.points.insert(raw.points.end(), part->points.begin(), part->points.end());
        // The first KML entry is the document; the others are read only when it holds
        // nothing itself (a document that links its layers).
        if (k == 0 && !raw.empty()) break;
    }
    return raw;
}

}  // namespace gas_core::tracks
