// Reader of delimited logs through a column mapping, and the mapping dialog's helpers.

#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/text.hpp>

#include "cell_numbers_internal.hpp"
#include "cells.hpp"
#include "csv_mapped_internal.hpp"
#include "flight_internal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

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
            const std::string_view raw =
                line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
            row.push_back(detail::message_text(trim_unicode(raw)));
            if (at == std::string_view::npos) break;
            start = at + 1;
        }
        return out.rows.size() < max_rows;
    });
    return out;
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
struct Reader::Records {
    struct Tail {
        bool has_text = false;
        std::optional<std::size_t> first_invalid;  // index of the cell within the record
    };
    enum class Next { Record, End, More };

    Records(unsigned char separator, std::size_t keep) : sep_(separator), quoting_(separator != '"'), keep_(keep) {}

    void reset(std::string_view text, bool last, bool check_text) {
        text_ = text;
        last_ = last;
        check_text_ = check_text;
        pos_ = 0;
        marks_ = Marks{};
    }
    // Where the record that needs more text began (all of the text was used otherwise).
    std::size_t used() const { return pos_; }

    // Reads the next record, its kept cells into `row`: Record, End at the end of the text,
    // or More when the text ends inside a record that more text may go on (only when not
    // `last`). The cells of a record read without quotes keep their blanks (every use of
    // them trims, or reads a number, which ignores blanks at the edges).
    Next next(std::span<const std::string_view>& row) {
        // Lines without any character are not records.
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
        if (pos_ >= text_.size()) return Next::End;
        const std::size_t start = pos_;
        // Most records quote nothing: their cells are cut straight out of the text. A quote
        // that opens a cell sends the record the general way.
        if (keep_ <= kSlots) {
            std::size_t filled = 0;
            const auto quick = next_plain(filled);
            if (quick != Quick::Quoted) {
                row = std::span<const std::string_view>(slots_.data(), filled);
                in_text_ = true;
                return quick == Quick::More ? Next::More : Next::Record;
            }
            pos_ = start;
        }
        refs_.clear();
        buffer_.clear();
        tail_ = Tail{};
        std::size_t index = 0;
        while (true) {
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
                    const std::size_t stop =
                        q ? static_cast<std::size_t>(static_cast<const char*>(q) - text_.data()) : text_.size();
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
            if (pos_ >= text_.size() && !last_) {
                // The text ends inside this record: it is read again with the text that follows.
                pos_ = start;
                return Next::More;
            }
            if (index < keep_) {
                refs_.push_back(ref);
            } else {
                note_tail(ref, index);
            }
            ++index;
            if (pos_ >= text_.size()) break;
            if (text_[pos_] == '\n' || text_[pos_] == '\r') {
                // A carriage return and a line feed together end one record. (A return that
                // ends the text with its line feed still to come ends the record as well: the
                // line feed then starts an empty line, which is no record.)
                if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
                ++pos_;
                break;
            }
            ++pos_;  // the separator
        }
        cells_.resize(refs_.size());
        for (std::size_t i = 0; i < refs_.size(); ++i) {
            const CellRef& r = refs_[i];
            cells_[i] = detail::trim_ascii(r.buffered ? std::string_view(buffer_).substr(r.begin, r.size)
                                                      : text_.substr(r.begin, r.size));
        }
        row = std::span<const std::string_view>(cells_.data(), cells_.size());
        in_text_ = false;
        return Next::Record;
    }

    const Tail& tail() const { return tail_; }
    // Whether the cells of the last record all lie in the text.
    bool in_text() const { return in_text_; }

private:
    enum class Quick { Record, More, Quoted };

    // Records whose kept cells fit here are cut without quotes first.
    static constexpr std::size_t kSlots = 64;

    // Where the separators, line breaks and quotes lie in 64 bytes of the text from `at` (a
    // bit per byte, none past the text's end). The marks depend on the bytes alone, so the
    // records that follow one another within them share one look.
    struct Marks {
        std::size_t at = 0;
        std::uint64_t seps = 0, breaks = 0, quotes = 0;
        bool known = false;
    };

    void mark(std::size_t at) {
        const char* const data = text_.data();
        const std::size_t n = text_.size();
        const char sep = static_cast<char>(sep_);
        Marks m;
        m.at = at;
        m.known = true;
        for (unsigned block = 0; block < 4; ++block) {
            const std::size_t from = at + 16 * block;
            unsigned seps = 0, breaks = 0, quotes = 0;
            if (from + 16 <= n) {
                breaks = detail::match16(data + from, '\n') | detail::match16(data + from, '\r');
                seps = detail::match16(data + from, sep) & ~breaks;
                if (quoting_) quotes = detail::match16(data + from, '"');
            } else {
                for (std::size_t k = from; k < n; ++k) {
                    const char c = data[k];
                    const bool line_break = c == '\n' || c == '\r';
                    breaks |= static_cast<unsigned>(line_break) << (k - from);
                    seps |= static_cast<unsigned>(c == sep && !line_break) << (k - from);
                    quotes |= static_cast<unsigned>(quoting_ && c == '"') << (k - from);
                }
            }
            m.seps |= std::uint64_t(seps) << (16 * block);
            m.breaks |= std::uint64_t(breaks) << (16 * block);
            m.quotes |= std::uint64_t(quotes) << (16 * block);
            if (from + 16 >= n) break;
        }
        marks_ = m;
    }

    // A record read without quoting, up to the first quote that opens a cell: its cells and
    // its end read off the marks.
    Quick next_plain(std::size_t& filled) {
        const char* const data = text_.data();
        const std::size_t n = text_.size();
        std::string_view* const slots = slots_.data();
        const std::size_t keep = keep_;
        tail_ = Tail{};
        std::size_t index = 0;  // cells cut so far
        std::size_t cell_start = pos_;
        const auto cut = [&](std::size_t end) {
            if (index < keep) {
                slots[index] = std::string_view(data + cell_start, end - cell_start);
            } else {
                // A cell beyond the kept ones: only whether it holds text and is UTF-8.
                const std::string_view c = detail::trim_ascii(std::string_view(data + cell_start, end - cell_start));
                tail_.has_text = tail_.has_text || !c.empty();
                if (check_text_ && !tail_.first_invalid && !text::is_valid_utf8(c)) tail_.first_invalid = index;
            }
            ++index;
        };
        if (quoting_ && data[cell_start] == '"') return Quick::Quoted;
        if (!marks_.known || pos_ < marks_.at || pos_ - marks_.at >= 64) mark(pos_);
        auto from = static_cast<unsigned>(pos_ - marks_.at);
        std::uint64_t opens = 0;  // the first byte of the marks starts a cell
        while (true) {
            const Marks& m = marks_;
            const std::uint64_t live = ~std::uint64_t(0) << from;
            const std::uint64_t breaks = m.breaks & live;
            const unsigned stop = breaks ? static_cast<unsigned>(std::countr_zero(breaks)) : 64;
            std::uint64_t seps = m.seps & live & (stop < 64 ? (std::uint64_t(1) << stop) - 1 : ~std::uint64_t(0));
            // A quote just after a separator opens a cell.
            if (m.quotes & ((seps << 1) | opens)) return Quick::Quoted;
            while (seps) {
                const std::size_t i = m.at + static_cast<std::size_t>(std::countr_zero(seps));
                cut(i);
                cell_start = i + 1;
                seps &= seps - 1;
            }
            if (stop < 64) {
                const std::size_t i = m.at + stop;
                cut(i);
                // A carriage return and a line feed together end one record.
                pos_ = data[i] == '\r' && i + 1 < n && data[i + 1] == '\n' ? i + 2 : i + 1;
                filled = std::min(index, keep);
                return Quick::Record;
            }
            if (m.at + 64 >= n) break;
            opens = m.seps >> 63;
            mark(m.at + 64);
            from = 0;
        }
        // The text ends inside the record: read again with what follows, or, at the very end,
        // its last cell runs to the end.
        if (!last_) return Quick::More;
        cut(n);
        pos_ = n;
        filled = std::min(index, keep);
        return Quick::Record;
    }

    // A cell beyond the kept ones: only whether it holds text and whether it is UTF-8.
    void note_tail(const CellRef& ref, std::size_t index) {
        const std::string_view c = detail::trim_ascii(
            ref.buffered ? std::string_view(buffer_).substr(ref.begin, ref.size) : text_.substr(ref.begin, ref.size));
        tail_.has_text = tail_.has_text || !c.empty();
        if (check_text_ && !tail_.first_invalid && !text::is_valid_utf8(c)) tail_.first_invalid = index;
        if (ref.buffered) buffer_.resize(ref.begin);
    }

    // Position of the separator or line break that ends an unquoted run: sixteen bytes at
    // a time while they lie in the text.
    std::size_t field_end(std::size_t from) const {
        std::size_t i = from;
        const char* data = text_.data();
        const std::size_t n = text_.size();
        for (; i + 16 <= n; i += 16) {
            const unsigned hits = detail::match16(data + i, static_cast<char>(sep_)) | detail::match16(data + i, '\n') |
                                  detail::match16(data + i, '\r');
            if (hits) return i + static_cast<std::size_t>(std::countr_zero(hits));
        }
        while (i < n) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c == '\n' || c == '\r' || c == sep_) break;
            ++i;
        }
        return i;
    }

    std::string_view text_;
    bool last_ = true;
    unsigned char sep_;
    bool quoting_;
    std::size_t keep_;
    bool check_text_ = false;
    Tail tail_;
    std::size_t pos_ = 0;
    std::vector<CellRef> refs_;
    std::string buffer_;
    std::vector<std::string_view> cells_;  // the kept cells of a record read the general way
    std::vector<std::string_view> slots_ = std::vector<std::string_view>(kSlots);
    Marks marks_;
    bool in_text_ = false;
};

Reader::Reader(const CsvMapping& mapping, std::int32_t offset_seconds, std::size_t keep)
    : mapping_(mapping), offset_(offset_seconds), keep_(keep), pattern_(mapping.time_format) {
    if (mapping.delimiter > 255) {
        failure_ = "Разделитель должен быть обычным знаком.";
        return;
    }
    separator_ = static_cast<unsigned char>(mapping.delimiter);
    // Cells after the last mapped column are only looked at, never kept.
    std::uint64_t last_column = std::max({mapping.time, mapping.lat, mapping.lon, mapping.value});
    for (const auto& c : {mapping.height, mapping.signal, mapping.range, mapping.satellites, mapping.scanning}) {
        if (c) last_column = std::max(last_column, *c);
    }
    width_ = last_column < SIZE_MAX ? static_cast<std::size_t>(last_column) + 1 : SIZE_MAX;
    records_ = std::make_unique<Records>(separator_, width_);
}

Reader::~Reader() = default;

void Reader::record(std::uint64_t record_number, std::span<const std::string_view> cells, bool in_text, bool has_tail,
                    std::optional<std::size_t> bad_cell) {
    const auto broken = [&](auto&& make_reason) {
        if (tally_.first_reason) {
            ++tally_.broken_rows;
        } else {
            tally_.broken(record_number, make_reason());
        }
    };
    if (bad_cell) {
        ++rows_;
        broken([&] { return fmt::format("ячейка {} не является текстом UTF-8", *bad_cell + 1); });
        return;
    }
    if (!has_tail &&
        std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return detail::trim_ascii(c).empty(); })) {
        return;
    }
    const std::uint64_t seq = ++rows_;
    const auto cell = [&](std::uint64_t column) -> std::string_view {
        return column < cells.size() ? cells[static_cast<std::size_t>(column)] : std::string_view{};
    };
    // A cell that lies in the text (not one whose quotes were undone in a buffer) may be read
    // a block at a time up to the text's end.
    const auto readable_from = [&](std::string_view c) -> std::size_t {
        const auto at = reinterpret_cast<std::uintptr_t>(c.data());
        return at >= text_begin_ && at < text_end_ ? text_end_ - at : 0;
    };
    const auto number = [&] [[gnu::always_inline]] (std::uint64_t column, double& v) {
        if (column >= cells.size()) return false;  // an empty cell holds no number
        const std::string_view c = cells[static_cast<std::size_t>(column)];
        const std::size_t readable =
            in_text ? text_end_ - reinterpret_cast<std::uintptr_t>(c.data()) : readable_from(c);
        return detail::cell_number(c, v, readable);
    };

    const std::string_view time_cell = detail::trim_ascii(cell(mapping_.time));
    const auto local = pattern_.local_instant(time_cell, day_, readable_from(time_cell));
    if (!local) {
        broken([&] {
            return fmt::format("время «{}» не подходит под «{}»", time_cell,
                               detail::message_text(mapping_.time_format));
        });
        return;
    }
    const Instant utc = local->plus_seconds(-static_cast<std::int64_t>(offset_));
    if (!detail::within_range(utc)) {
        broken([] { return std::string("время вне допустимого"); });
        return;
    }
    double lat, lon, value;
    if (!number(mapping_.lat, lat) || !number(mapping_.lon, lon) || !number(mapping_.value, value)) {
        broken([] { return std::string("координаты или значение не разобрать"); });
        return;
    }
    if (lat == 0.0 && lon == 0.0) {
        ++tally_.no_coordinates;
        return;
    }
    if (std::abs(lat) > 90.0 || std::abs(lon) > 180.0) {
        broken([&] { return detail::off_earth_reason(lat, lon); });
        return;
    }
    if (count_++ >= keep_) return;

    Measurement& m = out_.measurements.emplace_back();
    m.seq = seq;
    m.time = utc;
    m.lat = lat;
    m.lon = lon;
    m.value = value;
    m.unit = mapping_.unit;
    double v;
    if (mapping_.height && number(*mapping_.height, v)) m.height = v;
    if (mapping_.signal && number(*mapping_.signal, v)) m.signal = v;
    if (mapping_.range && number(*mapping_.range, v)) m.range = v;
    if (mapping_.satellites && number(*mapping_.satellites, v)) m.satellites = detail::saturate_u32(v);
    if (mapping_.scanning && number(*mapping_.scanning, v)) m.scanning = v != 0.0;
}

std::size_t Reader::feed(std::string_view text, bool last, bool decoded) {
    if (failure_) return text.size();
    // A separator above 127 can cut a character apart; records with such cells are
    // rejected. Text that was never decoded is checked the same way.
    const bool check_cells = separator_ >= 0x80 || (!decoded && !detail::is_valid_text(text));
    Records& records = *records_;
    records.reset(text, last, check_cells);
    text_begin_ = reinterpret_cast<std::uintptr_t>(text.data());
    text_end_ = text_begin_ + text.size();
    std::span<const std::string_view> cells;
    while (true) {
        const auto next = records.next(cells);
        if (next == Records::Next::More) return records.used();
        if (next == Records::Next::End) return text.size();
        ++record_number_;
        if (record_number_ <= mapping_.skip_rows) continue;
        std::optional<std::size_t> bad;
        if (check_cells) {
            for (std::size_t i = 0; i < cells.size() && !bad; ++i) {
                if (!text::is_valid_utf8(cells[i])) bad = i;
            }
            if (!bad) bad = records.tail().first_invalid;
        }
        record(record_number_, cells, records.in_text(), records.tail().has_text, bad);
        if (rows_ >= stop_after_) return text.size();
    }
}

Result<Reader::Outcome> Reader::finish() {
    if (failure_) return std::unexpected(std::move(*failure_));
    if (count_ == 0) {
        return std::unexpected("По этому сопоставлению не прочиталось ни одного измерения. " +
                               detail::joined(tally_.into_warnings()));
    }
    if (2 * tally_.broken_rows > rows_) {
        return std::unexpected("Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. " +
                               detail::joined(tally_.into_warnings()));
    }
    out_.warnings = tally_.into_warnings();
    return Outcome{std::move(out_), count_};
}

Result<LogReadings> parse(std::string_view text, const CsvMapping& mapping, std::int32_t offset_seconds) {
    Reader reader(mapping, offset_seconds);
    if (reader.done()) return std::unexpected(std::move(reader.finish()).error());
    {
        // Room for one reading per line as the start of the text suggests, so a long log is not
        // copied while it grows; the shortest reading takes at least eight bytes ("1;1;1;1"
        // and a line break). A log whose records end at carriage returns alone is counted.
        constexpr std::size_t kShortestRow = 8;
        const std::string_view head = text.substr(0, std::min(text.size(), detail::kEstimateBytes));
        if (head.find('\n') != std::string_view::npos) {
            reader.expect(detail::expected_rows(head, text.size(), kShortestRow));
        } else {
            const auto returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
            reader.expect(std::min(returns + 1, text.size() / kShortestRow + 1));
        }
    }
    reader.feed(text, true);
    auto outcome = reader.finish();
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return std::move(outcome->readings);
}

}  // namespace gas_core::devices::csv_mapped
