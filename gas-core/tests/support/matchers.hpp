#pragma once
// Matchers for results, shared by the tests of every library:
//   ASSERT_THAT(store.load_survey(id), IsOk());
//   EXPECT_THAT(json::read_text<Levels>("[]"), FailsWith("invalid length 0, expected struct Levels"));
//   EXPECT_THAT(answer, FailsWith(testing::StartsWith("Файл не читается: ")));
// A failing match shows the error's ready text, so no test hand-writes `<< r.error()...`.

#include <gas_core/base/result.hpp>

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace gas_core {
// Failure output of gtest shows the text instead of the object's bytes.
inline void PrintTo(const Error& error, std::ostream* os) { *os << '"' << error.message() << '"'; }
}  // namespace gas_core

namespace gas_test {

// The ready text of any error type of the program (or of a plain text).
template <class E>
std::string message_of(const E& error) {
    if constexpr (std::is_convertible_v<const E&, std::string_view>) {
        return std::string(std::string_view(error));
    } else {
        return std::string(error.message());
    }
}

}  // namespace gas_test

MATCHER(IsOk, negation ? "fails" : "succeeds") {
    if (arg.has_value()) return true;
    *result_listener << "fails with \"" << gas_test::message_of(arg.error()) << "\"";
    return false;
}

// `expected` is the whole text, or a string matcher: FailsWith(testing::StartsWith("Файл ")).
MATCHER_P(FailsWith, expected,
          std::string(negation ? "does not fail with a text that " : "fails with a text that ") +
              testing::DescribeMatcher<const std::string&>(expected)) {
    if (arg.has_value()) {
        *result_listener << "succeeds";
        return false;
    }
    const std::string got = gas_test::message_of(arg.error());
    if (testing::SafeMatcherCast<const std::string&>(expected).Matches(got)) return true;
    *result_listener << "fails with \"" << got << "\"";
    return false;
}

namespace gas_test {
// A record id: its one-letter kind and 20 digits. (GoogleTest's regular expressions on
// Windows know no classes or counts, so the form is checked by hand.)
MATCHER_P(IsRecordId, kind, std::string(negation ? "is not" : "is") + " a record id of kind " + kind) {
    const std::string id(arg);
    if (id.size() != 21 || id[0] != kind) return false;
    for (std::size_t i = 1; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}
}  // namespace gas_test
