/*
 * Runs collect and import on small cards, made in a temporary folder or taken from the fixtures,
 * against a real store. Each import changes survey_ in memory and saves it, so the tests compare
 * the report, the progress calls, the survey read back from disk and the files in its "raw" and
 * "photos" folders. Logs go before photos, because a photo is kept only when it falls within a
 * flight. Failures are provoked through the file system itself, such as a file in place of a
 * folder, closed permissions, pipes or a full disk, or through process-wide test hooks.
 */
#include <gas_core/import/import.hpp>
#include <gas_core/import/codecs.hpp>
#include <gas_core/store/codecs.hpp>
#include <gas_core/photos/photos.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/store/store.hpp>

#include "base/files_internal.hpp"

#include <support/matchers.hpp>
#include <support/survey_store.hpp>
#include <support/paths.hpp>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <csignal>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
namespace gj = gas_core::json;
namespace import = gas_core::import;
namespace photos = gas_core::photos;
using gas_core::DeviceProfile;
using gas_core::store::Store;
using gas_core::store::StoreError;
using gas_core::store::Survey;

namespace {

const fs::path kData = fs::path(GAS_TEST_DATA) / "import";

// Creates the folders on the way and replaces a file already there. The stream is a temporary, so
// it is closed and flushed when the statement ends and the next line can read the file. Binary
// mode keeps CRLF as written.
void write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be read gives a marker text, so a comparison with real content fails and
// shows why.
std::string slurp(const fs::path& p) { return gas_core::files::read_file(p).value_or("<unreadable>"); }

// With the error code, a folder that does not exist gives an empty list instead of an exception;
// an empty result therefore means either no files or no folder. The names are sorted because a
// directory listing has no fixed order.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(gas_test::utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the order of `paths`, so the tests also check the sorting of collect. lexically_relative
// works on the text alone and leaves symbolic links unresolved.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(gas_test::generic_utf8(p.lexically_relative(base)));
    return out;
}

// The same log with one reading changed: as long as the original, other bytes.
std::string other_readings(std::string log) {
    // Only the last ",11," is changed. If the log has none, rfind gives npos and replace throws,
    // so the fixture has to keep such a cell.
    log.replace(log.rfind(",11,"), 4, ",12,");
    return log;
}

#ifdef __linux__
// While it lives, this thread opens files only as their permissions allow, also as root: the
// capabilities that override them leave its effective set and come back after.
class PermissionsHold {
public:
    PermissionsHold() {
        // On failure held_ stays false and nothing has been changed.
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // The kernel takes the sets as words of 32 bits. CAP_DAC_READ_SEARCH is 2, so it is bit 2
        // of word 0. Only the effective set is cut; the permitted set keeps both capabilities, and
        // that is what lets the destructor raise them again.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        held_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionsHold() {
        if (held_) (void)::syscall(SYS_capset, &header_, saved_);
    }
    // A test has to check this before relying on closed files: if the capabilities were still
    // there, root would open them all the same.
    bool held() const { return held_; }

private:
    // Process id 0 means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool held_ = false;
};
#endif

DeviceProfile ga2_profile() {
    auto p = gj::read_text<DeviceProfile>(slurp(kData / "mapped" / "ga2.profile.json"));
    // An ASSERT is possible only in a function that returns void, hence the EXPECT.
    EXPECT_THAT(p, IsOk());
    return *p;
}

using Call = std::tuple<std::uint64_t, std::uint64_t, std::string>;

// Keeps the progress calls in the order they came. The callback holds a pointer to this object,
// which must stay in place until the import ends. The name arrives as a view and is copied, so
// that it can be compared later.
struct Recorder {
    std::vector<Call> calls;
    import::Progress callback() {
        return [this](std::uint64_t done, std::uint64_t total, std::string_view name) {
            calls.emplace_back(done, total, std::string(name));
        };
    }
};

// survey_ is the copy in memory that import changes, while stored_survey() reads the saved one
// anew. Comparing the two shows whether a change reached the disk.
class ImportTest : public SurveyStoreTest {
protected:
    ImportTest() : SurveyStoreTest("gas-import-") {}

    fs::path survey_dir() const { return *store_->survey_dir(survey_.object_id, survey_.id); }
    Survey stored_survey() const { return *store_->survey(survey_.object_id, survey_.id); }
};

}  // namespace

// ---- collecting a folder -----------------------------------------------------------------

TEST_F(ImportTest, CollectSearchesFourLevelsBelowTheFolderAndSkipsHiddenEntries) {
    const fs::path root = dir_ / "card";
    fs::path level = root;
    // Puts l0.csv into the folder itself and one file into each deeper level down to l5.csv in
    // d1/d2/d3/d4/d5. l4.csv is the last one within reach and l5.csv must be missing from the
    // result.
    for (int depth = 0; depth <= 5; ++depth) {
        write(level / ("l" + std::to_string(depth) + ".csv"), "x");
        level /= "d" + std::to_string(depth + 1);
    }
    write(root / ".cache" / "hidden.csv", "x");
    write(root / ".log.csv", "x");
    write(root / "LOG.CSV", "x");
    write(root / "notes.TxT", "x");
    write(root / "photo.JPEG", "x");
    write(root / "shot.jpg", "x");
    // Only the last extension counts, so this is a .bak file. The two names after it, one ending
    // in a point and one without a point, have no usable extension either.
    write(root / "shot.jpg.bak", "x");
    write(root / "trailing.", "x");
    write(root / "csv", "x");
    write(root / "logs.csv" / "inner.txt", "x");  // a folder named like a log is a folder

    auto found = import::collect(root);
    ASSERT_TRUE(found) << found.error().text;
    // Order is by character codes, so the capitals of LOG.CSV come before d1. Extensions are
    // matched whatever their case.
    EXPECT_EQ(relative(found->logs, root),
              (std::vector<std::string>{"LOG.CSV", "d1/d2/d3/d4/l4.csv", "d1/d2/d3/l3.csv", "d1/d2/l2.csv", "d1/l1.csv",
                                        "l0.csv", "logs.csv/inner.txt", "notes.TxT"}));
    EXPECT_EQ(relative(found->photos, root), (std::vector<std::string>{"photo.JPEG", "shot.jpg"}));
}

#ifndef _WIN32
TEST_F(ImportTest, CollectTakesNamesThatAreNotValidTextByTheirExtension) {
    // Only a name that is valid text counts as hidden; an extension that is not valid text
    // makes no candidate.
    const fs::path root = dir_ / "card";
    write(root / ".\xFF.csv", "x");
    write(root / ".\xFF" / "in.csv", "x");
    write(root / "\xFF.jpg", "x");
    write(root / "x.c\xFFv", "x");
    auto found = import::collect(root);
    ASSERT_TRUE(found) << found.error().text;
    // The folder's name is the beginning of the file's name, and the shorter one sorts first.
    EXPECT_EQ(relative(found->logs, root), (std::vector<std::string>{".\xFF/in.csv", ".\xFF.csv"}));
    EXPECT_EQ(relative(found->photos, root), (std::vector<std::string>{"\xFF.jpg"}));
}
#endif

TEST_F(ImportTest, CollectSortsComponentByComponentByCharacterCodes) {
    const fs::path root = dir_ / "card";
    // The names are chosen around "-" (0x2D), "." (0x2E) and "/" (0x2F), whose order makes whole
    // paths sort differently from their components. The last letter outside ASCII starts with byte
    // 0xD0 and so comes after "z" (0x7A).
    for (const char* name : {"b.csv", "a.csv", "A.csv", "a-b/x.csv", "a/x.csv", "\xD0\xAF.csv", "z.csv"}) {
#ifdef _WIN32
        if (std::string_view(name) == "A.csv") continue;  // the same file as "a.csv" there
#endif
        write(root / gas_test::u8path(name), "x");
    }
    auto found = import::collect(root);
    ASSERT_TRUE(found) << found.error().text;
    // Whole names are compared, not whole paths: the folder "a" comes before "a-b" and both
    // before "a.csv", although "a-b/x.csv" < "a.csv" < "a/x.csv" as plain strings.
    std::vector<std::string> expected{"A.csv", "a/x.csv", "a-b/x.csv", "a.csv", "b.csv", "z.csv", "\xD0\xAF.csv"};
#ifdef _WIN32
    // "A.csv" was not written there, and it is the first name expected.
    expected.erase(expected.begin());
#endif
    EXPECT_EQ(relative(found->logs, root), expected);
}

TEST_F(ImportTest, CollectFollowsFolderLinksButTakesEachFileOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links cannot be made by this Windows runtime (mingw's create_symlink)";
#endif
    const fs::path root = dir_ / "card";
    write(root / "sub" / "f.csv", "x");
    write(dir_ / "elsewhere" / "g.csv", "x");
    fs::create_directory_symlink(root, root / "sub" / "loop");          // a loop back to the top
    fs::create_directory_symlink(dir_ / "elsewhere", root / "linked");  // a folder outside
    fs::create_symlink(root / "sub" / "f.csv", root / "alias.csv");     // a second name for f.csv
    fs::create_symlink(dir_ / "gone.csv", root / "dangling.csv");       // a link that leads nowhere

    auto found = import::collect(root);
    ASSERT_TRUE(found) << found.error().text;
    // f.csv appears once, as alias.csv, the earlier of its two names in the sorted list. The loop
    // adds nothing, and the link that leads nowhere is still listed under its own name.
    EXPECT_EQ(relative(found->logs, root), (std::vector<std::string>{"alias.csv", "dangling.csv", "linked/g.csv"}));
}

TEST_F(ImportTest, CollectFailsOnAFolderThatCannotBeListed) {
    auto missing = import::collect(dir_ / "no-such-folder");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
    EXPECT_TRUE(missing.error().folder.empty());  // the chosen folder itself

    write(dir_ / "plain-file.csv", "x");
    // A path that exists but is a file is refused as well.
    EXPECT_FALSE(import::collect(dir_ / "plain-file.csv"));
}

// ---- importing ---------------------------------------------------------------------------

TEST_F(ImportTest, EndToEndFromFixtureFolders) {
    const fs::path card = kData / "card";
    auto found = import::collect(card);
    ASSERT_TRUE(found) << found.error().text;
    // These ASSERTs fix the input of the import: the order of the logs and photos decides the
    // progress calls and which of two equal photos counts as the duplicate.
    ASSERT_EQ(relative(found->logs, card),
              (std::vector<std::string>{"FLIGHT1.CSV", "broken.csv", "notes.txt", "sub/flight2.csv"}));
    ASSERT_EQ(relative(found->photos, card),
              (std::vector<std::string>{"dup/DJI_20260625110030_0001.JPG", "photos/DJI_20260625110530_0002.jpg",
                                        "photos/DJI_20260625111030_0003.jpeg", "photos/IMG_20260625_111030.jpeg",
                                        "sub/DJI_20260625110030_0001.JPG"}));

    Recorder progress;
    auto report = import::import(*store_, survey_, found->logs, found->photos, std::nullopt, progress.callback());
    ASSERT_THAT(report, IsOk());

    // One call comes before each file with the number already done, and a closing call has no
    // name. The total covers both lists: 4 logs + 5 photos = 9.
    EXPECT_EQ(progress.calls, (std::vector<Call>{
                                  {0, 9, "FLIGHT1.CSV"},
                                  {1, 9, "broken.csv"},
                                  {2, 9, "notes.txt"},
                                  {3, 9, "flight2.csv"},
                                  {4, 9, "DJI_20260625110030_0001.JPG"},
                                  {5, 9, "DJI_20260625110530_0002.jpg"},
                                  {6, 9, "DJI_20260625111030_0003.jpeg"},
                                  {7, 9, "IMG_20260625_111030.jpeg"},
                                  {8, 9, "DJI_20260625110030_0001.JPG"},
                                  {9, 9, ""},
                              }));
    EXPECT_EQ(report->flights,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"FLIGHT1.CSV", 7}, {"flight2.csv", 6}}));
    ASSERT_EQ(report->failed.size(), 1u);
    EXPECT_EQ(report->failed[0].first, "broken.csv");
    // rfind(text, 0) looks only at position 0, so a result of 0 means "starts with". The rest of
    // the message is left open.
    EXPECT_EQ(report->failed[0].second.rfind("broken.csv: Не удалось прочитать строк: 3", 0), 0u)
        << report->failed[0].second;
    // An unknown log is given with its whole path, unlike the other lists, which hold file names.
    EXPECT_EQ(report->unknown, (std::vector<std::string>{(card / "notes.txt").string()}));
    // Each photo falls into exactly one of the three counts: 2 + 2 + 1 = 5.
    EXPECT_EQ(report->photos_added, 2u);      // 0001 from dup/ and 0003
    EXPECT_EQ(report->photos_outside, 2u);    // 0002 between the flights, IMG_ without a time
    EXPECT_EQ(report->photos_duplicate, 1u);  // 0001 again from sub/
    ASSERT_EQ(report->warnings.size(), 1u);
    EXPECT_EQ(report->warnings[0].rfind("flight2.csv: Не удалось прочитать строк: 1", 0), 0u) << report->warnings[0];

    // The survey handed back is the one on disk, with its files beside it.
    EXPECT_EQ(stored_survey(), survey_);
    ASSERT_EQ(survey_.flights.size(), 2u);
    EXPECT_EQ(survey_.flights[0].stored, "FLIGHT1.CSV");
    EXPECT_EQ(survey_.flights[1].stored, "flight2.csv");
    EXPECT_EQ(survey_.photos,
              (std::vector<std::string>{"DJI_20260625110030_0001.JPG", "DJI_20260625111030_0003.jpeg"}));
    EXPECT_EQ(names_in(survey_dir() / "raw"), (std::vector<std::string>{"FLIGHT1.CSV", "flight2.csv"}));
    EXPECT_EQ(slurp(survey_dir() / "raw" / "FLIGHT1.CSV"), slurp(card / "FLIGHT1.CSV"));
    // Both lists are in name order, so this also shows that no file lies there that the survey
    // does not name.
    EXPECT_EQ(names_in(survey_dir() / "photos"), survey_.photos);
    EXPECT_EQ(slurp(survey_dir() / "photos" / "DJI_20260625110030_0001.JPG"),
              slurp(card / "dup" / "DJI_20260625110030_0001.JPG"));

    // The unknown log is mapped and imported again with its profile, together with a BLV log
    // of the same name and other readings, which keeps its own reader and becomes a further
    // flight, and the first log itself, which is in the survey already.
    write(dir_ / "second" / "FLIGHT1.CSV", other_readings(slurp(card / "FLIGHT1.CSV")));
    const DeviceProfile ga2 = ga2_profile();
    Recorder again;
    // The chosen profile is for ga2-log.txt. FLIGHT1.CSV is still recognised by its own layout, as
    // the profile check further down confirms.
    report = import::import(*store_, survey_,
                            {kData / "mapped" / "ga2-log.txt", dir_ / "second" / "FLIGHT1.CSV", card / "FLIGHT1.CSV"},
                            {kData / "mapped" / "DJI_20260625143005_0004.JPG"}, ga2, again.callback());
    ASSERT_THAT(report, IsOk());
    // The report names a flight by its original file name, even where the stored name had to
    // differ.
    EXPECT_EQ(report->flights,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"ga2-log.txt", 5}, {"FLIGHT1.CSV", 7}}));
    EXPECT_EQ(report->already_loaded, (std::vector<std::string>{"FLIGHT1.CSV"}));
    EXPECT_EQ(report->photos_added, 1u);
    EXPECT_EQ(again.calls.back(), (Call{4, 4, ""}));

    std::vector<std::string> stored;
    for (const auto& f : survey_.flights) stored.push_back(f.stored);
    // "FLIGHT1.CSV" is taken in "raw", so the second log gets a counter before its extension. The
    // flights are ordered by their earliest reading and not by import, which is why the new log
    // stands at index 1 and the expectations below count flights in this order.
    EXPECT_EQ(stored, (std::vector<std::string>{"FLIGHT1.CSV", "FLIGHT1-2.CSV", "flight2.csv", "ga2-log.txt"}));
    EXPECT_EQ(survey_.flights[1].profile, DeviceProfile::blv_ch4_400());
    EXPECT_EQ(survey_.flights[3].profile, ga2);

    // Placing the stored photos on the flights as read back.
    auto flights = store_->load_flights(survey_);
    ASSERT_TRUE(flights);
    auto placed = photos::placed_photos(*store_, survey_, *flights);
    ASSERT_THAT(placed, IsOk());
    EXPECT_EQ(placed->unplaced, 0u);
    // The loop below reads three entries, so the size has to be right before it starts.
    ASSERT_EQ(placed->placed.size(), 3u);
    struct Expect {
        const char* name;
        std::uint64_t flight, seq;
        double lat;
    };
    const Expect expected[] = {
        {"DJI_20260625110030_0001.JPG", 0, 4, 55.7503},
        {"DJI_20260625111030_0003.jpeg", 2, 3, 55.7503},  // halfway across the broken row
        {"DJI_20260625143005_0004.JPG", 3, 2, 55.81},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = placed->placed[i];
        EXPECT_EQ(p.file_name, expected[i].name);
        EXPECT_EQ(p.path, survey_dir() / "photos" / expected[i].name);
        EXPECT_EQ(p.flight, expected[i].flight) << p.file_name;
        EXPECT_EQ(p.seq, expected[i].seq) << p.file_name;
        EXPECT_NEAR(p.lat, expected[i].lat, 1e-9) << p.file_name;
    }
}

TEST_F(ImportTest, AFileChosenTwiceIsImportedOnce) {
    const fs::path log = kData / "card" / "FLIGHT1.CSV";
    const fs::path photo = kData / "card" / "sub" / "DJI_20260625110030_0001.JPG";
    // The same log by a second spelling of its path, and below by a link as well. Comparing the
    // paths as text would not find them equal.
    std::vector<fs::path> logs{log, kData / "card" / "sub" / ".." / "FLIGHT1.CSV"};
#ifndef _WIN32  // mingw's runtime makes no symbolic links; the other spelling of the path stays
    fs::create_symlink(log, dir_ / "alias.csv");
    logs.push_back(dir_ / "alias.csv");
#endif
    Recorder progress;
    auto report = import::import(*store_, survey_, logs, {photo, photo}, std::nullopt, progress.callback());
    ASSERT_THAT(report, IsOk());
    EXPECT_EQ(report->flights.size(), 1u);
    EXPECT_EQ(report->photos_added, 1u);
    // A repeat within the chosen list is dropped before anything is counted. Only different files
    // with a photo the survey already has count as duplicates.
    EXPECT_EQ(report->photos_duplicate, 0u);
    // One log, one photo and the closing call. The total of 2 shows that repeats are gone before
    // the first call.
    EXPECT_EQ(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls.back(), (Call{2, 2, ""}));
    EXPECT_EQ(survey_.flights.size(), 1u);
}

// Importing a card again, the usual repair of an import cut short, adds nothing twice.
TEST_F(ImportTest, ACardImportedTwiceKeepsItsFlightsAndPhotos) {
    const fs::path card = kData / "card";
    auto found = import::collect(card);
    ASSERT_TRUE(found);
    auto first = import::import(*store_, survey_, found->logs, found->photos, std::nullopt, {});
    ASSERT_THAT(first, IsOk());
    const Survey after_first = stored_survey();
    Recorder progress;
    auto second = import::import(*store_, survey_, found->logs, found->photos, std::nullopt, progress.callback());
    ASSERT_THAT(second, IsOk());
    EXPECT_TRUE(second->flights.empty());
    EXPECT_EQ(second->already_loaded, (std::vector<std::string>{"FLIGHT1.CSV", "flight2.csv"}));
    EXPECT_EQ(second->failed, first->failed);    // broken.csv is still unreadable
    EXPECT_EQ(second->unknown, first->unknown);  // and notes.txt still of no known layout
    EXPECT_EQ(second->photos_added, 0u);
    // Both copies of photo 0001, and 0003, are met again, which makes 3 of the 5 photos. The other
    // two lie outside the flights as before.
    EXPECT_EQ(second->photos_duplicate, 3u);
    // Files already loaded still count as steps, so the progress reaches its full total.
    EXPECT_EQ(progress.calls.back(), (Call{9, 9, ""}));
    EXPECT_EQ(stored_survey(), after_first);
    EXPECT_EQ(names_in(survey_dir() / "raw"), (std::vector<std::string>{"FLIGHT1.CSV", "flight2.csv"}));
}

// Logs are compared by their bytes, the sizes first: the name, the folder and the profile
// they are read with do not matter.
TEST_F(ImportTest, ALogIsAlreadyLoadedWhenAFlightHoldsItsVeryBytes) {
    const std::string a = slurp(kData / "card" / "FLIGHT1.CSV");
    // Longer than the start the import reads at once, so that the rest is compared too.
    std::string big = a;
    while (big.size() < 3 * gas_core::devices::kLayoutTrialBytes) big += a.substr(a.find('\n') + 1);
    // Swaps the last four bytes for four others. The length stays the same, so neither the size
    // nor the start of the file tells the two logs apart.
    const std::string big_other_end = big.substr(0, big.size() - 4) + "1,9\n";
    ASSERT_EQ(big_other_end.size(), big.size());
    write(dir_ / "card" / "a.csv", a);
    write(dir_ / "card" / "big.csv", big);
    ASSERT_EQ(
        import::import(*store_, survey_, {dir_ / "card" / "a.csv", dir_ / "card" / "big.csv"}, {}, std::nullopt, {})
            ->flights.size(),
        2u);

    using Files = std::vector<std::pair<std::string, std::string>>;
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Files files;  // name and bytes, in import order
        Names flights;
        Names already_loaded;
        std::optional<DeviceProfile> chosen = std::nullopt;
    };
    // The case "twice in one import" adds a line end to this text. The bare text is stored by an
    // earlier case, and n1.csv would then be found loaded already.
    const std::string fresh = other_readings(a);
    const Case cases[] = {
        {"the same logs under other names", {{"x.csv", a}, {"y.csv", big}}, {}, {"x.csv", "y.csv"}},
        {"the same log with a profile chosen", {{"a.csv", a}}, {}, {"a.csv"}, ga2_profile()},
        {"as long, one reading other", {{"a.csv", other_readings(a)}}, {"a.csv"}, {}},
        {"as long, other only past the start", {{"big.csv", big_other_end}}, {"big.csv"}, {}},
        {"twice in one import", {{"n1.csv", fresh + "\n"}, {"n2.csv", fresh + "\n"}}, {"n1.csv"}, {"n2.csv"}},
    };
    // The cases share one survey and build on each other, so their order matters. This counts the
    // flights it should hold, beginning with the two imported above.
    std::size_t listed = 2;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<fs::path> logs;
        for (const auto& [name, bytes] : c.files) {
            // A folder for each case, because the same file names come back with other bytes.
            logs.push_back(dir_ / ("case" + std::to_string(i)) / name);
            write(logs.back(), bytes);
        }
        auto report = import::import(*store_, survey_, logs, {}, c.chosen, {});
        ASSERT_THAT(report, IsOk());
        Names flights;
        for (const auto& f : report->flights) flights.push_back(f.first);
        EXPECT_EQ(flights, c.flights);
        EXPECT_EQ(report->already_loaded, c.already_loaded);
        listed += c.flights.size();
        EXPECT_EQ(stored_survey().flights.size(), listed);
    }

    // A flight whose stored log is gone holds no bytes to compare: the log is taken anew.
    fs::remove(survey_dir() / "raw" / "a.csv");
    auto again = import::import(*store_, survey_, {dir_ / "card" / "a.csv"}, {}, std::nullopt, {});
    ASSERT_THAT(again, IsOk());
    EXPECT_EQ(again->flights.size(), 1u);
    EXPECT_TRUE(again->already_loaded.empty());
}

// An empty log or one that cannot be opened has no layout to map: it is named with the
// reason among the failed ones, whatever profile was chosen, and nothing is stored.
TEST_F(ImportTest, EmptyAndUnreadableLogsAreNamedWithTheReason) {
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"empty.csv", "", true, "empty.csv: Файл пуст."},
        {"blank.txt", "\n  \r\n\t\n", true, "blank.txt: Файл пуст."},
    };
#ifdef __linux__
    // The bytes are those of a good log, so the closed permissions are the only reason it can
    // fail.
    cases.push_back({"closed.csv", slurp(kData / "card" / "FLIGHT1.CSV"), false,
                     "closed.csv: Не удалось прочитать файл: Permission denied (os error 13)"});
#endif
    std::vector<fs::path> logs;
    std::vector<std::pair<std::string, std::string>> failed;
    for (const auto& c : cases) {
        logs.push_back(dir_ / "card" / c.name);
        write(logs.back(), c.bytes);
        // Has to come after the write, which could not open a closed file.
        if (!c.readable) fs::permissions(logs.back(), fs::perms::none);
        failed.emplace_back(c.name, c.reason);
    }
#ifdef __linux__
    // Stays in force until the test ends, so it covers the imports below. Without it a run as root
    // would read closed.csv and import it as a flight.
    PermissionsHold hold;
    ASSERT_TRUE(hold.held());
#endif
    // No profile, a mapped one and the built-in one go through the same checks. No flight is
    // stored in any round, so one round does not affect the next.
    for (const auto& chosen :
         {std::optional<DeviceProfile>(), std::optional(ga2_profile()), std::optional(DeviceProfile::blv_ch4_400())}) {
        SCOPED_TRACE(chosen ? chosen->id : "no profile");
        Recorder progress;
        auto report = import::import(*store_, survey_, logs, {}, chosen, progress.callback(), {ga2_profile()});
        ASSERT_THAT(report, IsOk());
        EXPECT_EQ(report->failed, failed);
        EXPECT_TRUE(report->unknown.empty());
        EXPECT_TRUE(report->flights.empty());
        // Failed files count as done: the closing call reaches the number of logs.
        EXPECT_EQ(progress.calls.back(), (Call{logs.size(), logs.size(), ""}));
    }
    EXPECT_TRUE(stored_survey().flights.empty());
    EXPECT_TRUE(names_in(survey_dir() / "raw").empty());
}

// A log of a layout the user mapped once is read with that layout on every later card.
TEST_F(ImportTest, SavedLayoutsReadTheLogsNoProfileWasChosenFor) {
    const DeviceProfile ga2 = ga2_profile();
    DeviceProfile commas = ga2;  // the same columns cut at commas, saved later
    commas.id = "csv-1750900000000";
    commas.name = "ГА-2 с запятыми";
    // Only the delimiter changes. The fixture log is cut at semicolons, so this layout cannot read
    // it.
    std::get<gas_core::Format::Csv>(commas.format.value).mapping.delimiter = U',';
    DeviceProfile shifted = ga2;  // the same layout saved again later, with another clock
    shifted.id = "csv-1750950000000";
    shifted.utc_offset_minutes = 240;
    // The layouts are given in the order saved and come back with the last one first. The built-in
    // profile is left out.
    EXPECT_EQ(import::layouts_to_try({ga2, DeviceProfile::blv_ch4_400(), commas}),
              (std::vector<DeviceProfile>{commas, ga2}));

    const std::string ga2_log = slurp(kData / "mapped" / "ga2-log.txt");
    // A start that reads and a tail that mostly does not: only the start is tried.
    std::string bad_tail = ga2_log;
    // Fills the part used for the trial, and more, with readable rows, so the layout is accepted
    // and the trouble shows only in the full reading.
    while (bad_tail.size() < 2 * gas_core::devices::kLayoutTrialBytes)
        bad_tail += "25.06.2026 09:30:20;55,84;37,64;16,5\n";
    // The log then counts as failed, with the reason that most rows cannot be read. That needs
    // these 2000 rows to outnumber the good ones; if kLayoutTrialBytes grows much, their number
    // has to grow too.
    for (int i = 0; i < 2000; ++i) bad_tail += "x;y;z;w\n";
    write(dir_ / "card" / "a-ga2.txt", ga2_log);
    write(dir_ / "card" / "b-blv.csv", slurp(kData / "card" / "FLIGHT1.CSV"));
    write(dir_ / "card" / "c-notes.txt", slurp(kData / "card" / "notes.txt"));
    write(dir_ / "card" / "d-bad-tail.txt", bad_tail);
    std::string bad_start = ga2_log;
    // Puts a row whose time has no seconds before the first reading. The layout is then not taken
    // at the trial, so the log ends up among the unknown ones and not the failed ones.
    bad_start.insert(bad_start.find("25.06.2026"), "25.06.2026 9:30;55,80;37,60;12,5\n");
    write(dir_ / "card" / "e-bad-start.txt", bad_start);
    auto found = import::collect(dir_ / "card");
    ASSERT_TRUE(found);

    auto report = import::import(*store_, survey_, found->logs, {}, std::nullopt, {},
                                 import::layouts_to_try({ga2, commas, shifted}));
    ASSERT_THAT(report, IsOk());
    EXPECT_EQ(report->flights,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"a-ga2.txt", 5}, {"b-blv.csv", 7}}));
    ASSERT_EQ(report->failed.size(), 1u);
    EXPECT_EQ(report->failed[0].first, "d-bad-tail.txt");
    EXPECT_TRUE(report->failed[0].second.starts_with("d-bad-tail.txt: Большая часть строк не читается"))
        << report->failed[0].second;
    EXPECT_EQ(report->unknown, (std::vector<std::string>{(dir_ / "card" / "c-notes.txt").string(),
                                                         (dir_ / "card" / "e-bad-start.txt").string()}));
    // The newest layout that reads the log, not the first saved; a BLV export stays one.
    std::map<std::string, DeviceProfile> profiles;
    for (const auto& f : survey_.flights) profiles.emplace(f.stored, f.profile);
    // ga2 reads this log just as well; the profile with the clock of 240 minutes shows that the
    // later layout was tried first.
    EXPECT_EQ(profiles.at("a-ga2.txt"), shifted);
    EXPECT_EQ(profiles.at("b-blv.csv"), DeviceProfile::blv_ch4_400());

    // A chosen profile is taken as it is, and no saved layout is tried.
    std::string ga2_other = ga2_log;
    // One digit is changed so that the log is not taken for one already loaded, in which case no
    // profile would be tried.
    ga2_other.replace(ga2_other.rfind("16,5"), 4, "17,5");
    write(dir_ / "other" / "a-ga2.txt", ga2_other);
    // The saved ga2 layout would read this log, but the chosen one cuts at commas and gets no
    // reading. The failure shows that there is no falling back.
    auto chosen = import::import(*store_, survey_, {dir_ / "other" / "a-ga2.txt"}, {}, commas, {}, {ga2});
    ASSERT_THAT(chosen, IsOk());
    EXPECT_TRUE(chosen->flights.empty());
    ASSERT_EQ(chosen->failed.size(), 1u);
    EXPECT_TRUE(
        chosen->failed[0].second.starts_with("a-ga2.txt: По этому сопоставлению не прочиталось ни одного измерения."))
        << chosen->failed[0].second;
}

TEST_F(ImportTest, FlightsStayOrderedByTheirEarliestReading) {
    // A flight whose log is gone sorts first; the logs come in later-first.
    survey_.flights.push_back(gas_core::store::FlightFile{"gone.csv", "", DeviceProfile::blv_ch4_400()});
    auto report = import::import(*store_, survey_,
                                 {kData / "card" / "sub" / "flight2.csv", kData / "card" / "FLIGHT1.CSV",
                                  kData / "card" / "sub" / "flight2.csv.missing"},
                                 {}, DeviceProfile::blv_ch4_400(), {});
    ASSERT_THAT(report, IsOk());
    // The third path does not exist. It is named as failed and does not disturb the other two.
    ASSERT_EQ(report->failed.size(), 1u);
    std::vector<std::string> stored;
    for (const auto& f : stored_survey().flights) stored.push_back(f.stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"gone.csv", "FLIGHT1.CSV", "flight2.csv"}));
    // A later import in a new run orders the new flight among them the same way.
    write(dir_ / "second" / "flight2.csv", other_readings(slurp(kData / "card" / "sub" / "flight2.csv")));
    report = import::import(*store_, survey_, {dir_ / "second" / "flight2.csv"}, {}, std::nullopt, {});
    ASSERT_THAT(report, IsOk());
    EXPECT_EQ(report->flights.size(), 1u);
    stored.clear();
    for (const auto& f : survey_.flights) stored.push_back(f.stored);
    // Only a reading was changed, so both logs start at the same time. The later import stands
    // behind the earlier one.
    EXPECT_EQ(stored, (std::vector<std::string>{"gone.csv", "FLIGHT1.CSV", "flight2.csv", "flight2-2.csv"}));
}

TEST_F(ImportTest, CopiesNeverTakeTheNameOfAnotherStoredFile) {
    // A log whose name is another's temporary name, and a read-only original.
    const std::string first = slurp(kData / "card" / "FLIGHT1.CSV");
    const std::string second = slurp(kData / "card" / "sub" / "flight2.csv");
    write(dir_ / "in" / "a.csv.tmp", first);
    write(dir_ / "in" / "a.csv", second);
    fs::permissions(dir_ / "in" / "a.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto report =
        import::import(*store_, survey_, {dir_ / "in" / "a.csv.tmp", dir_ / "in" / "a.csv"}, {}, std::nullopt, {});
    ASSERT_THAT(report, IsOk());
    EXPECT_EQ(report->flights.size(), 2u);
    const fs::path raw = survey_dir() / "raw";
    EXPECT_EQ(names_in(raw), (std::vector<std::string>{"a.csv", "a.csv.tmp"}));
    EXPECT_EQ(slurp(raw / "a.csv.tmp"), first);
    EXPECT_EQ(slurp(raw / "a.csv"), second);
    // The copy can be written by its owner although the original is read-only, so the original's
    // mode is not carried over.
    EXPECT_NE(fs::status(raw / "a.csv").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ImportTest, PhotosIntoASurveyWithoutFlightsAreAllOutside) {
    Recorder progress;
    auto report = import::import(*store_, survey_, {}, {kData / "card" / "sub" / "DJI_20260625110030_0001.JPG"},
                                 std::nullopt, progress.callback());
    ASSERT_THAT(report, IsOk());
    // With no flight there is no span of time for a photo to fall into. It is counted as outside
    // and not as failed, and no copy is made.
    EXPECT_EQ(report->photos_outside, 1u);
    EXPECT_EQ(report->photos_added, 0u);
    EXPECT_EQ(progress.calls, (std::vector<Call>{{0, 1, "DJI_20260625110030_0001.JPG"}, {1, 1, ""}}));
    EXPECT_EQ(stored_survey(), survey_);
    EXPECT_TRUE(survey_.photos.empty());
    EXPECT_TRUE(names_in(survey_dir() / "photos").empty());
}

TEST_F(ImportTest, AnUnknownLogIsListedAndNothingIsStored) {
    Recorder progress;
    const fs::path notes = kData / "card" / "notes.txt";
    auto report = import::import(*store_, survey_, {notes}, {}, std::nullopt, progress.callback());
    ASSERT_THAT(report, IsOk());
    // The whole path is given, so the same file can be handed to import again once a layout for it
    // exists.
    EXPECT_EQ(report->unknown, (std::vector<std::string>{notes.string()}));
    EXPECT_TRUE(report->flights.empty());
    EXPECT_EQ(progress.calls, (std::vector<Call>{{0, 1, "notes.txt"}, {1, 1, ""}}));
    EXPECT_TRUE(names_in(survey_dir() / "raw").empty());
}

TEST_F(ImportTest, APhotoThatVanishedIsListedAndTheRestImported) {
    // The second photo vanishes between collecting and importing.
    const fs::path good = kData / "card" / "sub" / "DJI_20260625110030_0001.JPG";
    const fs::path gone = dir_ / "DJI_20260625110040_0009.JPG";
    Recorder progress;
    // The missing photo comes first, so the one added after it proves that the import went on.
    auto report = import::import(*store_, survey_, {kData / "card" / "FLIGHT1.CSV"}, {gone, good}, std::nullopt,
                                 progress.callback());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->failed,
              (std::vector<std::pair<std::string, std::string>>{
                  {"DJI_20260625110040_0009.JPG",
                   "DJI_20260625110040_0009.JPG: Не удалось прочитать файл: No such file or directory (os error 2)"}}));
    EXPECT_EQ(report->photos_added, 1u);
    EXPECT_EQ(progress.calls.back(), (Call{3, 3, ""}));
    EXPECT_EQ(stored_survey().photos, (std::vector<std::string>{"DJI_20260625110030_0001.JPG"}));
}

TEST_F(ImportTest, APhotoFolderThatCannotBeWrittenEndsTheImportAndKeepsTheFlights) {
    // A plain file takes the place of the folder, so the folder cannot be created. This works for
    // root too, which permissions would not stop.
    write(survey_dir() / "photos", "not a folder");
    Recorder progress;
    auto report =
        import::import(*store_, survey_, {kData / "card" / "FLIGHT1.CSV"},
                       {kData / "card" / "sub" / "DJI_20260625110030_0001.JPG"}, std::nullopt, progress.callback());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, StoreError::Kind::Io);
    // The log is announced at 0 and the photo at 1, and then the import ends.
    EXPECT_EQ(progress.calls.size(), 2u);  // no closing call
    const Survey on_disk = stored_survey();
    // The flight is saved before the photos are begun, so their failure does not take it back.
    EXPECT_EQ(on_disk.flights.size(), 1u);
    EXPECT_TRUE(on_disk.photos.empty());
}

TEST_F(ImportTest, ACopyCutShortIsNeverSeenUnderThePhotoName) {
    // The photo needs a flight to belong to; without one it would count as outside and never be
    // copied.
    ASSERT_TRUE(import::import(*store_, survey_, {kData / "card" / "FLIGHT1.CSV"}, {}, std::nullopt, {}));
    const fs::path photo = kData / "card" / "sub" / "DJI_20260625110030_0001.JPG";
    // A switch for the whole process. It is turned off right after the import and before the
    // ASSERT, which could leave the test and let later tests fail with it still on.
    gas_core::files::fail_before_rename_for_testing(true);
    auto cut = import::import(*store_, survey_, {}, {photo}, std::nullopt, {});
    gas_core::files::fail_before_rename_for_testing(false);
    ASSERT_FALSE(cut);
    const auto leftover = gas_core::files::copy_temp_path_for(survey_dir() / "photos" / "DJI_20260625110030_0001.JPG");
    // What was copied lies under the temporary name only, so the photo's own name never stands for
    // half a file.
    EXPECT_EQ(names_in(survey_dir() / "photos"), (std::vector<std::string>{leftover.filename().string()}));
    EXPECT_TRUE(stored_survey().photos.empty());

    // Starts again from what is on disk, as a new run of the program would.
    survey_ = stored_survey();
    auto again = import::import(*store_, survey_, {}, {photo}, std::nullopt, {});
    ASSERT_THAT(again, IsOk());
    EXPECT_EQ(again->photos_added, 1u);
    // The leftover is gone as well: only the finished photo remains.
    EXPECT_EQ(names_in(survey_dir() / "photos"), (std::vector<std::string>{"DJI_20260625110030_0001.JPG"}));
}

TEST_F(ImportTest, AStoreFailureWhileAddingALogEndsTheImport) {
    // The survey's "raw" folder cannot be created: a file stands in its place.
    write(survey_dir() / "raw", "not a folder");
    Recorder progress;
    auto report =
        import::import(*store_, survey_, {kData / "card" / "FLIGHT1.CSV", kData / "card" / "sub" / "flight2.csv"}, {},
                       std::nullopt, progress.callback());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, StoreError::Kind::Io);
    // The import stops at the first log. The second one is never announced, because a store that
    // cannot be written would fail for it too.
    EXPECT_EQ(progress.calls, (std::vector<Call>{{0, 2, "FLIGHT1.CSV"}}));
    EXPECT_TRUE(stored_survey().flights.empty());
}

TEST_F(ImportTest, ABadPhotoClockEndsTheImportAndThePlacing) {
    DeviceProfile odd = DeviceProfile::blv_ch4_400();
    // 1440 minutes are a full day, which is refused as an offset from UTC.
    odd.utc_offset_minutes = 1440;
    survey_.flights.push_back(gas_core::store::FlightFile{"gone.csv", "", odd});
    Recorder progress;
    auto report = import::import(*store_, survey_, {}, {kData / "card" / "sub" / "DJI_20260625110030_0001.JPG"},
                                 std::nullopt, progress.callback());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), StoreError::invalid("Неверный часовой пояс прибора: 1440 мин."));
    // The clock is checked before any file is touched, so there is not even a first call.
    EXPECT_TRUE(progress.calls.empty());
}

TEST(ImportReport, CompactJsonWithPairsAsArrays) {
    gas_core::ImportReport r;
    r.flights = {{"a.csv", 12}};
    r.failed = {{"b.csv", "b.csv: Файл пуст."}};
    r.unknown = {"/card/c.txt"};
    r.photos_added = 3;
    r.photos_outside = 1;
    r.photos_duplicate = 2;
    r.warnings = {"a.csv: w"};
    r.already_loaded = {"d.csv"};
    // Fixes the exact text: the order of the keys, a pair as an array of two, and no blanks.
    EXPECT_EQ(
        gj::write_compact(gj::to_json(r)),
        R"({"flights":[["a.csv",12]],"failed":[["b.csv","b.csv: Файл пуст."]],"unknown":["/card/c.txt"],)"
        R"("photos_added":3,"photos_outside":1,"photos_duplicate":2,"warnings":["a.csv: w"],"already_loaded":["d.csv"]})");
    // Empty lists and zero counts are written out too, so a reader finds the same keys in each
    // report.
    EXPECT_EQ(
        gj::write_compact(gj::to_json(gas_core::ImportReport{})),
        R"({"flights":[],"failed":[],"unknown":[],"photos_added":0,"photos_outside":0,"photos_duplicate":0,"warnings":[],)"
        R"("already_loaded":[]})");
}

// ---- hostile cards -------------------------------------------------------------------------

// A root-only folder inside the card (every ext-formatted card has "lost+found") fails the
// collection naming that folder, not the card. Root reads every folder, so the walk runs in
// a child that has given up root.
TEST_F(ImportTest, AnUnreadableFolderInsideTheCardIsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and user ids: a Windows folder is closed by its access list";
#else
    const fs::path card = dir_ / "card";
    write(card / "a.csv", "x");
    fs::create_directories(card / "lost+found");
    fs::permissions(card / "lost+found", fs::perms::owner_all);
    // The child that gives up root has to pass through the test folder to reach the card.
    // "lost+found" alone stays closed to it.
    fs::permissions(dir_, fs::perms::all);
    // Without root the user owns the folder and can read it, so there would be nothing to observe.
    if (::geteuid() != 0 && ::access((card / "lost+found").c_str(), R_OK) == 0)
        GTEST_SKIP() << "the folder stays readable";
    // The group is given up first, because setgid needs the rights that setuid takes away. The
    // child leaves through _Exit, which runs no destructors, so it does not clean up the parent's
    // folder. Code 2 means that root could not be given up, and 1 a wrong answer, whose text goes
    // to stderr.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
            auto found = import::collect(card);
            const bool named = !found && found.error().folder == card / "lost+found" &&
                               found.error().text == "Permission denied (os error 13)";
            if (!named) std::fprintf(stderr, "%s", found ? "collected" : found.error().text.c_str());
            std::_Exit(named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// Pipes, devices and links to them among the logs and photos are named in `failed` and never
// opened; the rest of the card is imported.
TEST_F(ImportTest, FilesThatAreNoRegularFilesAreListedAndTheRestImported) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe in the file system is a POSIX object with no Windows counterpart";
#else
    const fs::path card = dir_ / "card";
    fs::create_directories(card);
    fs::copy_file(kData / "card" / "FLIGHT1.CSV", card / "FLIGHT1.CSV");
    fs::copy_file(kData / "card" / "sub" / "DJI_20260625110030_0001.JPG", card / "DJI_20260625110030_0001.JPG");
    // Opening a pipe that nobody writes to would block, and /dev/zero below never ends. If import
    // opened either, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((card / "pipe.csv").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", card / "zero.csv");
    fs::create_symlink("/dev/null", card / "DJI_20260625110031_0002.JPG");
    auto found = import::collect(card);
    ASSERT_TRUE(found);
    auto report = import::import(*store_, survey_, found->logs, found->photos, std::nullopt, {});
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->flights.size(), 1u);
    EXPECT_EQ(report->photos_added, 1u);
    using Failed = std::vector<std::pair<std::string, std::string>>;
    // The failures follow the order of the work, logs before photos, and the text tells a pipe
    // from a device, also behind a link.
    EXPECT_EQ(report->failed,
              (Failed{{"pipe.csv", "pipe.csv: Не удалось прочитать файл: это именованный канал, а не файл"},
                      {"zero.csv", "zero.csv: Не удалось прочитать файл: это устройство, а не файл"},
                      {"DJI_20260625110031_0002.JPG",
                       "DJI_20260625110031_0002.JPG: Не удалось прочитать файл: это устройство, а не файл"}}));
    EXPECT_EQ(names_in(survey_dir() / "photos"), (std::vector<std::string>{"DJI_20260625110030_0001.JPG"}));
#endif
}

// Names of 255 bytes (the longest a card holds), and names whose invalid bytes grow past
// that as replacement characters, are stored under shortened names keeping the extension.
TEST_F(ImportTest, NamesTooLongToStoreAreShortenedKeepingTheExtension) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows name is UTF-16 and cannot hold the bytes that are not UTF-8 this test is about";
#endif
    // 251 letters and the 4 bytes of ".csv" make exactly 255, which leaves no room for a counter
    // or a temporary ending.
    const std::string longest = std::string(251, 'a') + ".csv";
    // Each invalid byte becomes a replacement character of three bytes in UTF-8: 200 bytes grow to
    // 600, and 604 with the extension.
    const std::string invalid = std::string(200, '\xFF') + ".csv";  // 600 bytes as text
    write(dir_ / longest, slurp(kData / "card" / "FLIGHT1.CSV"));
    write(dir_ / invalid, slurp(kData / "card" / "sub" / "flight2.csv"));
    auto first = import::import(*store_, survey_, {dir_ / longest, dir_ / invalid}, {}, std::nullopt, {});
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->flights.size(), 2u);
    EXPECT_TRUE(first->failed.empty());
    // Another log of that name: the free names get their counters within the limit.
    write(dir_ / "second" / longest, other_readings(slurp(dir_ / longest)));
    auto again = import::import(*store_, survey_, {dir_ / "second" / longest}, {}, std::nullopt, {});
    ASSERT_TRUE(again) << again.error().message();
    for (const auto& f : stored_survey().flights) {
        EXPECT_LE(f.stored.size(), 255u);
        EXPECT_TRUE(f.stored.ends_with(".csv")) << f.stored;
        // The first four bytes are enough to show that the stored name leads to a readable log; a
        // missing file would give the "<unreadable>" marker instead.
        EXPECT_EQ(slurp(survey_dir() / "raw" / f.stored).substr(0, 4), slurp(dir_ / longest).substr(0, 4));
    }
    EXPECT_EQ(stored_survey().flights.size(), 3u);
}

namespace {
#ifdef _WIN32
// No signals there: the process ends at once, as in a crash, without unwinding or flushing.
void die_after_publish(const fs::path&) { std::_Exit(9); }
#else
// SIGKILL cannot be caught, so no destructor runs and no buffer is flushed, as in a real crash.
void die_after_publish(const fs::path&) { std::raise(SIGKILL); }
#endif
}  // namespace

// A crash between a log's rename into "raw" and the save of the survey leaves a copy that no
// flight lists; the next import of the same log takes that copy instead of a second one.
TEST_F(ImportTest, ALogCopiedJustBeforeACrashIsTakenByTheNextImport) {
#ifdef _WIN32
    GTEST_SKIP() << "a death test there runs in a new process whose fixture folder is another one";
#endif
    const fs::path log = kData / "card" / "FLIGHT1.CSV";
#ifdef _WIN32
    const auto killed = ::testing::ExitedWithCode(9);
#else
    const auto killed = ::testing::KilledBySignal(SIGKILL);
#endif
    // The import runs in a child process, where the hook ends it right after the copy gets its
    // final name. The hook is therefore never set in the test process. Reaching _Exit(0) would
    // mean that the hook did not run, and the expected signal would be missing.
    EXPECT_EXIT(
        {
            gas_core::files::set_published_hook_for_testing(die_after_publish);
            (void)import::import(*store_, survey_, {log}, {}, std::nullopt, {});
            std::_Exit(0);
        },
        killed, "");
    // Parent and child share the folder on disk, so the child's copy is visible here, while the
    // saved survey knows nothing of it.
    EXPECT_EQ(names_in(survey_dir() / "raw"), (std::vector<std::string>{"FLIGHT1.CSV"}));
    EXPECT_TRUE(stored_survey().flights.empty());

    survey_ = stored_survey();
    auto again = import::import(*store_, survey_, {log}, {}, std::nullopt, {});
    ASSERT_TRUE(again) << again.error().message();
    // Still one file: a second copy would have had to take another name, such as one with a
    // counter.
    EXPECT_EQ(names_in(survey_dir() / "raw"), (std::vector<std::string>{"FLIGHT1.CSV"}));
    ASSERT_EQ(stored_survey().flights.size(), 1u);
    EXPECT_EQ(stored_survey().flights[0].stored, "FLIGHT1.CSV");
    // A later import of the same log finds it loaded.
    auto third = import::import(*store_, survey_, {log}, {}, std::nullopt, {});
    ASSERT_TRUE(third) << third.error().message();
    EXPECT_EQ(third->already_loaded, (std::vector<std::string>{"FLIGHT1.CSV"}));
    EXPECT_EQ(names_in(survey_dir() / "raw"), (std::vector<std::string>{"FLIGHT1.CSV"}));
    EXPECT_EQ(stored_survey().flights.size(), 1u);
}

// A full disk ends the import with the system's own words, and what was stored stays.
TEST_F(ImportTest, AFullDiskSaysSo) {
#ifdef _WIN32
    GTEST_SKIP() << "a small full disk is made by mounting a tmpfs, which Windows has not";
#else
    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    // Mounting needs root, so without it the test is skipped. The size is 64 KiB.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }
    // A store of its own on the small disk; the fixture's store lies elsewhere and would not run
    // out of space.
    auto store = Store::open(small / "store");
    auto site = store->create_object("Объект");
    auto survey = store->create_survey(site->id, gas_core::Date{2026, 6, 25}, "", {});
    std::string big = slurp(kData / "card" / "FLIGHT1.CSV");
    while (big.size() < (128u << 10)) big += big.substr(big.find('\n') + 1);
    // The log has at least 128 << 10 = 131072 bytes, twice what the disk can hold. It is written
    // outside that disk, so only the copy into the store can fail.
    write(dir_ / "big.csv", big);
    auto report = import::import(*store, *survey, {dir_ / "big.csv"}, {}, std::nullopt, {});
    // Read before the unmount, which takes the store's files away. The ASSERTs come after the
    // unmount, so a failing one cannot leave the disk mounted.
    const auto listed = store->survey(site->id, survey->id);
    ::umount(small.c_str());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().message(), "Ошибка доступа к хранилищу: No space left on device (os error 28)");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->flights.empty());
#endif
}
