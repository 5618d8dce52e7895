/*
 * Reads regular files through a bounded handle, replaces files by way of a temporary sibling and a
 * rename, copies in batches, and locks between processes, on Windows and POSIX alike. Single
 * writes pass through write_replacing. Copies are staged in a CopyBatch: create_temp opens a
 * temporary file, finish_stage queues it, and commit flushes the whole queue before the first
 * rename. Failures travel as text made by system_text, mostly from errno, which therefore has to
 * be read before a cleanup call can change it. Two thread-local test switches alter the publishing
 * steps for the thread that set them.
 */
#include <gas_core/base/files.hpp>

#include "base/files_internal.hpp"

#include <gas_core/base/text.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>
#include <process.h>
#include <share.h>
#else
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gas_core::files {

// Windows paths are UTF-16, so there malformed input is repaired first and a conversion that
// throws gives an empty path. Elsewhere the bytes go in unchanged, because POSIX names need not be
// UTF-8.
std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
    const std::string valid = text::is_valid_utf8(utf8) ? std::string(utf8) : text::utf8_lossy(utf8);
    try {
        return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
    } catch (...) {
        return {};
    }
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

namespace {

#ifdef _WIN32
// The UTF-8 of a UTF-16 name; a lone surrogate becomes U+FFFD, or makes the answer none
// when `exact`.
std::optional<std::string> utf8_of_wide(const std::wstring& wide, bool exact) {
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        // A high surrogate pairs only with a low one directly behind it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and ++i steps over the second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (exact) return std::nullopt;
            c = 0xFFFD;
        }
        text::append_utf8(out, c);
    }
    return out;
}
#endif

}  // namespace

// Answers none rather than an altered name, so text that does come back leads to the same path
// again through path_from_utf8.
std::optional<std::string> path_utf8_exact(const std::filesystem::path& path) {
#ifdef _WIN32
    return utf8_of_wide(path.native(), /*exact=*/true);
#else
    if (!text::is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
#endif
}

// Has an answer for every path, at the price that two different names can give the same text. The
// dereference on Windows holds because utf8_of_wide answers none only when `exact` is set.
std::string path_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // A lone surrogate in a Windows name has no UTF-8 form; it is shown as U+FFFD.
    return *utf8_of_wide(path.native(), /*exact=*/false);
#else
    return text::utf8_lossy(path.native());
#endif
}

namespace {
// Makes write_replacing and commit stop once the temporary files are written, leaving them on
// disk. Being per thread, it does not disturb writers on other threads.
thread_local bool g_fail_before_rename = false;
// Called by commit after each rename that succeeded, before the next one starts; write_replacing
// does not call it.
thread_local void (*g_published_hook)(const std::filesystem::path&) = nullptr;

// Has to run straight after the failing call: a close or remove in between may overwrite errno.
std::error_code last_errno() { return {errno, std::generic_category()}; }

// Writes the whole buffer to the operating system and, with `flush`, then to the disk, so
// that the rename that follows never publishes a file whose blocks are still only in memory.
// A file it made and could not write whole is removed again.
Result<void> write_and_sync(const std::filesystem::path& path, const Pieces& produce, bool flush) {
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"wb");
#else
    FILE* f = std::fopen(path.c_str(), "wb");
#endif
    if (!f) return std::unexpected(system_text(last_errno()));
    bool ok = true;
    std::error_code ec;
    // The producer is not told of a failure and may go on handing over pieces. They are dropped,
    // so the first error is the one reported.
    produce([&](std::string_view bytes) {
        if (!ok || bytes.empty()) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            ok = false;
            ec = last_errno();
        }
    });
    // The C library's buffer goes to the system first, because the flush to disk below covers only
    // what the system already holds.
    if (ok && std::fflush(f) != 0) ok = false, ec = last_errno();
#ifdef _WIN32
    if (ok && flush && _commit(_fileno(f)) != 0) ok = false, ec = last_errno();
#else
    if (ok && flush && ::fsync(fileno(f)) != 0) ok = false, ec = last_errno();
#endif
    // Closed on failure too, so the handle is not leaked; a close error counts only when nothing
    // failed before it.
    if (std::fclose(f) != 0 && ok) ok = false, ec = last_errno();
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::unexpected(system_text(ec));
    }
    return {};
}

}  // namespace

// On Linux, ENOENT reads "No such file or directory (os error 2)".
std::string system_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

namespace {

constexpr std::string_view kNulInPath = "в пути есть нулевой символ";

// c_str() hands the system a string that ends at the first NUL, so "a\0b" would act on the file
// "a". Paths are checked with this before such a call.
bool has_nul(const std::filesystem::path& path) {
    const auto& native = path.native();
    return native.find(std::filesystem::path::value_type(0)) != native.npos;
}

#ifdef _WIN32
using Stat = struct _stat64;
int stat_path(const std::filesystem::path& path, Stat& st) { return ::_wstat64(path.c_str(), &st); }
int stat_handle(int fd, Stat& st) { return ::_fstat64(fd, &st); }
#else
using Stat = struct stat;
// stat follows links, so a link is judged by the file it leads to.
int stat_path(const std::filesystem::path& path, Stat& st) { return ::stat(path.c_str(), &st); }
int stat_handle(int fd, Stat& st) { return ::fstat(fd, &st); }
#endif

// The refusal for a kind of file that is not a regular one, none for a regular file.
std::optional<std::string> kind_refusal(const Stat& st) {
    // The kind is one value within the mode, not a set of independent flags, so it is masked out
    // and compared whole.
    const auto mode = st.st_mode & S_IFMT;
    if (mode == S_IFREG) return std::nullopt;
    if (mode == S_IFDIR) return std::string("это папка, а не файл");
#ifdef S_IFIFO
    if (mode == S_IFIFO) return std::string("это именованный канал, а не файл");
#endif
#ifdef S_IFSOCK
    if (mode == S_IFSOCK) return std::string("это сокет, а не файл");
#endif
    if (mode == S_IFCHR) return std::string("это устройство, а не файл");
#ifdef S_IFBLK
    if (mode == S_IFBLK) return std::string("это устройство, а не файл");
#endif
    return std::string("это не обычный файл");
}

int close_handle(int fd) {
#ifdef _WIN32
    return ::_close(fd);
#else
    return ::close(fd);
#endif
}

// One read of the system, retried when a signal interrupts it.
long long read_some(int fd, char* into, std::size_t n) {
    while (true) {
#ifdef _WIN32
        // _read takes an unsigned count and returns an int; the 1 GiB cap keeps both in range. A
        // caller can therefore get fewer bytes than it asked for.
        const long long got = ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        const long long got = ::read(fd, into, n);
#endif
        // Zero is the end of the file and is returned like a success; errno means something only
        // when `got` is negative.
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Writes all of `bytes`, retrying short writes and interrupted ones; the error is errno's.
bool write_all(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
#ifdef _WIN32
        const long long put = ::_write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        const long long put = ::write(fd, bytes, n);
#endif
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that accepts nothing would keep this loop turning for ever. It sets no errno of
        // its own, so EIO is put there for the caller's message.
        if (put == 0) {
            errno = EIO;
            return false;
        }
        // Of 10 bytes with 4 accepted, the next turn offers the remaining 6 from where the system
        // stopped.
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

int sync_handle(int fd) {
#ifdef _WIN32
    return ::_commit(fd);
#else
    return ::fsync(fd);
#endif
}

}  // namespace

// None means that the path leads to a regular file; a path that cannot be looked at is refused
// with the system's text.
std::optional<std::string> refusal(const std::filesystem::path& path) {
    if (has_nul(path)) return std::string(kNulInPath);
    Stat st{};
    if (stat_path(path, st) != 0) return system_text(last_errno());
    return kind_refusal(st);
}

// The kind is checked twice, by path and then on the open descriptor, since the name may lead to
// something else by the time it is opened. The size comes from the descriptor as well, so it
// belongs to the file that will be read.
Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    // The kind is looked at before the open: opening a named pipe waits for a writer, and
    // opening some devices has effects of its own.
    if (auto refused = refusal(path)) return std::unexpected(std::move(*refused));
#ifdef _WIN32
    int fd = -1;
    // Binary mode matters: text mode would turn CRLF into LF and stop at Ctrl-Z, so the bytes
    // would no longer match the size. _SH_DENYNO lets other programs keep the file open.
    const int err = ::_wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
    // _wsopen_s returns its error code, so errno is not consulted here.
    if (err != 0) return std::unexpected(system_text(std::error_code(err, std::generic_category())));
#else
    // Without blocking, so that a file swapped for a pipe after the look cannot hang us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_text(last_errno()));
#endif
    Stat st{};
    if (stat_handle(fd, st) != 0) {
        // The text is made before the close, which may change errno.
        auto text = system_text(last_errno());
        close_handle(fd);
        return std::unexpected(std::move(text));
    }
    if (auto refused = kind_refusal(st)) {
        close_handle(fd);
        return std::unexpected(std::move(*refused));
    }
#ifndef _WIN32
    // Reads of a regular file never wait; the flag only mattered for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
    // The size is fixed here and bounds the later reads, so bytes appended to the file afterwards
    // are not read.
    return InputFile(fd, st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
}

// The source is left with -1, which its destructor takes as nothing to close, so the descriptor
// has one owner.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), done_(other.done_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test, assigning an object to itself would close the very descriptor it is about
    // to keep.
    if (this != &other) {
        if (handle_ >= 0) close_handle(handle_);
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        done_ = other.done_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ >= 0) close_handle(handle_);
}

// Caps the request at left() and moves done_ by what arrived. The count may be short. Zero means
// that nothing was left, that n was zero, or that the file ended earlier than its size said.
Result<std::size_t> InputFile::read(char* into, std::size_t n) {
    const std::uint64_t want = std::min<std::uint64_t>(n, left());
    if (want == 0) return 0;
    const long long got = read_some(handle_, into, static_cast<std::size_t>(want));
    if (got < 0) return std::unexpected(system_text(last_errno()));
    done_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

// Reads straight into the string's own storage, without filling it with zeros first. The lambda's
// answer becomes the string's length, so a file that shrank gives a shorter string and no error.
Result<std::string> InputFile::read_rest(std::size_t limit) {
    // The minimum is taken in 64 bits and narrowed afterwards, so a file over 4 GiB is not cut
    // wrongly where size_t has 32 bits.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left(), limit));
    std::string out;
    std::string error;
    try {
        out.resize_and_overwrite(n, [&](char* p, std::size_t size) {
            std::size_t at = 0;
            while (at < size) {
                auto got = read(p + at, size - at);
                if (!got) {
                    // The lambda can hand back only a length, so the error leaves through the
                    // captured variable; the bytes read so far are then discarded.
                    error = std::move(got).error().message();
                    break;
                }
                if (*got == 0) break;  // the file shrank since it was opened
                at += *got;
            }
            return at;
        });
    } catch (const std::bad_alloc&) {
        return std::unexpected(system_text(std::make_error_code(std::errc::not_enough_memory)));
    } catch (const std::length_error&) {
        // A size beyond the string's max_size throws length_error instead of bad_alloc; callers
        // see the same out-of-memory text for both.
        return std::unexpected(system_text(std::make_error_code(std::errc::not_enough_memory)));
    }
    if (!error.empty()) return std::unexpected(std::move(error));
    return out;
}

Result<std::string> read_file(const std::filesystem::path& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(std::move(file).error());
    return file->read_rest();
}

// True means that both files were read to the end and agreed. False also covers a file that could
// not be opened or read, so it is no proof of a difference.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec1, ec2;
    const auto size_a = std::filesystem::file_size(a, ec1);
    const auto size_b = std::filesystem::file_size(b, ec2);
    if (ec1 || ec2 || size_a != size_b) return false;
    auto file_a = InputFile::open(a);
    auto file_b = InputFile::open(b);
    if (!file_a || !file_b) return false;
    std::vector<char> piece_a(1 << 20), piece_b(1 << 20);
    while (true) {
        auto got_a = file_a->read(piece_a.data(), piece_a.size());
        if (!got_a) return false;
        std::size_t got_b = 0;
        // Reads can come back short at different places. If the first file gives 1000 bytes and
        // the second 600, another read asks for the missing 400 before the pieces are compared.
        while (got_b < *got_a) {
            auto more = file_b->read(piece_b.data() + got_b, *got_a - got_b);
            if (!more || *more == 0) return false;
            got_b += *more;
        }
        // The first file has ended; the second must have nothing left either, or the two stopped
        // matching in length while being read.
        if (*got_a == 0) return file_b->left() == 0;
        if (std::memcmp(piece_a.data(), piece_b.data(), *got_a) != 0) return false;
    }
}

// A file shorter than `limit` comes back whole.
Result<std::string> read_head(const std::filesystem::path& path, std::size_t limit) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(std::move(file).error());
    return file->read_rest(limit);
}

#if defined(__linux__)
namespace {

// The large pages (2 MiB) wholly inside a block: where they start and how many bytes they
// take, none when there is no whole one.
std::pair<void*, std::size_t> large_pages_within(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down. A block from 3 MiB to 9 MiB gives begin 4 MiB and
    // end 8 MiB: two whole pages, 1 MiB into the block.
    const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    // A small block can round to an end before its begin; without this test the unsigned
    // difference would wrap to a huge size.
    if (end <= begin) return {data, 0};
    // From the block's own pointer, not from the number, so that the compiler still knows
    // what it points into.
    return {static_cast<char*>(data) + (begin - start), end - begin};
}

}  // namespace
#endif

void advise_large_block(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto [begin, size] = large_pages_within(data, bytes);
    // A hint whose result is ignored: when the kernel declines it, the block works on with
    // ordinary pages.
    if (size > 0) ::madvise(begin, size, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Gives memory back to the system while the addresses stay mapped. The caller must be done with
// the contents: in private anonymous memory the released pages read as zeros afterwards. The parts
// before the first and after the last whole large page are kept.
void release_used_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_DONTNEED)
    // In whole large pages, so that a block backed by them is never split.
    const auto [begin, size] = large_pages_within(data, bytes);
    if (size > 0) ::madvise(begin, size, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

// Process id and a thread number, such as "4711-3" for the third thread that asked, so writers
// running at the same time on one machine get different temporary names. The reference is to a
// thread-local string and ends with its thread.
const std::string& writer_tag() {
    static std::atomic<unsigned> threads{0};
#ifdef _WIN32
    const long long pid = ::_getpid();
#else
    const long long pid = ::getpid();
#endif
    thread_local const std::string tag = std::to_string(pid) + "-" + std::to_string(++threads);
    return tag;
}

// The temporary file sits beside its target, so the rename need not cross file systems: "a.txt"
// becomes "a.txt.4711-3.tmp". A thread gets the same name again for the same target, and
// write_and_sync overwrites what is there.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    auto tmp = target;
    tmp += "." + writer_tag() + ".tmp";
    return tmp;
}

namespace {

// Readers of the target find the old contents or the new ones, because the new bytes are complete
// under another name before the rename puts them in place. Missing parent folders are created, and
// they remain if the write fails.
Result<void> write_replacing(const std::filesystem::path& target, const Pieces& produce, bool flush) {
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(system_text(ec));
    }
    const auto tmp = temp_path_for(target);
    // On failure write_and_sync has already removed its own file, so nothing is left to clean up
    // here.
    GAS_TRY(write_and_sync(tmp, produce, flush));
    if (g_fail_before_rename) return std::unexpected(std::string("simulated crash before rename"));
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return std::unexpected(system_text(ec));
    }
    return {};
}

}  // namespace

Result<void> write_safely(const std::filesystem::path& target, std::string_view bytes) {
    return write_safely(target, [&](const std::function<void(std::string_view)>& put) { put(bytes); });
}

Result<void> write_safely(const std::filesystem::path& target, const Pieces& produce) {
    return write_replacing(target, produce, /*flush=*/true);
}

// The rename still hides half-written contents from readers, but without the flush a power loss
// soon afterwards can cost the new contents.
Result<void> write_unflushed(const std::filesystem::path& target, std::string_view bytes) {
    return write_replacing(
        target, [&](const std::function<void(std::string_view)>& put) { put(bytes); },
        /*flush=*/false);
}

// A long target name might leave no room for a suffix, so the digits stand in for it. The result
// looks like ".0123456789abcdef-4711-3.tmp" in the target's folder. is_copy_temp_name recognises
// this shape, so the two have to change together.
std::filesystem::path copy_temp_path_for(const std::filesystem::path& target) {
    // FNV-1a of the name: 16 hexadecimal digits, whatever the name's length.
    std::uint64_t h = 0xcbf29ce484222325ull;
    const std::filesystem::path name_only = target.filename();
    for (auto c : name_only.native()) {
        h ^= static_cast<std::uint64_t>(c);
        h *= 0x100000001b3ull;
    }
    // A dot, 16 digits and the closing NUL take 18 of the 20 characters.
    char digits[20];
    std::snprintf(digits, sizeof digits, ".%016llx", static_cast<unsigned long long>(h));
    return target.parent_path() / (std::string(digits) + "-" + writer_tag() + ".tmp");
}

// Windows reserves these names whatever their case or extension, so the part before the first dot
// is compared without trailing spaces: "NUL.txt" becomes "nul" and "Com1 .log" becomes "com1".
bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 6> plain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string lower = text::ascii_lower(base);
    for (auto p : plain) {
        if (lower == p) return true;
    }
    if (lower.size() >= 4 && (lower.starts_with("com") || lower.starts_with("lpt"))) {
        std::string_view rest = std::string_view(lower).substr(3);
        // One digit exactly: "com1" is a device, while "com10" leaves two characters and is an
        // ordinary name.
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
        // The superscript digits one, two and three count as well.
        if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
    }
    return false;
}

// Accepts a dot, 16 lowercase hexadecimal digits, optionally "-number-number", then ".tmp" with or
// without digits after it. Only the shape is tested, not whether the writer is still running.
bool is_copy_temp_name(std::string_view name) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto is_hex = [&](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); };
    // The digits a batch appends when two of its targets share a temporary name.
    const auto ends_well = [&](std::string_view rest) {
        if (!rest.starts_with(".tmp")) return false;
        rest.remove_prefix(4);
        // True for an empty rest as well, so a plain ".tmp" passes.
        return std::all_of(rest.begin(), rest.end(), is_digit);
    };
    const auto number = [&](std::string_view& rest) {
        std::size_t n = 0;
        while (n < rest.size() && is_digit(rest[n])) ++n;
        rest.remove_prefix(n);
        return n > 0;
    };
    // The shortest form has 1 + 16 + 4 = 21 characters; the length test also keeps the fixed
    // offsets below within the name.
    if (name.size() < 21 || name.front() != '.') return false;
    if (!std::all_of(name.begin() + 1, name.begin() + 17, is_hex)) return false;
    std::string_view rest = name.substr(17);
    if (ends_well(rest)) return true;  // written before the names carried their writer
    if (!rest.starts_with('-')) return false;
    rest.remove_prefix(1);
    if (!number(rest) || !rest.starts_with('-')) return false;
    rest.remove_prefix(1);
    // The order counts: number() cuts the digits off `rest` before ends_well looks at what
    // remains.
    return number(rest) && ends_well(rest);
}

// A batch that goes away uncommitted takes its temporary files with it; the targets are untouched.
CopyBatch::~CopyBatch() { discard(); }

void CopyBatch::discard() {
    abandon();
    for (auto& p : pending_) {
        // Closed before the removal, since Windows will not delete a file held open without delete
        // sharing. After the first loop of commit the handle is already -1.
        if (p.handle >= 0) close_handle(p.handle);
        std::error_code ignored;
        std::filesystem::remove(p.temp, ignored);
    }
    pending_.clear();
    pending_bytes_ = 0;
}

// The result is not yet known to the batch. Until the caller passes it to finish_stage or puts it
// in current_, the caller must close the handle and remove the file on failure.
Result<CopyBatch::Pending> CopyBatch::create_temp(const std::filesystem::path& target) {
    if (has_nul(target)) return std::unexpected(std::string(kNulInPath));
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(system_text(ec));
    }
    Pending p;
    p.target = target;
    p.temp = copy_temp_path_for(target);
    // Two targets of one batch whose names share the digits get different temporary names.
    const auto temp_taken = [&](const std::filesystem::path& temp) {
        // The file between begin and end is not in pending_ yet, so it is looked at separately.
        return (current_ && current_->temp == temp) ||
               std::any_of(pending_.begin(), pending_.end(), [&](const Pending& q) { return q.temp == temp; });
    };
    for (int n = 2; temp_taken(p.temp); ++n) {
        // Built afresh each time, so the names run ".tmp", ".tmp2", ".tmp3" and the digits do not
        // pile up.
        p.temp = copy_temp_path_for(target);
        p.temp += std::to_string(n);
    }
    // A leftover of an earlier crash may be read-only or a link: remove it, then create anew.
#ifdef _WIN32
    // Windows refuses to delete a read-only file; the attribute goes first.
    std::filesystem::permissions(p.temp, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
#endif
    // The result is ignored: if the leftover is still there, the exclusive create below fails and
    // reports it.
    std::filesystem::remove(p.temp, ec);
#ifdef _WIN32
    const int err = ::_wsopen_s(&p.handle, p.temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (err != 0) return std::unexpected(system_text(std::error_code(err, std::generic_category())));
#else
    // O_EXCL refuses a name that exists, even as a link, so the bytes cannot land in a file
    // someone else put there. The copy gets mode 0644 less the umask, not the mode of its source.
    p.handle = ::open(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (p.handle < 0) return std::unexpected(system_text(last_errno()));
#endif
    return p;
}

// Takes over the open handle, which stays open until commit or discard, so a batch holds one
// descriptor for each staged file. A failure of the early write-out is ignored here; the flush in
// commit is what decides.
Result<void> CopyBatch::finish_stage(Pending p, std::uint64_t bytes) {
#if defined(__linux__)
    // Start the disk writes now; the flush in `commit` then mostly waits for writes that
    // have long been under way, for all copies of the batch at once.
    ::sync_file_range(p.handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    pending_.push_back(std::move(p));
    pending_bytes_ += bytes;
    return {};
}

namespace {

// Removes a half-written temporary file and answers the error text.
std::unexpected<std::string> drop(int& fd, const std::filesystem::path& temp, std::string text) {
    // `text` was made from errno before the call, so the close and the removal cannot alter the
    // message.
    if (fd >= 0) close_handle(fd);
    fd = -1;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return std::unexpected(std::move(text));
}

}  // namespace

Result<void> CopyBatch::stage(const std::filesystem::path& source, const std::filesystem::path& target) {
    auto in = InputFile::open(source);
    if (!in) return std::unexpected(std::move(in).error());
    return stage(std::move(*in), target);
}

// Takes the source by value, so it is closed on return whatever the outcome. The new file is held
// in `p` until finish_stage, and each failure before that goes through drop.
Result<void> CopyBatch::stage(InputFile source, const std::filesystem::path& target) {
    InputFile* in = &source;
    auto created = create_temp(target);
    if (!created) return std::unexpected(std::move(created).error());
    Pending p = std::move(*created);
    // Counted into pending_bytes_ as it stands now, even if the source turns out shorter during
    // the copy.
    const std::uint64_t total = in->size();
#if defined(__linux__)
    // The kernel copies the bytes itself; its error is errno, kept as it is.
    while (in->left() > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in->left(), std::uint64_t(1) << 30));
        // With null offsets the kernel moves both files' own positions, so the plain loop can
        // carry on exactly where this one stops.
        const ssize_t put = ::copy_file_range(in->handle(), nullptr, p.handle, nullptr, chunk, 0);
        if (put < 0) {
            if (errno == EINTR) continue;
            // Another file system, or a kernel without it: the plain loop below.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
            return drop(p.handle, p.temp, system_text(last_errno()));
        }
        if (put == 0) break;  // the source shrank since it was opened
        // The kernel copy bypasses InputFile::read, so the progress has to be recorded by hand for
        // left() to stay right.
        in->advance(static_cast<std::uint64_t>(put));
    }
#endif
    std::vector<char> buffer;
    while (in->left() > 0) {
        // Allocated on first need: a copy that the kernel finished does without the 1 MiB buffer.
        if (buffer.empty()) buffer.resize(1 << 20);
        auto got = in->read(buffer.data(), buffer.size());
        if (!got) return drop(p.handle, p.temp, std::move(got).error().message());
        if (*got == 0) break;
        if (!write_all(p.handle, buffer.data(), *got)) return drop(p.handle, p.temp, system_text(last_errno()));
    }
    return finish_stage(std::move(p), total);
}

Result<void> CopyBatch::stage_bytes(std::string_view bytes, const std::filesystem::path& target) {
    auto created = create_temp(target);
    if (!created) return std::unexpected(std::move(created).error());
    Pending p = std::move(*created);
    if (!write_all(p.handle, bytes.data(), bytes.size())) return drop(p.handle, p.temp, system_text(last_errno()));
    return finish_stage(std::move(p), bytes.size());
}

// Opens the piecewise form: begin, any number of writes, then end. One such file can be open at a
// time; an unfinished one is thrown away first.
Result<void> CopyBatch::begin(const std::filesystem::path& target) {
    abandon();
    auto created = create_temp(target);
    if (!created) return std::unexpected(std::move(created).error());
    current_ = std::move(*created);
    current_bytes_ = 0;
    return {};
}

Result<void> CopyBatch::write(std::string_view bytes) {
    if (!current_) return std::unexpected(system_text(std::make_error_code(std::errc::bad_file_descriptor)));
    if (!write_all(current_->handle, bytes.data(), bytes.size())) {
        auto text = system_text(last_errno());
        // The whole file is given up, not just this piece, so a later write or end fails with a
        // bad descriptor until begin is called again.
        abandon();
        return std::unexpected(std::move(text));
    }
    current_bytes_ += bytes.size();
    return {};
}

Result<void> CopyBatch::end() {
    if (!current_) return std::unexpected(system_text(std::make_error_code(std::errc::bad_file_descriptor)));
    Pending p = std::move(*current_);
    // Emptied before queueing: otherwise abandon would close the handle and delete the file that
    // pending_ now owns.
    current_.reset();
    return finish_stage(std::move(p), current_bytes_);
}

void CopyBatch::abandon() {
    if (!current_) return;
    if (current_->handle >= 0) close_handle(current_->handle);
    std::error_code ignored;
    std::filesystem::remove(current_->temp, ignored);
    current_.reset();
}

// Paths are compared as spelled, without asking the file system: "a/b" and "a/./b" count as
// different targets.
bool CopyBatch::stages(const std::filesystem::path& target) const {
    if (current_ && current_->target == target) return true;
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.target == target; });
}

// Works in two phases. First the queued files are flushed and closed, and a failure there
// publishes nothing. Then they are renamed in staging order; a failure there leaves the earlier
// targets replaced. A file still between begin and end is dropped, not published.
Result<void> CopyBatch::commit() {
    abandon();
    if (pending_.empty()) return {};
    std::string failure;
    for (auto& p : pending_) {
        // After the first failure no more flushes are made, but the closing goes on so that no
        // descriptor is left open.
        if (failure.empty() && sync_handle(p.handle) != 0) failure = system_text(last_errno());
        if (close_handle(p.handle) != 0 && failure.empty()) failure = system_text(last_errno());
        // Keeps discard from closing the number again, by which time it may belong to a file
        // opened elsewhere in the process.
        p.handle = -1;
    }
    if (!failure.empty()) {
        discard();
        return std::unexpected(std::move(failure));
    }
    if (g_fail_before_rename) {
        // As after a crash: the flushed temporary files stay where they are.
        pending_.clear();
        pending_bytes_ = 0;
        return std::unexpected(std::string("simulated crash before rename"));
    }
    std::size_t renamed = 0;
    for (; renamed < pending_.size(); ++renamed) {
        std::error_code ec;
        std::filesystem::rename(pending_[renamed].temp, pending_[renamed].target, ec);
        if (ec) {
            failure = system_text(ec);
            break;
        }
        if (g_published_hook) g_published_hook(pending_[renamed].target);
    }
    // Published entries leave the list, so discard sees only the rest. With three files and a
    // failing second rename, `renamed` is 1: the first stays published and the temporary files of
    // the other two are removed.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(renamed));
    discard();
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return {};
}

Result<void> copy_safely(const std::filesystem::path& source, const std::filesystem::path& target) {
    CopyBatch batch;
    GAS_TRY(batch.stage(source, target));
    return batch.commit();
}

// Writes into the existing file, so links are followed and the file keeps its identity, unlike
// after a rename. In exchange, a failure midway leaves it cut short.
Result<void> write_in_place(const std::filesystem::path& target, std::string_view bytes) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(system_text(last_errno()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the system only at the close, so the stream is tested after it.
    out.close();
    if (!out) return std::unexpected(system_text(last_errno()));
    return {};
}

// Built from the volume, the file's number on it, its size and its two change times. A different
// text means that the file was replaced or touched; a change of attributes alone can cause that
// too. None when the file cannot be looked at.
std::optional<std::string> file_identity(const std::filesystem::path& path) {
    char text[160];
#ifdef _WIN32
    // Asks for attributes alone and shares everything, so it does not get in the way of other
    // programs; the backup flag lets folders be opened as well.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool read = ::GetFileInformationByHandle(h, &info) &&
                      ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(h);
    if (!read) return std::nullopt;
    // The low halves are padded to eight digits so that a pair reads as one number: high 1 and low
    // 2 give "100000002".
    std::snprintf(text, sizeof text, "%lx-%lx%08lx-%lx%08lx-%lld-%lld", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow,
                  static_cast<long long>(basic.LastWriteTime.QuadPart),
                  static_cast<long long>(basic.ChangeTime.QuadPart));
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::snprintf(text, sizeof text, "%llx-%llx-%lld-%lld.%09ld-%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                  static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
#endif
    return std::string(text);
}

bool is_link(const std::filesystem::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    // Only the reparse points that lead elsewhere: a file a cloud service keeps as a
    // placeholder is a reparse point too, and is the user's own file.
    WIN32_FIND_DATAW found{};
    HANDLE h = ::FindFirstFileW(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::FindClose(h);
    // dwReserved0 holds the reparse tag when the reparse attribute is set, as the test above made
    // sure.
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
#else
    struct stat st {};
    // lstat looks at the link itself, where stat would describe its target. A path that cannot be
    // looked at counts as no link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

// ---- the lock between processes --------------------------------------------------------

Result<std::optional<FileLock>> FileLock::take(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    if (has_nul(path)) return std::unexpected(std::string(kNulInPath));
    // The steady clock is used because a change of the system time must not stretch or cut the
    // wait. When it runs out, the answer is an empty optional, which is not an error.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Whether to try again: false once the wait is over.
    const auto pause = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // A wait of 50 ms sleeps about 20, 20 and 10 ms. True is returned after the last sleep
        // too, so one more try is made at the deadline; a wait of zero makes a single try.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), deadline - now));
        return true;
    };
#ifdef _WIN32
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(
            system_text(std::error_code(static_cast<int>(::GetLastError()), std::system_category())));
    }
    const auto handle = reinterpret_cast<std::intptr_t>(h);
    while (true) {
        OVERLAPPED at{};
        // One byte at offset 0 stands for the whole file and need not exist. The call returns at
        // once, which leaves the waiting to pause().
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return FileLock(handle);
        const DWORD err = ::GetLastError();
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
            if (pause()) continue;
            ::CloseHandle(h);
            return std::optional<FileLock>();
        }
        // Where the file system has no locks, the caller gets a FileLock all the same and goes on
        // without exclusion between processes.
        if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return FileLock(handle);
        ::CloseHandle(h);
        return std::unexpected(system_text(std::error_code(static_cast<int>(err), std::system_category())));
    }
#else
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return std::unexpected(system_text(last_errno()));
    while (true) {
        // The lock belongs to this open of the file, so a second take in the same process is held
        // off as well.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        // Saved at once, because pause and close may change errno before it is reported.
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EWOULDBLOCK) {
            if (pause()) continue;
            ::close(fd);
            return std::optional<FileLock>();
        }
        if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return FileLock(fd);
        ::close(fd);
        return std::unexpected(system_text(std::error_code(err, std::generic_category())));
    }
#endif
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other one is taken over.
        release();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

// May be called repeatedly: -1 marks a lock already released or moved away. The lock file stays on
// disk, so that later takers keep meeting at the same file.
void FileLock::release() noexcept {
    if (handle_ == -1) return;
#ifdef _WIN32
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, 1, 0, &at);
    ::CloseHandle(h);
#else
    // The explicit unlock frees the lock even if a forked child still holds a copy of the
    // descriptor; the close alone would not.
    const int fd = static_cast<int>(handle_);
    ::flock(fd, LOCK_UN);
    ::close(fd);
#endif
    handle_ = -1;
}

// Acts on the calling thread and stays set until switched off.
void fail_before_rename_for_testing(bool enabled) { g_fail_before_rename = enabled; }

// A null hook turns the call off; like the switch above, it is seen only by commits on the same
// thread.
void set_published_hook_for_testing(void (*hook)(const std::filesystem::path& target)) { g_published_hook = hook; }

}  // namespace gas_core::files
