/*
 * Feeds JSON text through the parser and the ReportOptions reader, then checks the options or the
 * refusal that comes back. One helper joins the two steps, so a syntax error and a wrong type or
 * value reach a test in the same form. The tests share no state, and together they pin the
 * defaults, the object and array shapes, the null date and the wording of the errors.
 */
#include <gas_report/build/codecs.hpp>

#include <support/matchers.hpp>

#include <gtest/gtest.h>

namespace gas_report {
namespace {

// A parse failure is handed on as this function's own error, so from_json runs only on a parsed
// value.
gas_core::json::Read<ReportOptions> read(std::string_view text) {
    auto parsed = gas_core::json::parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    return gas_core::json::from_json<ReportOptions>(*parsed);
}

TEST(ReportOptions, EmptyObjectGivesTheDefaults) {
    const auto o = read("{}");
    ASSERT_THAT(o, IsOk());
    EXPECT_EQ(*o, ReportOptions{});
    // The comparison above would still hold if a default changed on both sides; these lines pin
    // the actual values.
    EXPECT_TRUE(o->cards);
    EXPECT_EQ(o->max_cards, 10u);
    EXPECT_FALSE(o->date);
}

TEST(ReportOptions, ObjectAndArrayFormsReadTheSame) {
    ReportOptions want;
    want.number = " 17 ";  // kept as given; the builder trims
    want.place = "г. Тверь";
    want.date = gas_core::Date{2025, 5, 14};
    want.requisites.organization = "ООО «Облёт»";
    want.requisites.approver_name = "И. И. Иванов";
    want.cards = false;
    want.max_cards = 0;
    // Keys the reader does not know are skipped at both levels: "extra" inside the requisites and
    // "unknown" outside.
    const auto object = read(R"({"number":" 17 ","place":"г. Тверь","date":"2025-05-14",
        "requisites":{"organization":"ООО «Облёт»","approver_name":"И. И. Иванов","extra":1},
        "cards":false,"max_cards":0,"unknown":[1,2]})");
    ASSERT_THAT(object, IsOk());
    EXPECT_EQ(*object, want);
    // The array form goes by position: number, place, date, requisites, cards, max_cards. The
    // requisites are an array too, with the organization first and the approver's name seventh of
    // eight, so reordering the fields breaks this form while the object form still reads.
    const auto array =
        read(R"([" 17 ","г. Тверь","2025-05-14",["ООО «Облёт»","","","","","","И. И. Иванов",""],false,0])");
    ASSERT_THAT(array, IsOk());
    EXPECT_EQ(*array, want);
    // Missing trailing values keep their defaults.
    const auto short_array = read(R"(["5"])");
    ASSERT_THAT(short_array, IsOk());
    EXPECT_EQ(short_array->number, "5");
    EXPECT_TRUE(short_array->cards);
}

// Null is taken for the date alone of the two fields tried with it: for the number it is refused,
// as the cases below show.
TEST(ReportOptions, NullDateIsNoDate) {
    const auto o = read(R"({"date":null})");
    ASSERT_THAT(o, IsOk());
    EXPECT_FALSE(o->date);
}

TEST(ReportOptions, RefusedValuesWithTheReaderText) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The date fails in three ways: a well-formed day that does not exist, another notation, and a
    // value that is no string. Surplus values are treated differently by shape: a seventh array
    // element is refused, an unknown object key is not. A repeated key is an error even when both
    // its values are valid.
    const Case cases[] = {
        {R"("17")", R"(invalid type: string "17", expected struct ReportOptions)"},
        {"5", "invalid type: integer `5`, expected struct ReportOptions"},
        {"null", "invalid type: null, expected struct ReportOptions"},
        {R"({"number":null})", "invalid type: null, expected a string"},
        {R"({"place":5})", "invalid type: integer `5`, expected a string"},
        {R"({"date":"2025-02-30"})", "input is out of range"},
        {R"({"date":"14.05.2025"})", "input contains invalid characters"},
        {R"({"date":20250514})", "invalid type: integer `20250514`, expected a formatted date string"},
        {R"({"requisites":5})", "invalid type: integer `5`, expected struct Requisites"},
        {R"({"requisites":{"organization":1}})", "invalid type: integer `1`, expected a string"},
        {R"({"cards":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {R"({"max_cards":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"max_cards":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"(["","",null,[],true,1,2])", "invalid length 7, expected fewer elements in array"},
        {R"({"number":"1","number":"2"})", "duplicate field `number`"},
        {R"({"requisites":{"organization":"a","organization":"b"}})", "duplicate field `organization`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(read(c.text), FailsWith(std::string(c.error)));
    }
}

}  // namespace
}  // namespace gas_report
