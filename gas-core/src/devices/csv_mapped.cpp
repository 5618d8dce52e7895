// Reader of delimited logs through a column mapping, and the mapping dialog's helpers.

#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/text.hpp>

#include "cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace gas_core::devices::csv_mapped {

namespace {

using detail::trim_unicode;

// Lines of the guess and the preview: cut at line feeds, a carriage return before the line
// feed dropped, a final line without a line feed counted.
template <class Visit>
void for_each_nonblank_line(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!detail::is_blank(line) && !visit(line)) return;
        if (lf == std::string_view::npos) return;
        pos = lf + 1;
    }
}

// One cell of a record: a slice of the text, or of the record's buffer when quotes had to
// be undone.
struct CellRef {
    bool buffered = false;
    std::size_t begin = 0;
    std::size_t size = 0;
};

// Cuts delimited text into records. Cells are separated by the separator byte; a cell that
// starts with a double quote runs to the matching quote, inside which separators and line
// breaks are ordinary and "" is one quote (what follows the closing quote up to the next
// separator is kept as written). A record ends at a line feed, a carriage return or both;
// a line without any character is not a record. A separator that is itself a quote or a
// line break gives up that meaning: quoting is off, and line breaks end records.
//
// Only the first `keep` cells of a record are handed out, so a record of millions of cells
// costs no memory per cell; of the cells beyond, `tail()` tells whether any holds text and
// which is the first that is not valid UTF-8 (looked for only when `check_text`).
class Records {
public:
    struct Tail {
        bool has_text = false;
        std::optional<std::size_t> first_invalid;  // index of the cell within the record
    };

    Records(std::string_view text, unsigned char separator, std::size_t keep, bool check_text)
        : text_(text), sep_(separator), quoting_(separator != '"'), keep_(keep), check_text_(check_text) {}

    // Reads the next record into `cells`; false at the end of the text.
    bool next(std::vector<std::string_view>& cells) {
        // Lines without any character are not records.
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
        if (pos_ >= text_.size()) return false;
        refs_.clear();
        buffer_.clear();
        tail_ = Tail{};
        std::size_t index = 0;
        bool end_of_record = false;
        while (!end_of_record) {
            CellRef ref;
            if (quoting_ && pos_ < text_.size() && text_[pos_] == '"') {
                ref.buffered = true;
                ref.begin = buffer_.size();
                ++pos_;
                while (pos_ < text_.size()) {
                    const char c = text_[pos_];
                    if (c == '"') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                            buffer_ += '"';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    // Copy the run up to the next quote at once.
                    const void* q = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
                    const std::size_t stop = q ? static_cast<std::size_t>(static_cast<const char*>(q) - text_.data())
                                               : text_.size();
                    buffer_.append(text_.data() + pos_, stop - pos_);
                    pos_ = stop;
                }
                // Whatever follows the closing quote belongs to the same cell.
                const std::size_t stop = field_end(pos_);
                buffer_.append(text_.data() + pos_, stop - pos_);
                pos_ = stop;
                ref.size = buffer_.size() - ref.begin;
            } else {
                const std::size_t stop = field_end(pos_);
                ref.begin = pos_;
                ref.size = stop - pos_;
                pos_ = stop;
            }
            if (index < keep_) {
                refs_.push_back(ref);
            } else {
                note_tail(ref, index);
            }
            ++index;
            if (pos_ >= text_.size()) {
                end_of_record = true;
            } else if (text_[pos_] == '\n' || text_[pos_] == '\r') {
                // A carriage return and a line feed together end one record.
                if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
                ++pos_;
                end_of_record = true;
            } else {
                ++pos_;  // the separator
            }
        }
        cells.resize(refs_.size());
        for (std::size_t i = 0; i < refs_.size(); ++i) {
            const CellRef& r = refs_[i];
            cells[i] = detail::trim_ascii(r.buffered ? std::string_view(buffer_).substr(r.begin, r.size)
                                                     : text_.substr(r.begin, r.size));
        }
        return true;
    }

    const Tail& tail() const { return tail_; }

private:
    // A cell beyond the kept ones: only whether it holds text and whether it is UTF-8.
    void note_tail(const CellRef& ref, std::size_t index) {
        const std::string_view c =
            detail::trim_ascii(ref.buffered ? std::string_view(buffer_).substr(ref.begin, ref.size)
                                            : text_.substr(ref.begin, ref.size));
        tail_.has_text = tail_.has_text || !c.empty();
        if (check_text_ && !tail_.first_invalid && !text::is_valid_utf8(c)) tail_.first_invalid = index;
        if (ref.buffered) buffer_.resize(ref.begin);
    }

    // Position of the separator or line break that ends an unquoted run.
    std::size_t field_end(std::size_t from) const {
        std::size_t i = from;
        const char* data = text_.data();
        const std::size_t n = text_.size();
        while (i < n) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c == '\n' || c == '\r') break;
            if (c == sep_) break;
            ++i;
        }
        return i;
    }

    std::string_view text_;
    unsigned char sep_;
    bool quoting_;
    std::size_t keep_;
    bool check_text_;
    Tail tail_;
    std::size_t pos_ = 0;
    std::vector<CellRef> refs_;
    std::string buffer_;
};

}  // namespace

char32_t guess_delimiter(std::string_view text) {
    constexpr std::array<char, 4> candidates = {',', ';', '\t', '|'};
    std::array<std::size_t, 4> first_count{};
    std::array<bool, 4> same{true, true, true, true};
    std::size_t lines = 0;
    for_each_nonblank_line(text, [&](std::string_view line) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const auto n = static_cast<std::size_t>(std::count(line.begin(), line.end(), candidates[c]));
            if (lines == 0) {
                first_count[c] = n;
            } else if (n != first_count[c]) {
                same[c] = false;
            }
        }
        return ++lines < 10;
    });
    char32_t best = U',';
    std::size_t best_count = 0;
    if (lines == 0) return best;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (same[c] && first_count[c] >= 2 && first_count[c] > best_count) {
            best = static_cast<char32_t>(candidates[c]);
            best_count = first_count[c];
        }
    }
    return best;
}

CsvPreview preview(std::string_view text, std::size_t max_rows) {
    CsvPreview out;
    out.delimiter = guess_delimiter(text);
    const char sep = static_cast<char>(out.delimiter);
    if (max_rows == 0) return out;
    for_each_nonblank_line(text, [&](std::string_view line) {
        auto& row = out.rows.emplace_back();
        std::size_t start = 0;
        while (true) {
            const std::size_t at = line.find(sep, start);
            const std::string_view raw = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
            row.push_back(detail::message_text(trim_unicode(raw)));
            if (at == std::string_view::npos) break;
            start = at + 1;
        }
        return out.rows.size() < max_rows;
    });
    return out;
}

Result<LogReadings> parse(std::string_view text, const CsvMapping& mapping,
                                              std::int32_t offset_seconds) {
    if (mapping.delimiter > 255) return std::unexpected(std::string("Разделитель должен быть обычным знаком."));
    const auto separator = static_cast<unsigned char>(mapping.delimiter);
    // A separator above 127 can cut a character apart; records with such cells are
    // rejected. Text that was never decoded is checked the same way.
    const bool check_cells = separator >= 0x80 || !detail::is_valid_text(text);

    // Cells after the last mapped column are only looked at, never kept.
    std::uint64_t last_column = std::max({mapping.time, mapping.lat, mapping.lon, mapping.value});
    for (const auto& c : {mapping.height, mapping.signal, mapping.range, mapping.satellites, mapping.scanning}) {
        if (c) last_column = std::max(last_column, *c);
    }
    const std::size_t keep = last_column < SIZE_MAX ? static_cast<std::size_t>(last_column) + 1 : SIZE_MAX;

    Records records(text, separator, keep, check_cells);
    std::vector<std::string_view> cells;
    const auto cell = [&](std::uint64_t column) -> std::string_view {
        return column < cells.size() ? cells[static_cast<std::size_t>(column)] : std::string_view{};
    };
    const auto optional_number = [&](const std::optional<std::uint64_t>& column) -> std::optional<double> {
        if (!column) return std::nullopt;
        return detail::cell_number(cell(*column));
    };

    LogReadings out;
    {
        // Room for one reading per line, so a long log is not copied while it grows; the
        // shortest reading takes at least eight bytes ("1;1;1;1" and a line break).
        std::size_t breaks = detail::count_line_feeds(text);
        if (breaks == 0) breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
        detail::reserve_readings(out.measurements, std::min(breaks + 1, text.size() / 8 + 1));
    }
    Skipped tally;
    std::uint64_t record_number = 0;
    std::uint64_t rows = 0;
    const auto broken = [&](auto&& make_reason) {
        if (tally.first_reason) {
            ++tally.broken_rows;
        } else {
            tally.broken(record_number, make_reason());
        }
    };

    while (records.next(cells)) {
        ++record_number;
        if (record_number <= mapping.skip_rows) continue;

        if (check_cells) {
            std::optional<std::size_t> bad;
            for (std::size_t i = 0; i < cells.size() && !bad; ++i) {
                if (!text::is_valid_utf8(cells[i])) bad = i;
            }
            if (!bad) bad = records.tail().first_invalid;
            if (bad) {
                ++rows;
                broken([&] { return fmt::format("ячейка {} не является текстом UTF-8", *bad + 1); });
                continue;
            }
        }
        if (!records.tail().has_text &&
            std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return c.empty(); })) {
            continue;
        }
        const std::uint64_t seq = ++rows;

        const std::string_view time_cell = cell(mapping.time);
        const auto local = detail::parse_time(time_cell, mapping.time_format);
        if (!local) {
            broken([&] {
                return fmt::format("время «{}» не подходит под «{}»", time_cell, detail::message_text(mapping.time_format));
            });
            continue;
        }
        const auto utc = detail::local_to_utc(*local, offset_seconds);
        if (!utc) {
            broken([] { return std::string("время вне допустимого"); });
            continue;
        }
        const auto lat = detail::cell_number(cell(mapping.lat));
        const auto lon = detail::cell_number(cell(mapping.lon));
        const auto value = detail::cell_number(cell(mapping.value));
        if (!lat || !lon || !value) {
            broken([] { return std::string("координаты или значение не разобрать"); });
            continue;
        }
        if (*lat == 0.0 && *lon == 0.0) {
            ++tally.no_coordinates;
            continue;
        }
        if (std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) {
            broken([&] {
                return detail::off_earth_reason(*lat, *lon);
            });
            continue;
        }

        Measurement& m = out.measurements.emplace_back();
        m.seq = seq;
        m.time = *utc;
        m.lat = *lat;
        m.lon = *lon;
        m.height = optional_number(mapping.height);
        m.value = *value;
        m.unit = mapping.unit;
        m.signal = optional_number(mapping.signal);
        m.range = optional_number(mapping.range);
        if (const auto satellites = optional_number(mapping.satellites)) m.satellites = detail::saturate_u32(*satellites);
        if (const auto scanning = optional_number(mapping.scanning)) m.scanning = *scanning != 0.0;
    }

    if (out.measurements.empty()) {
        return std::unexpected("По этому сопоставлению не прочиталось ни одного измерения. " +
                               detail::joined(tally.into_warnings()));
    }
    if (2 * tally.broken_rows > rows) {
        return std::unexpected("Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. " +
                               detail::joined(tally.into_warnings()));
    }
    out.warnings = tally.into_warnings();
    return out;
}

}  // namespace gas_core::devices::csv_mapped
