// Reading log files: piece by piece into a reader, so that a log of any size takes memory
// for its readings only, and a look at the start of a log only for that start.

#include <gas_core/devices/log_files.hpp>
#include <gas_core/devices/blv.hpp>
#include <gas_core/devices/csv_mapped.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>

#include "blv_internal.hpp"
#include "cells.hpp"
#include "csv_mapped_internal.hpp"
#include "log_files_internal.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace gas_core::devices {

namespace detail {

namespace {

// The length of `bytes` up to and including its last ASCII byte. An ASCII byte is never part
// of a character or of a malformed sequence, so text cut there decodes, piece by piece,
// exactly as it does whole.
std::size_t ascii_cut(std::string_view bytes) {
    for (std::size_t i = bytes.size(); i > 0; --i) {
        if (static_cast<unsigned char>(bytes[i - 1]) < 0x80) return i;
    }
    return 0;
}

}  // namespace

Result<void> feed_file(files::InputFile& file, const std::function<Fed(std::string_view text, bool last)>& feed,
                       const std::function<Result<void>(std::string_view bytes)>& raw, std::size_t piece) {
    std::string text;   // text the reader left, then the piece just read
    std::string carry;  // bytes after the last ASCII byte of the previous read, not decoded yet
    std::size_t want = std::max<std::size_t>(piece, 1);
    while (true) {
        const std::size_t kept = text.size();
        std::size_t got = 0;
        std::string error;
        try {
            // Room after the text left, filled by the read itself rather than zeroed first.
            text.resize_and_overwrite(kept + carry.size() + want, [&](char* p, std::size_t n) {
                std::memcpy(p + kept, carry.data(), carry.size());
                std::size_t at = kept + carry.size();
                while (at < n) {
                    auto r = file.read(p + at, n - at);
                    if (!r) {
                        error = std::move(r).error().message();
                        break;
                    }
                    if (*r == 0) break;
                    at += *r;
                }
                got = at - kept - carry.size();
                return at;
            });
        } catch (const std::exception&) {
            return std::unexpected(files::system_text(std::make_error_code(std::errc::not_enough_memory)));
        }
        if (!error.empty()) return std::unexpected(std::move(error));
        const bool last = got < want || file.left() == 0;
        if (raw && got > 0) GAS_TRY(raw(std::string_view(text).substr(kept + carry.size(), got)));
        const std::string_view fresh = std::string_view(text).substr(kept);
        const std::size_t cut = last ? fresh.size() : ascii_cut(fresh);
        carry.assign(fresh.substr(cut));
        text.resize(kept + cut);
        if (!is_valid_text(std::string_view(text).substr(kept))) {
            std::string decoded = text::utf8_lossy(std::string_view(text).substr(kept));
            text.resize(kept);
            text += decoded;
        }
        const Fed fed = feed(text, last);
        if (last || fed.enough) return {};
        text.erase(0, fed.used);
        // A line or record longer than what is in memory: read more at once, so that the
        // reader's second looks at it cost no more than the first in all.
        want = fed.used == 0 ? want * 2 : std::max<std::size_t>(piece, 1);
    }
}

std::size_t expected_rows(std::string_view first_piece, std::uint64_t size, std::size_t shortest_row) {
    const std::size_t breaks = std::max<std::size_t>(count_line_feeds(first_piece), 1);
    const double per_byte =
        static_cast<double>(breaks) / static_cast<double>(std::max<std::size_t>(first_piece.size(), 1));
    // A little more than the first piece suggests, so that a log a bit denser further on is
    // not copied while it grows; never more rows than the shortest row allows.
    const double estimate = per_byte * static_cast<double>(size) * 1.03 + 16;
    const auto rows_at_most = size / shortest_row + 1;  // whole rows: the division is meant to cut
    const double most = static_cast<double>(rows_at_most);
    return static_cast<std::size_t>(std::min(estimate, most));
}

}  // namespace detail

namespace {

// The shortest rows the readers can accept (see the readers), for the estimates.
constexpr std::size_t kShortestBlvRow = 18;
constexpr std::size_t kShortestMappedRow = 8;

// The separator guess looks at the first ten non-blank lines of a log.
constexpr std::size_t kGuessLines = 10;

// A line is previewed up to this many bytes: the mapping dialog shows a few cells of a line,
// and a file without line breaks (a disk image, a video chosen by mistake) must not become
// one row of millions of cells in memory.
constexpr std::size_t kPreviewLineBytes = std::size_t(32) << 10;
constexpr std::size_t kPreviewPiece = std::size_t(64) << 10;

// Hands the file to a reader, giving it room for the readings the first piece suggests.
template <class ReaderT>
Result<void, ParseError> read_into(files::InputFile& file, ReaderT& reader, std::size_t shortest_row,
                                   const std::function<Result<void>(std::string_view)>& raw) {
    bool first = true;
    const std::uint64_t size = file.size();
    auto fed = detail::feed_file(
        file,
        [&](std::string_view text, bool last) {
            if (first) {
                first = false;
                if (!last) reader.expect(detail::expected_rows(text, size, shortest_row));
            }
            return detail::Fed{reader.feed(text, last, true), false};
        },
        raw);
    if (!fed) return std::unexpected(ParseError::io(std::move(fed).error().message()));
    return {};
}

}  // namespace

Result<LogReadings, ParseError> read_file(files::InputFile& file, const DeviceProfile& profile,
                                          const std::function<Result<void>(std::string_view bytes)>& raw) {
    auto seconds = profile.offset();
    if (!seconds) {
        // The file is still read to its end: a file that cannot be read says so first.
        auto fed = detail::feed_file(
            file,
            [](std::string_view text, bool) {
                return detail::Fed{text.size(), false};
            },
            raw);
        if (!fed) return std::unexpected(ParseError::io(std::move(fed).error().message()));
        return std::unexpected(ParseError::text(std::move(seconds).error().message()));
    }
    if (const CsvMapping* mapping = profile.format.csv_mapping()) {
        csv_mapped::Reader reader(*mapping, *seconds);
        GAS_TRY(read_into(file, reader, kShortestMappedRow, raw));
        auto outcome = reader.finish();
        if (!outcome) return std::unexpected(ParseError::text(std::move(outcome).error().message()));
        return std::move(outcome->readings);
    }
    blv::Reader reader(*seconds);
    GAS_TRY(read_into(file, reader, kShortestBlvRow, raw));
    return reader.finish();
}

Result<LogReadings, ParseError> read_bytes(std::string_view bytes, const DeviceProfile& profile) {
    // Valid text (the usual case) is read where it lies, without a second copy of the file.
    std::string replaced;
    std::string_view text = bytes;
    if (!detail::is_valid_text(bytes)) text = replaced = text::utf8_lossy(bytes);
    auto seconds = profile.offset();
    if (!seconds) return std::unexpected(ParseError::text(std::move(seconds).error().message()));
    if (const CsvMapping* mapping = profile.format.csv_mapping()) {
        auto r = csv_mapped::parse(text, *mapping, *seconds);
        if (!r) return std::unexpected(ParseError::text(std::move(r).error().message()));
        return std::move(*r);
    }
    return blv::parse(text, *seconds);
}

Result<LogReadings, ParseError> read_text(const std::string& bytes, const DeviceProfile& profile) {
    return read_bytes(bytes, profile);
}

std::string flight_file_name(const std::filesystem::path& path) { return files::path_utf8(path.filename()); }

Result<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile) {
    auto file = files::InputFile::open(path);
    if (!file) return std::unexpected(ParseError::io(std::move(file).error().message()));
    auto readings = read_file(*file, profile);
    if (!readings) return std::unexpected(std::move(readings).error());
    Flight flight;
    flight.file_name = flight_file_name(path);
    flight.device = profile.name;
    flight.measurements = std::move(readings->measurements);
    flight.warnings = std::move(readings->warnings);
    return flight;
}

Result<LogSample, ParseError> sample_flight(const std::filesystem::path& path, const DeviceProfile& profile,
                                            std::size_t keep) {
    const CsvMapping* mapping = profile.format.csv_mapping();
    auto seconds = profile.offset();
    if (!mapping || !seconds) {
        // A BLV export comes sorted, so its first readings are known only at the end; an
        // offset out of range fails after the read.
        auto flight = read_flight(path, profile);
        if (!flight) return std::unexpected(std::move(flight).error());
        LogSample sample;
        sample.count = flight->measurements.size();
        flight->measurements.resize(std::min(flight->measurements.size(), keep));
        sample.first = std::move(flight->measurements);
        sample.warnings = std::move(flight->warnings);
        return sample;
    }
    auto file = files::InputFile::open(path);
    if (!file) return std::unexpected(ParseError::io(std::move(file).error().message()));
    csv_mapped::Reader reader(*mapping, *seconds, keep);
    auto fed = detail::feed_file(*file, [&](std::string_view text, bool last) {
        return detail::Fed{reader.feed(text, last, true), false};
    });
    if (!fed) return std::unexpected(ParseError::io(std::move(fed).error().message()));
    auto outcome = reader.finish();
    if (!outcome) return std::unexpected(ParseError::text(std::move(outcome).error().message()));
    return LogSample{outcome->count, std::move(outcome->readings.measurements), std::move(outcome->readings.warnings)};
}

Result<CsvPreview> preview_file(const std::filesystem::path& path, std::size_t max_rows) {
    auto file = files::InputFile::open(path);
    if (!file) return std::unexpected(std::move(file).error());
    // The non-blank lines the preview and the separator guess look at, read piece by piece;
    // the reading stops after the last of them.
    const std::size_t wanted = std::max<std::size_t>(max_rows, kGuessLines);
    std::string lines, line;
    std::size_t found = 0;
    const auto end_line = [&](bool line_feed) {
        std::string text = text::utf8_lossy(line);
        line.clear();
        if (detail::is_blank(text)) return;
        lines += text;
        if (line_feed) lines += '\n';
        ++found;
    };
    std::vector<char> piece(kPreviewPiece);
    while (found < wanted) {
        auto got = file->read(piece.data(), piece.size());
        if (!got) return std::unexpected(std::move(got).error());
        if (*got == 0) break;
        std::string_view rest(piece.data(), *got);
        while (!rest.empty() && found < wanted) {
            const std::size_t lf = rest.find('\n');
            const std::string_view part = rest.substr(0, lf);
            if (line.size() < kPreviewLineBytes) line.append(part.substr(0, kPreviewLineBytes - line.size()));
            if (lf == std::string_view::npos) break;
            rest.remove_prefix(lf + 1);
            end_line(true);
        }
    }
    if (found < wanted && !line.empty()) end_line(false);
    return csv_mapped::preview(lines, max_rows);
}

}  // namespace gas_core::devices
