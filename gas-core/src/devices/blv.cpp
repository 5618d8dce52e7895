// Reader of the BLV detector's log export.

#include <gas_core/devices/blv.hpp>

#include "cells.hpp"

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
    if (cell.size() == 19 && cell[4] == '-' && cell[7] == '-' && cell[10] == ' ' && cell[13] == ':' && cell[16] == ':') {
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


// The date of the previous row in the detector's usual "yyyy-mm-dd HH:MM:SS" form and its
// day number: rows of one log share their date for hours, so the calendar sum is made once.
struct DayCache {
    char date[10] = {};
    std::int64_t days = 0;
    bool valid = false;
};

// The usual 19-character time read straight to UTC; false for any other cell (including an
// impossible date or time, or a result out of range), which the general road then reads.
bool quick_time(std::string_view cell, std::int32_t offset_seconds, DayCache& cache, Instant& out) {
    if (cell.size() != 19 || cell[4] != '-' || cell[7] != '-' || cell[10] != ' ' || cell[13] != ':' || cell[16] != ':') {
        return false;
    }
    const auto d = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(cell[i]) - '0'); };
    if ((d(11) | d(12) | d(14) | d(15) | d(17) | d(18)) > 9) return false;
    const unsigned hour = d(11) * 10 + d(12), minute = d(14) * 10 + d(15), second = d(17) * 10 + d(18);
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (!cache.valid || std::memcmp(cache.date, cell.data(), 10) != 0) {
        if ((d(0) | d(1) | d(2) | d(3) | d(5) | d(6) | d(8) | d(9)) > 9) return false;
        const Date date{static_cast<std::int32_t>(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3)), d(5) * 10 + d(6),
                        d(8) * 10 + d(9)};
        // Years 0-9999 with any offset of a day stay inside the range of instants except
        // at its very ends, which the general road judges.
        if (!is_valid_date(date.year, date.month, date.day) || date.year < 1 || date.year > 9998) return false;
        std::memcpy(cache.date, cell.data(), 10);
        cache.days = days_from_civil(date);
        cache.valid = true;
    }
    out = Instant{cache.days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds, 0};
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

Result<LogReadings, ParseError> parse(std::string_view text, std::int32_t offset_seconds) {
    Lines lines(text);
    std::string_view line;
    bool found_header = false;
    while (lines.next(line)) {
        if (!blank_line(line)) {
            found_header = true;
            break;
        }
    }
    if (!found_header) return std::unexpected(ParseError::empty());

    const Columns columns = Columns::from_header(line);
    for (auto [slot, name] : {std::pair{&columns.time, "time"}, std::pair{&columns.longitude, "longitude"},
                              std::pair{&columns.latitude, "latitude"}, std::pair{&columns.data, "data"}}) {
        if (!*slot) {
            return std::unexpected(ParseError::text(
                fmt::format("Это не похоже на выгрузку BLV: в заголовке нет столбца «{}».", name)));
        }
    }

    // Only the cells up to the last known column are cut out of a row.
    std::size_t width = 0;
    for (const auto& slot : {columns.num, columns.time, columns.longitude, columns.latitude, columns.height,
                             columns.data, columns.light, columns.distance, columns.gps, columns.rotation}) {
        if (slot) width = std::max(width, *slot + 1);
    }
    std::vector<std::string_view> cells(width);
    std::size_t filled = 0;  // cells of the current row; a column beyond them reads as empty
    const auto cell = [&](const std::optional<std::size_t>& column) -> std::string_view {
        return column && *column < filled ? cells[*column] : std::string_view{};
    };

    LogReadings out;
    {
        const auto breaks = detail::count_line_feeds(text);
        detail::reserve_readings(out.measurements, std::min(breaks + 1, text.size() / kShortestRow + 1));
    }
    Skipped tally;
    std::uint64_t rows = 0;
    bool in_order = true;  // readings so far in ascending seq: the usual export needs no sort
    const auto broken = [&](std::uint64_t line_number, auto&& make_reason) {
        if (tally.first_reason) {
            ++tally.broken_rows;
        } else {
            tally.broken(line_number, make_reason());
        }
    };

    DayCache day_cache;
    while (lines.next(line)) {
        if (blank_line(line)) continue;
        ++rows;
        const std::uint64_t line_number = lines.number();

        // Cut the row at commas; the cells a short row lacks are not cleared but read as empty.
        {
            std::size_t i = 0;
            const char* const begin = line.data();
            const std::size_t n = line.size();
            std::size_t cell_start = 0;
            std::size_t at = 0;
            // Eight bytes at a time: a byte equal to ',' becomes 0x80 in `hits`.
            // (The lowest set bit is the first byte only on little-endian machines.)
            for (; std::endian::native == std::endian::little && at + 8 <= n && i < width; at += 8) {
                std::uint64_t word;
                std::memcpy(&word, begin + at, 8);
                // Exact zero-byte test (no borrow between bytes, so no false hits).
                constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
                const std::uint64_t x = word ^ 0x2C2C2C2C2C2C2C2Cull;
                std::uint64_t hits = ~(((x & low7) + low7) | x | low7);
                while (hits && i < width) {
                    const std::size_t comma = at + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
                    cells[i++] = std::string_view(begin + cell_start, comma - cell_start);
                    cell_start = comma + 1;
                    hits &= hits - 1;
                }
            }
            for (; at < n && i < width; ++at) {
                if (begin[at] == ',') {
                    cells[i++] = std::string_view(begin + cell_start, at - cell_start);
                    cell_start = at + 1;
                }
            }
            if (i < width) cells[i++] = std::string_view(begin + cell_start, n - cell_start);
            filled = i;
        }

        const std::string_view time_cell = detail::trim_cell(cell(columns.time));
        Instant utc;
        if (!quick_time(time_cell, offset_seconds, day_cache, utc)) {
            const auto local = parse_blv_time(time_cell);
            if (!local) {
                broken(line_number, [&] { return fmt::format("время «{}» не разобрать", detail::message_text(time_cell)); });
                continue;
            }
            const auto converted = detail::local_to_utc(*local, offset_seconds);
            if (!converted) {
                broken(line_number, [] { return std::string("время вне допустимого"); });
                continue;
            }
            utc = *converted;
        }
        const auto lat = detail::cell_number(cell(columns.latitude));
        const auto lon = detail::cell_number(cell(columns.longitude));
        if (!lat || !lon) {
            broken(line_number, [] { return std::string("координаты не разобрать"); });
            continue;
        }
        if (*lat == 0.0 && *lon == 0.0) {
            ++tally.no_coordinates;
            continue;
        }
        if (std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) {
            broken(line_number, [&] {
                return detail::off_earth_reason(*lat, *lon);
            });
            continue;
        }
        const std::string_view data_cell = cell(columns.data);
        const auto value = detail::cell_number(data_cell);
        if (!value) {
            broken(line_number, [&] {
                return fmt::format("значение «{}» не разобрать", detail::message_text(trim_unicode(data_cell)));
            });
            continue;
        }

        const std::uint64_t seq = [&] {
            if (!columns.num) return rows;
            const auto num = detail::cell_number(cell(columns.num));
            return num ? detail::saturate_u64(*num) : rows;
        }();
        in_order = in_order && (out.measurements.empty() || out.measurements.back().seq <= seq);
        Measurement& m = out.measurements.emplace_back();
        m.seq = seq;
        m.time = utc;
        m.lat = *lat;
        m.lon = *lon;
        m.value = *value;
        if (columns.height) m.height = detail::cell_number(cell(columns.height));
        if (columns.light) m.signal = detail::cell_number(cell(columns.light));
        if (columns.distance) m.range = detail::cell_number(cell(columns.distance));
        if (columns.gps) {
            if (const auto gps = detail::cell_number(cell(columns.gps))) m.satellites = detail::saturate_u32(*gps);
        }
        if (columns.rotation) {
            if (const auto rotation = detail::cell_number(cell(columns.rotation))) m.scanning = *rotation != 0.0;
        }
    }

    if (out.measurements.empty()) {
        if (tally.broken_rows == 0) {
            return std::unexpected(ParseError::text("В файле нет ни одного измерения с координатами."));
        }
        return std::unexpected(ParseError::text(detail::joined(tally.into_warnings())));
    }
    if (2 * tally.broken_rows > rows) {
        return std::unexpected(ParseError::text(
            "Большая часть строк не читается — похоже, это другой формат. " + detail::joined(tally.into_warnings())));
    }
    if (!in_order) sort_by_seq(out.measurements);
    out.warnings = tally.into_warnings();
    return out;
}

}  // namespace gas_core::devices::blv
