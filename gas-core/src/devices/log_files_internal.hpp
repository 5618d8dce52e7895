#pragma once
// How a log file is handed to a reader (private to the devices module).
//
// A reader is handed text that may end anywhere: it reads what is complete (whole lines, or
// whole records) and answers how many bytes it used; the caller hands the rest in again at
// the start of the next piece. Fed the last piece with `last`, it reads everything. Fed a
// file this way, a reader gives exactly what it gives for the whole text at once, while only
// a piece of the file is ever in memory.

#include <gas_core/base/files.hpp>
#include <gas_core/base/result.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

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

// Reserves room for `count` readings; a reservation the system refuses is skipped (the list
// then grows as rows are read), so an estimate from a hostile file cannot end the program.
template <class T>
void reserve_readings(std::vector<T>& list, std::size_t count) {
    try {
        list.reserve(count);
        // Tens of thousands of fresh pages would otherwise each cost a fault while filled.
        files::advise_large_block(list.data(), list.capacity() * sizeof(T));
    } catch (const std::exception&) {
    }
}

}  // namespace gas_core::devices::detail
