// The store's write lock, and the removal of the copies a killed holder left: only those,
// only in the folders it noted, and never while someone holds the store.

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

#include <support/matchers.hpp>
#include <support/survey_store.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace gas_core;
using namespace gas_core::store;
using std::chrono::milliseconds;

constexpr std::string_view kBusy = "Хранилище сейчас изменяет другая запущенная копия программы. Повторите чуть позже.";

class WriteLockTest : public SurveyStoreTest {
protected:
    WriteLockTest() : SurveyStoreTest("gas-write-lock-") {}

    static std::set<std::string> names_in(const fs::path& dir) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }
    fs::path log(const std::string& name) {
        const fs::path p = dir_ / "in" / name;
        put(p,
            "Num,TIME,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n"
            "1,2025-03-14 10:00:00,37.5,55.7,20,100,500,30,9,0\r\n");
        return p;
    }
    fs::path raw() const { return *store_->raw_dir(survey_); }
    fs::path note() const { return dir_ / "store" / "copies-in-progress"; }
};

TEST_F(WriteLockTest, OneHolderAtATime) {
    auto held = store_->lock_writes();
    ASSERT_THAT(held, IsOk());
    // Another holder, in this process or another, waits for it and then is told.
    EXPECT_EQ(store_->lock_writes(milliseconds(0)).error(), StoreError::busy(std::string(kBusy)));
    EXPECT_EQ(Store(dir_ / "store").lock_writes(milliseconds(30)).error().kind, StoreError::Kind::Busy);
    std::optional<StoreError> from_thread;
    std::thread([&] { from_thread = store_->lock_writes(milliseconds(0)).error(); }).join();
    EXPECT_EQ(from_thread->kind, StoreError::Kind::Busy);
    { const WriteLock gone = std::move(*held); }
    EXPECT_THAT(store_->lock_writes(milliseconds(0)), IsOk());
}

// A copy staged under the lock is noted until its holder is done; a holder that ends as a
// killed process would (its batch never committed nor removed) leaves the note, and the
// next one to take the store removes the noted copies: those alone.
TEST_F(WriteLockTest, TheNextHolderRemovesTheCopiesOfOneThatWasKilled) {
    {
        auto held = store_->lock_writes();
        ASSERT_TRUE(held);
        files::CopyBatch batch;
        ASSERT_THAT(store_->stage_flight(survey_, log("a.csv"), devices::DeviceProfile::blv_ch4_400(), batch), IsOk());
        ASSERT_TRUE(fs::exists(note()));
        ASSERT_TRUE(batch.commit());
    }
    EXPECT_FALSE(fs::exists(note()));  // its copies are done: nothing to remember

    // What a killed holder leaves: its copies under their temporary names, and the note.
    // They are made here while another holder has the store, as its own would be.
    const fs::path photos = *store_->photos_dir(survey_);
    const std::string copy = ".0123456789abcdef-4242-1.tmp";
    const std::string older = ".fedcba9876543210.tmp";
    const std::set<std::string> others = {"a.csv", ".hidden.jpg", "survey.json.4242-1.tmp"};
    {
        auto held = Store(dir_ / "store").lock_writes();
        ASSERT_TRUE(held);
        put(raw() / copy, "half a log");
        put(photos / older, "half a photo");
        put(photos / ".0123456789abcdef-4242-1.tmp2", "another");
        for (const auto& name : others) put(photos / name, "not a copy");
        put(dir_ / "outside" / copy, "outside the store");
        std::ofstream(note(), std::ios::binary) << fs::relative(raw(), dir_ / "store").generic_string() << "\n"
                                                << fs::relative(photos, dir_ / "store").generic_string() << "\n"
                                                << "../outside\n/etc\n";
        // Not while someone holds the store: it may be the very writer, still at work.
        std::thread([&] { store_->remove_leftovers(); }).join();
        EXPECT_TRUE(fs::exists(raw() / copy));
        EXPECT_TRUE(fs::exists(photos / older));
    }
    // That holder ended without its note gone, as a killed one does: the next start cleans up.
    store_->remove_leftovers();
    EXPECT_EQ(names_in(raw()), std::set<std::string>({"a.csv"}));
    EXPECT_EQ(names_in(photos), others);
    EXPECT_TRUE(fs::exists(dir_ / "outside" / copy));
    EXPECT_FALSE(fs::exists(note()));
}

// Without the lock (a tool working on a store alone) nothing is noted.
TEST_F(WriteLockTest, CopiesWithoutTheLockAreNotNoted) {
    files::CopyBatch batch;
    ASSERT_TRUE(store_->stage_flight(survey_, log("a.csv"), devices::DeviceProfile::blv_ch4_400(), batch));
    EXPECT_FALSE(fs::exists(note()));
}

}  // namespace
