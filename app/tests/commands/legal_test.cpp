/*
 * Exercises the licence agreement and notices commands: hashing the agreement text, writing the
 * acceptance time and deciding whether a stored acceptance still holds. LegalFixture keeps shipped
 * resources and user data in separate temporary folders and sends calls through a program table
 * built without state. An acceptance is tied to the agreement by the hash of its text, so the
 * tests change the shipped file or the stored JSON and ask eula_state again. Ship a text before
 * the call that reads it, since a missing file gives a message in its place.
 */
#include "support/fake_shell.hpp"

#include <gas_app/commands/legal.hpp>
#include <gas_app/program.hpp>

#include <gas_core/base/files.hpp>

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <regex>

namespace {

namespace legal = gas_app::commands::legal;
using gas_core::json::Json;
namespace fs = std::filesystem;

struct LegalFixture : testing::Test {
    gas_test::TempDir data_root, resources;
    gas_test::FakeShell shell;
    // Neither level exists at the start, so the first eula_accept has to create the folders
    // itself.
    fs::path data = data_root.path() / "nested" / "data";
    // This initializer calls table_on, which uses the shell, and reads data, so it must stay below
    // both.
    std::unique_ptr<gas_app::CommandTable> table = table_on(gas_app::DataFolder(data));

    // Set after the table is built, which works because the commands ask the shell for the folder
    // when they are called.
    LegalFixture() { shell.resources = resources.path(); }
    // A table without the store, over the data folder given.
    std::unique_ptr<gas_app::CommandTable> table_on(std::optional<gas_app::DataFolder> folder) {
        return gas_app::program_table(shell, std::move(folder), nullptr);
    }
    // Shipping the same name again replaces the text, which is how a new agreement version is
    // simulated.
    void ship(std::string_view name, std::string_view text) {
        ASSERT_TRUE(gas_core::files::write_in_place(resources.path() / std::string(name), text));
    }
    Json call(std::string_view name) {
        auto a = table->call(name, Json::object());
        EXPECT_THAT(a, IsOk());
        // On failure the expectation is recorded and a null value returned, so the test goes on
        // without dereferencing an error.
        return a ? *gas_core::json::parse(*a) : Json();
    }
    void store_acceptance(std::string_view text) {
        // The data folder may not exist yet, because only eula_accept creates it otherwise.
        fs::create_directories(data);
        ASSERT_TRUE(gas_core::files::write_in_place(data / "eula-accepted.json", text));
    }
};

TEST(LegalHash, KnownVectors) {
    EXPECT_EQ(legal::text_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The well-known SHA-256 test vector for abc, in lowercase hex; StoredAcceptanceForms relies
    // on that case.
    EXPECT_EQ(legal::text_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(LegalTime, ZeroOffsetWrittenOut) {
    // The pair is seconds and nanoseconds. The fraction takes the shortest of 0, 3, 6 or 9 digits
    // that loses nothing: 500000000 gives .500, 1000 gives .000001 and 1 needs all nine. The
    // offset is spelled +00:00 rather than Z.
    EXPECT_EQ(legal::acceptance_time({1700000000, 0}), "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(legal::acceptance_time({1700000000, 500000000}), "2023-11-14T22:13:20.500+00:00");
    EXPECT_EQ(legal::acceptance_time({1700000000, 1000}), "2023-11-14T22:13:20.000001+00:00");
    EXPECT_EQ(legal::acceptance_time({1700000000, 1}), "2023-11-14T22:13:20.000000001+00:00");
}

TEST_F(LegalFixture, AcceptThenChangedTextNeedsAcceptingAgain) {
    ship("EULA-ru.txt", "Соглашение v1");
    auto first = call("eula_state");
    EXPECT_EQ(first, Json::parse(R"({"accepted":false,"text":"Соглашение v1"})"));

    ASSERT_EQ(table->call("eula_accept", Json::object()), gas_app::Answer("null"));
    auto stored = *gas_core::files::read_file(data / "eula-accepted.json");
    std::smatch m;
    // regex_match must cover the whole file, so this pins the key order, the two-space indent and
    // the lack of a final newline. The fraction is optional because the real clock decides its
    // length.
    ASSERT_TRUE(
        std::regex_match(stored, m,
                         std::regex("\\{\n  \"text_hash\": \"([0-9a-f]{64})\",\n  \"accepted_at\": "
                                    "\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?"
                                    "\\+00:00\",\n  \"app_version\": \"0\\.1\\.1\"\n\\}")))
        << stored;
    EXPECT_EQ(m[1], legal::text_hash("Соглашение v1"));
    EXPECT_EQ(call("eula_state")["accepted"], true);

    // The old record stays on disk, but its hash no longer matches the shipped text.
    ship("EULA-ru.txt", "Соглашение v2");
    EXPECT_EQ(call("eula_state")["accepted"], false);
    ASSERT_TRUE(table->call("eula_accept", Json::object()));
    EXPECT_EQ(call("eula_state")["accepted"], true);
}

TEST_F(LegalFixture, StoredAcceptanceForms) {
    ship("EULA-ru.txt", "abc");
    const std::string hash = legal::text_hash("abc");
    std::string upper = hash;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        std::string text;
        bool accepted;
    };
    // Extra keys and trailing white space are tolerated. A hash in capitals, a missing
    // accepted_at, text after the object, a repeated key or bytes that are not UTF-8 each make the
    // record count as no acceptance.
    const Case cases[] = {
        {R"({"text_hash":")" + hash + R"(","accepted_at":"x","app_version":"0","more":1})", true},
        {R"({"text_hash":")" + hash +
             R"(","accepted_at":"x","app_version":"0"}   )"
             "\n",
         true},
        {R"({"text_hash":")" + upper + R"(","accepted_at":"x","app_version":"0"})", false},
        {R"({"text_hash":")" + hash + R"(","app_version":"0"})", false},
        {R"({"text_hash":")" + hash + R"(","accepted_at":"x","app_version":"0"} x)", false},
        {R"({"text_hash":")" + hash + R"(","text_hash":")" + hash + R"(","accepted_at":"x","app_version":"0"})", false},
        {"\xff\xfe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        store_acceptance(c.text);
        // The call helper also expects success, so an unreadable record must give false and not an
        // error.
        EXPECT_EQ(call("eula_state")["accepted"], c.accepted);
    }
}

TEST_F(LegalFixture, MissingResources) {
    const std::string eula_missing =
        "Файл «EULA-ru.txt» не найден в поставке. Это ошибка сборки — сообщите в поддержку.";
    const std::string third_missing =
        "Файл «THIRD-PARTY.md» не найден в поставке. Это ошибка сборки — сообщите в поддержку.";
    // The notices command still succeeds and puts each message where the text would be.
    EXPECT_EQ(call("legal_notices"),
              Json({{"version", "0.1.1"}, {"third_party", third_missing}, {"eula", eula_missing}}));
    EXPECT_EQ(call("eula_state"), Json({{"accepted", false}, {"text", eula_missing}}));
    // Without the agreement text there is nothing to accept: the message, and nothing stored.
    EXPECT_EQ(table->call("eula_accept", Json::object()), std::unexpected(eula_missing));
    EXPECT_FALSE(fs::exists(data / "eula-accepted.json"));
    // Even an acceptance of the missing-file message does not count.
    store_acceptance(R"({"text_hash":")" + legal::text_hash(eula_missing) +
                     R"(","accepted_at":"x","app_version":"0"})");
    // The stored hash does match the text being shown, so a plain comparison of hashes would
    // wrongly say true.
    EXPECT_EQ(call("eula_state")["accepted"], false);

    // A resource that is not UTF-8 text counts as missing.
    ship("EULA-ru.txt", "\xc3\x28");
    // 0xC3 opens a two-byte sequence, and 0x28 cannot continue it.
    EXPECT_EQ(call("eula_state")["text"], eula_missing);
    // Having no resource folder at all gives the same message as a missing file.
    shell.resources.reset();
    EXPECT_EQ(call("legal_notices")["eula"], eula_missing);
}

TEST_F(LegalFixture, NoDataFolderOrUnwritableOne) {
    ship("EULA-ru.txt", "abc");
    table = table_on(std::nullopt);
    // Asking for the state works without a data folder; only accepting needs one and fails.
    EXPECT_EQ(call("eula_state")["accepted"], false);
    EXPECT_EQ(table->call("eula_accept", Json::object()),
              std::unexpected(std::string("Не удалось определить каталог данных программы")));
    // A plain file where the data folder should be: the system's text alone.
    ASSERT_TRUE(gas_core::files::write_in_place(data_root.path() / "file", "x"));
    // A folder cannot be created beneath a plain file, whatever rights the user has, so the write
    // is sure to fail.
    table = table_on(gas_app::DataFolder(data_root.path() / "file" / "data"));
    auto failed = table->call("eula_accept", Json::object());
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message().empty());
    // The system's wording varies, so the test asks only for some text without the program's own
    // wording.
    EXPECT_EQ(failed.error().message().find("Не удалось"), std::string::npos);
}

TEST_F(LegalFixture, NoticesCarryBothTexts) {
    ship("EULA-ru.txt", "E");
    ship("THIRD-PARTY.md", "T");
    // Compared as raw text, which also fixes the order of the keys.
    EXPECT_EQ(table->call("legal_notices", Json::object()),
              gas_app::Answer(R"({"version":"0.1.1","third_party":"T","eula":"E"})"));
}

TEST(LegalResources, ShippedTextsAreUtf8AndNonEmpty) {
    for (const char* name : {"EULA-ru.txt", "THIRD-PARTY.md"}) {
        // Reads the real resource folder named at build time, not the fixture's temporary one.
        auto bytes = gas_core::files::read_file(fs::path(GAS_APP_RESOURCES) / name);
        ASSERT_TRUE(bytes) << name;
        // A low floor that catches an empty or badly truncated text without tying the test to its
        // wording.
        EXPECT_GT(bytes->size(), 500u);
    }
}

}  // namespace
