#pragma once
// JPEG pictures as the certificate takes them: the size from the first frame header without
// decoding, the kinds of picture the PDF and DOCX readers show, and one decoding pass that
// proves the picture whole before it is embedded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace gas_report::jpeg {

struct JpegInfo {
    std::uint32_t width = 0;      // samples per line
    std::uint32_t height = 0;     // number of lines; 0 when the file defers it
    std::uint8_t components = 0;  // 1 grey, 3 colour, 4 CMYK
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

// The largest picture the certificate takes: 200 million pixels. The biggest camera photos
// (the 150 MP medium-format backs, drone survey cameras of 100 MP) fit; a frame header
// claiming more is damaged or made up (65535 × 65535 is 4.3 gigapixels in a file of a few
// kilobytes), and a PDF or DOCX reader handed it would try to set aside gigabytes.
inline constexpr std::uint64_t kMaxPixels = 200'000'000;

// Whether a frame header describes a picture the readers of both files show: baseline,
// extended or progressive Huffman coding (C0, C1, C2) of 8-bit samples, with 1, 3 or 4
// components, a width and a height above zero and at most `kMaxPixels` pixels.
bool embeddable(const Frame& frame) noexcept;

// The next piece of a JPEG file, valid until the next call; an empty piece ends the file.
using Pieces = std::function<std::string_view()>;

// Whether the file decodes from its start to its end-of-image marker with no fault: libjpeg
// reads its header (which must pass the rules of `embeddable`) and every scan, and any
// complaint about the data (a bad Huffman code, a marker inside a scan, bytes missing or to
// spare) counts as damage. Decoded at an eighth of the size, row by row into one buffer, so
// a photo of any size costs a few rows of memory; only a progressive picture needs its whole
// coefficient buffer, and the decoder refuses to set aside more than `kDecodeMemory` for it.
bool decodes(const Pieces& next) noexcept;
bool decodes(std::string_view bytes) noexcept;

// 512 MiB: the coefficients of a progressive picture of 170 MP in 4:2:0 or 85 MP in 4:4:4;
// camera originals are baseline and need a few megabytes whatever their size.
inline constexpr std::size_t kDecodeMemory = std::size_t{512} << 20;

// A picture the certificate can embed: its frame is `embeddable` and the whole file decodes.
bool usable(std::string_view bytes) noexcept;

}  // namespace gas_report::jpeg
