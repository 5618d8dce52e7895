// Where survey_import takes the write lock, and that nothing waits while it is held.

#include "support/fixtures.hpp"
#include "support/survey_fixture.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/schemes/photo.hpp>
#include <gas_app/commands/import.hpp>
#include <gas_app/program.hpp>
#include <gas_app/state.hpp>

#include <gas_core/analysis/analysis.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using gas_core::json::Json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous guard so that a deadlock fails the test instead of hanging it.
constexpr auto kGuard = 60s;

// Adds a way to run commands beside the test's own thread, which may be holding the write lock.
struct ImportFixture : gas_test::SurveyFixture {
    // Runs a command on another thread; a command that waits for the lock shows as a timeout.
    std::future<gas_app::Answer> start(std::string name, Json args) {
        // Name and arguments are captured by value, so the task does not depend on the caller's
        // temporaries. A future from std::async blocks in its destructor until the task ends, so
        // where it is stored matters.
        return std::async(std::launch::async, [this, name, args] { return table->call(name, args); });
    }
};

TEST_F(ImportFixture, ChecksBeforeTheLockFailAtOnce) {
    gas_test::put_file(input.path() / "a.csv", gas_test::blv_log(5));
    fs::create_directories(input.path() / "empty");
    struct Case {
        Json request;
        std::string error;
    };
    // The profile id in capitals fails although blv-ch4-400 is known, so ids are matched by case.
    // The empty error in the last row marks a message that is checked by its prefix only, because
    // further text follows it.
    const Case cases[] = {
        {Json::object(), "В выбранном нет ни файлов прибора, ни снимков."},
        {{{"folders", {(input.path() / "empty").string()}}}, "В выбранном нет ни файлов прибора, ни снимков."},
        {{{"files", {(input.path() / "a.csv").string()}}, {"profile_id", "csv-gone"}},
         "Профиль прибора не найден — возможно, его удалили."},
        {{{"files", {(input.path() / "a.csv").string()}}, {"profile_id", "BLV-CH4-400"}},
         "Профиль прибора не найден — возможно, его удалили."},
        {{{"folders", {(input.path() / "missing").string()}}}, ""},
    };
    // Held by this thread for the whole loop, so a command can answer only if it fails before it
    // asks for the lock.
    std::lock_guard held(state->write_lock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        auto f = start("survey_import", request(c.request));
        ASSERT_EQ(f.wait_for(kGuard), std::future_status::ready);
        auto a = f.get();
        ASSERT_FALSE(a);
        if (!c.error.empty()) {
            EXPECT_EQ(a.error(), c.error);
        } else {
            EXPECT_THAT(
                a, FailsWith(testing::StartsWith("Папка " + (input.path() / "missing").string() + " не читается: ")));
        }
    }
    // A refused import must not have announced any progress.
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(ImportFixture, ProfileBeforeSurveyAndNoEventsOnAWrongSurvey) {
    gas_test::put_file(input.path() / "a.csv", gas_test::blv_log(5));
    Json files = {{"files", {(input.path() / "a.csv").string()}}};
    // Both the profile and the survey are wrong here, and the answer names the profile, so that
    // check comes first.
    Json bad = {
        {"request", {{"object_id", oid}, {"survey_id", "s1"}, {"files", files["files"]}, {"profile_id", "nope"}}}};
    EXPECT_EQ(table->call("survey_import", bad),
              std::unexpected(std::string("Профиль прибора не найден — возможно, его удалили.")));
    // Null means that no profile was chosen, so the check moves on to the survey.
    bad["request"]["profile_id"] = nullptr;
    EXPECT_EQ(table->call("survey_import", bad),
              std::unexpected(std::string("Обследование не найдено — возможно, его удалили.")));
    bad["request"]["profile_id"] = "blv-ch4-400";
    EXPECT_EQ(table->call("survey_import", bad),
              std::unexpected(std::string("Обследование не найдено — возможно, его удалили.")));
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(ImportFixture, HandEditedProfileOffsetsNeverOverflow) {
    // prefs_save refuses such offsets, but a hand-edited file still reaches the import.
    gas_test::put_file(
        dir.path() / "prefs.json",
        R"({"profiles":[{"id":"csv-max","name":"m","format":{"kind":"csv","delimiter":";","skip_rows":0,)"
        R"("time":0,"time_format":"%Y","lat":1,"lon":2,"value":3,"unit":"PpmM"},"utc_offset_minutes":2147483647},)"
        R"({"id":"csv-min","name":"n","format":{"kind":"csv","delimiter":";","skip_rows":0,)"
        R"("time":0,"time_format":"%Y","lat":1,"lon":2,"value":3,"unit":"PpmM"},"utc_offset_minutes":-2147483648}]})");
    // Confirms that both hand-written profiles were loaded, beside one that is not in the file.
    // Without this the import could fail for an unknown profile instead of a bad offset.
    ASSERT_EQ(ok("profiles_list", Json::object()).size(), 3u);
    gas_test::put_file(input.path() / "x.txt", "2024;55;37;10\n");
    gas_test::put_file(input.path() / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("x"));
    // The offsets are the two ends of i32; turning either into seconds in 32-bit arithmetic would
    // overflow.
    for (const char* id : {"csv-max", "csv-min"}) {
        auto a = table->call("survey_import", request({{"folders", {input.path().string()}}, {"profile_id", id}}));
        ASSERT_THAT(a, IsOk());
        auto report = Json::parse(*a)["report"];
        // The import as a whole succeeds and the bad offset is reported against a file. The folder
        // holds a log and a photo, yet only one entry is listed as failed.
        ASSERT_EQ(report["failed"].size(), 1u) << *a;
        EXPECT_NE(report["failed"][0][1].get<std::string>().find("Неверный часовой пояс прибора"), std::string::npos);
    }
}

TEST_F(ImportFixture, AnalysisTakesNoLockAndAnswersTheRecordsBytes) {
    gas_test::put_file(input.path() / "a.csv", gas_test::blv_log(30, 18));
    gas_test::put_file(input.path() / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("x"));
    // The import needs the write lock itself, so it has to finish before the test takes the lock
    // on the next line.
    ASSERT_TRUE(table->call("survey_import", request({{"folders", {input.path().string()}}})));
    std::lock_guard held(state->write_lock);
    auto f = start("survey_analyze", {{"objectId", oid}, {"surveyId", sid}});
    ASSERT_EQ(f.wait_for(kGuard), std::future_status::ready);
    auto a = f.get();
    ASSERT_THAT(a, IsOk());
    // Runs the analysis directly on the stored survey. Comparing the compact JSON byte for byte
    // proves that the command adds nothing and reorders nothing.
    auto direct = gas_core::analysis::analyze(state->store, *state->store.survey(oid, sid));
    ASSERT_TRUE(direct);
    EXPECT_EQ(*a, gas_core::json::write_compact(gas_core::json::to_json(*direct)));
}

TEST_F(ImportFixture, SecondFolderUnreadableImportsNothing) {
    gas_test::put_file(input.path() / "one" / "a.csv", gas_test::blv_log(5));
    // This folder is never created, while the one listed before it is readable and holds a valid
    // log.
    const std::string second = (input.path() / "two").string();
    auto a = table->call("survey_import", request({{"folders", {(input.path() / "one").string(), second}}}));
    ASSERT_FALSE(a);
    EXPECT_THAT(a, FailsWith(testing::StartsWith("Папка " + second + " не читается: ")));
    // No flight from the first folder may remain, so a failure on a later folder leaves the survey
    // as it was.
    EXPECT_EQ(ok("survey_get", {{"objectId", oid}, {"surveyId", sid}})["flights"], Json::array());
}

TEST_F(ImportFixture, SingleFilesSortedByExtension) {
    using gas_app::commands::import::is_photo_name;
    // The extension is matched without regard to case and taken from the last part of the path, so
    // a dot in a folder name does not matter.
    for (const char* p : {"A.JPG", "b.Jpeg", "x/..jpg", "dir.d/c.jpg"}) EXPECT_TRUE(is_photo_name(p)) << p;
    // A name whose only dot is its first character has no extension, and a path ending in a slash
    // has no file name, so neither counts as a photo.
    for (const char* p : {"c.jpe", "d.png", "e.csv", ".jpg", "noext", "jpg", "f.jpg.", "dir.jpg/", ""})
        EXPECT_FALSE(is_photo_name(p)) << p;
}

TEST(ImportRequestJson, WrittenAsReadInKeyOrder) {
    using gas_app::commands::import::ImportRequest;
    // Already compact and in the writer's key order, so reading and writing it back must give the
    // identical text.
    const std::string text =
        R"({"object_id":"o1","survey_id":"s2","folders":["/card","/б"],"files":["a.csv"],"profile_id":"csv-1"})";
    auto read = gas_core::json::Codec<ImportRequest>::read(*gas_core::json::parse(text));
    ASSERT_TRUE(read);
    EXPECT_EQ(gas_core::json::write_compact(gas_core::json::to_json(*read)), text);
    auto bare =
        gas_core::json::Codec<ImportRequest>::read(*gas_core::json::parse(R"({"survey_id":"s","object_id":"o"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(gas_core::json::write_compact(gas_core::json::to_json(*bare)),
              R"({"object_id":"o","survey_id":"s","folders":[],"files":[],"profile_id":null})");
}

TEST_F(ImportFixture, LockHeldAcrossTheImportOnly) {
    gas_test::put_file(input.path() / "a.csv", gas_test::blv_log(20, 18));
    gas_test::put_file(input.path() / "b.csv", gas_test::blv_log(20, 19));
    gas_test::put_file(input.path() / "IMG_20240517180005.jpg", gas_test::jpeg_bytes("x"));

    // Lives outside the callback on purpose. As a local there, its destructor would wait for
    // object_create while the import holds the lock and waits for the callback, and neither could
    // go on.
    std::future<gas_app::Answer> writer;
    bool reader_answered = false, writer_waited = false;
    shell.on_emit = [&](std::string_view, const std::string& payload) {
        // Acts on one progress event only, so the writer starts once. The comma in the pattern
        // keeps counts such as 10 or 12 from matching.
        if (payload.find("\"done\":1,") == std::string::npos) return;
        // A reading command is served while the import holds the lock...
        auto reader = start("survey_get", {{"objectId", oid}, {"surveyId", sid}});
        reader_answered = reader.wait_for(kGuard) == std::future_status::ready && reader.get().has_value();
        // ...while a changing one waits for the import to end.
        writer = start("object_create", {{"name", "Второй"}});
        // A timeout is the expected result, so this wait is spent in full on every passing run and
        // is kept far shorter than kGuard.
        writer_waited = writer.wait_for(200ms) == std::future_status::timeout;
    };
    auto a = table->call("survey_import", request({{"folders", {input.path().string()}}}));
    ASSERT_THAT(a, IsOk());
    EXPECT_TRUE(reader_answered);
    EXPECT_TRUE(writer_waited);
    ASSERT_TRUE(writer.valid());
    // Once the import has returned, the blocked writer must get the lock and finish.
    ASSERT_EQ(writer.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(writer.get());
    // Two logs and one photo give four events.
    EXPECT_EQ(shell.events().size(), 4u);
    // The lock is free again.
    EXPECT_TRUE(state->write_lock.try_lock());
    // A successful try_lock took the lock, so it is given back before the fixture is torn down.
    state->write_lock.unlock();
}

}  // namespace
