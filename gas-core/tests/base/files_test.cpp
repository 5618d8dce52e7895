// The file layer against files a hostile user can point at: pipes, devices, sockets,
// folders, names with a NUL character, names of 255 bytes, a full disk.

#include <gas_core/base/files.hpp>

#include "base/files_internal.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace gas_core;

namespace {

// The error text of a failed result, "" for a success.
template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string() : r.error().message();
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("gas-files-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path put(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

// Every outside read refuses what is not a regular file, at once and without reading.
TEST_F(FilesTest, RefusesWhatIsNoRegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes in the file system, Unix sockets and /dev are POSIX objects with no Windows counterpart";
#else
    const fs::path fifo = dir_ / "log.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = dir_ / "s.csv";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const fs::path link_to_zero = dir_ / "photo.jpg";
    fs::create_symlink("/dev/zero", link_to_zero);

    const struct {
        fs::path path;
        std::string text;
    } cases[] = {
        {fifo, "это именованный канал, а не файл"},
        {"/dev/zero", "это устройство, а не файл"},
        {link_to_zero, "это устройство, а не файл"},
        {socket_path, "это сокет, а не файл"},
        {dir_, "это папка, а не файл"},
        {fs::path(std::string("a.csv\0b.txt", 11)), "в пути есть нулевой символ"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(files::refusal(c.path), c.text);
        EXPECT_EQ(error_of(files::read_file(c.path)), c.text);
        EXPECT_EQ(error_of(files::read_head(c.path, 4096)), c.text);
        EXPECT_EQ(error_of(files::copy_safely(c.path, dir_ / "copy")), c.text);
        EXPECT_FALSE(fs::exists(dir_ / "copy"));
    }
    // Nothing waited for a writer or read an endless device.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(s);
#endif
}

TEST_F(FilesTest, ReadsRegularFilesUpToTheirSizeAtOpen) {
    const fs::path p = put("log.csv", "time,data\n1,2\n");
    EXPECT_EQ(files::refusal(p), std::nullopt);
    EXPECT_EQ(files::read_file(p).value_or("?"), "time,data\n1,2\n");
    EXPECT_EQ(files::read_head(p, 4).value_or("?"), "time");
    EXPECT_EQ(files::read_file(put("empty.csv", "")).value_or("?"), "");
    EXPECT_NE(error_of(files::read_file(dir_ / "missing.csv")).find("(os error 2)"), std::string::npos);

    // What is appended after the open is not read: the size at open is the cap.
    auto file = files::InputFile::open(p);
    ASSERT_TRUE(file);
    std::ofstream(p, std::ios::binary | std::ios::app) << std::string(1 << 20, 'x');
    EXPECT_EQ(file->read_rest().value_or("?"), "time,data\n1,2\n");
    char byte;
    EXPECT_EQ(file->read(&byte, 1).value_or(9), 0u);
}

// A file system that reports a size of 0 for a file with contents (as /proc does) is not
// read to its end: 0 is the cap.
TEST_F(FilesTest, ASizeOfZeroIsACapOfZero) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc here";
    EXPECT_EQ(files::read_file("/proc/self/status").value_or("?"), "");
}

TEST_F(FilesTest, TemporaryNamesStayShortWhateverTheTarget) {
    const std::string long_name = std::string(251, 'a') + ".csv";  // 255 bytes, the longest name
    const fs::path target = dir_ / long_name;
    const fs::path temp = files::copy_temp_path_for(target);
    EXPECT_EQ(temp.parent_path(), dir_);
    // A dot, 16 digits, "-", the writer's tag and ".tmp", whatever the target's length.
    EXPECT_EQ(temp.filename().native().size(), 22u + files::writer_tag().size());
    EXPECT_EQ(files::copy_temp_path_for(dir_ / "b.csv").filename().native().size(), temp.filename().native().size());
    EXPECT_EQ(temp.filename().native().front(), '.');
    EXPECT_NE(files::copy_temp_path_for(dir_ / "b.csv"), files::copy_temp_path_for(dir_ / "a.csv"));

    const fs::path source = put("source.csv", "bytes");
    ASSERT_TRUE(files::copy_safely(source, target));
    EXPECT_EQ(files::read_file(target).value_or("?"), "bytes");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(FilesTest, ABatchPublishesOnlyOnCommitAndCleansUpOtherwise) {
    const fs::path a = put("a.jpg", "A"), b = put("b.jpg", "B");
    const fs::path out = dir_ / "out";
    {
        files::CopyBatch batch;
        ASSERT_TRUE(batch.stage(a, out / "a.jpg"));
        ASSERT_TRUE(batch.stage_bytes("log bytes", out / "log.csv"));
        EXPECT_EQ(batch.staged(), 2u);
        EXPECT_EQ(batch.staged_bytes(), 10u);
        EXPECT_FALSE(fs::exists(out / "a.jpg"));
        EXPECT_FALSE(fs::exists(out / "log.csv"));
        ASSERT_TRUE(batch.commit());
        EXPECT_EQ(batch.staged(), 0u);
        ASSERT_TRUE(batch.stage(b, out / "b.jpg"));
    }  // not committed: dropped
    EXPECT_EQ(files::read_file(out / "a.jpg").value_or("?"), "A");
    EXPECT_EQ(files::read_file(out / "log.csv").value_or("?"), "log bytes");
    EXPECT_FALSE(fs::exists(out / "b.jpg"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary file left

    // A leftover of a crash under the temporary name, even a read-only one, is replaced.
    const fs::path leftover = files::copy_temp_path_for(out / "c.jpg");
    std::ofstream(leftover) << "half";
    fs::permissions(leftover, fs::perms::owner_read);
    ASSERT_TRUE(files::copy_safely(b, out / "c.jpg"));
    EXPECT_EQ(files::read_file(out / "c.jpg").value_or("?"), "B");
}

// A full disk says so, as the system does, and leaves no partial copy behind.
TEST_F(FilesTest, AFullDiskKeepsTheSystemsError) {
#ifdef _WIN32
    GTEST_SKIP() << "a small full disk is made by mounting a tmpfs, which Windows has not";
#else
    const fs::path mnt = dir_ / "small";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }
    const fs::path big = put("big.jpg", std::string(1 << 20, 'x'));
    const auto copied = files::copy_safely(big, mnt / "big.jpg");
    files::CopyBatch batch;
    const auto staged = batch.stage_bytes(std::string(1 << 20, 'y'), mnt / "log.csv");
    // A safe write that runs out of room removes its temporary file, as an unflushed one does.
    const auto written = files::write_safely(mnt / "survey.json", std::string(1 << 20, 'z'));
    const auto unflushed = files::write_unflushed(mnt / "notes.txt", std::string(1 << 20, 'n'));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(mnt)) ++entries;
    ::umount(mnt.c_str());
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message(), "No space left on device (os error 28)");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message(), "No space left on device (os error 28)");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "No space left on device (os error 28)");
    ASSERT_FALSE(unflushed);
    EXPECT_EQ(entries, 0u);
#endif
}

TEST_F(FilesTest, TemporaryNamesBelongToTheirWriter) {
    const fs::path target = dir_ / "survey.json";
    EXPECT_EQ(files::temp_path_for(target), dir_ / ("survey.json." + files::writer_tag() + ".tmp"));
    std::string other_tag;
    fs::path other_temp, other_copy;
    std::thread([&] {
        other_tag = files::writer_tag();
        other_temp = files::temp_path_for(target);
        other_copy = files::copy_temp_path_for(target);
    }).join();
    EXPECT_NE(other_tag, files::writer_tag());
    EXPECT_NE(other_temp, files::temp_path_for(target));
    EXPECT_NE(other_copy, files::copy_temp_path_for(target));
    EXPECT_TRUE(files::is_copy_temp_name(files::copy_temp_path_for(target).filename().string()));
    EXPECT_TRUE(files::is_copy_temp_name(other_copy.filename().string()));

    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {".0123456789abcdef-12-3.tmp", true},
        {".0123456789abcdef-12-3.tmp2", true},  // two targets of one batch whose digits agree
        {".0123456789abcdef.tmp", true},        // without its writer, as older versions named them
        {".0123456789abcdef.tmp17", true},
        {"0123456789abcdef-12-3.tmp", false},  // a store name never starts with a dot
        {".0123456789ABCDEF-12-3.tmp", false},
        {".0123456789abcde-12-3.tmp", false},
        {".0123456789abcdef-12.tmp", false},
        {".0123456789abcdef--3.tmp", false},
        {".0123456789abcdef-12-3.tmpx", false},
        {".0123456789abcdef-12-3.json", false},
        {"survey.json.12-3.tmp", false},
        {".hidden.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(files::is_copy_temp_name(c.name), c.temporary) << c.name;
}

// The identity of a file changes with every write and every replacement, even one that
// keeps its size and sets its modification time back.
TEST_F(FilesTest, FileIdentityFollowsTheVeryFile) {
    const fs::path p = put("log.csv", "0123456789");
    const auto first = files::file_identity(p);
    ASSERT_TRUE(first);
    EXPECT_EQ(files::file_identity(p), first);
    EXPECT_FALSE(files::file_identity(dir_ / "missing.csv"));

    const auto time = fs::last_write_time(p);
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"rewritten in place, its time set back",
         [&] {
             std::ofstream(p, std::ios::binary | std::ios::in) << "9876543210";
             fs::last_write_time(p, time);
         }},
        {"replaced by another file of its size and time",
         [&] {
             const fs::path other = put("other.csv", "abcdefghij");
             fs::last_write_time(other, time);
             fs::rename(other, p);
         }},
        {"touched", [&] { fs::last_write_time(p, time + std::chrono::seconds(1)); }},
    };
    for (const auto& c : changes) {
        const auto before = files::file_identity(p);
        // A change within the clock's tick of the last one still shows (the change time).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.make();
        EXPECT_NE(files::file_identity(p), before) << c.what;
    }
}

// One holder at a time, in this process as between processes; a holder that goes frees it.
TEST_F(FilesTest, FileLockHasOneHolderAtATime) {
    const fs::path path = dir_ / "write.lock";
    auto held = files::FileLock::take(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(held && *held);
    auto second = files::FileLock::take(path, std::chrono::milliseconds(50));
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    bool other_busy = false;
    std::thread([&] {
        auto other = files::FileLock::take(path, std::chrono::milliseconds(0));
        other_busy = other && !*other;
    }).join();
    EXPECT_TRUE(other_busy);
    // A waiter has it as soon as the holder lets go.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held->reset();
    });
    auto waited = files::FileLock::take(path, std::chrono::seconds(60));
    release.join();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(*waited);

    EXPECT_FALSE(files::FileLock::take(dir_ / "missing" / "write.lock", std::chrono::milliseconds(0)));
}

}  // namespace
