/*
 * Checks what AppState::create makes on disk and what it leaves alone. The first test opens a
 * folder that does not exist yet, then opens it again with a record inside and once more after
 * "objects" is deleted. The second puts a plain file where the store folder belongs and expects an
 * error text instead of a state.
 */
#include "support/fake_shell.hpp"
#include "support/fixtures.hpp"

#include <gas_app/state.hpp>

#include <gmock/gmock.h>
#include <support/matchers.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(AppState, OpensTheStoreBesideThePreferences) {
    gas_test::TempDir d;
    const auto data = d.path() / "a" / "b";
    const gas_app::DataFolder folder(data);
    auto state = gas_app::AppState::create(folder);
    ASSERT_THAT(state, IsOk());
    EXPECT_EQ((*state)->store.root(), data / "store");
    EXPECT_EQ((*state)->prefs_path, data / "prefs.json");
    EXPECT_TRUE(fs::is_directory(data / "store" / "objects"));
    // The path is only set; opening does not write a preferences file.
    EXPECT_FALSE(fs::exists(data / "prefs.json"));
    // Succeeds only if create() returned without holding the lock.
    EXPECT_TRUE((*state)->write_lock.try_lock());
    (*state)->write_lock.unlock();

    // An existing store is used unchanged; a missing "objects" folder is made again.
    gas_test::put_file(data / "store" / "objects" / "o1" / "object.json", "{}");
    ASSERT_TRUE(gas_app::AppState::create(folder));
    EXPECT_TRUE(fs::exists(data / "store" / "objects" / "o1" / "object.json"));
    fs::remove_all(data / "store" / "objects");
    ASSERT_TRUE(gas_app::AppState::create(folder));
    EXPECT_TRUE(fs::is_directory(data / "store" / "objects"));
}

TEST(AppState, StorePathTakenByAFile) {
    gas_test::TempDir d;
    gas_test::put_file(d.path() / "store", "x");
    auto state = gas_app::AppState::create(gas_app::DataFolder(d.path()));
    ASSERT_FALSE(state);
    EXPECT_THAT(state, FailsWith(testing::StartsWith("Ошибка доступа к хранилищу: ")));
}

}  // namespace
