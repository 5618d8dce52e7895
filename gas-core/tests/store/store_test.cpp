/*
 * Exercises the store of sites, surveys, flights, photos and tracks against real folders. Tests
 * call the store and then look at the files below `store/objects`, or put hand-made files there
 * and see what the store makes of them. The survey passed to a call is the caller's copy: adding
 * or removing a flight also saves its record, while adding a photo changes only the copy until
 * `save_survey`. The last tests hold the quick record readers against the general JSON parser and
 * codecs, on fixed texts and on randomly damaged ones.
 */
#include <gas_core/base/files.hpp>
#include <gas_core/store/record_files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

#include <fmt/format.h>
#include "base/files_internal.hpp"

#include <support/matchers.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
namespace gj = gas_core::json;
using namespace gas_core;
using namespace gas_core::store;

namespace {

// Gives each test its own folder: the store lives in `store`, and source logs and photos go to
// `in` beside it. Everything goes away with the folder in `TearDown`.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("gas-store-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        auto opened = Store::open(dir_ / "store");
        // A fatal failure in `SetUp` keeps the test body from running, so the tests may use
        // `store_` without checking it.
        ASSERT_TRUE(opened);
        store_.emplace(*opened);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void put(const fs::path& p, const std::string& text) {
        // Creating the parents lets a test place a record in a site or survey folder that the
        // store never made.
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    // A missing file gives a marker text, so a comparison with expected content fails with a
    // readable message instead of ending the run.
    static std::string get(const fs::path& p) { return files::read_file(p).value_or("<missing>"); }

    // A BLV export whose readings start at `hh:mm:00` local time.
    fs::path blv_log(const std::string& name, int hour, int rows = 3) {
        std::string text = "Num,TIME,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n";
        for (int i = 0; i < rows; ++i) {
            // With hour 10 and three rows the times are 10:00:00, 10:00:01 and 10:00:02 and the
            // `Data` values 100, 101 and 102. The row index is also the second, so `rows` has to
            // stay at 60 or below.
            text += fmt::format("{},2025-03-14 {:02}:00:{:02},37.5,55.7,20,{},500,30,9,0\r\n", i + 1, hour, i, 100 + i);
        }
        const fs::path p = dir_ / "in" / name;
        // A second call with the same name overwrites the source log. The copy already taken into
        // the store is a separate file and keeps its content.
        put(p, text);
        return p;
    }

    // Makes a new site on every call, so surveys from two calls never share a folder. The title is
    // passed with spaces around it and comes back as "Весна", which other tests rely on.
    Survey new_survey() {
        auto site = store_->create_object("Газопровод");
        EXPECT_TRUE(site);
        auto survey = store_->create_survey(site->id, Date{2025, 3, 14}, "  Весна  ", settings::AnalysisSettings{});
        EXPECT_TRUE(survey);
        return *survey;
    }

    fs::path dir_;
    std::optional<Store> store_;
};

// Appends `count` damaged copies of `base`, each with one byte replaced by, or inserted from,
// `replacements`, or removed, at a random place.
void add_damaged_copies(std::vector<std::string>& out, const std::string& base, int count, std::mt19937& random,
                        std::string_view replacements) {
    for (int i = 0; i < count; ++i) {
        // Each copy starts from the undamaged text, so damage does not pile up and a failure
        // points to a single byte.
        std::string damaged = base;
        // The remainder needs a text that is not empty; the callers pass whole stored records.
        const std::size_t at = random() % damaged.size();
        switch (random() % 3) {
            // The drawn byte may equal the one it replaces, so now and then a copy is not damaged
            // at all. The comparisons hold for such a text too.
            case 0: damaged[at] = replacements[random() % replacements.size()]; break;
            case 1: damaged.erase(at, 1); break;
            default: damaged.insert(at, 1, replacements[random() % replacements.size()]); break;
        }
        out.push_back(std::move(damaged));
    }
}

}  // namespace

// The table fixes the order of trimming: outer spaces go first, then outer dots, and it is not
// repeated. So ". .x. ." keeps its inner part as " .x. ", while a name with only dots and spaces
// left becomes "file". A reserved device name is judged by the part before the first dot, which is
// why "com1.tar.gz" gets an underscore and "COM10.txt" does not.
TEST(StoreNames, SafeNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a?b|c.csv", "a_b_c.csv"},
        {"a/b\\c:d*e\"f<g>h", "a_b_c_d_e_f_g_h"},
        {"log.csv\t", "log.csv_"},
        {"line\nbreak", "line_break"},
        {"\xC2\x85x", "_x"},  // U+0085, a C1 control
        {". x .", " x "},
        {"...", "file"},
        {" . . ", "file"},
        {". . .", "file"},
        {". \xC2\xA0. .", "file"},  // a no-break space
        {". .x. .", " .x. "},
        {"", "file"},
        {"  Фото 1.jpg ", "Фото 1.jpg"},
        {"..\\..\\evil.jpg", "_.._evil.jpg"},
        {"../../evil.jpg", "_.._evil.jpg"},
        {"nul.jpg", "_nul.jpg"},
        {"CON", "_CON"},
        {"com1.tar.gz", "_com1.tar.gz"},
        {"Lpt9 .txt", "_Lpt9 .txt"},
        {"COM10.txt", "COM10.txt"},
        {"console.txt", "console.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_name(c.in), c.out) << c.in;
        // What `safe_name` returns must pass the check applied to names later, or a file stored
        // under it could not be reached again. That includes results with outer spaces such as " x
        // ".
        EXPECT_TRUE(is_plain_name(safe_name(c.in))) << c.in;
    }
}

// The record is saved before the log goes: a save that fails leaves the log the record
// still names.
TEST_F(StoreTest, RemovingAFlightWhoseSaveFailsKeepsItsLog) {
    auto site = store_->create_object("Объект");
    auto survey = store_->create_survey(site->id, Date{2025, 3, 14}, "", {});
    const fs::path log = dir_ / "log.csv";
    put(log, "Num,Time,Longitude,Latitude,Height,Data,Light\n1,2024-05-01 12:00:00,37.5,55.7,20,30,500\n");
    ASSERT_TRUE(store_->add_flight(*survey, log, DeviceProfile::blv_ch4_400()));
    const fs::path dir = *store_->survey_dir(site->id, survey->id);
    const fs::path temp = files::temp_path_for(dir / "survey.json");
    fs::create_directories(temp);  // the safe write cannot write its temporary file
    // A copy is handed over, so the survey as it was before the failed call stays untouched.
    Survey changed = *survey;
    ASSERT_FALSE(store_->remove_flight(changed, "log.csv"));
    // Both halves must hold together: the log is still there and the record on disk still lists
    // it.
    EXPECT_TRUE(fs::exists(dir / "raw" / "log.csv"));
    EXPECT_EQ(store_->survey(site->id, survey->id)->flights.size(), 1u);
    fs::remove(temp);
    // Read from disk again, so the second attempt does not depend on what the failed call left in
    // `changed`.
    changed = *store_->survey(site->id, survey->id);
    ASSERT_TRUE(store_->remove_flight(changed, "log.csv"));
    EXPECT_FALSE(fs::exists(dir / "raw" / "log.csv"));
    EXPECT_TRUE(store_->survey(site->id, survey->id)->flights.empty());
}

TEST_F(StoreTest, FreeNames) {
    const fs::path folder = dir_ / "raw";
    struct Case {
        const char* existing;
        const char* wanted;
        const char* expected;
    } cases[] = {
        {nullptr, "log.csv", "log.csv"},
        {"log.csv", "log.csv", "log-2.csv"},
        {"log-2.csv", "log.csv", "log-3.csv"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar-2.gz"},
        {"file", "", "file-2"},
#ifdef _WIN32
        {"_nul.txt", "NUL.txt", "_NUL-2.txt"},  // names differing only in case are one file there
#else
        {"_nul.txt", "NUL.txt", "_NUL.txt"},
#endif
    };
    // The files stay from one row to the next. By the third row both "log.csv" and "log-2.csv"
    // exist, which is why the answer is "log-3.csv". The number goes before the last extension
    // only, and the wanted name is made safe first, so an empty one competes with "file".
    for (const auto& c : cases) {
        if (c.existing) put(folder / c.existing, "x");
        EXPECT_EQ(free_name(folder, c.wanted), c.expected) << c.wanted;
    }
}

TEST(StoreIds, FormatCounterAndThreads) {
    const std::string id = new_id('o');
    // One letter, 17 digits of time down to the millisecond and three digits of a counter make 21
    // characters.
    ASSERT_EQ(id.size(), 21u);
    EXPECT_EQ(id[0], 'o');
    EXPECT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos);
    // The year follows the letter, so this holds for the years 2000 to 2099.
    EXPECT_EQ(id.substr(1, 2), "20");

    // The counter is printed modulo 1000: the thousandth id after one has its digits again.
    std::string last;
    for (int i = 0; i < 1000; ++i) last = new_id('t');
    // Position 18 is where the counter starts. The first id has the prefix 'o' and these have 't',
    // so the match also shows that all prefixes draw from one counter.
    EXPECT_EQ(last.substr(18), id.substr(18));

    // Each thread fills its own vector and the outer one is not resized while they run, so no lock
    // is needed here.
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& out : made) {
        threads.emplace_back([&out] {
            for (int i = 0; i < 200; ++i) out.push_back(new_id('s'));
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> unique;
    for (const auto& out : made) unique.insert(out.begin(), out.end());
    // Four threads make 800 ids, fewer than the 1000 values of the counter, so they must differ
    // even if all are made within one millisecond.
    EXPECT_EQ(unique.size(), 800u);
}

TEST_F(StoreTest, IdsAndNamesAreCheckedBeforePaths) {
    struct IdCase {
        const char* id;
        bool ok;
    } ids[] = {
        {"o20250314101502123007", true},
        {"a-b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a_b", false},
        {"a b", false},
        {"объект", false},
        {"C:", false},
        {"/etc", false},
        {"con", false},
        {"NUL", false},
        {"COM1", false},
    };
    for (const auto& c : ids) {
        auto dir = store_->object_dir(c.id);
        EXPECT_EQ(dir.has_value(), c.ok) << c.id;
        if (!c.ok) {
            EXPECT_EQ(dir.error(), StoreError::invalid(std::string("Неверный идентификатор: ") + c.id));
        }
        // Deleting a site that does not exist succeeds, so for a well-formed id only the check of
        // the id decides the result.
        EXPECT_EQ(store_->delete_object(c.id).has_value(), c.ok) << c.id;
    }
    auto both_bad = store_->survey_dir("../o", "../s");
    ASSERT_FALSE(both_bad);
    // With both ids bad the message names the survey's, which fixes the order of the checks.
    EXPECT_THAT(both_bad, FailsWith("Неверный идентификатор: ../s"));

    struct NameCase {
        const char* name;
        bool ok;
    } names[] = {
        {"DJI_20260625110316_0001.JPG", true},
        {"фото 1.jpg", true},
        {"", false},
        {"..", false},
        {"../x.jpg", false},
        {"a/b.jpg", false},
        {"a\\b.jpg", false},
        {".hidden.jpg", false},
        {"C:x.jpg", false},
        {"C:\\x.jpg", false},
        {"/etc/passwd", false},
        {"x.jpg:stream", false},
        {"nul.jpg", false},
        {"CON", false},
        {"a\nb.jpg", false},
        {" ", false},
        {" ..", false},
        {" . .", false},
        {" x.jpg", true},
    };
    for (const auto& c : names) {
        // A bad name is refused before the ids are looked at.
        auto path = store_->photo_path("bad id", "bad id", c.name);
        if (c.ok) {
            EXPECT_EQ(path.error().message(), "Неверный идентификатор: bad id") << c.name;
            // Neither the site nor the photo exists here, so a path is given without asking for
            // the file.
            auto good = store_->photo_path("o1", "s1", c.name);
            ASSERT_TRUE(good) << c.name;
            EXPECT_EQ(good->parent_path(), dir_ / "store" / "objects" / "o1" / "surveys" / "s1" / "photos");
        } else {
            EXPECT_EQ(path.error(), StoreError::invalid("Неверное имя снимка.")) << c.name;
        }
    }
}

TEST_F(StoreTest, RecordFormsAndDefaults) {
    auto site = store_->create_object("  Площадка  ");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name, "Площадка");
    EXPECT_EQ(site->id[0], 'o');
    const fs::path record = dir_ / "store" / "objects" / site->id / "object.json";
    // The stored form drops the fraction when it is zero and writes three digits for 123000000
    // nanoseconds, as the two saves below show.
    site->created = Instant{1741947302, 0};
    site->location = "км 12";
    ASSERT_TRUE(store_->save_object(*site));
    EXPECT_EQ(get(record),
              fmt::format("{{\n  \"id\": \"{}\",\n  \"name\": \"Площадка\",\n  \"location\": \"км 12\",\n"
                          "  \"owner\": \"\",\n  \"notes\": \"\",\n  \"created\": \"2025-03-14T10:15:02Z\"\n}}",
                          site->id));
    site->created = Instant{1741947302, 123000000};
    ASSERT_TRUE(store_->save_object(*site));
    EXPECT_NE(get(record).find("2025-03-14T10:15:02.123Z"), std::string::npos);

    // Unknown keys are read past and dropped by the next save.
    put(record, fmt::format(R"({{"id":"{}","name":"N","created":"2025-03-14T13:15:02+03:00","extra":1}})", site->id));
    auto read = store_->object(site->id);
    ASSERT_TRUE(read);
    // 13:15:02 at +03:00 is 10:15:02 UTC, the same instant as before. The offset is worked into
    // the time and not kept.
    EXPECT_EQ(read->created, (Instant{1741947302, 0}));
    ASSERT_TRUE(store_->save_object(*read));
    EXPECT_EQ(get(record).find("extra"), std::string::npos);

    const fs::path survey_record = dir_ / "store" / "objects" / site->id / "surveys" / "s1" / "survey.json";
    const std::string profile = gj::write_compact(gj::to_json(devices::DeviceProfile::blv_ch4_400()));
    // Title, settings, details and the flight's `original` are left out, so each must come back as
    // its default. The survey folder is made by `put` and not by the store.
    put(survey_record,
        fmt::format(R"({{"id":"s1","object_id":"{}","date":"2025-03-14","created":"2025-03-14T10:15:02Z",)"
                    R"("flights":[{{"stored":"a.csv","profile":{}}}]}})",
                    site->id, profile));
    auto survey = store_->survey(site->id, "s1");
    ASSERT_THAT(survey, IsOk());
    EXPECT_EQ(survey->settings, settings::AnalysisSettings{});
    EXPECT_EQ(survey->details, SurveyDetails{});
    EXPECT_EQ(survey->title, "");
    ASSERT_EQ(survey->flights.size(), 1u);
    EXPECT_EQ(survey->flights[0].original, "");

    struct Bad {
        // The last text needs a string with an explicit length to carry its NUL. The object before
        // it is 80 bytes long, so the error stands at column 81.
        std::string text;
        std::string message_part;
    } bad[] = {
        {fmt::format(R"({{"id":"s1","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z",)"
                     R"("flights":[{{"profile":{}}}]}})",
                     profile),
         "missing field `stored`"},
        {R"({"id":"s1","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","flights":[{"stored":"a"}]})",
         "missing field `profile`"},
        {R"({"id":"s1","id":"s2"})", "duplicate field `id`"},
        {R"("survey")", "struct Survey"},
        {"{", "parse error"},
        {std::string(R"({"id":"s1","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z"})") +
             std::string("\0junk", 5),
         "line 1, column 81: syntax error"},
    };
    for (const auto& c : bad) {
        put(survey_record, c.text);
        auto damaged = store_->survey(site->id, "s1");
        ASSERT_FALSE(damaged) << c.text;
        // A damaged text is `Corrupt` and names its file, both in `path` and at the start of the
        // message. Bytes that are not UTF-8 are reported as `Io` instead, as the last check shows.
        EXPECT_EQ(damaged.error().kind, StoreError::Kind::Corrupt);
        EXPECT_EQ(damaged.error().path, survey_record.string());
        EXPECT_NE(damaged.error().message().find(c.message_part), std::string::npos) << damaged.error().message();
        EXPECT_TRUE(
            damaged.error().message().starts_with("Файл хранилища повреждён (" + survey_record.string() + "): "));
    }
    put(survey_record, "{\"id\":\"s\xFF\"}");
    EXPECT_EQ(store_->survey(site->id, "s1").error().kind, StoreError::Kind::Io);
}

TEST_F(StoreTest, CrashDuringWriteKeepsTheOldRecord) {
    Survey survey = new_survey();
    const fs::path record = dir_ / "store" / "objects" / survey.object_id / "surveys" / survey.id / "survey.json";
    const std::string before = get(record);
    Survey changed = survey;
    changed.title = "Другое";
    files::fail_before_rename_for_testing(true);
    auto saved = store_->save_survey(changed);
    // Switched back before any assertion can leave the test, since the switch is not part of the
    // store and would fail later writes.
    files::fail_before_rename_for_testing(false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, StoreError::Kind::Io);
    // Compared byte for byte: the failed save must not have touched the record at all.
    EXPECT_EQ(get(record), before);
    EXPECT_EQ(store_->survey(survey.object_id, survey.id)->title, "Весна");
    // The leftover temporary file neither disturbs the listing nor the next write.
    EXPECT_TRUE(fs::exists(files::temp_path_for(record)));
    ASSERT_TRUE(store_->list());
    // The same change is saved again over the leftover temporary file, so a crash does not block
    // the record for good.
    ASSERT_TRUE(store_->save_survey(changed));
    EXPECT_EQ(store_->survey(survey.object_id, survey.id)->title, "Другое");
}

TEST_F(StoreTest, ListSortsSitesAndSurveys) {
    const char* names[] = {"beta", "Alpha", "alpha", "ЯБЛОКО", "ёж", "Ωμέγα"};
    for (const char* n : names) ASSERT_TRUE(store_->create_object(n));
    // A folder without a site record and a plain file among the sites are passed over. Neither is
    // an error or an entry in the list.
    fs::create_directories(dir_ / "store" / "objects" / "empty-folder");
    put(dir_ / "store" / "objects" / "stray.txt", "x");

    auto list = store_->list();
    ASSERT_THAT(list, IsOk());
    std::vector<std::string> got;
    for (const auto& e : *list) got.push_back(e.object.name);
    ASSERT_EQ(got.size(), 6u);
    // "Alpha" and "alpha" are equal once lower-cased and keep the folder listing order.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.begin() + 2), (std::set<std::string>{"Alpha", "alpha"}));
    // Names are ordered by the character codes of their lower-case form and not by an alphabet:
    // Latin, then Greek, then Cyrillic, with "ё" (U+0451) after "я" (U+044F).
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()),
              (std::vector<std::string>{"beta", "Ωμέγα", "ЯБЛОКО", "ёж"}));

    auto site = store_->create_object("Сайт");
    Date d1{2025, 3, 1}, d2{2025, 3, 2};
    auto first = store_->create_survey(site->id, d1, "a", {});
    auto second = store_->create_survey(site->id, d1, "b", {});
    auto later = store_->create_survey(site->id, d2, "c", {});
    ASSERT_TRUE(first && second && later);
    // The latest date comes first, so the survey of 2 March leads although it was created last.
    auto surveys = store_->surveys(site->id);
    ASSERT_TRUE(surveys);
    ASSERT_EQ(surveys->size(), 3u);
    EXPECT_EQ((*surveys)[0].title, "c");
    // Same date: the later-created first (ids are made in order, created times are too).
    EXPECT_EQ((*surveys)[1].title, "b");
    EXPECT_EQ((*surveys)[2].title, "a");
    list = store_->list();
    auto entry =
        std::find_if(list->begin(), list->end(), [&](const ObjectEntry& e) { return e.object.id == site->id; });
    ASSERT_NE(entry, list->end());
    // An entry carries only the number of flights and photos, not the lists themselves.
    EXPECT_EQ(gj::write_compact(gj::to_json(entry->surveys[0])),
              fmt::format(R"({{"id":"{}","date":"2025-03-02","title":"c","flights":0,"photos":0}})", later->id));

    // One damaged site record fails the whole list.
    put(dir_ / "store" / "objects" / "o-broken" / "object.json", "{\"id\":");
    list = store_->list();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().kind, StoreError::Kind::Corrupt);
}

TEST_F(StoreTest, SitesAndSurveysLifecycle) {
    // A name is judged after trimming, so spaces and a tab count as no name.
    EXPECT_EQ(store_->create_object(" \t ").error(), StoreError::invalid("Укажите название объекта."));
    auto site = store_->create_object("Объект");
    ASSERT_TRUE(site);
    SiteObject blank = *site;
    blank.name = "   ";
    EXPECT_EQ(store_->save_object(blank).error(), StoreError::invalid("Укажите название объекта."));
    SiteObject untrimmed = *site;
    untrimmed.name = " Новое имя ";
    ASSERT_TRUE(store_->save_object(untrimmed));
    // Unlike `create_object`, which trims, a save only refuses a blank name and stores any other
    // as it is, spaces included.
    EXPECT_EQ(store_->object(site->id)->name, " Новое имя ");

    EXPECT_EQ(store_->surveys(site->id)->size(), 0u);
    auto survey = store_->create_survey(site->id, Date{2025, 3, 14}, "  T ", {});
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->title, "T");
    EXPECT_EQ(*store_->survey(site->id, survey->id), *survey);
    EXPECT_EQ(store_->survey(site->id, "s0").error().message(), "Обследование не найдено — возможно, его удалили.");

    ASSERT_TRUE(store_->delete_survey(site->id, survey->id));
    // Deleting twice succeeds: a survey that is already gone is the result asked for. The same
    // holds for the site below.
    ASSERT_TRUE(store_->delete_survey(site->id, survey->id));
    ASSERT_TRUE(store_->delete_object(site->id));
    ASSERT_TRUE(store_->delete_object(site->id));
    const std::string gone = "Объект не найден — возможно, его удалили.";
    EXPECT_EQ(store_->object(site->id).error(), StoreError::not_found(gone));
    // Neither creating a survey nor saving the site may bring back the folder of a deleted site,
    // so both report it as missing.
    EXPECT_EQ(store_->create_survey(site->id, Date{}, "", {}).error(), StoreError::not_found(gone));
    EXPECT_EQ(store_->save_object(*site).error(), StoreError::not_found(gone));
}

TEST_F(StoreTest, FlightsAreCopiedOrderedAndRemoved) {
    Survey survey = new_survey();
    const fs::path raw = dir_ / "store" / "objects" / survey.object_id / "surveys" / survey.id / "raw";
    const auto profile = devices::DeviceProfile::blv_ch4_400();

    auto late = store_->add_flight(survey, blv_log("log.csv", 12), profile);
    ASSERT_THAT(late, IsOk());
    EXPECT_EQ(late->measurements.size(), 3u);
    // Same source name but an earlier start: the copy needs the free name "log-2.csv" and still
    // goes before "log.csv" in the survey.
    auto early = store_->add_flight(survey, blv_log("log.csv", 10), profile);
    ASSERT_TRUE(early);
    auto same_time = store_->add_flight(survey, blv_log("other.csv", 10), profile);
    ASSERT_TRUE(same_time);
    ASSERT_EQ(survey.flights.size(), 3u);
    EXPECT_EQ(survey.flights[0].stored, "log-2.csv");
    EXPECT_EQ(survey.flights[1].stored, "other.csv");  // equal start: the new one after
    EXPECT_EQ(survey.flights[2].stored, "log.csv");
    EXPECT_EQ(survey.flights[0].original, (dir_ / "in" / "log.csv").string());
    // The source "log.csv" was overwritten for the second flight, so it equals "log-2.csv" and not
    // the stored "log.csv".
    EXPECT_EQ(get(raw / "log-2.csv"), get(dir_ / "in" / "log.csv"));
    // No `save_survey` was called: adding a flight saves the record, and the caller's survey
    // matches it in full.
    EXPECT_EQ(*store_->survey(survey.object_id, survey.id), survey);
    EXPECT_FALSE(fs::exists(raw / "log.csv.tmp"));

    // A log that no longer reads goes first.
    put(raw / "other.csv", "garbage");
    auto next = store_->add_flight(survey, blv_log("new.csv", 11), profile);
    ASSERT_TRUE(next);
    EXPECT_EQ(survey.flights[0].stored, "other.csv");
    EXPECT_EQ(survey.flights[2].stored, "new.csv");

    // A log that does not read is refused and nothing is copied.
    put(dir_ / "in" / "bad.csv", "");
    auto refused = store_->add_flight(survey, dir_ / "in" / "bad.csv", profile);
    ASSERT_FALSE(refused);
    // The message starts with the name of the file, so the user can tell which of several logs was
    // refused.
    EXPECT_EQ(refused.error(), StoreError::invalid("bad.csv: Файл пуст."));
    EXPECT_FALSE(fs::exists(raw / "bad.csv"));

    fs::remove(raw / "log.csv");
    auto flights = store_->load_flights(survey);
    ASSERT_TRUE(flights);
    // Every flight of the record keeps its place in the result, with or without a readable log, so
    // the two lists can be matched by index.
    ASSERT_EQ(flights->size(), 4u);
    EXPECT_TRUE((*flights)[0].measurements.empty());
    EXPECT_EQ((*flights)[3].file_name, "log.csv");
    // The log is gone, so the device name can only come from the profile kept in the record.
    EXPECT_EQ((*flights)[3].device, "BLV BL-CH4 400");
    ASSERT_EQ((*flights)[3].warnings.size(), 1u);
    EXPECT_TRUE((*flights)[3].warnings[0].starts_with("Файл не читается: ")) << (*flights)[3].warnings[0];
    EXPECT_EQ((*flights)[1].measurements.size(), 3u);

    // Removing a flight whose log is already gone succeeds; an unknown name changes nothing.
    ASSERT_TRUE(store_->remove_flight(survey, "log.csv"));
    EXPECT_EQ(survey.flights.size(), 3u);
    EXPECT_EQ(store_->survey(survey.object_id, survey.id)->flights.size(), 3u);
    Survey copy = survey;
    EXPECT_EQ(store_->remove_flight(survey, "nope.csv").error(),
              StoreError::not_found("Такого полёта в обследовании нет."));
    // A name that is not in the survey must leave the caller's copy as it was, not only the record
    // on disk.
    EXPECT_EQ(survey, copy);
    ASSERT_TRUE(store_->remove_flight(survey, "new.csv"));
    EXPECT_FALSE(fs::exists(raw / "new.csv"));
}

// The flight is gone once the record is saved; a log that cannot be deleted then (here a
// folder stands in its place) is left behind unlisted instead of failing the removal.
TEST_F(StoreTest, RemovingAFlightWhoseLogCannotBeDeletedStillRemovesIt) {
    Survey survey = new_survey();
    const auto profile = devices::DeviceProfile::blv_ch4_400();
    ASSERT_TRUE(store_->add_flight(survey, blv_log("log.csv", 10), profile));
    ASSERT_TRUE(store_->add_flight(survey, blv_log("other.csv", 11), profile));
    const fs::path raw = *store_->raw_dir(survey);
    fs::remove(raw / "log.csv");
    // A folder with a file in it cannot be removed by a plain file delete, so this makes the
    // deletion fail without touching permissions.
    put(raw / "log.csv" / "inside", "x");
    ASSERT_THAT(store_->remove_flight(survey, "log.csv"), IsOk());
    ASSERT_EQ(survey.flights.size(), 1u);
    EXPECT_EQ(survey.flights[0].stored, "other.csv");
    EXPECT_EQ(*store_->survey(survey.object_id, survey.id), survey);
    // The file inside is still there, so the folder was not removed along with its content.
    EXPECT_TRUE(fs::exists(raw / "log.csv" / "inside"));
}

// A record file larger than any record is damage: it fails the listing with the damage
// message, and is not read into memory.
TEST_F(StoreTest, ARecordLargerThanAnyRecordIsDamage) {
    const Survey survey = new_survey();
    const fs::path site = *store_->object_dir(survey.object_id);
    // The survey record is tried before the site's, and each is put back at the end of its round.
    // Otherwise the second message could be about the first file.
    for (const fs::path& record : {site / "surveys" / survey.id / "survey.json", site / "object.json"}) {
        SCOPED_TRACE(record.string());
        const std::string kept = get(record);
        // The size grows to 1 GiB while the first bytes stay a valid record, so only the size can
        // give the damage away.
        fs::resize_file(record, std::uint64_t(1) << 30);  // sparse: no room taken on the disk
        const std::string damaged =
            fmt::format("Файл хранилища повреждён ({}): файл больше 256 МиБ — запись хранилища не бывает такой большой",
                        files::path_utf8(record));
#ifdef __linux__
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
#endif
        EXPECT_THAT(store_->list(), FailsWith(damaged));
#ifdef __linux__
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The limit is 64 MiB in KiB. Reading even the 256 MiB that a record may have would go
        // over it.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
#endif
        // Writing the kept text truncates the file, which brings it back to its normal size.
        put(record, kept);
    }
    EXPECT_THAT(store_->list(), IsOk());
}

// The photo scheme and the report take photos through `photo_path`: a link anywhere below
// the store's root, not only the photo itself, could lead them to any file.
TEST_F(StoreTest, PhotoPathRefusesLinksBelowTheRoot) {
    const std::string behind_link = "Снимок лежит не в папке обследования, а за ссылкой.";
    // How many steps up from the photo the link stands: the photo, its folder, the survey,
    // the surveys folder, the site, the sites folder.
    for (int up = 0; up <= 5; ++up) {
        SCOPED_TRACE(up);
        // Every round has its own site, so a link left by one round cannot explain the result of
        // the next.
        Survey survey = new_survey();
        const fs::path photo = dir_ / "in" / "DJI_20250314100001.JPG";
        put(photo, "picture");
        ASSERT_TRUE(store_->add_photo(survey, photo));
        ASSERT_TRUE(store_->save_survey(survey));
        auto path = store_->photo_path(survey.object_id, survey.id, survey.photos[0]);
        ASSERT_THAT(path, IsOk());
        fs::path linked = *path;
        // Zero steps leaves the photo itself and five steps reach the `objects` folder, which
        // holds the sites of all rounds.
        for (int i = 0; i < up; ++i) linked = linked.parent_path();
        const fs::path moved = dir_ / "elsewhere" / std::to_string(up);
        fs::create_directories(moved.parent_path());
        // The content is moved away and a link takes its place, so the path still leads to the
        // same picture and only the link can be the reason for a refusal.
        fs::rename(linked, moved);
        std::error_code ec;
        // Windows has separate kinds of links for files and folders, so the photo needs the other
        // call.
        if (up == 0) fs::create_symlink(moved, linked, ec);
        else fs::create_directory_symlink(moved, linked, ec);
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        EXPECT_THAT(store_->photo_path(survey.object_id, survey.id, survey.photos[0]), FailsWith(behind_link));
        // Put back, for the next round.
        fs::remove(linked);
        fs::rename(moved, linked);
        EXPECT_THAT(store_->photo_path(survey.object_id, survey.id, survey.photos[0]), IsOk());
    }
    // The root itself may be a link: a data folder moved to another disk.
    const Survey survey = new_survey();
    std::error_code ec;
    fs::create_directory_symlink(dir_ / "store", dir_ / "linked", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // The check covers what lies below the root, so a root that is itself a link passes. No photo
    // has to exist under the name for that.
    EXPECT_THAT(Store(dir_ / "linked").photo_path(survey.object_id, survey.id, "a.jpg"), IsOk());
}

TEST_F(StoreTest, StoredNamesFromRecordsCannotLeaveTheStore) {
    Survey survey = new_survey();
    const auto profile = devices::DeviceProfile::blv_ch4_400();
    const fs::path outside = blv_log("outside.csv", 10);
    // A hand-edited record pointing outside "raw".
    const std::string escape = "../../../../../../in/outside.csv";
    survey.flights.push_back(FlightFile{escape, "", profile});
    // An absolute path replaces whatever folder it is joined to, so it needs no ".." to get out.
    survey.flights.push_back(FlightFile{outside.string(), "", profile});
    ASSERT_TRUE(store_->save_survey(survey));

    auto flights = store_->load_flights(survey);
    ASSERT_TRUE(flights);
    for (const auto& f : *flights) {
        EXPECT_TRUE(f.measurements.empty());
        ASSERT_EQ(f.warnings.size(), 1u);
        EXPECT_TRUE(f.warnings[0].starts_with("Файл не читается: "));
    }
    // Such an entry can still be taken off the record, but the file it names must not be deleted
    // with it.
    ASSERT_TRUE(store_->remove_flight(survey, escape));
    ASSERT_TRUE(store_->remove_flight(survey, outside.string()));
    EXPECT_TRUE(fs::exists(outside));

    Survey evil = survey;
    evil.id = "..";
    EXPECT_EQ(store_->save_survey(evil).error().kind, StoreError::Kind::Invalid);
    evil = survey;
    evil.object_id = "../../x";
    // `outside` is an existing file, so the refusal comes from the site id and not from the
    // source.
    EXPECT_EQ(store_->add_photo(evil, outside).error().kind, StoreError::Kind::Invalid);
    EXPECT_EQ(store_->load_flights(evil).error().kind, StoreError::Kind::Invalid);
}

TEST_F(StoreTest, PhotosAreCopiedOnce) {
    Survey survey = new_survey();
    const fs::path photos = dir_ / "store" / "objects" / survey.object_id / "surveys" / survey.id / "photos";
    const fs::path a = dir_ / "in" / "a" / "DJI_20250314100001.JPG";
    const fs::path b = dir_ / "in" / "b" / "DJI_20250314100001.JPG";
    put(a, "picture a");
    put(b, "picture b");

    EXPECT_EQ(store_->add_photo(survey, a), true);
    // The answer tells whether the survey gained a photo. A name it already lists is skipped
    // whatever the content, so a second import of the same folder adds nothing.
    EXPECT_EQ(store_->add_photo(survey, a), false);
    EXPECT_EQ(store_->add_photo(survey, b), false);  // same name, another picture
#ifdef _WIN32
    // "nul.jpg" is the null device there and no file can have that name.
    EXPECT_EQ(survey.photos, (std::vector<std::string>{"DJI_20250314100001.JPG"}));
#else
    const fs::path odd = dir_ / "in" / "a" / "nul.jpg";
    put(odd, "odd");
    EXPECT_EQ(store_->add_photo(survey, odd), true);
    EXPECT_EQ(survey.photos, (std::vector<std::string>{"DJI_20250314100001.JPG", "_nul.jpg"}));
#endif
    EXPECT_EQ(get(photos / "DJI_20250314100001.JPG"), "picture a");
    // A path that ends in a separator has an empty file name.
    EXPECT_EQ(store_->add_photo(survey, dir_ / "in" / "a" / "").error(), StoreError::invalid("У снимка нет имени."));

    // A copy left by an import that failed before its survey was saved is taken up again,
    // not copied a second time under another name.
    Survey fresh = *store_->survey(survey.object_id, survey.id);
    // The photos were copied into the folder but the record was not saved, so the survey read from
    // disk lists none of them. This is the state an interrupted import leaves.
    EXPECT_TRUE(fresh.photos.empty());
    EXPECT_EQ(store_->add_photo(fresh, a), true);
    EXPECT_EQ(fresh.photos, (std::vector<std::string>{"DJI_20250314100001.JPG"}));
    EXPECT_FALSE(fs::exists(photos / "DJI_20250314100001-2.JPG"));
    // Another picture under that name still gets a free name.
    Survey other = *store_->survey(survey.object_id, survey.id);
    // Here the survey does not list the name, so the content decides: it differs from the file on
    // disk, and the picture gets the number 2.
    EXPECT_EQ(store_->add_photo(other, b), true);
    EXPECT_EQ(other.photos, (std::vector<std::string>{"DJI_20250314100001-2.JPG"}));

#ifndef _WIN32
    auto path = store_->photo_path(survey.object_id, survey.id, survey.photos[1]);
    ASSERT_TRUE(path);
    // The name stored in the survey, "_nul.jpg", is the one to ask for, not the name of the
    // source.
    EXPECT_EQ(get(*path), "odd");
#endif
}

// The store's quick record reader must give exactly what the general parser gives: the
// same value, or the same message.
TEST(StoreRecordJson, SameAsGeneralParser) {
    std::vector<std::string> texts = {
        "{}",
        "[]",
        " {\"a\" : [1, -2, 3.5, -0, -0.0, 1e3, 1E-2, 18446744073709551615, -9223372036854775808]} ",
        "18446744073709551616",
        "-9223372036854775809",
        "1e400",
        "1e-400",
        "\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\u12\"",
        "\"a\tb\"",
        "\"\xFF\"",
        "\"Ж\"",
        "{\"a\":1,\"a\":2}",
        "{\"a\":{\"b\":1,\"b\":2}}",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "tru",
        "nul",
        "true false",
        "{\"a\"}",
        "{\"a\":}",
        "[",
        "",
        " ",
        "\xEF\xBB\xBF{}",
        "{\"\":null}",
        "[[[[[[[[[[]]]]]]]]]]",
        std::string(300, '[') + std::string(300, ']'),
    };
    std::string many = "{";
    for (int i = 0; i < 100; ++i) many += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
    // An object with 100 keys, once as it is and once with "k7" repeated at the end, so that a
    // duplicate is also looked for far from its first place and among many keys.
    texts.push_back(many + "}");
    texts.push_back(many + ",\"k7\":0}");

    Survey survey;
    survey.id = "s1";
    survey.object_id = "o1";
    survey.title = "Обследование \"весна\"\n";
    survey.flights.push_back(FlightFile{"log.csv", "C:\\logs\\log.csv", devices::DeviceProfile::blv_ch4_400()});
    survey.photos = {"a.jpg"};
    const std::string record = gj::write_stored(gj::to_json(survey));
    texts.push_back(record);
    // Damaged copies of a real record: every single-byte change of a few kinds.
    std::mt19937 random(7);
    // The last two replacements before the space are a control character and 0xD0, which starts a
    // two-byte UTF-8 character and is invalid alone, so refusals of bytes are compared too.
    add_damaged_copies(texts, record, 800, random, "\"{},:\\0x\x01\xD0 ");
    for (const auto& text : texts) {
        auto quick = parse_record_json(text);
        auto general = gj::parse(text);
        ASSERT_EQ(quick.has_value(), general.has_value()) << text;
        if (quick) {
            // Compare the written forms too: they tell integer from float kinds apart.
            ASSERT_EQ(*quick, *general) << text;
            ASSERT_EQ(gj::write_compact(*quick), gj::write_compact(*general)) << text;
        } else {
            // The whole error must match, so a user sees the same message whichever reader came
            // first.
            ASSERT_EQ(quick.error(), general.error()) << text;
        }
    }
}

TEST_F(StoreTest, TracksAreKeptPerSite) {
    // A track id takes less than a site id: "a-b" passes for a site, while the hyphen is refused
    // here. The next lines show that the track id is checked before the site id.
    EXPECT_EQ(store_->delete_track("o1", "t-1").error().message(), "Неверный идентификатор: t-1");
    EXPECT_EQ(store_->delete_track("o/1", "t.1").error().message(), "Неверный идентификатор: t.1");
    EXPECT_EQ(store_->delete_track("o/1", "").error().message(), "Неверный идентификатор: ");
    EXPECT_EQ(store_->delete_track("o/1", "t1").error().message(), "Неверный идентификатор: o/1");
    EXPECT_TRUE(store_->delete_track("o1", "t1"));

    auto site = store_->create_object("Трасса");
    ASSERT_TRUE(site);
    EXPECT_TRUE(store_->tracks(site->id)->empty());
    tracks::Track route;
    // The id given by the caller is replaced: the stored track gets a new one with the prefix 't'.
    route.id = "old";
    route.name = "b-route";
    route.source = "b-route.kml";
    route.lines = {{{37.5, 55.7}, {37.6, 55.8}}};
    auto added = store_->add_track(site->id, route);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id.size(), 21u);
    EXPECT_EQ(added->id[0], 't');
    route.name = "a-route";
    route.lines.clear();
    route.points = {{37.0, 55.0}};
    auto second = store_->add_track(site->id, route);
    ASSERT_TRUE(second);

    const fs::path folder = dir_ / "store" / "objects" / site->id / "tracks";
    EXPECT_EQ(get(folder / (added->id + ".json")), tracks::write_stored_text(*added));
    // Both files hold damaged text and would fail the listing if they were read. Only names ending
    // in exactly ".json" count as tracks.
    put(folder / "x.JSON", "{");
    put(folder / "y.json.tmp", "{");
    auto listed = store_->tracks(site->id);
    ASSERT_THAT(listed, IsOk());
    ASSERT_EQ(listed->size(), 2u);
    // The listing goes by name, so "a-route" comes first although it was added second.
    EXPECT_EQ((*listed)[0], *second);
    EXPECT_EQ((*listed)[1], *added);

    put(folder / "z.json", R"({"id":"t","name":"n","source":"s","lines":[]})");
    auto damaged = store_->tracks(site->id);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, StoreError::Kind::Corrupt);
    // `points` is required even when a track has only lines. Unlike in a survey record, a missing
    // list does not become an empty one.
    EXPECT_NE(damaged.error().message().find("missing field `points`"), std::string::npos);
    fs::remove(folder / "z.json");

    ASSERT_TRUE(store_->delete_track(site->id, added->id));
    ASSERT_TRUE(store_->delete_track(site->id, added->id));
    EXPECT_EQ(store_->tracks(site->id)->size(), 1u);

    ASSERT_TRUE(store_->delete_object(site->id));
    EXPECT_EQ(store_->add_track(site->id, route).error().message(), "Объект не найден — возможно, его удалили.");
}

// The listing's bridge text, read straight from the stored texts, is the bridge text of the
// listed tracks, whatever the texts hold; a damaged one fails both alike.
TEST_F(StoreTest, TrackListTextAgreesWithTheListedTracks) {
    auto site = store_->create_object("Трассы");
    ASSERT_TRUE(site);
    // Compares the two ways of listing as the folder stands now, so it is called again after every
    // change. Either both succeed with equal text or both fail with the same message.
    auto same = [&] {
        auto tracks_read = store_->tracks(site->id);
        auto text = store_->tracks_bridge(site->id);
        ASSERT_EQ(text.has_value(), tracks_read.has_value());
        if (!text) {
            EXPECT_EQ(text.error().message(), tracks_read.error().message());
            return;
        }
        EXPECT_EQ(*text, tracks::write_bridge_list(*tracks_read));
    };
    same();
    tracks::Track route{"", "b", "b.kml", {{{37.5, 55.7}, {37.6, 55.8}}, {}}, {{1e-7, -0.0}}};
    ASSERT_TRUE(store_->add_track(site->id, route));
    same();
    route.name = "a \"quoted\"\t";
    // 0.1 + 0.2 needs 17 digits to read back as the same number, and 5e-324 is the smallest
    // positive double, so a shortened or rounded form would show.
    route.lines = {{{0.1 + 0.2, 1.0 / 3.0}, {-180, 90}, {1e300, 5e-324}}};
    ASSERT_TRUE(store_->add_track(site->id, route));
    same();
    const fs::path folder = dir_ / "store" / "objects" / site->id / "tracks";
    // Texts the store never writes: numbers in other forms, escapes, another key order, the
    // array form, and a damaged text.
    const char* texts[] = {
        R"({"id":"t1","name":"c","source":"","lines":[[[0,1],[1e2,-0.50]]],"points":[[5,6]]})",
        R"({"id":"t2","name":"а\/","source":"x","lines":[],"points":[]})",
        R"({"name":"d","id":"t3","source":"","lines":[],"points":[]})",
        R"(["t4","e","",[[[1.5,2.5],[3.5,4.5]]],[]])",
        R"({"id":"t5","name":"f","source":"","lines":[[[1,2]]],"points":[],"extra":1})",
    };
    // The files pile up, so each call also checks the earlier texts and their order by name.
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        put(folder / fmt::format("t{}.json", i + 1), texts[i]);
        same();
    }
    put(folder / "t9.json", R"({"id":"t","name":"n","source":"s","lines":[]})");
    same();
}

// The typed readers of the bulk records answer either nothing or exactly what the general
// way (JSON value, then record codec) answers.
TEST(StoreRecordJson, TypedReadersAgreeWithCodecs) {
    Survey survey;
    survey.id = "s20250314101502123007";
    survey.object_id = "o20250314101502123001";
    survey.date = Date{2025, 3, 14};
    survey.title = "Весна \"2025\"";
    survey.created = Instant{1741947302, 123000000};
    auto csv = devices::DeviceProfile::blv_ch4_400();
    csv.id = "u1";
    // The second flight has a CSV format, so that the reader meets both kinds of format in one
    // record.
    csv.format = devices::Format::csv(devices::CsvMapping{});
    survey.flights = {FlightFile{"log.csv", "C:\\logs\\log.csv", devices::DeviceProfile::blv_ch4_400()},
                      FlightFile{"b.txt", "", csv}};
    survey.photos = {"a.jpg", "b.jpg"};
    survey.settings.quality.min_satellites = 6;
    survey.settings.levels.high = 750.5;
    survey.details.conclusion = "Утечек нет";
    SiteObject site{"o1", "Объект", "км 5", "ООО", "заметки", Instant{1741947302, 0}};

    const std::string survey_text = gj::write_stored(gj::to_json(survey));
    const std::string site_text = gj::write_stored(gj::to_json(site));
    // An empty answer would fail here as well. For texts the store itself writes the quick reader
    // must succeed, or the comparisons below would prove nothing.
    ASSERT_EQ(quick_record<Survey>(survey_text), survey);
    ASSERT_EQ(quick_record<SiteObject>(site_text), site);
    ASSERT_EQ(quick_record<Survey>(gj::write_compact(gj::to_json(Survey{}))), Survey{});

    std::vector<std::string> texts = {
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02+03:00"})",
        R"({"id":"s","object_id":"o","date":"2025-03-14"})",
        R"({"id":"s","object_id":"o","date":"2025-02-30","created":"2025-03-14T10:15:02Z"})",
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","extra":1})",
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","title":null})",
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","flights":[["a"]]})",
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","details":{"team":"x","team":"y"}})",
        R"({"id":"s","object_id":"o","date":"2025-03-14","created":"2025-03-14T10:15:02Z","settings":{"levels":{"high":1}}})",
        R"(["s","o","2025-03-14","",  "2025-03-14T10:15:02Z"])",
        R"({"id":"o","name":"n","created":"2025-03-14T10:15:02Z","id":"p"})",
        R"({"id":"o","name":"n","created":"2025-03-14T10:15:02Z"} x)",
    };
    std::mt19937 random(11);
    for (const std::string* base : {&survey_text, &site_text}) {
        add_damaged_copies(texts, *base, 600, random, "\"{[]},:\\09x- n");
    }
    for (const auto& text : texts) {
        // Changing or removing one byte of a Cyrillic letter leaves invalid UTF-8. Such texts are
        // left out, since the two ways are compared only on valid text.
        if (!gas_core::text::is_valid_utf8(text)) continue;
        // The check goes one way: no answer is always allowed, but an answer must be one the
        // general way gives too. Each text is tried as both kinds of record.
        if (auto quick = quick_record<Survey>(text)) {
            auto general = gj::read_text<Survey>(text);
            ASSERT_TRUE(general) << text;
            ASSERT_EQ(*quick, *general) << text;
        }
        if (auto quick = quick_record<SiteObject>(text)) {
            auto general = gj::read_text<SiteObject>(text);
            ASSERT_TRUE(general) << text;
            ASSERT_EQ(*quick, *general) << text;
        }
    }
}
