/*
 * Checks the JSON form of the analysis settings and the sorting of a value into a level. Texts go
 * through `read_text`, and what was read is either compared field by field or written back and
 * compared with the full default record. Records may come as objects or as arrays in field order,
 * and whatever is left out takes its default. A value of the wrong type, a repeated key or an
 * array that is too long fails the whole read.
 */
#include <gas_core/store/settings.hpp>
#include <gas_core/store/codecs.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace gj = gas_core::json;
using namespace gas_core::settings;

namespace {

// Returns an empty text when the read fails, so the caller's comparison fails as well and no
// missing value is dereferenced.
std::string stored_round_trip(const char* text) {
    auto read = gj::read_text<AnalysisSettings>(text);
    EXPECT_THAT(read, IsOk()) << text;
    return read ? gj::write_compact(gj::to_json(*read)) : "";
}

}  // namespace

TEST(Settings, DefaultsAndWrittenForm) {
    // Pins the key order and the number forms: real values keep ".0", counts such as `min_points`
    // do not, and a threshold that is off is written as null.
    const char* full = R"({"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},)"
                       R"("levels":{"elevated":100.0,"high":1000.0},)"
                       R"("hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}})";
    EXPECT_EQ(gj::write_compact(gj::to_json(AnalysisSettings{})), full);
    EXPECT_EQ(stored_round_trip("{}"), full);
    EXPECT_EQ(stored_round_trip("[]"), full);
    EXPECT_EQ(stored_round_trip(R"({"zz":1,"levels":{"zz":2}})"), full);
    EXPECT_EQ(stored_round_trip(R"({"levels":{"elevated":100,"high":1000}})"), full);

    auto stored = gj::write_stored(gj::to_json(Levels{}));
    EXPECT_EQ(stored, "{\n  \"elevated\": 100.0,\n  \"high\": 1000.0\n}");
}

TEST(Settings, ReadsPartialRecords) {
    auto only_high = gj::read_text<AnalysisSettings>(R"({"levels":{"high":500}})");
    ASSERT_TRUE(only_high);
    EXPECT_EQ(only_high->levels, (Levels{100.0, 500.0}));
    EXPECT_EQ(only_high->quality, QualitySettings{});
    EXPECT_EQ(only_high->hotspots, HotspotSettings{});

    // A missing threshold takes its default; null switches the test off.
    auto quality = gj::read_text<QualitySettings>(R"({"min_signal":null,"min_satellites":4})");
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->min_signal, std::nullopt);
    EXPECT_EQ(quality->min_satellites, 4u);
    EXPECT_EQ(quality->max_range, 300.0);

    // Arrays fill fields from the front: [1.5] sets `min_signal`, [7] sets `elevated`, and [20, 3]
    // sets `join_distance_m` and `min_points`. The remaining fields keep their defaults.
    auto arrays = gj::read_text<AnalysisSettings>(R"([[1.5], [7], [20, 3]])");
    ASSERT_TRUE(arrays);
    EXPECT_EQ(arrays->quality.min_signal, 1.5);
    EXPECT_EQ(arrays->quality.max_range, 300.0);
    EXPECT_EQ(arrays->levels, (Levels{7.0, 1000.0}));
    EXPECT_EQ(arrays->hotspots.join_distance_m, 20.0);
    EXPECT_EQ(arrays->hotspots.min_points, 3u);
    EXPECT_EQ(arrays->hotspots.spike_ratio, 5.0);
}

TEST(Settings, RejectsBadValues) {
    struct Case {
        const char* text;
        // An empty part is found in any message, so those rows check only the refusal: -1 for a
        // count, and 4294967296, one more than 32 unsigned bits hold.
        const char* message_part;
    } cases[] = {
        {R"({"levels":{"elevated":null}})", "invalid type: null"},
        {R"({"levels":{"high":"5"}})", "invalid type"},
        {R"({"levels":{"high":1,"high":2}})", "duplicate field `high`"},
        {R"("x")", "struct AnalysisSettings"},
        {R"({"levels":true})", "struct Levels"},
        {R"({"quality":5})", "struct QualitySettings"},
        {R"({"hotspots":"x"})", "struct HotspotSettings"},
        {R"({"levels":[1,2,3]})", "invalid length 3"},
        {R"([{}, {}, {}, {}])", "invalid length 4"},
        {R"({"hotspots":{"min_points":2.0}})", "invalid type"},
        {R"({"hotspots":{"min_points":-1}})", ""},
        {R"({"hotspots":{"spike_ratio":null}})", "invalid type: null"},
        {R"({"quality":{"min_satellites":4294967296}})", ""},
        {R"({"quality":{"min_satellites":1.5}})", "invalid type"},
    };
    for (const auto& c : cases) {
        auto read = gj::read_text<AnalysisSettings>(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
            << c.text << ": " << read.error().message();
    }
}

TEST(Settings, LevelOfValue) {
    struct Case {
        Levels levels;
        double value;
        Level expected;
    } cases[] = {
        {{}, 100.0, Level::Elevated},
        {{}, 1000.0, Level::High},
        {{}, 99.999, Level::Background},
        {{}, -5.0, Level::Background},
        {{500.0, 300.0}, 400.0, Level::High},  // "high" is tested first
        {{500.0, 300.0}, 200.0, Level::Background},
        {{0.0, 0.0}, 0.0, Level::High},
    };
    // Reaching a threshold is enough, so 100.0 is elevated under the default 100 and 1000. With
    // 500 and 300 the value 400 is high though below `elevated`, and 200 reaches neither.
    for (const auto& c : cases) EXPECT_EQ(level_of(c.value, c.levels), c.expected) << c.value;
    EXPECT_EQ(gj::write_compact(gj::to_json(Level::Elevated)), R"("elevated")");
    EXPECT_EQ(level_label(Level::High), "высокая");
}
