/*
 * Turns a log's text into measurements row by row: blv cuts lines at commas, while mapped takes
 * its cells from records, which understands quotes. In both, a row goes through the time, the
 * shift to UTC, the numbers and the position, and the first step that fails drops it into a
 * Skipped tally. The order of the steps decides which reason is reported, so changing it changes
 * the warnings. After the last row the tally decides between an error and a result with warnings.
 */
#pragma once
// Plain, slow readers of the two log formats, written straight from the format rules with
// no fast roads: the tests and the fuzz targets check the real readers against them.

#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/text.hpp>

#include "devices/cell_numbers_internal.hpp"
#include "devices/cells.hpp"
#include "devices/flight_internal.hpp"
#include "devices/time_patterns.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace gas_reference {

using gas_core::Measurement;
using gas_core::devices::LogReadings;
using gas_core::devices::ParseError;
using gas_core::devices::Skipped;
namespace detail = gas_core::devices::detail;

// Empty pieces are kept: "a,,b" gives three, and a trailing separator adds an empty last one. The
// pieces are views into line, so its text must outlive them.
inline std::vector<std::string_view> split_at(std::string_view line, char c) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(c, start);
        out.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

inline std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

// The first line that is not blank is the header, and its names decide where each reading is
// found. An error comes back only for the file as a whole; a bad row just adds to the tally.
inline gas_core::Result<LogReadings, ParseError> blv(std::string_view text, std::int32_t offset) {
    std::vector<std::string_view> lines;
    for (std::string_view l : split_at(text, '\n')) {
        // One trailing CR is dropped, so LF and CR LF files give the same cells.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
    }
    // Blank lines before the header are passed over but stay in the list, which keeps later line
    // numbers true to the file.
    std::size_t at = 0;
    while (at < lines.size() && detail::is_blank(lines[at])) ++at;
    if (at == lines.size()) return std::unexpected(ParseError::empty());
    const auto c = gas_core::devices::blv::Columns::from_header(lines[at]);
    // Only these four columns are required. Their order here decides which one is named when
    // several are missing.
    for (auto [slot, name] : {std::pair{c.time, "time"}, std::pair{c.longitude, "longitude"},
                              std::pair{c.latitude, "latitude"}, std::pair{c.data, "data"}}) {
        if (!slot) {
            return std::unexpected(
                ParseError::text(fmt::format("Это не похоже на выгрузку BLV: в заголовке нет столбца «{}».", name)));
        }
    }
    Skipped tally;
    std::vector<Measurement> out;
    // Counts the rows that are not blank, dropped ones included. It is the fallback for seq and
    // the base of the test for too many broken rows.
    std::uint64_t rows = 0;
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        if (detail::is_blank(lines[i])) continue;
        ++rows;
        const std::uint64_t line_number = i + 1;
        const auto cells = split_at(lines[i], ',');
        // A row shorter than the header gives empty cells for the missing columns instead of
        // failing at once.
        const auto cell = [&](std::optional<std::size_t> k) {
            return k && *k < cells.size() ? cells[*k] : std::string_view();
        };
        const auto number = [&](std::optional<std::size_t> k) {
            return k ? gas_core::devices::number(cell(k)) : std::nullopt;
        };
        const std::string_view time_cell = detail::trim_unicode(cell(c.time));
        // A two-digit year is tried first and kept only within 2000 to 2099. Otherwise the
        // four-digit pattern replaces the result, and if that fails too, the row is broken.
        auto local = detail::parse_time(time_cell, "%y-%m-%d %H:%M:%S");
        if (!local || local->date.year < 2000 || local->date.year > 2099)
            local = detail::parse_time(time_cell, "%Y-%m-%d %H:%M:%S");
        if (!local) {
            tally.broken(line_number, fmt::format("время «{}» не разобрать", detail::message_text(time_cell)));
            continue;
        }
        const auto utc = detail::local_to_utc(*local, offset);
        if (!utc) {
            tally.broken(line_number, "время вне допустимого");
            continue;
        }
        const auto lat = number(c.latitude), lon = number(c.longitude);
        if (!lat || !lon) {
            tally.broken(line_number, "координаты не разобрать");
            continue;
        }
        // This comes before the data cell is read, so a row without a fix counts as such even when
        // its value is unreadable.
        if (*lat == 0 && *lon == 0) {
            ++tally.no_coordinates;
            continue;
        }
        // The limits themselves are allowed: latitude 90 and longitude 180 pass.
        if (std::abs(*lat) > 90 || std::abs(*lon) > 180) {
            tally.broken(line_number, detail::off_earth_reason(*lat, *lon));
            continue;
        }
        const auto value = number(c.data);
        if (!value) {
            const std::string_view v = detail::trim_unicode(cell(c.data));
            tally.broken(line_number, fmt::format("значение «{}» не разобрать", detail::message_text(v)));
            continue;
        }
        Measurement m;
        const auto num = number(c.num);
        // A missing or unreadable number falls back to the row count, which includes the rows
        // dropped so far.
        m.seq = num ? detail::saturate_u64(*num) : rows;
        m.time = *utc;
        m.lat = *lat;
        m.lon = *lon;
        m.value = *value;
        // The remaining readings are optional: one that does not parse stays empty and does not
        // break the row.
        m.height = number(c.height);
        m.signal = number(c.light);
        m.range = number(c.distance);
        if (const auto g = number(c.gps)) m.satellites = detail::saturate_u32(*g);
        if (const auto r = number(c.rotation)) m.scanning = *r != 0;
        out.push_back(m);
    }
    if (out.empty()) {
        // With no broken rows there is either nothing below the header or only rows without a fix,
        // so one plain message is enough.
        if (tally.broken_rows == 0)
            return std::unexpected(ParseError::text("В файле нет ни одного измерения с координатами."));
        return std::unexpected(ParseError::text(joined(tally.into_warnings())));
    }
    // Exactly half is still accepted: 2 broken of 4 gives 4 > 4, which is false, while 3 of 5
    // gives 6 > 5. Rows without a fix add to rows but not to the broken ones.
    if (2 * tally.broken_rows > rows) {
        return std::unexpected(ParseError::text("Большая часть строк не читается — похоже, это другой формат. " +
                                                joined(tally.into_warnings())));
    }
    // The device's own numbers may be out of order or repeat. A stable sort keeps rows with equal
    // numbers in file order, so the result can be compared element by element.
    std::stable_sort(out.begin(), out.end(), [](const Measurement& a, const Measurement& b) { return a.seq < b.seq; });
    return LogReadings{std::move(out), tally.into_warnings()};
}

// Records of delimited text: quoted cells with "" inside, ends at LF, CR or CR LF, lines
// without any character skipped, cells trimmed of ASCII blanks. A separator that is a quote
// or a line break loses that meaning.
inline std::vector<std::vector<std::string>> records(std::string_view text, char sep) {
    const auto line_break = [](char ch) { return ch == '\n' || ch == '\r'; };
    const bool quoting = sep != '"';
    std::vector<std::vector<std::string>> out;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (true) {
        while (pos < n && line_break(text[pos])) ++pos;
        // Tested after the line breaks are skipped, so breaks at the end of the text add no empty
        // record.
        if (pos >= n) return out;
        // The reference stays valid because out does not grow again until this record is finished.
        auto& record = out.emplace_back();
        while (true) {
            std::string cell;
            // A quote counts as an opening one only as the first character of a cell. Text between
            // the closing quote and the separator is still added, so "ab"c reads as abc, and a
            // quote left open takes the rest of the text.
            if (quoting && pos < n && text[pos] == '"') {
                ++pos;
                while (pos < n) {
                    if (text[pos] == '"') {
                        if (pos + 1 < n && text[pos + 1] == '"') {
                            cell += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    cell += text[pos++];
                }
            }
            while (pos < n && !line_break(text[pos]) && text[pos] != sep) cell += text[pos++];
            // Trimming comes after the quotes are removed, so blanks and line breaks at the edges
            // of a quoted cell go as well.
            const auto blank = [](char ch) {
                return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r';
            };
            std::size_t b = 0, e = cell.size();
            while (b < e && blank(cell[b])) ++b;
            while (e > b && blank(cell[e - 1])) --e;
            record.push_back(cell.substr(b, e - b));
            if (pos >= n) break;
            if (line_break(text[pos])) {
                if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
                ++pos;
                break;
            }
            // Steps over the separator. If it was the last character, the next round adds an empty
            // cell, so "a;" gives two cells.
            ++pos;
        }
    }
}

inline gas_core::Result<LogReadings> mapped(std::string_view text, const gas_core::CsvMapping& m, std::int32_t offset) {
    // The separator is narrowed to one char below, so larger codes must be refused first.
    if (m.delimiter > 255) return std::unexpected(gas_core::Error{"Разделитель должен быть обычным знаком."});
    Skipped tally;
    std::vector<Measurement> out;
    std::uint64_t rows = 0, number = 0;
    for (const auto& cells : records(text, static_cast<char>(m.delimiter))) {
        // The number counts records from 1, skipped ones included: with skip_rows = 1 the first
        // row is number 2. Empty lines give no record and a quoted line break does not end one, so
        // it can differ from the line number in the file.
        if (++number <= m.skip_rows) continue;
        // All cells are checked, also those no column is mapped to. The cell number in the reason
        // counts from 1.
        const auto bad = std::find_if(cells.begin(), cells.end(),
                                      [](const std::string& s) { return !gas_core::text::is_valid_utf8(s); });
        if (bad != cells.end()) {
            ++rows;
            tally.broken(number, fmt::format("ячейка {} не является текстом UTF-8", bad - cells.begin() + 1));
            continue;
        }
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& s) { return s.empty(); })) continue;
        // The number is taken before the checks, so a dropped row leaves a gap, while a row of
        // empty cells has used none.
        const std::uint64_t seq = ++rows;
        const auto cell = [&](std::uint64_t k) {
            return k < cells.size() ? std::string_view(cells[k]) : std::string_view();
        };
        const auto read = [&](std::optional<std::uint64_t> k) {
            return k ? gas_core::devices::number(cell(*k)) : std::nullopt;
        };
        const auto local = detail::parse_time(cell(m.time), m.time_format);
        if (!local) {
            tally.broken(number, fmt::format("время «{}» не подходит под «{}»", cell(m.time),
                                             detail::message_text(m.time_format)));
            continue;
        }
        const auto utc = detail::local_to_utc(*local, offset);
        if (!utc) {
            tally.broken(number, "время вне допустимого");
            continue;
        }
        // Unlike in blv, the value is read before the test for a missing fix, so a row at 0, 0
        // with an unreadable value counts as broken.
        const auto lat = read(m.lat), lon = read(m.lon), value = read(m.value);
        if (!lat || !lon || !value) {
            tally.broken(number, "координаты или значение не разобрать");
            continue;
        }
        if (*lat == 0 && *lon == 0) {
            ++tally.no_coordinates;
            continue;
        }
        if (std::abs(*lat) > 90 || std::abs(*lon) > 180) {
            tally.broken(number, detail::off_earth_reason(*lat, *lon));
            continue;
        }
        Measurement r;
        r.seq = seq;
        r.time = *utc;
        r.lat = *lat;
        r.lon = *lon;
        r.value = *value;
        // The unit comes from the mapping and is the same for the whole log.
        r.unit = m.unit;
        r.height = read(m.height);
        r.signal = read(m.signal);
        r.range = read(m.range);
        if (const auto s = read(m.satellites)) r.satellites = detail::saturate_u32(*s);
        if (const auto s = read(m.scanning)) r.scanning = *s != 0;
        out.push_back(r);
    }
    if (out.empty()) {
        return std::unexpected(gas_core::Error{"По этому сопоставлению не прочиталось ни одного измерения. " +
                                               joined(tally.into_warnings())});
    }
    // Rows with invalid UTF-8 are in both counts, while rows of empty cells are in neither.
    if (2 * tally.broken_rows > rows) {
        return std::unexpected(
            gas_core::Error{"Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. " +
                            joined(tally.into_warnings())});
    }
    // No sort is needed here, since seq comes from a count that only grows.
    return LogReadings{std::move(out), tally.into_warnings()};
}

}  // namespace gas_reference
