#pragma once
// The size of a JPEG picture from its first frame header, without decoding it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace gas_report::jpeg {

struct JpegInfo {
    std::uint32_t width = 0;       // samples per line
    std::uint32_t height = 0;      // number of lines; 0 when the file defers it
    std::uint8_t components = 0;   // 1 grey, 3 colour, 4 CMYK
    bool operator==(const JpegInfo&) const = default;
};

// The first frame header's values: the marker walk steps over stray and fill bytes, the
// markers without a length and every other segment by its length. None for data shorter
// than 6 bytes, not starting with a start-of-image marker, or ending before a whole frame
// header. Reads only the header segments and allocates nothing.
std::optional<JpegInfo> info(std::string_view bytes) noexcept;

// The same frame header with the two values `info` leaves unread.
struct Frame {
    std::uint8_t marker = 0;     // 0xC0 baseline, 0xC1 extended, 0xC2 progressive, ...
    std::uint8_t precision = 0;  // bits per sample
    JpegInfo info;
    bool operator==(const Frame&) const = default;
};
std::optional<Frame> frame(std::string_view bytes) noexcept;

}  // namespace gas_report::jpeg
