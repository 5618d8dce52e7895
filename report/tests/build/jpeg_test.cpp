#include <gas_report/build/jpeg.hpp>

#include "build/build_internal.hpp"

#include <support/fixtures.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>

namespace gas_report {
namespace {

using gas_test::jpeg_fixture;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The preview's map stand-in: SOI, a baseline frame of 16 × 9 with one component, EOI.
const std::string kPlaceholder =
    bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x09, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9});

// A frame segment of the given marker, precision and size, three components.
std::string frame_segment(int marker, int precision, int height, int width) {
    return bytes({0xFF, marker, 0x00, 0x11, precision, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x03, 0x01,
                  0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
}

const std::string kSoi = bytes({0xFF, 0xD8});

TEST(JpegInfo, MarkerWalk) {
    struct Case {
        const char* what;
        std::string data;
        std::optional<jpeg::JpegInfo> info;
    };
    const std::string huffman = bytes({0xFF, 0xC4, 0x00, 0x05, 0x00, 0x01, 0x02});
    const std::string app0 = bytes({0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46});
    const Case cases[] = {
        {"placeholder", kPlaceholder, jpeg::JpegInfo{16, 9, 1}},
        {"empty", "", std::nullopt},
        {"SOI cut short", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00}), std::nullopt},
        {"wrong start", bytes({0xFF, 0xD9}) + frame_segment(0xC0, 8, 9, 16), std::nullopt},
        {"PNG signature", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), std::nullopt},
        {"progressive", kSoi + frame_segment(0xC2, 8, 90, 160), jpeg::JpegInfo{160, 90, 3}},
        {"huffman table skipped by length", kSoi + huffman + frame_segment(0xC0, 8, 2, 3), jpeg::JpegInfo{3, 2, 3}},
        {"app segment skipped", kSoi + app0 + frame_segment(0xC1, 8, 480, 640), jpeg::JpegInfo{640, 480, 3}},
        {"frame header within 10 bytes of the end", kSoi + frame_segment(0xC0, 8, 9, 16).substr(0, 9), std::nullopt},
        {"frame header exactly 10 bytes", kSoi + frame_segment(0xC0, 8, 9, 16).substr(0, 10), jpeg::JpegInfo{16, 9, 3}},
        {"height 0 as given", kSoi + frame_segment(0xC0, 8, 0, 16), jpeg::JpegInfo{16, 0, 3}},
        {"largest sizes", kSoi + frame_segment(0xC0, 8, 0xFFFF, 0xFFFF), jpeg::JpegInfo{65535, 65535, 3}},
        {"fill bytes", kSoi + bytes({0xFF, 0xFF, 0xFF}) + frame_segment(0xC0, 8, 9, 16), jpeg::JpegInfo{16, 9, 3}},
        {"stray bytes", kSoi + bytes({0x00, 0x12, 0x34}) + frame_segment(0xC0, 8, 9, 16), jpeg::JpegInfo{16, 9, 3}},
        {"markers without a length",
         kSoi + bytes({0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xD8}) + frame_segment(0xC0, 8, 9, 16),
         jpeg::JpegInfo{16, 9, 3}},
        // C8 and CC are no frames: stepped over by their length like any segment.
        {"JPG and arithmetic table segments",
         kSoi + bytes({0xFF, 0xC8, 0x00, 0x02, 0xFF, 0xCC, 0x00, 0x02}) + frame_segment(0xC0, 8, 9, 16),
         jpeg::JpegInfo{16, 9, 3}},
        {"lossless frame still probed", kSoi + frame_segment(0xC3, 8, 9, 16), jpeg::JpegInfo{16, 9, 3}},
        {"arithmetic frame still probed", kSoi + frame_segment(0xCF, 12, 9, 16), jpeg::JpegInfo{16, 9, 3}},
        {"no frame before the end", kSoi + app0 + bytes({0xFF, 0xD9}), std::nullopt},
        {"segment length beyond the end",
         kSoi + bytes({0xFF, 0xE1, 0xFF, 0xFF, 0x00, 0x00}) + frame_segment(0xC0, 8, 9, 16), std::nullopt},
        {"zero segment length", kSoi + bytes({0xFF, 0xE1, 0x00, 0x00}) + frame_segment(0xC0, 8, 9, 16),
         jpeg::JpegInfo{16, 9, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jpeg::info(c.data), c.info);
    }
}

// The header rules alone, as the preview applies them to the head of a photo.
TEST(BuildImage, OnlyFramesTheReadersShow) {
    // A baseline frame of the given size and component count.
    const auto sized = [](int height, int width, int components = 3) {
        std::string f = frame_segment(0xC0, 8, height, width);
        f[9] = static_cast<char>(components);
        return kSoi + f;
    };
    struct Case {
        const char* what;
        std::string data;
        bool accepted;
    };
    const Case cases[] = {
        {"placeholder", kPlaceholder, true},
        {"baseline", kSoi + frame_segment(0xC0, 8, 9, 16), true},
        {"extended", kSoi + frame_segment(0xC1, 8, 9, 16), true},
        {"progressive", kSoi + frame_segment(0xC2, 8, 9, 16), true},
        {"lossless", kSoi + frame_segment(0xC3, 8, 9, 16), false},
        {"hierarchical", kSoi + frame_segment(0xC5, 8, 9, 16), false},
        {"hierarchical progressive", kSoi + frame_segment(0xC6, 8, 9, 16), false},
        {"hierarchical lossless", kSoi + frame_segment(0xC7, 8, 9, 16), false},
        {"arithmetic", kSoi + frame_segment(0xC9, 8, 9, 16), false},
        {"arithmetic progressive", kSoi + frame_segment(0xCA, 8, 9, 16), false},
        {"arithmetic lossless", kSoi + frame_segment(0xCB, 8, 9, 16), false},
        {"arithmetic hierarchical", kSoi + frame_segment(0xCD, 8, 9, 16), false},
        {"12-bit samples", kSoi + frame_segment(0xC1, 12, 9, 16), false},
        {"height deferred to a DNL", kSoi + frame_segment(0xC0, 8, 0, 16), false},
        {"width 0", kSoi + frame_segment(0xC0, 8, 9, 0), false},
        {"grey", sized(9, 16, 1), true},
        {"CMYK", sized(9, 16, 4), true},
        {"two components", sized(9, 16, 2), false},
        {"five components", sized(9, 16, 5), false},
        {"200 million pixels", sized(10'000, 20'000), true},
        {"a row more", sized(10'001, 20'000), false},
        {"65535 x 65535", sized(65535, 65535), false},
        {"not a JPEG", "GIF89a......", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = build::image(c.data, "DJI_0001.JPG", PictureCheck::Probe);
        ASSERT_EQ(picture.has_value(), c.accepted);
        if (!picture) continue;
        const auto info = jpeg::info(c.data);
        EXPECT_EQ(picture->width, info->width);
        EXPECT_EQ(picture->height, info->height);
        EXPECT_EQ(picture->source, "DJI_0001.JPG");
        EXPECT_EQ(picture->bytes(), c.data);  // the bytes unchanged
        // A header alone never decodes: the export leaves it out.
        EXPECT_FALSE(build::image(c.data, "DJI_0001.JPG"));
    }
}

// What rdjpgcom -verbose says of a file: "160w * 90h, 3 color components"; none without the tool.
std::optional<jpeg::JpegInfo> rdjpgcom(const std::filesystem::path& path) {
    const std::string command = "rdjpgcom -verbose '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pclose(pipe) != 0) return std::nullopt;
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(R"((\d+)w \* (\d+)h, (\d+) color components)"))) return std::nullopt;
    return jpeg::JpegInfo{static_cast<std::uint32_t>(std::stoul(m[1])), static_cast<std::uint32_t>(std::stoul(m[2])),
                          static_cast<std::uint8_t>(std::stoul(m[3]))};
}

// Files written by libjpeg-turbo (tests/tools/make_jpeg_fixtures.sh); the sizes were read
// with rdjpgcom -verbose, and are read again here when the tool is installed.
TEST(JpegInfo, FilesWrittenByLibjpeg) {
    struct Case {
        const char* file;
        jpeg::JpegInfo info;
        int marker;
        bool accepted;
    };
    const Case cases[] = {
        {"baseline.jpg", {160, 90, 3}, 0xC0, true},    {"progressive.jpg", {160, 90, 3}, 0xC2, true},
        {"gray.jpg", {160, 90, 1}, 0xC0, true},        {"cmyk.jpg", {160, 90, 4}, 0xC0, true},
        {"restart.jpg", {160, 90, 3}, 0xC0, true},  // a restart interval segment first
        {"comment.jpg", {160, 90, 3}, 0xC0, true},  // a comment segment first
        {"arithmetic.jpg", {160, 90, 3}, 0xC9, false},
    };
    const bool have_tool = rdjpgcom(std::filesystem::path(GAS_TEST_DATA) / "jpeg" / "baseline.jpg").has_value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string data = jpeg_fixture(c.file);
        const auto frame = jpeg::frame(data);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->info, c.info);
        EXPECT_EQ(frame->marker, c.marker);
        EXPECT_EQ(frame->precision, 8);
        EXPECT_EQ(jpeg::info(data), c.info);
        EXPECT_EQ(build::image(data, c.file).has_value(), c.accepted);
        EXPECT_EQ(jpeg::usable(data), c.accepted);
        if (have_tool) {
            EXPECT_EQ(rdjpgcom(std::filesystem::path(GAS_TEST_DATA) / "jpeg" / c.file), c.info);
        }
    }
    if (!have_tool) GTEST_SKIP() << "rdjpgcom (libjpeg-turbo-progs) is not installed: sizes not read again";
}

// The decoding check finds what the header probe cannot: damage in the scans, a size the
// data does not have, a file cut short, something else under a JPEG name.
TEST(JpegDecode, WholeFilesOnly) {
    const std::string baseline = jpeg_fixture("baseline.jpg");
    const std::string progressive = jpeg_fixture("progressive.jpg");
    // A progressive frame of 16000 × 12000 in 4:4:4 would need 1.1 GB of coefficients.
    std::string big_progressive = progressive;
    const auto at = big_progressive.find("\xFF\xC2");
    big_progressive.replace(at + 5, 4, bytes({12000 >> 8, 12000 & 0xFF, 16000 >> 8, 16000 & 0xFF}));
    for (std::size_t c = 0; c < 3; ++c) big_progressive[at + 11 + 3 * c] = 0x11;
    struct Case {
        const char* what;
        std::string data;
        bool header_passes;  // what the probe alone says
        bool usable;
    };
    const Case cases[] = {
        {"baseline", baseline, true, true},
        {"progressive", progressive, true, true},
        {"bytes after the end-of-image marker", baseline + "trailing bytes", true, true},
        {"scan data overwritten", jpeg_fixture("broken-scan.jpg"), true, false},
        {"frame of 65535 x 65535", jpeg_fixture("huge-frame.jpg"), false, false},
        {"progressive frame beyond the memory bound", big_progressive, true, false},
        {"cut short in the scan", baseline.substr(0, 1200), true, false},
        {"end-of-image marker missing", baseline.substr(0, baseline.size() - 2), true, false},
        {"a PNG named .JPG", jpeg_fixture("png-named.JPG"), false, false},
        {"the bare frame header of the preview", kPlaceholder, true, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = jpeg::frame(c.data);
        EXPECT_EQ(f && jpeg::embeddable(*f), c.header_passes);
        EXPECT_EQ(jpeg::usable(c.data), c.usable);
        EXPECT_EQ(build::image(c.data, "a.jpg").has_value(), c.usable);
        // Read piece by piece, as from a file, the answer is the same.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            std::size_t done = 0;
            const jpeg::Pieces next = [&]() -> std::string_view {
                const auto part = std::string_view(c.data).substr(done, piece);
                done += part.size();
                return part;
            };
            EXPECT_EQ(jpeg::decodes(next), c.usable) << piece;
        }
    }
}

// `edits` random edits of `data`, each at a random place: the byte there overwritten with a
// random one or with 0xFF, the data cut short there, or the byte `inserted` gives put in.
template <class Inserted>
void mutate(std::string& data, std::mt19937_64& rng, int edits, Inserted inserted) {
    for (int e = 0; e < edits && !data.empty(); ++e) {
        const std::size_t at = rng() % data.size();
        switch (rng() % 4) {
            case 0: data[at] = static_cast<char>(rng()); break;
            case 1: data[at] = '\xFF'; break;
            case 2: data.resize(at); break;
            default: data.insert(at, 1, inserted()); break;
        }
    }
}

// Damaged files of every kind end the decoding with an answer, never a crash, and leave no
// memory behind (the sanitizers watch both); whatever decodes also passes the header rules.
TEST(JpegDecode, MutatedFilesAlwaysGetAnAnswer) {
    const std::vector<std::string> seeds = {jpeg_fixture("baseline.jpg"), jpeg_fixture("progressive.jpg"),
                                            jpeg_fixture("gray.jpg"), jpeg_fixture("cmyk.jpg"),
                                            jpeg_fixture("restart.jpg")};
    std::mt19937_64 rng(20250505);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string data = seeds[static_cast<std::size_t>(round) % seeds.size()];
        mutate(data, rng, 1 + static_cast<int>(rng() % 4), [&] { return static_cast<char>(rng()); });
        const auto whole = std::make_unique<char[]>(data.size());
        std::copy(data.begin(), data.end(), whole.get());
        const std::string_view view(whole.get(), data.size());
        if (jpeg::decodes(view)) {
            ++decoded;
            const auto f = jpeg::frame(view);
            ASSERT_TRUE(f && jpeg::embeddable(*f)) << "round " << round;
        }
    }
    // Edits inside the scans that keep valid codes still decode: the check is not a refusal
    // of everything changed.
    EXPECT_GT(decoded, 0);
}

// Mutated fixtures and random bytes, each in a heap block of exactly its size so that the
// address sanitizer sees any read past the end. A frame found in a head of the data is the
// frame of the whole data: a preview may probe the head of a photo file alone.
TEST(JpegInfo, NeverReadsOutsideAndHeadsAgreeWithTheWhole) {
    std::vector<std::string> seeds = {kPlaceholder, jpeg_fixture("baseline.jpg").substr(0, 700),
                                      jpeg_fixture("progressive.jpg").substr(0, 700),
                                      jpeg_fixture("restart.jpg").substr(0, 700)};
    std::mt19937_64 rng(20240501);
    for (int round = 0; round < 20000; ++round) {
        std::string data = seeds[static_cast<std::size_t>(round) % seeds.size()];
        mutate(data, rng, static_cast<int>(rng() % 6), [&] { return static_cast<char>(0xC0 + rng() % 16); });
        if (round % 7 == 0) {
            data.assign(rng() % 64, '\0');
            for (auto& ch : data) ch = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
            if (data.size() >= 2 && round % 2 == 0) data[0] = '\xFF', data[1] = '\xD8';
        }
        const auto whole = std::make_unique<char[]>(data.size());
        std::copy(data.begin(), data.end(), whole.get());
        const std::string_view view(whole.get(), data.size());
        const auto f = jpeg::frame(view);
        ASSERT_EQ(jpeg::info(view), f ? std::optional(f->info) : std::nullopt);
        const std::size_t head_size = data.empty() ? 0 : rng() % (data.size() + 1);
        const auto head = std::make_unique<char[]>(head_size);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head_size), head.get());
        if (const auto from_head = jpeg::frame(std::string_view(head.get(), head_size))) {
            ASSERT_EQ(from_head, f) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace gas_report
