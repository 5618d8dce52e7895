#pragma once
// The two log readers as readers fed piece by piece (private to the devices module), and the
// loop that feeds one of them a file.
//
// A reader is handed text that may end anywhere: it reads what is complete (whole lines, or
// whole records) and answers how many bytes it used; the caller hands the rest in again at
// the start of the next piece. Fed the last piece with `last`, it reads everything. Fed a
// file this way, a reader gives exactly what it gives for the whole text at once, while only
// a piece of the file is ever in memory.

#include <gas_core/base/files.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/devices.hpp>

#include "cells.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::devices::blv {

class Reader {
public:
    explicit Reader(std::int32_t offset_seconds) : offset_(offset_seconds) {}

    // (`decoded` is only for the likeness with the mapped reader: this one takes any bytes.)
    std::size_t feed(std::string_view text, bool last, bool decoded = false);
    // True once nothing more can change the outcome (the header lacks a required column).
    bool done() const { return failure_.has_value(); }
    // Room for about `count` readings.
    void expect(std::size_t count) { detail::reserve_readings(out_.measurements, count); }
    Result<LogReadings, ParseError> finish();

private:
    // Why a data row gave no reading.
    enum class Skip : std::uint8_t { None, NoFix, Time, Clock, Position, OffEarth, Value };

    void header(std::string_view line);
    void split_row(std::string_view line, std::size_t readable);
    bool split_usual_row(const char* start, std::size_t left, bool last, std::size_t& length, std::size_t& next);
    void clear_missing_cells(std::size_t filled, const char* row_end);
    void convert_row(std::uint64_t line_number, const char* end);
    Skip convert_cells(Measurement& m, const char* end);
    void push_reading(const Measurement& m);
    void tally_skip(Skip why, std::uint64_t line_number, const Measurement& m);

    std::int32_t offset_;
    std::uint64_t line_ = 0;  // physical lines read so far
    bool have_header_ = false;
    std::optional<ParseError> failure_;
    Columns columns_;
    std::size_t width_ = 0;  // cells cut out of a row: up to the last known column
    std::vector<std::string_view> cells_;
    // Each column's cell slot; `width_` (always empty) for a column the header lacks.
    std::size_t num_ = 0, time_ = 0, longitude_ = 0, latitude_ = 0, height_ = 0, data_ = 0, light_ = 0,
                distance_ = 0, gps_ = 0, rotation_ = 0;
    LogReadings out_;
    Skipped tally_;
    std::uint64_t rows_ = 0;
    bool in_order_ = true;  // readings so far in ascending seq: the usual export needs no sort
    // The date of the previous row in the detector's usual form and its day number: rows of
    // one log share their date for hours, so the calendar sum is made once.
    char day_text_[10] = {};
    std::int64_t day_number_ = 0;
    bool day_known_ = false;
};

}  // namespace gas_core::devices::blv

namespace gas_core::devices::csv_mapped {

// The mapped reader. With `keep`, only the first `keep` readings are kept; the others are
// counted (the trial of a mapping shows a few and the count).
class Reader {
public:
    Reader(const CsvMapping& mapping, std::int32_t offset_seconds,
           std::size_t keep = static_cast<std::size_t>(-1));
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // `decoded`: the text is known to be valid UTF-8 (as the file loop hands it).
    std::size_t feed(std::string_view text, bool last, bool decoded = false);
    bool done() const { return failure_.has_value(); }
    void expect(std::size_t count) {
        if (keep_ == static_cast<std::size_t>(-1)) detail::reserve_readings(out_.measurements, count);
    }
    // The readings kept, their full number and the warnings, or the failure text.
    struct Outcome {
        LogReadings readings;
        std::uint64_t count = 0;
    };
    Result<Outcome> finish();
    // Rows counted so far (records passed over, and records with every cell empty, are not
    // rows) and how many of them were broken.
    std::uint64_t rows() const { return rows_; }
    std::uint64_t broken_rows() const { return tally_.broken_rows; }
    // Reads no record after the `rows`th row.
    void stop_after(std::uint64_t rows) { stop_after_ = rows; }

private:
    struct Records;
    void record(std::uint64_t number, std::span<const std::string_view> cells, bool in_text, bool has_tail,
                std::optional<std::size_t> bad_cell);

    CsvMapping mapping_;
    std::int32_t offset_;
    std::size_t keep_;
    std::optional<std::string> failure_;
    unsigned char separator_ = ',';
    std::size_t width_ = 0;  // cells kept of a record: up to the last mapped column
    std::unique_ptr<Records> records_;
    std::uintptr_t text_begin_ = 0, text_end_ = 0;  // the text of the current piece
    detail::TimePattern pattern_;
    detail::TimePattern::DayMemo day_;
    LogReadings out_;
    std::uint64_t count_ = 0;
    Skipped tally_;
    std::uint64_t record_number_ = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t stop_after_ = UINT64_MAX;
};

}  // namespace gas_core::devices::csv_mapped

namespace gas_core::devices::detail {

// What a reader says after a piece: the bytes it used, and whether it wants no more.
struct Fed {
    std::size_t used = 0;
    bool enough = false;
};

// Bytes read at a time. Big enough that a system call and the hand-over cost nothing per
// byte, small enough to stay in the processor's caches while a reader goes through it.
inline constexpr std::size_t kLogPiece = std::size_t(1) << 20;

// How much of a text in memory the estimate of its readings looks at: enough lines to judge
// their length by, little enough that the look costs nothing beside the reading.
inline constexpr std::size_t kEstimateBytes = std::size_t(64) << 10;

// Reads `file` to its end (or until the reader has enough), handing `feed` the text
// decoded as UTF-8 with invalid sequences replaced, exactly as the whole file decodes, in
// pieces of about `piece` bytes (more while a line or record does not fit). `raw`, when
// given, first sees every byte read, in order (the store writes its copy of a log from
// them). The error is the system's text or the one `raw` gives.
Result<void> feed_file(files::InputFile& file, const std::function<Fed(std::string_view text, bool last)>& feed,
                       const std::function<Result<void>(std::string_view bytes)>& raw = {},
                       std::size_t piece = kLogPiece);

// The readings a file of `size` bytes likely holds, judged by the line breaks of its first
// piece of text, for a reader's `expect`.
std::size_t expected_rows(std::string_view first_piece, std::uint64_t size, std::size_t shortest_row);

}  // namespace gas_core::devices::detail
