#include <gas_core/base/json.hpp>
#include <gas_core/base/time.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gj = gas_core::json;

namespace {

struct Pair {
    double a = 1.0;
    std::optional<std::int32_t> b;
    std::string c;
};

}  // namespace

template <>
struct gj::Codec<Pair> {
    static Json write(const Pair& p) {
        Json o = Json::object();
        put(o, "a", p.a);
        put(o, "b", p.b);
        put(o, "c", p.c);
        return o;
    }
    static Read<Pair> read(const Json& j) {
        auto f = RecordReader::open(j, "Pair", {"a", "b", "c"});
        if (!f) return std::unexpected(f.error());
        Pair p;
        GAS_TRY(f->optional("a", p.a));
        GAS_TRY(f->optional("b", p.b));
        GAS_TRY(f->required("c", p.c));
        return p;
    }
};

TEST(Json, WritesStoredAndCompactForms) {
    Pair p{15.0, std::nullopt, "Объект"};
    EXPECT_EQ(gj::write_compact(gj::to_json(p)), R"({"a":15.0,"b":null,"c":"Объект"})");
    EXPECT_EQ(gj::write_stored(gj::to_json(p)), "{\n  \"a\": 15.0,\n  \"b\": null,\n  \"c\": \"Объект\"\n}");
    EXPECT_EQ(gj::write_stored(gj::Json::array()), "[]");
    EXPECT_EQ(gj::write_compact(gj::to_json(0.1)), "0.1");
    EXPECT_EQ(gj::write_compact(gj::to_json(std::nan(""))), "null");
    EXPECT_EQ(gj::write_compact(gj::to_json(std::numeric_limits<double>::infinity())), "null");
}

TEST(Json, ReadsRecordsInBothForms) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    } cases[] = {
        {R"({"c":"x"})", nullptr},
        {R"({"c":"x","zz":1})", nullptr},
        {R"({"a":2,"b":null,"c":"x"})", nullptr},
        {R"([2.5,3,"x"])", nullptr},
        {R"({"a":2})", "missing field `c`"},
        {R"({"c":"x","c":"y"})", "duplicate field `c`"},
        {R"({"c":{"k":1,"k":2}})", "duplicate field `k`"},
        {R"("x")", "invalid type: string \"x\", expected struct Pair"},
        {R"({"c":"x","b":180.0})", "invalid type: floating point `180.0`, expected i32"},
        {R"({"c":"x","b":3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {R"([1,2])", "invalid length 2, expected struct Pair with 3 elements"},
        {R"([1,2,"x",4])", "invalid length 4, expected fewer elements in array"},
        {R"({"c":"x"} junk)", "?"},
    };
    for (const auto& c : cases) {
        auto r = gj::read_text<Pair>(c.text);
        if (!c.error) {
            EXPECT_THAT(r, IsOk()) << c.text;
        } else if (std::string(c.error) == "?") {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

TEST(Time, Rfc3339RoundTripsAndOffsets) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z"},
        {"2024-05-01T12:00:00.5Z", "2024-05-01T12:00:00.500Z"},
        {"2024-05-01T12:00:00.000001Z", "2024-05-01T12:00:00.000001Z"},
        {"2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00.123456789Z"},
        {"2024-05-01T15:00:00+03:00", "2024-05-01T12:00:00Z"},
        {"2024-01-01T01:00:00+03:00", "2023-12-31T22:00:00Z"},
        {"0099-05-01T12:00:00Z", "0099-05-01T12:00:00Z"},
    };
    for (const auto& c : cases) {
        auto t = gas_core::parse_rfc3339(c.in);
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(gas_core::format_rfc3339(*t), c.out);
    }
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:00:00", "2024-05-01"}) {
        EXPECT_FALSE(gas_core::parse_rfc3339(bad)) << bad;
    }
    EXPECT_EQ(gas_core::format_rfc3339(gas_core::Instant{-1, 0}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(gas_core::to_instant({{1970, 1, 1}, 0, 0, 0, 0}).seconds, 0);
}

TEST(Json, RefusesByteOrderMark) {
    EXPECT_FALSE(gj::parse("\xEF\xBB\xBF{}"));
    EXPECT_TRUE(gj::parse(" {} "));
}

TEST(Time, DateReaderSaysWhyATextIsNoDate) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"2024-02-30", "input is out of range"},
        {"2024-13-01", "input is out of range"},
        {"2024-05", "premature end of input"},
        {"2024-05-01T00", "trailing input"},
        {"2024/05/01", "input contains invalid characters"},
        {"", "premature end of input"},
    };
    for (const auto& c : cases) {
        auto r = gj::from_json<gas_core::Date>(gj::Json(c.text));
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    EXPECT_EQ(gj::from_json<gas_core::Date>(gj::Json("2024-02-29")).value(), (gas_core::Date{2024, 2, 29}));
}
