/*
 * Checks how one reading is sorted into a quality class and how far to the side its beam meets the
 * ground. The class tests fix both the limits and the order in which they apply, since a reading
 * can break several at once. The offset tests fix when a beam counts as slant.
 */
#include <gas_core/analysis/quality.hpp>
#include <gas_core/analysis/codecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace gas_core::quality {
namespace {

// The order is height, signal, range, satellites, so the third number in a table row is the range.
struct Reading {
    std::optional<double> height, signal, range;
    std::optional<std::uint32_t> satellites;
};

Measurement make(const Reading& r) {
    Measurement m;
    m.height = r.height;
    m.signal = r.signal;
    m.range = r.range;
    m.satellites = r.satellites;
    m.value = 5000.0;  // the concentration never matters
    return m;
}

// The first matching test decides: on ground, no reflection, weak signal, too far, poor fix. A
// reading with signal 10 and range 900 breaks two limits and is reported as weak signal.
TEST(Quality, ClassifyTestsInOrder) {
    QualitySettings defaults;
    QualitySettings no_range = defaults;
    // An empty threshold turns its test off.
    no_range.max_range.reset();
    QualitySettings six = defaults;
    six.min_satellites = 6;
    // Even with every threshold off, a range of zero is still no reflection, as that test has no
    // setting.
    QualitySettings none{std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        Reading reading;
        QualitySettings q;
        QualityClass expected;
    };
    // A value equal to its limit passes: height 3, signal 200 and range 300 are all Ok. A value
    // the device did not report fails no test, so an empty reading is Ok too.
    const Case cases[] = {
        {"nothing reported", {}, defaults, QualityClass::Ok},
        {"on ground wins over no reflection", {2.0, 500.0, 0.0, 10}, defaults, QualityClass::OnGround},
        {"zero range in the air", {10.0, 500.0, 0.0, 10}, no_range, QualityClass::NoReflection},
        {"zero range with every threshold off", {1.0, 1.0, 0.0, 1}, none, QualityClass::NoReflection},
        {"height equal to the minimum", {3.0, 500.0, 50.0, {}}, defaults, QualityClass::Ok},
        {"signal equal to the minimum", {30.0, 200.0, 50.0, {}}, defaults, QualityClass::Ok},
        {"signal just below", {30.0, 199.9, 50.0, {}}, defaults, QualityClass::WeakSignal},
        {"weak signal before too far", {30.0, 10.0, 900.0, {}}, defaults, QualityClass::WeakSignal},
        {"range equal to the maximum", {30.0, 500.0, 300.0, {}}, defaults, QualityClass::Ok},
        {"range beyond", {30.0, 500.0, 300.5, {}}, defaults, QualityClass::TooFar},
        {"no range limit", {30.0, 500.0, 1e9, {}}, no_range, QualityClass::Ok},
        {"satellites not tested by default", {30.0, 500.0, 50.0, 1}, defaults, QualityClass::Ok},
        {"too few satellites", {30.0, 500.0, 50.0, 5}, six, QualityClass::PoorFix},
        {"satellites equal", {30.0, 500.0, 50.0, 6}, six, QualityClass::Ok},
        {"no count is never a poor fix", {30.0, 500.0, 50.0, {}}, six, QualityClass::Ok},
        {"too far before poor fix", {30.0, 500.0, 301.0, 2}, six, QualityClass::TooFar},
        {"negative height", {-5.0, 500.0, 50.0, {}}, defaults, QualityClass::OnGround},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify(make(c.reading), c.q), c.expected) << c.name;
    }
}

// These names are written to the JSON, so renaming one changes the output.
TEST(Quality, ClassNames) {
    EXPECT_EQ(class_name(QualityClass::Ok), "ok");
    EXPECT_EQ(class_name(QualityClass::NoReflection), "no_reflection");
    EXPECT_EQ(class_name(QualityClass::WeakSignal), "weak_signal");
    EXPECT_EQ(class_name(QualityClass::TooFar), "too_far");
    EXPECT_EQ(class_name(QualityClass::PoorFix), "poor_fix");
    EXPECT_EQ(class_name(QualityClass::OnGround), "on_ground");
    EXPECT_EQ(json::write_compact(json::to_json(QualityClass::OnGround)), "\"on_ground\"");
}

// An offset needs a height of at least 3 m, a range of at least 1.3 times the height, and a result
// above the slant limit. Otherwise it is empty and the beam counts as vertical.
TEST(Quality, GroundOffset) {
    struct Case {
        const char* name;
        std::optional<double> height, range;
        double slant_offset;
        std::optional<double> expected;
    };
    // A range of 39 m at 30 m passes the 1.3 test, but sqrt(1521 - 900) is about 24.9 and falls
    // short of 25. A range of 50 m gives exactly 40, and a limit of 40 still rejects it. A limit
    // of zero or less turns slant beams off altogether.
    const Case cases[] = {
        {"exactly 1.3 times the height", 40.0, 52.0, 25.0, std::sqrt(52.0 * 52.0 - 40.0 * 40.0)},
        {"offset below 25 m", 30.0, 39.0, 25.0, std::nullopt},
        {"below the fixed 3 m", 2.9, 30.0, 25.0, std::nullopt},
        {"exactly 3 m", 3.0, 30.0, 25.0, std::sqrt(900.0 - 9.0)},
        {"no height", std::nullopt, 52.0, 25.0, std::nullopt},
        {"no range", 40.0, std::nullopt, 25.0, std::nullopt},
        {"range short of 1.3 times", 40.0, 51.9, 25.0, std::nullopt},
        {"slant offset zero", 40.0, 100.0, 0.0, std::nullopt},
        {"slant offset negative", 40.0, 100.0, -1.0, std::nullopt},
        {"offset equal to the limit is vertical", 30.0, 50.0, 40.0, std::nullopt},
    };
    for (const Case& c : cases) {
        Measurement m;
        m.height = c.height;
        m.range = c.range;
        const auto got = ground_offset(m, c.slant_offset);
        // Comparing presence first keeps the dereference below from touching an empty value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
    Measurement m;
    m.height = 40.0;
    m.range = 52.0;
    EXPECT_NEAR(*ground_offset(m, 25.0), 33.2, 0.05);
}

}  // namespace
}  // namespace gas_core::quality
