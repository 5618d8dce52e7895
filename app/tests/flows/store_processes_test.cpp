// Two processes on one data folder (the window and the test runner, or two windows): their
// changes never lose one another, and a killed holder of the store neither keeps it nor
// leaves its copies behind.

#include "support/fixtures.hpp"
#include "support/invoke_runner.hpp"
#include "support/survey_fixture.hpp"

#include <gas_core/base/files.hpp>

#include <support/process.hpp>

#include <chrono>
#include <set>
#include <thread>

namespace {

using gas_core::json::Json;
namespace fs = std::filesystem;

struct StoreProcesses : gas_test::SurveyFixture {
    fs::path raw() const { return dir.path() / "store" / "objects" / oid / "surveys" / sid / "raw"; }

    // The temporary copies lying in the survey's "raw" folder.
    std::vector<std::string> temporary_copies() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(raw(), ec)) {
            const std::string name = gas_test::utf8(e.path().filename());
            if (gas_core::files::is_copy_temp_name(name)) out.push_back(name);
        }
        return out;
    }

    std::string import_args(const fs::path& folder) const {
        return Json({{"request", {{"object_id", oid}, {"survey_id", sid}, {"folders", {gas_test::utf8(folder)}}}}})
            .dump();
    }
};

TEST_F(StoreProcesses, TwoImportsIntoOneSurveyListEveryFlight) {
    // Logs long enough that the two imports overlap in time; the two cards' logs differ, so
    // that none is passed over as one the survey holds already.
    for (int i = 0; i < 10; ++i) {
        gas_test::put_file(input.path() / "a" / fmt::format("a{}.csv", i), gas_test::blv_log(3000, 8 + i));
        gas_test::put_file(input.path() / "b" / fmt::format("b{}.csv", i), gas_test::blv_log(3000, 8 + i, 55.80));
    }
    gas_test::InvokeRun first, second;
    std::thread a([&] { first = gas_test::invoke(dir.path(), "survey_import", import_args(input.path() / "a")); });
    std::thread b([&] { second = gas_test::invoke(dir.path(), "survey_import", import_args(input.path() / "b")); });
    a.join();
    b.join();
    ASSERT_EQ(first.exit_code, 0) << first.raw;
    ASSERT_EQ(second.exit_code, 0) << second.raw;
    EXPECT_EQ(first.last()["value"]["report"]["flights"].size(), 10u);
    EXPECT_EQ(second.last()["value"]["report"]["flights"].size(), 10u);

    const Json flights = ok("survey_get", {{"objectId", oid}, {"surveyId", sid}})["flights"];
    ASSERT_EQ(flights.size(), 20u);
    std::set<std::string> stored;
    for (const auto& f : flights) stored.insert(f["stored"].get<std::string>());
    std::set<std::string> in_raw;
    for (const auto& e : fs::directory_iterator(raw())) in_raw.insert(gas_test::utf8(e.path().filename()));
    EXPECT_EQ(stored, in_raw);  // every log listed, and nothing else left in "raw"
}

TEST_F(StoreProcesses, AKilledHolderNeitherKeepsTheStoreNorLeavesItsCopies) {
    const fs::path log = gas_test::put_file(input.path() / "held.csv", gas_test::blv_log(50));
    const Json hold = {{"objectId", oid}, {"surveyId", sid}, {"log", gas_test::utf8(log)}};
    gas_test::ChildProcess holder(gas_test::u8path(GAS_INVOKE),
                                  {"--data", gas_test::utf8(dir.path()), "hold_write_lock", hold.dump()});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.read_line(), R"({"held":true})");
    ASSERT_EQ(temporary_copies().size(), 1u);

    // While it holds the store, another process may not change it, and a start leaves the
    // holder's copy alone: it is still being written.
    auto busy = state->store.lock_writes(std::chrono::milliseconds(0));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message(),
              "Хранилище сейчас изменяет другая запущенная копия программы. Повторите чуть позже.");
    ASSERT_EQ(gas_test::invoke(dir.path(), "eula_state").exit_code, 0);
    EXPECT_EQ(temporary_copies().size(), 1u);

    holder.kill();
    holder.wait();
    // The next start removes the dead holder's copy, and the next writer has the store.
    ASSERT_EQ(gas_test::invoke(dir.path(), "eula_state").exit_code, 0);
    EXPECT_TRUE(temporary_copies().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "store" / "copies-in-progress"));
    auto created = gas_test::invoke(dir.path(), "object_create", R"({"name":"После"})");
    ASSERT_EQ(created.exit_code, 0) << created.raw;
    EXPECT_EQ(created.last()["value"]["name"], "После");
    // This process's commands have it as well.
    EXPECT_EQ(ok("object_create", {{"name", "Здесь"}})["name"], "Здесь");
}

}  // namespace
