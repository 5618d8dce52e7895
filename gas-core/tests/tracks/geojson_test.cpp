/*
 * Checks the two ways from GeoJSON text to a Raw: parse builds a value that walk then collects
 * from, while read goes from text to Raw in one call. The walk cases fix what is kept and what is
 * skipped. Depth and syntax tests fix the errors, and the last test takes parse with walk as the
 * reference that read must match in both results and messages.
 */
#include <gas_core/tracks/geojson.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <string>

using gas_core::tracks::Raw;
namespace geojson = gas_core::tracks::geojson;

namespace {

Raw walk_text(const std::string& text) {
    auto value = geojson::parse(text);
    // Recorded as a failure without stopping, so a row that expects an empty Raw cannot pass
    // merely because its text did not parse.
    EXPECT_TRUE(value) << text;
    Raw raw;
    if (value) geojson::walk(*value, raw);
    return raw;
}

}  // namespace

TEST(GeoJson, Walk) {
    struct Case {
        const char* what;
        const char* text;
        Raw expected;
    };
    // Bad elements are skipped without failing the reading, but not all alike: the 7 among the
    // lines of a MultiLineString leaves an empty line, while the 5 among the polygons of a
    // MultiPolygon leaves nothing. A LineString of one position is kept.
    const Case cases[] = {
        {"integer position", R"({"type":"Point","coordinates":[37,55]})", {{}, {{37.0, 55.0}}}},
        {"short position skipped", R"({"type":"Point","coordinates":[37]})", {}},
        {"null geometry", R"({"type":"Feature","geometry":null})", {}},
        {"feature of feature",
         R"({"type":"Feature","geometry":{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2,3]}}})",
         {{}, {{1, 2}}}},
        {"multipoint skips bad elements",
         R"({"type":"MultiPoint","coordinates":[[1,2],"x",[3,"4"],[5,6]]})",
         {{}, {{1, 2}, {5, 6}}}},
        {"line keeps short lines", R"({"type":"LineString","coordinates":[[1,2]]})", {{{{1, 2}}}, {}}},
        {"multiline: non-array element gives an empty line",
         R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],7]})",
         {{{{1, 2}, {3, 4}}, {}}, {}}},
        {"multipolygon rings",
         R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[0,0]]],5,[[[2,2],[3,3]],[[4,4],[5,5]]]]})",
         {{{{0, 0}, {1, 0}, {0, 0}}, {{2, 2}, {3, 3}}, {{4, 4}, {5, 5}}}, {}}},
        {"collections nested",
         R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":
            {"type":"GeometryCollection","geometries":[{"type":"GeometryCollection","geometries":
            [{"type":"Point","coordinates":[9,8]}]}]}}]})",
         {{}, {{9, 8}}}},
        {"type is case-sensitive", R"({"type":"point","coordinates":[1,2]})", {}},
        {"crs member not read", R"({"type":"Point","crs":{"type":"name"},"coordinates":[1,2]})", {{}, {{1, 2}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(walk_text(c.text), c.expected) << c.what;
}

// The limit itself is still accepted and one level more is refused. In the string case the escaped
// quote must not end the string, or the bracket after it would count.
TEST(GeoJson, NestingLimit) {
    auto nested = [](int depth) {
        // nested(3) is "[[[]]]", so the depth equals the number of opening brackets.
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(geojson::parse(nested(geojson::kMaxDepth)));
    // Deep enough to exhaust the stack of a reader that recursed without a limit.
    auto deep = geojson::parse(nested(100000));
    ASSERT_FALSE(deep);
    EXPECT_THAT(deep, FailsWith("GeoJSON не разобрать: recursion limit exceeded at line 1 column 129"));
    // Brackets inside strings do not count.
    EXPECT_TRUE(geojson::parse("[\"" + nested(200) + "\\\"[\"]"));
    // The reader holds to the same limit, with the same message.
    EXPECT_TRUE(geojson::read(nested(geojson::kMaxDepth)));
    // One level too many and a hundred thousand give the same column: reading stops where the
    // limit is passed, not at the end of the text.
    for (int depth : {geojson::kMaxDepth + 1, 100000}) {
        EXPECT_THAT(geojson::read(nested(depth)),
                    FailsWith("GeoJSON не разобрать: recursion limit exceeded at line 1 column 129"));
    }
    // Arrays of numbers at the limit, and of rows of them just within it.
    for (int depth : {geojson::kMaxDepth - 1, geojson::kMaxDepth, geojson::kMaxDepth + 1}) {
        // The inner [1,2] is a level of its own, so depth - 1 brackets go around it.
        const auto d = static_cast<std::size_t>(depth - 1);
        const std::string text = std::string(d, '[') + "[1,2]" + std::string(d, ']');
        EXPECT_EQ(geojson::read(text).has_value(), depth <= geojson::kMaxDepth) << depth;
    }
    // The feature's own object takes one level, which leaves kMaxDepth - 1 for the value of "p".
    // The limit holds there too, although "p" adds nothing to the geometry. The text is left open
    // for the closing brace added below.
    const std::string feature = R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"p":)";
    EXPECT_TRUE(geojson::read(feature + nested(geojson::kMaxDepth - 1) + "}"));
    EXPECT_FALSE(geojson::read(feature + nested(geojson::kMaxDepth) + "}"));
}

TEST(GeoJson, SyntaxError) {
    auto r = geojson::parse("{\"type\":");
    ASSERT_FALSE(r);
    // Only the start is compared; the rest is the JSON library's own wording.
    EXPECT_TRUE(r.error().message().starts_with("GeoJSON не разобрать: [json.exception.parse_error.101]"))
        << r.error().message();
}

TEST(GeoJson, ReadAgreesWithParseAndWalk) {
    const char* texts[] = {
        R"({"type":"Point","coordinates":[37,55]})",
        R"({"type":"\u0050oint","coordinates":[-0,1e-400]})",
        R"({"type":"Point","coordinates":[18446744073709551616,-9223372036854775809]})",
        R"({"type":"Point","coordinates":[1e400,2]})",
        R"({"type":"Point","type":"LineString","coordinates":[1,2]})",
        R"({"type":"Point","name":"\ud83d\ude00","coordinates":[1,2]})",
        R"({"type":"Point","name":"\ud83d","coordinates":[1,2]})",
        R"({"type":"Point","coordinates":[01,2]})",
        R"({"type":"Point","coordinates":[1,2],})",
        R"( {"type" : "LineString" , "coordinates" : [ [1.5 , 2E3] , [ 3 , 4 ] ] } )",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"a":[1,{"b":null}],"t":true},
            "geometry":{"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[0,0]]]]}}]})",
        "{\"type\":\"Point\",\"coordinates\":[1,2]} x",
        "{\"type\":\"Point\",\"name\":\"a\tb\",\"coordinates\":[1,2]}",
        "",
        "\xEF\xBB\xBF{}",
        "[1,2,3]",
        "nul",
        R"({"type":"LineString","bbox":[1,2,3,4],"coordinates":[[1,2,3],[-4.5e1,5E0,6],[7,"a"],[8,[9]],[],[10]]})",
        R"({"type":"Point","coordinates":[1,2 ,"x"]})",
        R"({"type":"MultiPoint","coordinates":[[1,2],[3,4,]]})",
        R"({"type":"MultiLineString","coordinates":[[[1,2,0],[3,4,0]],[ [5 ,6] , [7,8] ],[[9,10],[]],[[1,2],[[3,4]]]]})",
        R"({"type":"LineString","coordinates":[[1,2],[3,4],[5,6,7],[8,9]]})",
        R"({"type":"LineString","coordinates":[[1,2],[1e400,3]]})",
        R"({"type":"LineString","coordinates":[[1,2],[3,4]],"x":[[1],[2],["a"]]})",
        R"({"type":"LineString","coordinates":[[1,2],[3,4]})",
    };
    for (const char* text : texts) {
        auto fast = geojson::read(text);
        auto parsed = geojson::parse(text);
        // Must stop the test on a mismatch: below, either both errors or both values are taken.
        ASSERT_EQ(fast.has_value(), parsed.has_value()) << text;
        if (!fast) {
            EXPECT_EQ(fast.error(), parsed.error()) << text;
            continue;
        }
        Raw raw;
        geojson::walk(*parsed, raw);
        EXPECT_EQ(*fast, raw) << text;
        // A longitude of -0 has to come out as plain zero, which the comparison above cannot see
        // because -0.0 == 0.0. This relies on no point in the table having a negative longitude;
        // the -4.5e1 row is a line.
        for (const auto& p : fast->points) EXPECT_EQ(std::signbit(p.lon), false) << text;
    }
    // Many keys in one object, one of them repeated.
    std::string keys = "{";
    // Leaves an open object with k0 to k99 and a trailing comma, to be completed in two ways.
    for (int i = 0; i < 100; ++i) keys += "\"k" + std::to_string(i) + "\":1,";
    auto repeated = geojson::read(keys + "\"k7\":2}");
    ASSERT_FALSE(repeated);
    EXPECT_THAT(repeated, FailsWith("GeoJSON не разобрать: duplicate field `k7`"));
    // The same hundred keys without a repeat are accepted, so the error above comes from the
    // repeated k7 and not from the number of keys.
    EXPECT_TRUE(geojson::read(keys + "\"type\":\"Point\",\"coordinates\":[1,2]}"));
}
