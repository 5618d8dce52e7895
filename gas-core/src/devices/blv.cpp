// Reader of the BLV detector's log export.

#include <gas_core/devices/blv.hpp>

#include "blv_internal.hpp"
#include "cell_numbers_internal.hpp"
#include "cells.hpp"
#include "flight_internal.hpp"
#include "time_patterns.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace gas_core::devices::blv {

namespace {

using detail::trim_unicode;

// Walks a text line by line: lines end at a line feed, and a carriage return just before it
// belongs to the line break. Counts physical lines from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (pos_ > text_.size()) return false;
        const char* start = text_.data() + pos_;
        const std::size_t left = text_.size() - pos_;
        const void* lf = left ? std::memchr(start, '\n', left) : nullptr;
        std::size_t len = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : left;
        pos_ = lf ? pos_ + len + 1 : text_.size() + 1;
        if (len > 0 && start[len - 1] == '\r') --len;
        line = std::string_view(start, len);
        ++number_;
        return true;
    }
    std::uint64_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint64_t number_ = 0;
};

bool blank_line(std::string_view line) {
    // Most lines start with a visible ASCII character; only the others need the full test.
    if (!line.empty()) {
        const auto c = static_cast<unsigned char>(line.front());
        if (c > ' ' && c < 0x80) return false;
    }
    return detail::is_blank(line);
}

// Header name as compared: trimmed, ASCII letters lowered.
std::string normalise(std::string_view name) {
    std::string out(trim_unicode(name));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "%y-%m-%d %H:%M:%S" for the years 2000-2069, else "%Y-%m-%d %H:%M:%S".
std::optional<CivilTime> parse_blv_time(std::string_view cell) {
    // The detector writes "yyyy-mm-dd HH:MM:SS"; read that form directly.
    if (cell.size() == 19 && cell[4] == '-' && cell[7] == '-' && cell[10] == ' ' && cell[13] == ':' &&
        cell[16] == ':') {
        const auto d = [&](std::size_t i) { return static_cast<unsigned>(cell[i] - '0'); };
        bool digits = true;
        for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) digits = digits && d(i) <= 9;
        if (digits) {
            CivilTime t;
            t.date.year = static_cast<std::int32_t>(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3));
            t.date.month = d(5) * 10 + d(6);
            t.date.day = d(8) * 10 + d(9);
            t.hour = d(11) * 10 + d(12);
            t.minute = d(14) * 10 + d(15);
            t.second = d(17) * 10 + d(18);
            if (is_valid_civil(t)) return t;
            return std::nullopt;
        }
    }
    if (auto t = detail::parse_time(cell, "%y-%m-%d %H:%M:%S"); t && t->date.year >= 2000 && t->date.year <= 2099) {
        return t;
    }
    return detail::parse_time(cell, "%Y-%m-%d %H:%M:%S");
}

// The usual 19-character time read straight to UTC; false for any other cell (including an
// impossible date or time, or a result out of range), which the general road then reads.
// `day_text` and `day_number` hold the date of the last row read this way.
[[gnu::always_inline]] inline bool quick_time(std::string_view cell, std::int32_t offset_seconds, char (&day_text)[10],
                                              std::int64_t& day_number, bool& day_known, Instant& out) {
    if (cell.size() != 19 || cell[4] != '-' || cell[7] != '-' || cell[10] != ' ' || cell[13] != ':' ||
        cell[16] != ':') {
        return false;
    }
    const auto d = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(cell[i]) - '0'); };
    // Each digit is tested alone: or-ing them first would let "8" and "2" pass as 10 > 9.
    const auto digits = [&](std::initializer_list<std::size_t> at) {
        bool ok = true;
        for (std::size_t i : at) ok &= d(i) <= 9;
        return ok;
    };
    if (!digits({11, 12, 14, 15, 17, 18})) return false;
    const unsigned hour = d(11) * 10 + d(12), minute = d(14) * 10 + d(15), second = d(17) * 10 + d(18);
    if (hour > 23 || minute > 59 || second > 59) return false;
    // The date of the row before, compared as eight bytes and two.
    const auto same_date = [&] {
        std::uint64_t a, b;
        std::uint16_t c, e;
        std::memcpy(&a, day_text, 8);
        std::memcpy(&b, cell.data(), 8);
        std::memcpy(&c, day_text + 8, 2);
        std::memcpy(&e, cell.data() + 8, 2);
        return a == b && c == e;
    };
    if (!day_known || !same_date()) {
        if (!digits({0, 1, 2, 3, 5, 6, 8, 9})) return false;
        const Date date{static_cast<std::int32_t>(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3)), d(5) * 10 + d(6),
                        d(8) * 10 + d(9)};
        // Years 0-9999 with any offset of a day stay inside the range of instants except
        // at its very ends, which the general road judges.
        if (!is_valid_date(date.year, date.month, date.day) || date.year < 1 || date.year > 9998) return false;
        std::memcpy(day_text, cell.data(), 10);
        day_number = days_from_civil(date);
        day_known = true;
    }
    out = Instant{day_number * 86400 + hour * 3600 + minute * 60 + second - offset_seconds, 0};
    return true;
}

// Reorders readings by `seq`, keeping file order among equal ones, without a second copy of
// the readings (a million of them are over 100 MB).
void sort_by_seq(std::vector<Measurement>& readings) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keys(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) keys[i] = {readings[i].seq, i};
    std::sort(keys.begin(), keys.end());  // ties broken by file position: a stable order
    // Apply the permutation in place, cycle by cycle: keys[i].second is the reading that
    // belongs at i; a visited slot is marked by pointing it at itself.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].second == i) continue;
        Measurement held = std::move(readings[i]);
        std::size_t at = i;
        while (true) {
            const std::size_t from = keys[at].second;
            keys[at].second = at;
            if (from == i) {
                readings[at] = std::move(held);
                break;
            }
            readings[at] = std::move(readings[from]);
            at = from;
        }
    }
}

// The fewest bytes an accepted row can take (a time like "1-1-1 1:1:1", three one-digit
// numbers, three commas, a line feed); bounds the readings reserved for a text.
constexpr std::size_t kShortestRow = 18;

}  // namespace

Columns Columns::from_header(std::string_view header_line) {
    Columns c;
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = header_line.find(',', start);
        const std::string_view raw =
            header_line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string name = normalise(raw);
        const auto take = [&](std::string_view wanted, std::optional<std::size_t>& slot) {
            if (!slot && name == wanted) slot = index;
        };
        take("num", c.num);
        take("time", c.time);
        take("longitude", c.longitude);
        take("latitude", c.latitude);
        take("height", c.height);
        take("data", c.data);
        take("light", c.light);
        take("distance", c.distance);
        take("gps", c.gps);
        take("rotation", c.rotation);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
        ++index;
    }
    return c;
}

bool looks_like(std::string_view text) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (blank_line(line)) continue;
        const Columns c = Columns::from_header(line);
        return c.time && c.longitude && c.latitude && c.data && c.light;
    }
    return false;
}

void Reader::header(std::string_view line) {
    columns_ = Columns::from_header(line);
    for (auto [slot, name] : {std::pair{&columns_.time, "time"}, std::pair{&columns_.longitude, "longitude"},
                              std::pair{&columns_.latitude, "latitude"}, std::pair{&columns_.data, "data"}}) {
        if (!*slot) {
            failure_ =
                ParseError::text(fmt::format("Это не похоже на выгрузку BLV: в заголовке нет столбца «{}».", name));
            return;
        }
    }
    // Only the cells up to the last known column are cut out of a row.
    for (const auto& slot : {columns_.num, columns_.time, columns_.longitude, columns_.latitude, columns_.height,
                             columns_.data, columns_.light, columns_.distance, columns_.gps, columns_.rotation}) {
        if (slot) width_ = std::max(width_, *slot + 1);
    }
    // One slot more than the cells cut: the empty cell of every column the header lacks.
    cells_.assign(width_ + 1, std::string_view{});
    const auto slot = [&](const std::optional<std::size_t>& column) { return column ? *column : width_; };
    num_ = slot(columns_.num);
    time_ = slot(columns_.time);
    longitude_ = slot(columns_.longitude);
    latitude_ = slot(columns_.latitude);
    height_ = slot(columns_.height);
    data_ = slot(columns_.data);
    light_ = slot(columns_.light);
    distance_ = slot(columns_.distance);
    gps_ = slot(columns_.gps);
    rotation_ = slot(columns_.rotation);
    have_header_ = true;
}

// ---- the row loop ----------------------------------------------------------------------
//
// Each data row goes through four steps: its cells are cut out (`split_row`, or on the way to
// the row's end `split_usual_row`), converted into a reading (`convert_cells`), and the
// reading pushed (`push_reading`) or the reason it was skipped tallied (`tally_skip`).

// Marks the cells the row lacks, and the slot of every column the header lacks (the one
// past the last), as empty.
void Reader::clear_missing_cells(std::size_t filled, const char* row_end) {
    for (std::size_t i = filled; i <= width_; ++i)
        cells_[i] = std::string_view(row_end, std::size_t{0});  // empty, but placed at the row's end
}

// Cuts a row whose end is known. `readable` is how many bytes from the row's start lie in
// memory (at least the row itself): the cutting and the numbers look at whole blocks past a
// cell's end.
void Reader::split_row(std::string_view line, std::size_t readable) {
    const char* const begin = line.data();
    const std::size_t n = line.size();
    std::string_view* const cells = cells_.data();
    const std::size_t width = width_;
    std::size_t filled = 0;
    std::size_t cell_start = 0;
    for (std::size_t at = 0; at < n && filled < width; at += 16) {
        unsigned hits;
        if (at + 16 <= readable) {
            hits = detail::match16(begin + at, ',');
        } else {
            hits = 0;
            for (std::size_t k = at; k < n && k < at + 16; ++k)
                hits |= static_cast<unsigned>(begin[k] == ',') << (k - at);
        }
        if (n - at < 16) hits &= (1u << (n - at)) - 1;
        while (hits && filled < width) {
            const std::size_t comma = at + static_cast<std::size_t>(std::countr_zero(hits));
            cells[filled++] = std::string_view(begin + cell_start, comma - cell_start);
            cell_start = comma + 1;
            hits &= hits - 1;
        }
    }
    if (filled < width) cells[filled++] = std::string_view(begin + cell_start, n - cell_start);
    clear_missing_cells(filled, begin + n);
}

// Cuts the row that starts at `start` (with `left` bytes of text from there) at its commas
// while looking for its line feed, so the row's bytes are looked at once. False when the
// text ends before the line feed and more text is to come. Otherwise `length` is the row's
// length without its line break and `next` where the next line starts.
bool Reader::split_usual_row(const char* start, std::size_t left, bool last, std::size_t& length, std::size_t& next) {
    std::string_view* const cells = cells_.data();
    const std::size_t width = width_;
    std::size_t filled = 0;
    std::size_t cell_start = 0;
    const auto cut = [&](unsigned commas, std::size_t at) {
        while (commas && filled < width) {
            const std::size_t comma = at + static_cast<std::size_t>(std::countr_zero(commas));
            cells[filled++] = std::string_view(start + cell_start, comma - cell_start);
            cell_start = comma + 1;
            commas &= commas - 1;
        }
    };
    std::size_t line_feed = left;  // none found yet
    std::size_t at = 0;
    for (; at + 16 <= left; at += 16) {
        const unsigned commas = detail::match16(start + at, ',');
        const unsigned feeds = detail::match16(start + at, '\n');
        if (feeds) {
            const auto stop = static_cast<unsigned>(std::countr_zero(feeds));
            cut(commas & ((1u << stop) - 1), at);
            line_feed = at + stop;
            break;
        }
        cut(commas, at);
    }
    if (line_feed == left) {
        for (; at < left; ++at) {
            const char c = start[at];
            if (c == '\n') {
                line_feed = at;
                break;
            }
            if (c == ',' && filled < width) {
                cells[filled++] = std::string_view(start + cell_start, at - cell_start);
                cell_start = at + 1;
            }
        }
        if (line_feed == left && !last) return false;
    }
    next = line_feed < left ? line_feed + 1 : left;
    length = line_feed;
    if (length > 0 && start[length - 1] == '\r') --length;
    // Every comma lies before the carriage return, so the last cell ends at the row's end.
    if (filled < width) cells[filled++] = std::string_view(start + cell_start, length - cell_start);
    clear_missing_cells(filled, start + length);
    return true;
}

// Converts the cut cells into `m`, checking them in the order the format gives: time, clock,
// position, fix, range, value. `end` is the end of the text the cells lie in.
Reader::Skip Reader::convert_cells(Measurement& m, const char* end) {
    const std::string_view* const cells = cells_.data();
    const auto number = [&] [[gnu::always_inline]] (std::size_t column, double& v) {
        const std::string_view c = cells[column];
        return detail::cell_number(c, v, static_cast<std::size_t>(end - c.data()));
    };
    const std::string_view time_cell = detail::trim_cell(cells[time_]);
    if (!quick_time(time_cell, offset_, day_text_, day_number_, day_known_, m.time)) {
        const auto local = parse_blv_time(time_cell);
        if (!local) return Skip::Time;
        const auto converted = detail::local_to_utc(*local, offset_);
        if (!converted) return Skip::Clock;
        m.time = *converted;
    }
    if (!number(latitude_, m.lat) || !number(longitude_, m.lon)) return Skip::Position;
    if (m.lat == 0.0 && m.lon == 0.0) return Skip::NoFix;
    if (std::abs(m.lat) > 90.0 || std::abs(m.lon) > 180.0) return Skip::OffEarth;
    if (!number(data_, m.value)) return Skip::Value;
    m.seq = rows_;
    if (double num; columns_.num && number(num_, num)) m.seq = detail::saturate_u64(num);
    double v;
    if (columns_.height && number(height_, v)) m.height = v;
    if (columns_.light && number(light_, v)) m.signal = v;
    if (columns_.distance && number(distance_, v)) m.range = v;
    if (columns_.gps && number(gps_, v)) m.satellites = detail::saturate_u32(v);
    if (columns_.rotation && number(rotation_, v)) m.scanning = v != 0.0;
    return Skip::None;
}

void Reader::push_reading(const Measurement& m) {
    auto& list = out_.measurements;
    in_order_ = in_order_ && (list.empty() || list.back().seq <= m.seq);
    list.push_back(m);
}

// Counts a skipped row; only the first broken one has its reason written out.
void Reader::tally_skip(Skip why, std::uint64_t line_number, const Measurement& m) {
    if (why == Skip::NoFix) {
        ++tally_.no_coordinates;
        return;
    }
    if (tally_.first_reason) {
        ++tally_.broken_rows;
        return;
    }
    std::string reason;
    switch (why) {
        case Skip::Time:
            reason = fmt::format("время «{}» не разобрать", detail::message_text(detail::trim_cell(cells_[time_])));
            break;
        case Skip::Clock: reason = "время вне допустимого"; break;
        case Skip::Position: reason = "координаты не разобрать"; break;
        case Skip::OffEarth: reason = detail::off_earth_reason(m.lat, m.lon); break;
        case Skip::Value:
            reason = fmt::format("значение «{}» не разобрать", detail::message_text(trim_unicode(cells_[data_])));
            break;
        case Skip::None:
        case Skip::NoFix: break;
    }
    tally_.broken(line_number, reason);
}

void Reader::convert_row(std::uint64_t line_number, const char* end) {
    ++rows_;
    Measurement m;
    const Skip why = convert_cells(m, end);
    if (why == Skip::None) {
        push_reading(m);
    } else {
        tally_skip(why, line_number, m);
    }
}

std::size_t Reader::feed(std::string_view text, bool last, bool) {
    if (failure_) return text.size();
    const char* const data = text.data();
    const std::size_t size = text.size();
    const char* const end = data + size;
    std::size_t pos = 0;
    while (pos < size) {
        const char* const start = data + pos;
        const auto first = static_cast<unsigned char>(*start);
        if (have_header_ && first > ' ' && first < 0x80) {
            // The usual data row: not blank, since it starts with a visible character.
            std::size_t length, next;
            if (!split_usual_row(start, size - pos, last, length, next)) break;
            pos += next;
            convert_row(++line_, end);
            continue;
        }
        const void* lf = std::memchr(start, '\n', size - pos);
        // A line without its line feed is whole only at the end of the text.
        if (!lf && !last) break;
        std::size_t len = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : size - pos;
        const std::size_t readable = size - pos;
        pos = lf ? pos + len + 1 : size;
        if (len > 0 && start[len - 1] == '\r') --len;
        const std::string_view line(start, len);
        ++line_;
        if (blank_line(line)) continue;
        if (!have_header_) {
            header(line);
            if (failure_) return size;
            continue;
        }
        split_row(line, readable);
        convert_row(line_, end);
    }
    return pos;
}

Result<LogReadings, ParseError> Reader::finish() {
    if (failure_) return std::unexpected(std::move(*failure_));
    if (!have_header_) return std::unexpected(ParseError::empty());
    if (out_.measurements.empty()) {
        if (tally_.broken_rows == 0) {
            return std::unexpected(ParseError::text("В файле нет ни одного измерения с координатами."));
        }
        return std::unexpected(ParseError::text(detail::joined(tally_.into_warnings())));
    }
    if (2 * tally_.broken_rows > rows_) {
        return std::unexpected(ParseError::text("Большая часть строк не читается — похоже, это другой формат. " +
                                                detail::joined(tally_.into_warnings())));
    }
    if (!in_order_) sort_by_seq(out_.measurements);
    out_.warnings = tally_.into_warnings();
    return std::move(out_);
}

Result<LogReadings, ParseError> parse(std::string_view text, std::int32_t offset_seconds) {
    Reader reader(offset_seconds);
    reader.expect(detail::expected_rows(text.substr(0, std::min(text.size(), detail::kEstimateBytes)), text.size(),
                                        kShortestRow));
    reader.feed(text, true);
    return reader.finish();
}

}  // namespace gas_core::devices::blv
