// KML reader (a plain text scan for coordinate lists) and the KMZ archive around it.

#include <gas_core/base/number.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/tracks/kml.hpp>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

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
        while (p != end && static_cast<unsigned char>(*p) < 0x80 && !is_ascii_space(static_cast<unsigned char>(*p)))
            ++p;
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

// Whether `word` (lower case, starting with a character that has no case) stands at the
// front of `s` in any ASCII case.
bool starts_any_case(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (ascii_lower(s[i]) != word[i]) return false;
    }
    return true;
}

constexpr std::string_view kOpen = "<coordinates";
constexpr std::string_view kClose = "</coordinates>";
// The longest tag looked for: a '<' with fewer bytes after it waits for more text.
constexpr std::size_t kLongestTag = kClose.size();

}  // namespace

// The document is taken apart in one pass over its '<' characters: each "<point",
// "<linestring" or "<linearring" tells what the next coordinate list is (the latest of them
// before it decides: a line, unless it is a point tag), each "<coordinates" opens a list that
// runs from the next '>' to the next "</coordinates>". Its tuples are read as the text comes,
// up to the last white space seen, so that only a tuple cut by the end of the text waits.
class KmlStream::Scanner {
public:
    // Takes apart `text`, the document from where the last call left off, to its end when
    // `last`. Answers how many bytes at its front are done with: the caller passes the rest
    // again at the front of the next text.
    std::size_t scan(std::string_view text, bool last) {
        const char* const s = text.data();
        const std::size_t n = text.size();
        std::size_t i = state_ == State::Body ? searched_ : 0;
        std::size_t fed = 0;               // the list's text before this is read (Body)
        std::size_t no_space = no_space_;  // and from there up to this holds no ASCII white space
        while (true) {
            if (state_ == State::Seek) {
                const void* at = i < n ? std::memchr(s + i, '<', n - i) : nullptr;
                if (!at) return n;
                const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(at) - s);
                if (n - q < kLongestTag && !last) return q;
                const std::string_view rest = text.substr(q);
                if (starts_any_case(rest, kOpen)) {
                    is_line_ = latest_ != Tag::Point;
                    state_ = State::Open;
                } else {
                    note_tag(rest);
                }
                i = q + 1;
            } else if (state_ == State::Open) {
                while (i < n && s[i] != '>' && s[i] != '<') ++i;
                if (i == n) {
                    broken_ = last;
                    return n;
                }
                if (s[i] == '>') {
                    state_ = State::Body;
                    fed = no_space = ++i;
                    continue;
                }
                if (n - i < kLongestTag && !last) return i;
                note_tag(text.substr(i));
                ++i;
            } else {
                const void* at = i < n ? std::memchr(s + i, '<', n - i) : nullptr;
                const std::size_t q = at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : n;
                if (!at && last) {
                    broken_ = true;
                    return n;
                }
                if (!at || (n - q < kLongestTag && !last)) {
                    // Tuples up to the last white space are read now; the rest waits.
                    std::size_t w = q;
                    while (w > std::max(fed, no_space) && !is_ascii_space(static_cast<unsigned char>(s[w - 1]))) --w;
                    if (w > std::max(fed, no_space)) {
                        add_tuples(text.substr(fed, w - fed), false);
                        fed = w;
                    }
                    no_space_ = q - fed;
                    searched_ = q - fed;
                    return fed;
                }
                const std::string_view rest = text.substr(q);
                if (starts_any_case(rest, kClose)) {
                    add_tuples(text.substr(fed, q - fed), tuples_.empty());
                    end_list();
                    state_ = State::Seek;
                    no_space_ = 0;
                } else {
                    note_tag(rest);
                }
                i = q + 1;
            }
        }
    }

    bool broken() const { return broken_; }
    Raw take() { return std::move(raw_); }

private:
    enum class State { Seek, Open, Body };
    enum class Tag { None, Point, Line };

    void note_tag(std::string_view at) {
        if (starts_any_case(at, "<point")) latest_ = Tag::Point;
        else if (starts_any_case(at, "<linestring") || starts_any_case(at, "<linearring")) latest_ = Tag::Line;
    }

    // Tuples of the list's text; `whole` when that is all of it, which then has its room made
    // exactly (each tuple holds a comma), while a list that comes in pieces grows as usual.
    void add_tuples(std::string_view body, bool whole) {
        const auto commas = static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
        if (whole) tuples_.reserve(commas);
        else if (tuples_.size() + commas > tuples_.capacity())
            tuples_.reserve(std::max(tuples_.size() + commas, 2 * tuples_.capacity()));
        read_tuples(body, tuples_);
    }

    void end_list() {
        if (is_line_) {
            if (tuples_.size() >= 2) raw_.lines.push_back(std::move(tuples_));
        } else {
            raw_.points.insert(raw_.points.end(), tuples_.begin(), tuples_.end());
        }
        tuples_ = {};
    }

    State state_ = State::Seek;
    Tag latest_ = Tag::None;
    bool is_line_ = false;
    bool broken_ = false;
    // Of a list cut by the end of the text, counted from the front of the next one: how far
    // it was searched for '<', and how far it is known to hold no white space.
    std::size_t searched_ = 0;
    std::size_t no_space_ = 0;
    std::vector<RawPair> tuples_;
    Raw raw_;
};

Result<Raw> kml(std::string_view text) {
    // Tags are found in any case in the text itself: a lower-cased copy of a large file
    // would cost as much memory again.
    KmlStream::Scanner scanner;
    (void)scanner.scan(text, true);
    if (scanner.broken()) return std::unexpected(std::string(kBrokenKml));
    return scanner.take();
}

namespace {

// Bytes at the end of `s` that begin a character the text does not finish yet: they wait for
// the next piece. Cut before such a lead byte, the decoding of the two sides is that of the whole.
std::size_t unfinished_tail(std::string_view s) {
    for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[s.size() - k]);
        if (b >= 0x80 && b <= 0xBF) continue;
        if (b < 0xC2 || b > 0xF4) return 0;
        const std::size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        return k < length ? k : 0;
    }
    return 0;
}

}  // namespace

KmlStream::KmlStream() : scanner_(std::make_unique<Scanner>()) {}
KmlStream::~KmlStream() = default;

void KmlStream::feed(std::string_view bytes) {
    window_.append(bytes);
    // The new bytes as UTF-8, invalid sequences replaced, but for a character cut at the end.
    const std::size_t cut = window_.size() - unfinished_tail(std::string_view(window_).substr(ready_));
    const std::string_view fresh = std::string_view(window_).substr(ready_, cut - ready_);
    if (!text::is_valid_utf8(fresh)) {
        const std::string fixed = text::utf8_lossy(fresh);
        window_.replace(ready_, fresh.size(), fixed);
        ready_ += fixed.size();
    } else {
        ready_ = cut;
    }
    begin_ += scanner_->scan(std::string_view(window_).substr(begin_, ready_ - begin_), false);
    // What was taken apart goes once it is as much as what is kept, so each byte is moved
    // only a few times however the text is cut.
    if (begin_ >= window_.size() - begin_) {
        window_.erase(0, begin_);
        ready_ -= begin_;
        begin_ = 0;
    }
}

Result<Raw> KmlStream::finish() {
    if (ready_ < window_.size()) {
        const std::string fixed = text::utf8_lossy(std::string_view(window_).substr(ready_));
        window_.replace(ready_, std::string::npos, fixed);
    }
    (void)scanner_->scan(std::string_view(window_).substr(begin_), true);
    window_ = {};
    begin_ = ready_ = 0;
    if (scanner_->broken()) return std::unexpected(std::string(kBrokenKml));
    return scanner_->take();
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

// Inflates one entry into the KML reader; `budget` is what may still be inflated, counted
// while inflating (an entry's declared size is not trusted).
Result<void, KmzFailure> read_entry(zip_t* archive, zip_uint64_t index, std::size_t& budget, KmlStream& kml) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return std::unexpected(message(zip_strerror(archive)));
    std::string buffer(std::size_t{1} << 16, '\0');
    while (true) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return std::unexpected(KmzFailure{zip_file_strerror(file.get()), true});
        if (got == 0) break;
        const auto size = static_cast<std::size_t>(got);
        if (size > budget) {
            return std::unexpected(
                message("Архив KMZ не читается: файл KML в нём распаковывается больше чем в 256 МиБ."));
        }
        budget -= size;
        kml.feed(std::string_view(buffer.data(), size));
    }
    return {};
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
        KmlStream stream;
        GAS_TRY(read_entry(archive.get(), entries[k], budget, stream));
        auto part = stream.finish();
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
