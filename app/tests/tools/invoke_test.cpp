// The whole work flow through the test runner, as the shell would drive it.

#include "support/fake_shell.hpp"
#include "support/invoke_runner.hpp"

#include <gas_app/commands/legal.hpp>

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

namespace {

using gas_core::json::Json;
using gas_test::invoke;
using gas_test::run_invoke;
namespace fs = std::filesystem;

// Each argument list is malformed in its own way: too few or too many arguments, text that is not
// JSON, or JSON that is not an object. The last two hold a path that cannot be valid UTF-8, one as
// a raw byte and one as a lone surrogate escape.
TEST(Invoke, UsageErrors) {
    gas_test::TempDir d;
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {},
             {"eula_state"},
             {"--data"},
             {"--data", gas_test::utf8(d.path())},
             {"--data", gas_test::utf8(d.path()), "eula_state", "{not json"},
             {"--data", gas_test::utf8(d.path()), "eula_state", "[1]"},
             {"--data", gas_test::utf8(d.path()), "eula_state", "{}", "extra"},
#ifndef _WIN32  // a Windows command line is UTF-16 and cannot carry a byte that is not UTF-8
             {"--data", gas_test::utf8(d.path()), "csv_preview", "{\"path\":\"\xff\"}"},
#endif
             {"--data", gas_test::utf8(d.path()), "csv_preview", "{\"path\":\"\\ud800\"}"},
         }) {
        auto r = run_invoke(argv);
        EXPECT_EQ(r.exit_code, 2);
        // Nothing is printed for a usage error, so a caller can tell it from a failed command by
        // the output as well as by the exit code.
        EXPECT_EQ(r.raw, "");
    }
}

TEST(Invoke, UnknownCommandFails) {
    gas_test::TempDir d;
    auto r = invoke(d.path(), "report_print");
    // Exit code 1 means the command line was well formed but the command failed; the reason comes
    // as one JSON line.
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.last(), Json({{"ok", false}, {"error", "Command report_print not found"}}));
}

TEST(Invoke, LegalTexts) {
    gas_test::TempDir d;
    auto state = invoke(d.path(), "eula_state");
    ASSERT_EQ(state.exit_code, 0);
    EXPECT_EQ(state.last()["value"]["accepted"], false);
    std::string text = state.last()["value"]["text"];
    EXPECT_EQ(text, *gas_core::files::read_file(fs::path(GAS_APP_RESOURCES) / "EULA-ru.txt"));

    auto accept = invoke(d.path(), "eula_accept");
    EXPECT_EQ(accept.exit_code, 0);
    EXPECT_EQ(accept.last(), Json({{"ok", true}, {"value", nullptr}}));
    // The acceptance carries over from one run to the next through the data folder, the one thing
    // these calls share.
    EXPECT_EQ(invoke(d.path(), "eula_state").last()["value"]["accepted"], true);
    auto stored =
        gas_app::commands::legal::read_acceptance(*gas_core::files::read_file(d.path() / "eula-accepted.json"));
    ASSERT_TRUE(stored);
    // The stored record holds a hash of the accepted text, which ties the acceptance to the
    // wording that eula_state returned.
    EXPECT_EQ(stored->text_hash, gas_app::commands::legal::text_hash(text));

    auto notices = invoke(d.path(), "legal_notices");
    EXPECT_EQ(notices.last()["value"]["version"], "0.1.1");
    EXPECT_NE(notices.last()["value"]["third_party"].get<std::string>().find("OpenSSL"), std::string::npos);

    gas_test::TempDir empty;
    // The fourth argument replaces the resources folder. With no licence text there, accepting
    // fails even though this data folder already holds an acceptance.
    auto refused = invoke(d.path(), "eula_accept", "{}", empty.path());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.last()["error"],
              "Файл «EULA-ru.txt» не найден в поставке. Это ошибка сборки — сообщите в поддержку.");
}

}  // namespace
