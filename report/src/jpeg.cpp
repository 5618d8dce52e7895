/*
 * Reads a JPEG's size, precision and component count by walking its marker segments up to the
 * first frame header, without decoding pixels. frame() does the walk, info() passes on its
 * dimensions, and embeddable() judges the frame it found.
 */
#include <gas_report/jpeg.hpp>

namespace gas_report::jpeg {

namespace {

// The casts keep bytes from 0x80 up from sign-extending; 0x01 0x2C gives 300. The caller checks
// that at + 1 is in range.
std::uint32_t be16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
           static_cast<unsigned char>(b[at + 1]);
}

// C4, C8 and CC lie in the range but are no frame headers.
bool is_frame_marker(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

}  // namespace

std::optional<Frame> frame(std::string_view b) noexcept {
    const std::size_t n = b.size();
    if (n < 6 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) {
        return std::nullopt;
    }
    std::size_t p = 2;
    while (p + 4 <= n) {
        if (static_cast<unsigned char>(b[p]) != 0xFF) {
            p += 1;
            continue;
        }
        const auto m = static_cast<unsigned char>(b[p + 1]);
        // Fill byte: the second 0xFF may itself begin the marker.
        if (m == 0xFF) {
            p += 1;
        } else if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
        } else if (is_frame_marker(m)) {
            if (p + 10 > n) return std::nullopt;
            Frame f;
            f.marker = m;
            f.precision = static_cast<unsigned char>(b[p + 4]);
            f.info.height = be16(b, p + 5);
            f.info.width = be16(b, p + 7);
            f.info.components = static_cast<unsigned char>(b[p + 9]);
            return f;
        } else {
            // The length counts its own two bytes but not the marker: length 16 moves p by 18.
            p += 2 + be16(b, p + 2);
        }
    }
    return std::nullopt;
}

bool embeddable(const Frame& f) noexcept {
    const bool huffman = f.marker == 0xC0 || f.marker == 0xC1 || f.marker == 0xC2;
    const auto c = f.info.components;
    const std::uint64_t pixels = std::uint64_t{f.info.width} * f.info.height;
    return huffman && f.precision == 8 && (c == 1 || c == 3 || c == 4) && pixels > 0 && pixels <= kMaxPixels;
}

std::optional<JpegInfo> info(std::string_view bytes) noexcept {
    auto f = frame(bytes);
    if (!f) return std::nullopt;
    return f->info;
}

}  // namespace gas_report::jpeg
