/*
 * Covers the shell operations in two layers. The read_* functions turn JSON arguments into typed
 * requests or an error naming the argument and the command, and they are tested alone. ShellOps is
 * then driven through handle with fake dialogs and a fake process behind it: the name selects the
 * operation, the fake records what it was asked, and the result comes back through a callback as
 * JSON text or an error.
 */
#include "support/fake_shell.hpp"

#include <gas_app/shell_ops.hpp>

#include <support/matchers.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace gas_app::shell_ops;
using gas_core::json::Json;

// For literals known to be valid JSON: the result is dereferenced without a check.
Json parse(std::string_view text) { return *gas_core::json::parse(text); }

TEST(ShellOpsArgs, OpenDialog) {
    auto r = read_open(parse(R"({"title":"Журналы","multiple":true,
        "filters":[{"name":"Журналы прибора","extensions":["csv",".TXT"]}]})"));
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->title, "Журналы");
    EXPECT_TRUE(r->multiple);
    EXPECT_FALSE(r->directory);
    ASSERT_EQ(r->filters.size(), 1u);
    // The leading dot is dropped but the letter case is kept, so ".TXT" becomes "TXT".
    EXPECT_EQ(r->filters[0].extensions, (std::vector<std::string>{"csv", "TXT"}));

    auto empty = read_open(parse("{}"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->multiple);
    EXPECT_TRUE(empty->filters.empty());
}

TEST(ShellOpsArgs, RefusedArguments) {
    struct Case {
        const char* op;
        const char* args;
        // Matched as a substring, so a row can stop before the wording of the reason. The row
        // whose arguments are an array checks just the command name, there being no single
        // argument to blame.
        const char* error;
    };
    const Case cases[] = {
        {"open", R"({"multiple":"yes"})", "invalid args `multiple` for command `dialog.open`: "},
        {"open", R"({"filters":[{"name":"x"}]})", "invalid args `filters` for command `dialog.open`: "},
        {"open", R"({"filters":"csv"})", "invalid args `filters` for command `dialog.open`: "},
        {"save", R"({"defaultPath":3})", "invalid args `defaultPath` for command `dialog.save`: "},
        {"ask", R"({})", "invalid args `message` for command `dialog.ask`: missing field `message`"},
        {"ask", R"({"message":"?","kind":"loud"})", "invalid args `kind` for command `dialog.ask`: "},
        {"ask", R"([1])", "for command `dialog.ask`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.args);
        const Json args = parse(c.args);
        const std::string op = c.op;
        // error() may be called only on a failed result, so every row must be one the reader
        // refuses. An op other than open or save goes to read_question.
        const gas_core::Error error = op == "open"   ? read_open(args).error()
                                      : op == "save" ? read_save(args).error()
                                                     : read_question(args).error();
        EXPECT_THAT(error.message(), testing::HasSubstr(c.error));
    }
}

TEST(ShellOpsArgs, QuestionDefaults) {
    auto q = read_question(parse(R"({"message":"Удалить объект?","kind":"warning","okLabel":"Удалить"})"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->kind, QuestionKind::warning);
    // The title and the cancel label were not given and get their defaults; the given okLabel is
    // kept.
    EXPECT_EQ(q->title, "Calvetrum Gas");
    EXPECT_EQ(q->ok_label, "Удалить");
    EXPECT_EQ(q->cancel_label, "Отмена");
}

TEST(ShellOpsArgs, ProgressChannels) {
    // At least one digit, and nothing but digits, must follow "updater:download:". The bare prefix
    // and "1a" both fail.
    for (const char* ok : {"updater:download:1", "updater:download:123"}) EXPECT_TRUE(is_progress_channel(ok)) << ok;
    for (const char* bad : {"import:progress", "updater:download:", "updater:download:1a", "maps:progress"})
        EXPECT_FALSE(is_progress_channel(bad)) << bad;
}

// Each method calls done before it returns, which lets the tests read the answer straight after
// handle.
struct FakeDialogs final : NativeDialogs {
    std::vector<std::string> seen;
    void open(OpenRequest r, std::function<void(std::optional<std::vector<std::string>>)> done) override {
        seen.push_back("open " + r.title);
        // A folder request plays the user who cancels, which must reach the page as null; a file
        // request gives a list even for a single file.
        done(r.directory ? std::nullopt : std::optional<std::vector<std::string>>({"/a/б.csv"}));
    }
    void save(SaveRequest r, std::function<void(std::optional<std::string>)> done) override {
        seen.push_back("save " + r.default_path.value_or(""));
        done("/out/акт.pdf");
    }
    void ask(Question q, std::function<void(bool)> done) override {
        seen.push_back("ask " + q.message);
        done(false);
    }
};

// Only records the request, since really exiting or restarting would end the test run.
struct FakeProcess final : ProcessControl {
    std::vector<std::string> seen;
    void exit(int code) override { seen.push_back("exit " + std::to_string(code)); }
    void restart() override { seen.push_back("restart"); }
};

TEST(ShellOps, DispatchAndAnswers) {
    gas_test::FakeShell shell;
    FakeDialogs dialogs;
    FakeProcess process;
    ShellOps ops(shell, dialogs, process, std::nullopt, {});
    auto call = [&](std::string_view name, const char* args) {
        // Starts as an error so that an operation that never answers shows up as a mismatch. The
        // callback writes to this local by reference, so it must have run by the time handle
        // returns.
        gas_app::Answer got = std::unexpected(std::string("not called"));
        ops.handle(name, parse(args), [&](gas_app::Answer a) { got = std::move(a); });
        return got;
    };
    EXPECT_EQ(call("dialog.open", R"({"title":"t"})"), gas_app::Answer(R"(["/a/б.csv"])"));
    EXPECT_EQ(call("dialog.open", R"({"directory":true})"), gas_app::Answer("null"));
    EXPECT_EQ(call("dialog.save", R"({"defaultPath":"акт.pdf"})"), gas_app::Answer(R"("/out/акт.pdf")"));
    EXPECT_EQ(call("dialog.ask", R"({"message":"Удалить?"})"), gas_app::Answer("false"));
    EXPECT_EQ(call("process.exit", R"({"code":3})"), gas_app::Answer("null"));
    EXPECT_EQ(call("process.restart", "{}"), gas_app::Answer("null"));
    EXPECT_EQ(call("dialog.nothing", "{}"),
              gas_app::Answer(std::unexpected(std::string("Command dialog.nothing not found"))));
    EXPECT_THAT(call("process.exit", R"({"code":"3"})"), FailsWith(testing::StartsWith("invalid args `code`")));
    // The second entry has an empty title because that call gave none. In the process list below,
    // the exit with code "3" as a string is absent: it was refused before the process was touched.
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"open t", "open ", "save акт.pdf", "ask Удалить?"}));
    EXPECT_EQ(process.seen, (std::vector<std::string>{"exit 3", "restart"}));
}

TEST(ShellOps, InstallWithoutAnOfferIsRefused) {
    gas_test::FakeShell shell;
    FakeDialogs dialogs;
    FakeProcess process;
    ShellOps ops(shell, dialogs, process, std::nullopt, {});
    // A default Answer holds a value, not an error, so the first check also fails if the callback
    // never runs.
    gas_app::Answer got;
    ops.handle("updater.downloadAndInstall", parse(R"({"channel":"updater:download:1"})"),
               [&](gas_app::Answer a) { got = std::move(a); });
    EXPECT_THAT(got, FailsWith("Сначала проверьте, есть ли обновление."));
    // There is still no offer here, yet the error is about the channel: the argument is checked
    // before the offer.
    ops.handle("updater.downloadAndInstall", parse(R"({"channel":"import:progress"})"),
               [&](gas_app::Answer a) { got = std::move(a); });
    EXPECT_THAT(got, FailsWith(testing::HasSubstr("invalid args `channel`")));
}

}  // namespace
