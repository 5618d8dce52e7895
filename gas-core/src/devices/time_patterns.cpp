// Reading time cells with a strftime-style pattern: the pattern taken apart once, then each
// cell matched against it, the usual fixed layout a block of bytes at a time.

#include "time_patterns.hpp"

#include "cells.hpp"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace gas_core::devices::detail {

namespace {

// Kept in lower case because take_word lowers only the cell's byte. A name's index plus one is its
// month number, and its first three letters are the short form.
constexpr std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};

// Only A to Z change; the bytes of UTF-8 sequences pass through as they are, whatever the locale.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `cell` at `pos` begins with `word` in any ASCII case; moves past it.
bool take_word(std::string_view cell, std::size_t& pos, std::string_view word) {
    // The caller keeps `pos` at or below the cell's size, so this unsigned difference cannot wrap.
    if (cell.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // A mismatch leaves `pos` where it was, so the caller can try the next word from the same
        // place.
        if (lower_ascii(cell[pos + i]) != word[i]) return false;
    }
    pos += word.size();
    return true;
}

// Reads `min`..`max` digits of a fraction of a second as nanoseconds (".5" is half a
// second); at most `max` digits are taken.
bool read_fraction(std::string_view cell, std::size_t& pos, std::size_t min_digits, std::size_t max_digits,
                   std::uint32_t& nanos) {
    const std::size_t start = pos;
    std::uint32_t v = 0;
    // Callers ask for at most 9 digits, so the largest value, 999999999, fits 32 bits.
    while (pos < cell.size() && pos - start < max_digits && cell[pos] >= '0' && cell[pos] <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(cell[pos] - '0');
        ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits < min_digits || digits == 0) return false;
    // Scales to nine digits: "25" is multiplied by ten seven times and gives 250000000.
    for (std::size_t i = digits; i < 9; ++i) v *= 10;
    nanos = v;
    return true;
}

// Wants at least one blank and then takes the whole run, so a second call straight after it fails.
bool skip_blanks(std::string_view cell, std::size_t& pos) {
    if (pos >= cell.size() || !ascii_space(static_cast<unsigned char>(cell[pos]))) return false;
    while (pos < cell.size() && ascii_space(static_cast<unsigned char>(cell[pos]))) ++pos;
    return true;
}

}  // namespace

// Adds the steps for the character after a percent sign. `depth` is 0 for the pattern as given and
// 1 inside a composite such as %F; composites are expanded only at depth 0, which bounds the
// recursion to one level.
bool TimePattern::add_specifier(char specifier, int depth) {
    // The default bounds let any value through: a month of 13 matches here and is left to the
    // checks in `finish`. The lambda returns true so that a case can return its result directly.
    const auto digits = [&](Field field, std::uint8_t width, bool pad = false, std::uint32_t lowest = 0,
                            std::uint32_t highest = 0xFFFFFFFFu) {
        Step s;
        s.op = Op::Digits;
        s.field = field;
        s.width = width;
        s.pad = pad;
        s.lowest = lowest;
        s.highest = highest;
        add(s);
        return true;
    };
    switch (specifier) {
        case 'Y': return digits(kYear, 4);
        // A two-digit year has its own step because its value still needs a century.
        case 'y': add(Step{Op::Year2}); return true;
        case 'm': return digits(kMonth, 2);
        case 'd': return digits(kDay, 2);
        case 'e': return digits(kDay, 2, true);
        case 'H': return digits(kHour, 2);
        case 'k': return digits(kHour, 2, true);
        // The bounds matter here: `finish` takes this hour modulo 12, which would otherwise turn 0
        // or 13 into a believable hour.
        case 'I': return digits(kHour12, 2, false, 1, 12);
        case 'l': return digits(kHour12, 2, true, 1, 12);
        case 'p': add(Step{Op::AmPm}); return true;
        case 'j': return digits(kDayOfYear, 3, false, 1, 366);
        case 'b':
        // Width 3 asks for the short month name; width 0, as for %B, asks for the full one.
        case 'h': add(Step{Op::MonthName, 0, 3}); return true;
        case 'B': add(Step{Op::MonthName, 0, 0}); return true;
        // One to nine digits without a point; since the count may vary, a pattern with %f gets no
        // fixed layout.
        case 'f': add(Step{Op::Fraction, 0, 9, 1}); return true;
        case 'M': return digits(kMinute, 2);
        case 'S': return digits(kSecond, 2);
        case 'F': return depth == 0 && compile("%Y-%m-%d", 1);
        case 'T': return depth == 0 && compile("%H:%M:%S", 1);
        case 'R': return depth == 0 && compile("%H:%M", 1);
        case 'D': return depth == 0 && compile("%m/%d/%y", 1);
        case '%': add(Step{Op::Literal, '%'}); return true;
        default: return false;  // not supported: the pattern matches nothing
    }
}

// Appends the steps of `pattern` to `steps_`. On false some steps may already have been added, so
// the constructor marks the whole pattern as matching nothing.
bool TimePattern::compile(std::string_view pattern, int depth) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == '%') {
            // A percent sign with nothing after it makes the pattern unusable.
            if (++i == pattern.size()) return false;
            const char specifier = pattern[i];
            // Fractions of a second: %.f (an optional point and 1-9 digits), %.3f, %.6f,
            // %.9f (a point and exactly that many digits), %3f, %6f, %9f (the digits alone).
            const bool dotted = specifier == '.';
            // A 3, 6 or 9 without an f after it is left to `add_specifier`, which refuses it.
            if (dotted || ((specifier == '3' || specifier == '6' || specifier == '9') && i + 1 < pattern.size() &&
                           pattern[i + 1] == 'f')) {
                std::uint8_t width = 0;
                // After a point the width or the f comes one character later; in the bare form `i`
                // already stands on the width.
                std::size_t end = dotted ? i + 1 : i;
                if (end < pattern.size() && (pattern[end] == '3' || pattern[end] == '6' || pattern[end] == '9')) {
                    width = static_cast<std::uint8_t>(pattern[end] - '0');
                    ++end;
                }
                if (end >= pattern.size() || pattern[end] != 'f') return false;
                // `end` is the place of the f, and the loop's own increment then moves past it.
                i = end;
                if (dotted && width == 0) add(Step{Op::MaybeFraction});
                else if (dotted) add(Step{Op::PointFraction, 0, width});
                else add(Step{Op::Fraction, 0, width, width});
                continue;
            }
            if (specifier == 'n' || specifier == 't') {
                add(Step{Op::Blanks});
                continue;
            }
            if (!add_specifier(specifier, depth)) return false;
        } else if (ascii_space(static_cast<unsigned char>(p))) {
            // A blank in the pattern stands for one or more blanks in the cell.
            add(Step{Op::Blanks});
            while (i + 1 < pattern.size() && ascii_space(static_cast<unsigned char>(pattern[i + 1]))) ++i;
        } else {
            // Literals are matched byte by byte, so a character of several UTF-8 bytes becomes
            // several steps.
            add(Step{Op::Literal, p});
        }
    }
    return true;
}

// The layout is worked out from the complete list of steps, so it comes after the compilation and
// only when that succeeded.
TimePattern::TimePattern(std::string_view pattern) {
    never_ = !compile(pattern, 0);
    if (!never_) lay_out();
}

// Finds where each step begins when every cell has the same length, and builds the block template
// if the pattern allows one. For "%Y-%m-%d %H:%M:%S" the places are 0, 4, 5, 7, 8, 10, 11, 13, 14,
// 16 and 17, and the length is 19. Returning early is no failure: `match` then uses a slower way
// with the same meaning.
void TimePattern::lay_out() {
    std::size_t at = 0;
    // Collected apart from the member, which is filled only once the whole pattern has proved to
    // be of fixed length.
    std::vector<std::uint8_t> places;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        places.push_back(static_cast<std::uint8_t>(at));
        switch (s.op) {
            case Op::Literal: at += 1; break;
            case Op::Blanks:
                // One blank, unless blanks follow blanks (the first would take them all).
                if (i + 1 < steps_.size() && steps_[i + 1].op == Op::Blanks) return;
                at += 1;
                break;
            case Op::Digits: at += s.width; break;
            case Op::Year2: at += 2; break;
            case Op::PointFraction: at += 1 + s.width; break;
            case Op::Fraction:
                // %3f, %6f and %9f have equal bounds and so a fixed width; %f does not.
                if (s.min != s.width) return;
                at += s.width;
                break;
            default: return;  // names and optional parts have no fixed length
        }
        // Places are stored in one byte each; stopping here keeps the cast above from cutting a
        // larger one.
        if (at > 200) return;
    }
    // From here on `match_fixed` can be used, even if no template follows.
    fixed_length_ = at;
    fixed_at_ = std::move(places);
    // The template of the usual cell: literals as written (a blank as one space), digits in
    // their places. Only patterns of literals and digits, as log times are, get one.
    if (fixed_length_ == 0 || fixed_length_ > kTemplateBytes) return;
    // Built in a local and stored at the very end, so a return on the way leaves no half-made
    // template behind.
    Template t;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        const std::size_t place = fixed_at_[i];
        switch (s.op) {
            case Op::Literal:
            case Op::Blanks:
                t.text[place] = s.op == Op::Literal ? s.c : ' ';
                // One bit stands for one byte of the block, bit 0 for the first, in the same order
                // as the masks `compare32` gives.
                t.literals |= std::uint32_t(1) << place;
                break;
            case Op::Digits:
            case Op::Year2: {
                const bool year2 = s.op == Op::Year2;
                const std::size_t width = year2 ? 2 : s.width;
                for (std::size_t k = 0; k < width; ++k) t.digits |= std::uint32_t(1) << (place + k);
                // The list of fields has a fixed size; a pattern with more numbers than that is
                // left to `match_fixed`.
                if (t.field_count == std::size(t.fields)) return;
                t.fields[t.field_count++] = Template::Number{static_cast<std::uint8_t>(place),
                                                             static_cast<std::uint8_t>(width),
                                                             year2 ? kYear : s.field,
                                                             year2,
                                                             s.lowest,
                                                             s.highest};
                break;
            }
            // A fraction of fixed width ends up here: it keeps its places but gets no template.
            default: return;
        }
    }
    // The layout of the usual log time: a date, then a clock of two-digit fields.
    unsigned dates = 0, hours = 0, minutes = 0, seconds = 0;
    std::uint32_t date_places = 0;
    bool clock_only = true;
    for (std::size_t i = 0; i < t.field_count; ++i) {
        const Template::Number& f = t.fields[i];
        // Plain means two digits without bounds of their own, which is all that the short reading
        // of the clock in `local_instant` understands.
        const bool plain = f.width == 2 && f.lowest == 0 && f.highest == 0xFFFFFFFFu;
        switch (f.field) {
            case kYear:
            case kMonth:
            case kDay:
                dates |= 1u << f.field;
                date_places |= ((std::uint32_t(1) << f.width) - 1) << f.at;
                // The bits of the field's digits: a year at 0 gives 0xF, a month at 5 gives 0x60
                // and a day at 8 gives 0x300, together 0x36F. Separators are left out because
                // `laid_out` checks them anyway.
                break;
            case kHour:
            case kMinute:
            case kSecond:
                // Counted rather than flagged, so that a pattern naming the hour, minute or second
                // twice is kept off the short way.
                ++(f.field == kHour ? hours : f.field == kMinute ? minutes : seconds);
                (f.field == kHour ? t.hour_at : f.field == kMinute ? t.minute_at : t.second_at) = f.at;
                clock_only = clock_only && plain;
                break;
            // A 12-hour field or a day of the year needs the work of `finish`, so it rules the
            // short way out.
            default: clock_only = false; break;
        }
    }
    // The value 7 means year, month and day are all present, as they are the fields numbered 0 to
    // 2. Seconds may be missing. Otherwise `date_places` is not set, and `local_instant` takes its
    // longer way.
    if (clock_only && dates == 7u && hours == 1 && minutes == 1 && seconds <= 1) {
        t.date_places = date_places;
        t.has_second = seconds == 1;
    }
    template_ = t;
}

// Bit i set where byte i of the 32 bytes at `p` equals the byte of `q` (`equal`), and where
// it is an ASCII digit (`digit`).
static void compare32(const char* p, const char* q, std::uint32_t& equal, std::uint32_t& digit) {
#if defined(__SSE2__) || defined(_M_X64)
    equal = 0;
    digit = 0;
    for (int half = 0; half < 2; ++half) {
        // Unaligned loads, since a cell can begin at any byte of the text.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * half));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * half));
        const __m128i d = _mm_sub_epi8(a, _mm_set1_epi8('0'));
        // After the subtraction digits are 0 to 9 and bytes below '0' wrap to large values ('/'
        // becomes 255), so only a digit is unchanged by the unsigned minimum with 9.
        const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        // Each half gives 16 bits; the shift puts those of the second half at bits 16 to 31,
        // matching the byte numbers.
        equal |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) << (16 * half);
        digit |= static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit)) << (16 * half);
    }
#else
    equal = 0;
    digit = 0;
    for (unsigned i = 0; i < 32; ++i) {
        equal |= static_cast<std::uint32_t>(p[i] == q[i]) << i;
        digit |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i] - '0') <= 9) << i;
    }
#endif
}

// Bit i set where byte i of the 32 bytes at `p` equals that at `q`.
static std::uint32_t equal32(const char* p, const char* q) {
#if defined(__SSE2__) || defined(_M_X64)
    std::uint32_t equal = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * half));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * half));
        equal |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) << (16 * half);
    }
    return equal;
#else
    std::uint32_t equal = 0;
    for (unsigned i = 0; i < 32; ++i) equal |= static_cast<std::uint32_t>(p[i] == q[i]) << i;
    return equal;
#endif
}

// Whether a cell of the fixed length has the template's literals and digits in their places;
// `bytes` then points at a block of 32 bytes starting with the cell's.
bool TimePattern::laid_out(std::string_view cell, std::size_t readable, char (&copy)[kTemplateBytes],
                           const char*& bytes) const {
    // The caller has made sure that there is a template and that the cell has exactly the fixed
    // length. `readable` counts the bytes that may be read from the cell's start, including those
    // after its end.
    const Template& t = *template_;
    // The cell's bytes where a whole block of them can be read in place (only the cell's own
    // places are looked at); otherwise the cell copied into a zeroed block, two overlapping
    // loads and stores covering any length.
    const char* const c = cell.data();
    const std::size_t n = cell.size();
    if (readable >= kTemplateBytes) {
        bytes = c;
    } else {
        // The fixed length of a template is at most `kTemplateBytes`, so the cell fits the block.
        std::memset(copy, 0, kTemplateBytes);
        bytes = copy;
        if (n >= 16) {
            // For 19 bytes these two copies take bytes 0 to 15 and 3 to 18; the overlap writes the
            // same values twice.
            std::memcpy(copy, c, 16);
            std::memcpy(copy + n - 16, c + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(copy, c, 8);
            std::memcpy(copy + n - 8, c + n - 8, 8);
        } else {
            for (std::size_t i = 0; i < n; ++i) copy[i] = c[i];
        }
    }
    std::uint32_t equal, digit;
    compare32(bytes, t.text, equal, digit);
    // Bits outside the two masks are ignored, so whatever follows the cell in the text has no
    // influence.
    return (equal & t.literals) == t.literals && (digit & t.digits) == t.digits;
}

// Reads the numbers of a cell that passes `laid_out`. When a bound fails, `got` may already hold
// some fields, so the caller must reset it before trying another way.
bool TimePattern::match_template(std::string_view cell, Matched& got, std::size_t readable) const {
    const Template& t = *template_;
    char copy[kTemplateBytes];
    const char* bytes = nullptr;
    if (!laid_out(cell, readable, copy, bytes)) return false;
    for (std::size_t i = 0; i < t.field_count; ++i) {
        const Template::Number& f = t.fields[i];
        const char* const d = bytes + f.at;
        // No check is needed here: `laid_out` has found a digit at each of these places.
        const auto digit = [&](std::size_t k) { return static_cast<std::uint32_t>(d[k] - '0'); };
        std::uint32_t v;
        if (f.width == 2) {
            v = digit(0) * 10 + digit(1);
        } else if (f.width == 4) {
            v = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
        } else {
            v = 0;
            for (std::size_t k = 0; k < f.width; ++k) v = v * 10 + digit(k);
        }
        if (f.year2) {
            // Two-digit years turn at 69: 69 becomes 2069 and 70 becomes 1970.
            v = v <= 69 ? 2000 + v : 1900 + v;
        } else if (v < f.lowest || v > f.highest) {
            return false;
        }
        got.value[f.field] = v;
        got.set |= 1u << f.field;
    }
    return true;
}

// Checks each step at its known place. The cell must have the fixed length, which is what keeps
// the indexing inside it. Unlike the template it accepts any ASCII blank, such as a tab, and
// fractions of fixed width.
bool TimePattern::match_fixed(std::string_view cell, Matched& got) const {
    const char* const c = cell.data();
    const auto digits = [&](std::size_t at, std::size_t width, std::uint32_t& v) {
        v = 0;
        for (std::size_t k = 0; k < width; ++k) {
            // A byte below '0' turns into a huge unsigned number, so one comparison refuses
            // everything that is not a digit.
            const auto d = static_cast<unsigned>(static_cast<unsigned char>(c[at + k]) - '0');
            if (d > 9) return false;
            v = v * 10 + d;
        }
        return true;
    };
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        const std::size_t at = fixed_at_[i];
        std::uint32_t v = 0;
        switch (s.op) {
            case Op::Literal:
                if (c[at] != s.c) return false;
                break;
            case Op::Blanks:
                if (!ascii_space(static_cast<unsigned char>(c[at]))) return false;
                break;
            case Op::Digits:
                if (!digits(at, s.width, v) || v < s.lowest || v > s.highest) return false;
                got.value[s.field] = v;
                got.set |= 1u << s.field;
                break;
            case Op::Year2:
                if (!digits(at, 2, v)) return false;
                got.value[kYear] = v <= 69 ? 2000 + v : 1900 + v;
                got.set |= 1u << kYear;
                break;
            case Op::PointFraction:
            case Op::Fraction: {
                std::size_t from = at;
                if (s.op == Op::PointFraction) {
                    if (c[at] != '.') return false;
                    ++from;
                }
                if (!digits(from, s.width, v)) return false;
                // Three digits "250" are multiplied by ten six times and give 250000000
                // nanoseconds.
                for (std::size_t k = s.width; k < 9; ++k) v *= 10;
                got.nanos = v;
                got.have_nanos = true;
                break;
            }
            default: return false;
        }
    }
    // A blank's place holds one blank; another one after it (at the next step's place, or
    // at the end) would have been taken by the general reading too, which then fails.
    return true;
}

// Tries the quickest way first and falls back to slower ones. A cell can have the fixed length and
// still need the last: for "%d %m %Y" the cell "1  02 2024" is 10 bytes long like "01 02 2024",
// but its day has one digit and its blank is doubled.
bool TimePattern::match(std::string_view cell, Matched& got, std::size_t readable) const {
    if (never_) return false;
    if (fixed_length_ != 0 && cell.size() == fixed_length_) {
        // The template says yes only where the step by step reading below would too.
        if (template_ && match_template(cell, got, readable)) return true;
        // A failed try may have left fields behind, and `finish` would take them for values read
        // from the cell.
        got = Matched{};
        if (match_fixed(cell, got)) return true;
        got = Matched{};
    }
    std::uint32_t* const value = got.value;
    unsigned& set = got.set;
    std::uint32_t& nanos = got.nanos;
    bool& have_nanos = got.have_nanos;
    bool& pm = got.pm;
    bool& have_pm = got.have_pm;
    std::size_t pos = 0;
    const std::size_t n = cell.size();
    for (const Step& s : steps_) {
        switch (s.op) {
            case Op::Literal:
                if (pos >= n || cell[pos] != s.c) return false;
                ++pos;
                break;
            case Op::Blanks:
                if (!skip_blanks(cell, pos)) return false;
                break;
            case Op::Digits:
            case Op::Year2: {
                // %e, %k and %l allow one space before the number, as in " 5". Such a cell fails
                // the fixed ways at the digits and is read here.
                if (s.pad && pos < n && cell[pos] == ' ') ++pos;
                const std::size_t width = s.op == Op::Year2 ? 2 : s.width;
                const std::size_t start = pos;
                std::uint32_t v = 0;
                // Takes at most `width` digits but accepts fewer, so %d reads "7", while %H%M
                // still splits "0930" into 09 and 30.
                while (pos < n && pos - start < width) {
                    const auto d = static_cast<unsigned>(static_cast<unsigned char>(cell[pos]) - '0');
                    if (d > 9) break;
                    v = v * 10 + d;
                    ++pos;
                }
                if (pos == start) return false;
                if (s.op == Op::Year2) {
                    value[kYear] = v <= 69 ? 2000 + v : 1900 + v;
                    set |= 1u << kYear;
                    break;
                }
                if (v < s.lowest || v > s.highest) return false;
                value[s.field] = v;
                set |= 1u << s.field;
                break;
            }
            case Op::AmPm:
                // A failed `take_word` does not move `pos`, so both words are tried at the same
                // place.
                if (take_word(cell, pos, "am")) pm = false;
                else if (take_word(cell, pos, "pm")) pm = true;
                else return false;
                have_pm = true;
                break;
            case Op::MonthName: {
                bool found = false;
                for (std::uint32_t m = 0; m < 12 && !found; ++m) {
                    // With the short form "March" gives up only "mar"; the remaining "ch" must
                    // then fit the next step.
                    const std::string_view name = s.width ? kMonths[m].substr(0, 3) : kMonths[m];
                    if (take_word(cell, pos, name)) {
                        value[kMonth] = m + 1;
                        found = true;
                    }
                }
                if (!found) return false;
                set |= 1u << kMonth;
                break;
            }
            case Op::Fraction:
                if (!read_fraction(cell, pos, s.min, s.width, nanos)) return false;
                have_nanos = true;
                break;
            case Op::PointFraction:
                if (pos >= n || cell[pos] != '.') return false;
                ++pos;
                if (!read_fraction(cell, pos, s.width, s.width, nanos)) return false;
                have_nanos = true;
                break;
            case Op::MaybeFraction:
                // The point and its digits may be missing altogether.
                if (pos < n && cell[pos] == '.') {
                    ++pos;
                    // Once there is a point, at least one digit must follow it; "12:30:05." is
                    // refused.
                    if (!read_fraction(cell, pos, 1, 9, nanos)) return false;
                    have_nanos = true;
                }
                break;
        }
    }
    // The pattern must use up the whole cell; even a trailing blank makes it fail.
    return pos == n;
}

// Turns the matched fields into a checked civil time. It works on its own copy, since it fills in
// the hour, month and day that follow from other fields. An hour on the 24-hour clock wins over
// one on the 12-hour clock.
std::optional<CivilTime> TimePattern::finish(Matched got) const {
    std::uint32_t* const value = got.value;
    unsigned& set = got.set;
    const auto has = [&](Field f) { return (set >> f) & 1u; };
    // The 12-hour clock needs its half of the day; without %p the hour is not known.
    if (!has(kHour) && has(kHour12)) {
        if (!got.have_pm) return std::nullopt;
        // The remainder makes 12 AM hour 0 and 12 PM hour 12; 3 PM becomes 15.
        value[kHour] = value[kHour12] % 12 + (got.pm ? 12 : 0);
        set |= 1u << kHour;
    }
    const auto year = static_cast<std::int32_t>(value[kYear]);
    if (has(kDayOfYear) && has(kYear)) {
        // The year is checked before any day is counted from it, and day 366 is refused outside
        // leap years.
        if (!is_valid_date(year, 1, 1) || value[kDayOfYear] > (is_leap_year(year) ? 366u : 365u)) return std::nullopt;
        // Day 60 is 29 February in 2024 but 1 March in 2023; one is subtracted because 1 January
        // is day 1.
        const Date date = civil_from_days(days_from_civil(Date{year, 1, 1}) + value[kDayOfYear] - 1);
        // A month and day given beside the day of the year must name the same day.
        if ((has(kMonth) && value[kMonth] != date.month) || (has(kDay) && value[kDay] != date.day)) return std::nullopt;
        value[kMonth] = date.month;
        value[kDay] = date.day;
        set |= (1u << kMonth) | (1u << kDay);
    }
    // Seconds and fractions may be missing and count as zero; without any of these five fields
    // there is no time.
    if (!has(kYear) || !has(kMonth) || !has(kDay) || !has(kHour) || !has(kMinute)) return std::nullopt;
    CivilTime t;
    t.date = Date{year, value[kMonth], value[kDay]};
    t.hour = value[kHour];
    t.minute = value[kMinute];
    t.second = has(kSecond) ? value[kSecond] : 0;
    t.nanos = got.have_nanos ? got.nanos : 0;
    // The steps for month, day, hour, minute and second carry no bounds, so values such as month
    // 13 get this far.
    if (!is_valid_civil(t)) return std::nullopt;
    return t;
}

std::optional<CivilTime> TimePattern::parse(std::string_view cell) const {
    Matched got;
    if (!match(cell, got)) return std::nullopt;
    return finish(got);
}

// Gives the cell's wall-clock time as an instant, with no offset applied. `memo` carries the last
// good date from cell to cell, and must be used with one pattern only, as its stored bytes are
// compared at this pattern's places.
std::optional<Instant> TimePattern::local_instant(std::string_view cell, DayMemo& memo, std::size_t readable) const {
    Matched got;
    // A cell of the usual layout whose date is that of the cell before: only its clock is read.
    char copy[kTemplateBytes];
    // Stays null unless the cell fits the template; otherwise it points into the cell's text or
    // into `copy`, which is why `copy` lives as long as the function.
    const char* laid = nullptr;
    if (!never_ && template_ && template_->date_places && cell.size() == fixed_length_) {
        const Template& t = *template_;
        if (!laid_out(cell, readable, copy, laid)) {
            laid = nullptr;
        } else if (memo.laid_known && (equal32(laid, memo.laid) & t.date_places) == t.date_places) {
            const auto two = [&](std::uint8_t at) {
                return static_cast<std::uint32_t>(laid[at] - '0') * 10 + static_cast<std::uint32_t>(laid[at + 1] - '0');
            };
            const std::uint32_t hour = two(t.hour_at), minute = two(t.minute_at);
            const std::uint32_t second = t.has_second ? two(t.second_at) : 0;
            // The date was checked when it was remembered, so only the clock can still be out of
            // range.
            if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
            // A clock of 01:02:03 adds 3600 + 120 + 3 = 3723 seconds to the start of the day.
            return Instant{memo.days * 86400 + hour * 3600 + minute * 60 + second, 0};
        }
    }
    // Only a cell the template itself reads leaves its bytes in the memo.
    const bool templated = laid && match_template(cell, got, readable);
    if (!templated) {
        // `match_template` may have stopped halfway, so its fields are dropped first.
        got = Matched{};
        if (!match(cell, got, readable)) return std::nullopt;
    }
    const auto remember = [&] {
        // Cleared for a cell read another way, so that the bytes of an older date are never paired
        // with the new day number.
        memo.laid_known = templated;
        // A whole block can be copied: `laid` points either at text with that many readable bytes
        // or at `copy`.
        if (templated) std::memcpy(memo.laid, laid, kTemplateBytes);
    };
    const std::uint32_t* const value = got.value;
    const auto has = [&](Field f) { return (got.set >> f) & 1u; };
    const std::uint32_t second = has(kSecond) ? value[kSecond] : 0;
    const std::uint32_t nanos = got.have_nanos ? got.nanos : 0;
    // The date of the cell before, checked and counted then: only the time of day is left.
    if (memo.known && !has(kDayOfYear) && has(kYear) && has(kMonth) && has(kDay) && has(kHour) && has(kMinute) &&
        memo.date.year == static_cast<std::int32_t>(value[kYear]) && memo.date.month == value[kMonth] &&
        memo.date.day == value[kDay]) {
        // An impossible date cannot equal the remembered one, so only the clock needs checking.
        if (value[kHour] >= 24 || value[kMinute] >= 60 || second >= 60) return std::nullopt;
        // The date may have come from a cell without the template's layout; the first one that has
        // it now opens the short way for those after it.
        if (templated && !memo.laid_known) remember();
        return Instant{memo.days * 86400 + value[kHour] * 3600 + value[kMinute] * 60 + second, nanos};
    }
    // A new date, a 12-hour clock or a day of the year needs the full checks.
    const auto civil = finish(got);
    if (!civil) return std::nullopt;
    // The memo changes only after these checks, so a bad cell leaves the last good date in place.
    memo.date = civil->date;
    memo.days = days_from_civil(civil->date);
    memo.known = true;
    remember();
    return Instant{memo.days * 86400 + civil->hour * 3600 + civil->minute * 60 + civil->second, civil->nanos};
}

// Takes the pattern apart on each call; for many cells a kept `TimePattern` saves that work.
std::optional<CivilTime> parse_time(std::string_view cell, std::string_view pattern) {
    return TimePattern(pattern).parse(cell);
}

namespace {
// The first and last whole second of the permitted years, against which instants are compared
// after the offset has been taken off.
const Instant kLowest = to_instant(CivilTime{Date{kMinYear, 1, 1}, 0, 0, 0, 0});
const Instant kHighest = to_instant(CivilTime{Date{kMaxYear, 12, 31}, 23, 59, 59, 0});
}  // namespace

// Both bounds belong to the range.
bool within_range(const Instant& t) { return !(t < kLowest || t > kHighest); }

std::optional<Instant> local_to_utc(const CivilTime& local, std::int32_t offset_seconds) {
    // Local time runs ahead of UTC by the offset: 12:00 at 10800 seconds is 09:00 UTC. Widening
    // before the negation keeps even the lowest 32-bit value from overflowing.
    const Instant utc = to_instant(local).plus_seconds(-static_cast<std::int64_t>(offset_seconds));
    // Checked after the shift, because a valid local time can leave the range: midnight on the
    // first day of `kMinYear` with a positive offset falls in the year before.
    if (utc < kLowest || utc > kHighest) return std::nullopt;
    return utc;
}

}  // namespace gas_core::devices::detail
