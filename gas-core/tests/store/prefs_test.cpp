/*
 * Checks that preferences survive a trip through one JSON file and that a file which cannot be
 * read costs nothing but its values. Tests put raw bytes at `path_`, load them and compare the
 * result with a default-built `Preferences`; others save and then look at the bytes on disk. A
 * save first sets a damaged file aside under a free `.damaged` name, then writes a temporary file
 * and renames it. The switch that makes the rename fail outlives a call, so the test that sets it
 * also clears it.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/store/codecs.hpp>
#include <gas_core/store/prefs.hpp>

#include "base/files_internal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
namespace gj = gas_core::json;
using gas_core::prefs::Preferences;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("gas-prefs-" + std::to_string(rd()));
        fs::create_directories(dir_);
        path_ = dir_ / "prefs.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const fs::path& p, const std::string& text) {
        // Binary mode keeps the bytes as given on every platform, so that sizes and whole texts
        // can be compared afterwards.
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    std::string get(const fs::path& p) { return *gas_core::files::read_file(p); }

    fs::path dir_;
    fs::path path_;
};

gas_core::devices::DeviceProfile user_profile(std::string id) {
    gas_core::devices::DeviceProfile p;
    p.id = std::move(id);
    p.name = "Мой прибор";
    p.format = gas_core::devices::Format::blv();
    p.utc_offset_minutes = 180;
    return p;
}

}  // namespace

TEST_F(PrefsTest, FilesThatDoNotLoadGiveDefaults) {
    EXPECT_EQ(Preferences::load(path_), Preferences{});
    const std::string profile = gj::write_compact(gj::to_json(user_profile("u1")));
    struct Case {
        // A `std::string`, since two of the texts hold a NUL byte. Built from a plain pointer they
        // would end there, and the 33 bytes before it are a valid record with an offset of 60.
        std::string text;
        bool defaults;
    } cases[] = {
        {"{}", true},
        {R"({"display_utc_offset_minutes":180.0,"requisites":{"organization":"A"}})", true},
        {R"({"display_utc_offset_minutes":60,"requisites":{"organization":"A"}})", false},
        {R"({"profiles":[{"id":"x","name":"y","format":{"kind":"blv"}}]})", true},
        {"\xEF\xBB\xBF{\"display_utc_offset_minutes\":60}", true},
        {"{\"requisites\":{\"organization\":\"\xFF\"}}", true},
        {R"({"requisites":{"organization":null}})", true},
        {R"({"display_utc_offset_minutes":60} x)", true},
        {std::string("{\"display_utc_offset_minutes\":60}\0junk", 37), true},
        {std::string("{\"display_utc_offset_minutes\":60}\n\0", 36), true},
        {R"({"display_utc_offset_minutes":2147483648})", true},
        {R"({"display_utc_offset_minutes":1,"display_utc_offset_minutes":2})", true},
        {R"([{"organization":"A"},60])", false},
        {R"({"profiles":[)" + profile + "]}", false},
    };
    for (const auto& c : cases) {
        put(path_, c.text);
        auto loaded = Preferences::load(path_);
        // `true` covers two outcomes: `{}` loads and happens to equal the defaults, while 180.0 in
        // an integer field makes the whole record fail, so that organization "A" is lost with it.
        EXPECT_EQ(loaded == Preferences{}, c.defaults) << c.text;
    }
    // Loading never changes the file.
    EXPECT_EQ(get(path_), R"({"profiles":[)" + profile + "]}");
}

TEST_F(PrefsTest, SavesStoredFormSafely) {
    Preferences p;
    p.requisites.organization = "ООО «Газ»";
    p.requisites.approver_position = "  директор ";
    p.display_utc_offset_minutes = -90;
    p.profiles.push_back(user_profile("u1"));
    const fs::path nested = dir_ / "new" / "app" / "prefs.json";
    ASSERT_TRUE(p.save(nested));
    const std::string text = get(nested);
    // The first 40 bytes are ASCII and end just before the Cyrillic value. They fix the two-space
    // indent and `requisites` as the first key.
    EXPECT_EQ(text.substr(0, 40), "{\n  \"requisites\": {\n    \"organization\": ");
    EXPECT_NE(text.find("ООО «Газ»"), std::string::npos);
    EXPECT_NE(text.find("\"display_utc_offset_minutes\": -90,\n  \"default_settings\": {\n"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(Preferences::load(nested), p);

    // A crash between the temporary write and the rename leaves the old file whole.
    Preferences changed = p;
    changed.display_utc_offset_minutes = 0;
    gas_core::files::fail_before_rename_for_testing(true);
    // Not a fatal assertion: a return from here would leave the switch on for the tests that
    // follow.
    EXPECT_FALSE(changed.save(nested));
    gas_core::files::fail_before_rename_for_testing(false);
    EXPECT_EQ(get(nested), text);
    EXPECT_TRUE(changed.save(nested));
    EXPECT_EQ(Preferences::load(nested), changed);
}

TEST_F(PrefsTest, UnknownKeysAreDroppedOnSave) {
    put(path_, R"({"zz":1,"requisites":{"qq":2,"team":"x","contacts":"c"}})");
    auto p = Preferences::load(path_);
    EXPECT_EQ(p.requisites.contacts, "c");
    ASSERT_TRUE(p.save(path_));
    EXPECT_EQ(get(path_).find("zz"), std::string::npos);
    EXPECT_EQ(get(path_).find("qq"), std::string::npos);
    // Unknown keys are not damage, so nothing is set aside although the save drops them.
    EXPECT_FALSE(fs::exists(dir_ / "prefs.json.damaged"));
}

TEST_F(PrefsTest, DamagedFileIsKeptBeforeSave) {
    const std::string damaged = R"({"display_utc_offset_minutes":180.0,"requisites":{"organization":"A"}})";
    put(path_, damaged);
    ASSERT_TRUE(Preferences::load(path_).save(path_));
    EXPECT_EQ(get(dir_ / "prefs.json.damaged"), damaged);
    EXPECT_EQ(Preferences::load(path_), Preferences{});

    put(path_, "{");
    // These preferences were not loaded from the file, so the save itself has to find out that "{"
    // is damaged.
    ASSERT_TRUE(Preferences{}.save(path_));
    EXPECT_EQ(get(dir_ / "prefs.json.damaged"), damaged);
    EXPECT_EQ(get(dir_ / "prefs.json.damaged-2"), "{");
}

// A file larger than any record is damage: never read, it gives the defaults and is moved
// aside by the next save.
TEST_F(PrefsTest, AFileLargerThanAnyRecordIsDamage) {
    // The file starts with a valid record and is then stretched, so a reader that took only its
    // beginning would return 60 and not the defaults.
    put(path_, R"({"display_utc_offset_minutes":60})");
    fs::resize_file(path_, std::uint64_t(1) << 30);  // sparse: no room taken on the disk
#ifdef __linux__
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
#endif
    EXPECT_EQ(Preferences::load(path_), Preferences{});
    ASSERT_TRUE(Preferences{}.save(path_));
#ifdef __linux__
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux reports the peak in KiB, so the limit is 64 MiB, far below the 1 GiB that reading the
    // file whole would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
#endif
    EXPECT_EQ(fs::file_size(dir_ / "prefs.json.damaged"), std::uint64_t(1) << 30);
    EXPECT_EQ(Preferences::load(path_), Preferences{});
}

TEST_F(PrefsTest, BuiltInProfileComesFirst) {
    Preferences p;
    EXPECT_EQ(p.all_profiles(), gas_core::devices::DeviceProfile::builtin());
    // A user profile with the built-in id neither replaces the built-in one nor is dropped: two
    // profiles here give a list of three.
    p.profiles = {user_profile(std::string(gas_core::devices::kBuiltinProfileId)), user_profile("u2")};
    auto all = p.all_profiles();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], gas_core::devices::DeviceProfile::blv_ch4_400());
    EXPECT_EQ(all[1], p.profiles[0]);
    EXPECT_EQ(all[2], p.profiles[1]);
}
