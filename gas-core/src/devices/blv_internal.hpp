#pragma once
// The BLV reader fed piece by piece (private to the devices module; log_files_internal.hpp
// says how it is fed).

#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/flight.hpp>

#include "log_files_internal.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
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
    std::size_t num_ = 0, time_ = 0, longitude_ = 0, latitude_ = 0, height_ = 0, data_ = 0, light_ = 0, distance_ = 0,
                gps_ = 0, rotation_ = 0;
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
