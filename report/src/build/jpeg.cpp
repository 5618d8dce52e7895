// The frame probe reads the marker segments by hand; the decoding check runs libjpeg(-turbo).

#include <gas_report/build/jpeg.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

namespace gas_report::jpeg {

namespace {

std::uint32_t be16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}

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

// The decoding check of a picture with libjpeg(-turbo). The library reports a fault by
// calling its error handler, which must not return: it jumps back out of the library with
// longjmp, so no C++ object with a destructor lives between the jump and its target.

namespace {

struct Failure {
    jpeg_error_mgr manager;  // first, so the library's pointer to it is one to the whole
    std::jmp_buf jump;
};

[[noreturn]] void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// Warnings (level −1) are what libjpeg says of damaged data it works around: a bad Huffman
// code, a marker inside a scan, a premature end. A reader may not work around them alike.
void on_message(j_common_ptr info, int level) {
    if (level < 0) fail(info);
}
void say_nothing(j_common_ptr) {}

struct Source {
    jpeg_source_mgr manager;  // first, as for `Failure`
    const Pieces* next;
};

void start(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    const std::string_view piece = (*source->next)();
    // The file ended before its end-of-image marker: libjpeg would make one up and go on.
    if (piece.empty()) fail(reinterpret_cast<j_common_ptr>(info));
    source->manager.next_input_byte = reinterpret_cast<const JOCTET*>(piece.data());
    source->manager.bytes_in_buffer = piece.size();
    return TRUE;
}

void skip(j_decompress_ptr info, long count) {
    auto& manager = *info->src;
    while (count > 0) {
        if (manager.bytes_in_buffer == 0) fill(info);
        const auto step = std::min<std::size_t>(manager.bytes_in_buffer, static_cast<std::size_t>(count));
        manager.next_input_byte += step;
        manager.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void finish(j_decompress_ptr) {}

bool decode(const Pieces& next) noexcept {
    jpeg_decompress_struct info{};
    Failure failure{};
    Source source{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    failure.manager.emit_message = on_message;
    failure.manager.output_message = say_nothing;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = static_cast<long>(kDecodeMemory);

    source.next = &next;
    source.manager.init_source = start;
    source.manager.fill_input_buffer = fill;
    source.manager.skip_input_data = skip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = finish;
    info.src = &source.manager;

    jpeg_read_header(&info, TRUE);
    // The frame as libjpeg read it meets the rules of `embeddable` too, so this check alone
    // never starts on a picture of a size no photo has.
    Frame frame;
    frame.marker = info.arith_code ? 0xC9 : info.progressive_mode ? 0xC2 : 0xC0;
    frame.precision = static_cast<std::uint8_t>(info.data_precision);
    frame.info.width = info.image_width;
    frame.info.height = info.image_height;
    frame.info.components = static_cast<std::uint8_t>(std::min(info.num_components, 255));
    if (!embeddable(frame)) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    // An eighth of the size and the plainest steps: every bit of every scan is still read
    // and checked, but little is computed from it.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool decodes(const Pieces& next) noexcept { return next && decode(next); }

bool decodes(std::string_view bytes) noexcept {
    bool given = false;
    const Pieces whole = [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return bytes;
    };
    return decode(whole);
}

bool usable(std::string_view bytes) noexcept {
    const auto f = frame(bytes);
    return f && embeddable(*f) && decodes(bytes);
}

}  // namespace gas_report::jpeg
