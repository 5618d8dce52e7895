#pragma once
// The column-mapped reader fed piece by piece (private to the devices module;
// log_files_internal.hpp says how it is fed).

#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/devices/flight.hpp>
#include <gas_core/devices/profiles.hpp>

#include "log_files_internal.hpp"
#include "time_patterns.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gas_core::devices::csv_mapped {

// The mapped reader. With `keep`, only the first `keep` readings are kept; the others are
// counted (the trial of a mapping shows a few and the count).
class Reader {
public:
    Reader(const CsvMapping& mapping, std::int32_t offset_seconds, std::size_t keep = static_cast<std::size_t>(-1));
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
