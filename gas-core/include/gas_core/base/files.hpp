#pragma once
// The file layer of the program: outside files opened the one safe way, whole-file reads,
// the safe write, and copies published only whole.

#include <gas_core/base/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace gas_core::files {

// ---- paths as text ----------------------------------------------------------------------
//
// The one way between paths and UTF-8 text, on every platform; none of them throws.

// The path of outside UTF-8 text (an argument of the page, a command line, a stored name).
// Text that is not valid UTF-8 keeps its bytes on POSIX; on Windows, where a name is UTF-16,
// each invalid sequence becomes U+FFFD, so such a path names no existing file and its read
// fails with the usual message instead of an exception.
std::filesystem::path path_from_utf8(std::string_view utf8);
// The path's own name as UTF-8, exactly; none when it is no valid Unicode (bytes that are not
// UTF-8 on POSIX, a lone surrogate on Windows), so that a caller never takes a name for
// another one.
std::optional<std::string> path_utf8_exact(const std::filesystem::path& path);
// A path as UTF-8 display text, each part that is not valid UTF-8 (or UTF-16) shown as
// U+FFFD: what messages and answers show.
std::string path_utf8(const std::filesystem::path& path);

// The system's text for an error code, as shown inside the program's messages.
std::string system_text(const std::error_code& ec);

// ---- outside files --------------------------------------------------------------------
//
// A path from outside (a log on a card, a photo, a route file, a preview path) may name a
// named pipe, whose open waits for a writer for ever; a device such as /dev/zero, which never
// ends; a socket; a folder; or a regular file that grows while it is read. Every outside file
// is opened through `InputFile`, which
//   - refuses a path holding a NUL character (the system would open the part before it);
//   - looks at the kind of file before opening it and refuses anything but a regular file;
//   - opens without blocking and checks the kind again on the open file;
//   - stops every read at the size the file had when it was opened. A size of 0 is a cap of
//     0, never "read to the end": a file the system reports as empty reads as empty.
// Errors are texts ready to follow "Файл не читается: " and the like: the system's text, or
// one of the refusals below.

// Why `path` cannot be opened as an outside file, found without opening it: the NUL
// refusal, "это папка, а не файл", "это именованный канал, а не файл", "это устройство, а не
// файл", "это сокет, а не файл", or the system's text when its kind cannot be read. None for
// a regular file or a link to one.
std::optional<std::string> refusal(const std::filesystem::path& path);

class InputFile {
public:
    static Result<InputFile> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The size when the file was opened: no read goes beyond it.
    std::uint64_t size() const { return size_; }
    // Bytes not read yet.
    std::uint64_t left() const { return size_ - done_; }

    // Reads up to `n` bytes at the current position; 0 once the size at open is reached.
    Result<std::size_t> read(char* into, std::size_t n);
    // The rest of the file, at most `limit` bytes.
    Result<std::string> read_rest(std::size_t limit = std::numeric_limits<std::size_t>::max());

    // The system handle (a file descriptor), for the copy loop.
    int handle() const { return handle_; }
    // Marks `n` bytes as read by a copy that used the handle directly.
    void advance(std::uint64_t n) { done_ += n; }

private:
    InputFile(int handle, std::uint64_t size) : handle_(handle), size_(size) {}
    int handle_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
};

// Reads a whole outside file (as `InputFile` does: regular files only, up to the size at
// open). The error is the system's text or the refusal.
Result<std::string> read_file(const std::filesystem::path& path);
// True when the two files hold the same bytes (compared a piece at a time); false also when
// either cannot be read.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b);
// The first `limit` bytes of an outside file (fewer when it is shorter).
Result<std::string> read_head(const std::filesystem::path& path, std::size_t limit);

// Asks the system to back a large, freshly reserved block with large pages where it can,
// so that filling it takes a few hundred page faults instead of tens of thousands. Only a
// hint: nothing changes where the system does not offer it.
void advise_large_block(void* data, std::size_t bytes);
// Gives back to the system the large pages wholly inside a block whose contents are not
// needed any more (items already used that need no destructor run), so that a long pass over
// a large list can shed it as it goes. The block stays allocated and writable; what it held
// in those pages is lost. Only a hint, like the one above.
void release_used_pages(void* data, std::size_t bytes);

// Who writes a temporary file: "<process id>-<thread number>", the thread numbered from 1 in
// the order threads first ask. Two writers at once, in one process or two, never share it.
const std::string& writer_tag();

// Writes `bytes` to `target` so that a crash at any moment leaves either the old or the new
// contents: parent folders are created, the whole text goes to the writer's own temporary
// file beside it (`temp_path_for`) and is flushed to disk, then it is renamed over the
// target. A write that fails leaves no temporary file. The error is the system's text.
Result<void> write_safely(const std::filesystem::path& target, std::string_view bytes);
// The same with the contents given piece by piece: `produce` hands each piece, in order, to
// the function it is given (a large record need not be held whole).
using Pieces = std::function<void(const std::function<void(std::string_view)>& put)>;
Result<void> write_safely(const std::filesystem::path& target, const Pieces& produce);
// The same without the flush to disk, for a file that a crash may leave old, cut short or
// missing without harm because its reader checks it; never half-written while the system runs.
Result<void> write_unflushed(const std::filesystem::path& target, std::string_view bytes);

// Copies into the store, published only whole. Each staged copy is written, by our own loop
// over the file layer (so that the system's error survives: a full disk says "No space left
// on device"), to a short temporary name beside its target: "." and 16 hexadecimal digits
// made from the target's name, "-" and the writer's tag, then ".tmp". It is never a name the
// store gives a file (those never begin with a dot), it stays short whatever the length of
// the target's name, no other writer uses it, and a later copy to the same target by the
// same writer reuses a leftover of an earlier failure. The disk writes of a
// staged copy start at once; `commit` then flushes every staged copy to the disk and only
// then renames each over its target, in staging order, so that a crash at any moment leaves
// every target absent or whole, and several copies are flushed together instead of one
// after the other.
class CopyBatch {
public:
    CopyBatch() = default;
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;
    // Copies not committed are removed.
    ~CopyBatch();

    // Stages a copy of the outside file `source` (opened as `InputFile`), creating the
    // target's parent folders. On failure nothing of this copy is left.
    Result<void> stage(const std::filesystem::path& source, const std::filesystem::path& target);
    // The same for a source the caller opened already (so that it can tell a source that
    // cannot be read from a target that cannot be written).
    Result<void> stage(InputFile source, const std::filesystem::path& target);
    // Stages `bytes` (a file already read) as the contents of `target`.
    Result<void> stage_bytes(std::string_view bytes, const std::filesystem::path& target);
    // Stages a copy whose bytes come piece by piece: `begin` creates it, `write` adds to it,
    // `end` stages it whole; `abandon` (or a failed `write`) removes it. One at a time.
    Result<void> begin(const std::filesystem::path& target);
    Result<void> write(std::string_view bytes);
    Result<void> end();
    void abandon();
    // True when a copy to `target` is staged (or begun) and not committed yet.
    bool stages(const std::filesystem::path& target) const;
    // Flushes every staged copy, then renames each into place. On failure the copies renamed
    // before stay, the others are removed; the batch is empty afterwards either way.
    Result<void> commit();
    // Removes every staged copy.
    void discard();

    std::size_t staged() const { return pending_.size(); }
    std::uint64_t staged_bytes() const { return pending_bytes_; }

private:
    struct Pending {
        std::filesystem::path temp;
        std::filesystem::path target;
        int handle = -1;  // open for writing until the flush
    };
    Result<Pending> create_temp(const std::filesystem::path& target);
    Result<void> finish_stage(Pending pending, std::uint64_t bytes);
    std::vector<Pending> pending_;
    std::uint64_t pending_bytes_ = 0;
    std::optional<Pending> current_;  // begun, not ended
    std::uint64_t current_bytes_ = 0;
};

// One copy staged and committed at once: `target` is either absent or whole.
Result<void> copy_safely(const std::filesystem::path& source, const std::filesystem::path& target);
// The temporary name a copy to `target` is written under by this writer.
std::filesystem::path copy_temp_path_for(const std::filesystem::path& target);
// True when `name` is one that `copy_temp_path_for` gives, by any writer (or by the program
// before temporary names carried their writer).
bool is_copy_temp_name(std::string_view name);

// Writes a file in place in one write (for files the program may lose without harm).
Result<void> write_in_place(const std::filesystem::path& target, std::string_view bytes);

// The temporary name `write_safely` uses for a target on this writer: "<target>.<tag>.tmp".
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// A text that differs whenever the file at `path` has been replaced, written to or had its
// times set since the text was taken: its device and file number, its size, and its
// modification and change times. None when the file cannot be looked at. Cheap: one look at
// the metadata, the contents are never read.
std::optional<std::string> file_identity(const std::filesystem::path& path);

// True for a name Windows opens a device for, not a file, in any folder: "CON", "PRN",
// "AUX", "NUL", "CONIN$", "CONOUT$", "COM0"-"COM9" and "LPT0"-"LPT9" (also with the
// superscript digits one to three), in any letter case, alone or before a dot, with blanks
// before that dot ("nul.txt", "COM1 .log"). Checked on every system, so that a stored name
// stays usable on Windows.
bool is_device_name(std::string_view name);

// True when `path` itself is a symbolic link (on Windows also a junction); false for anything
// else, and when it cannot be looked at.
bool is_link(const std::filesystem::path& path);

// An exclusive advisory lock on a lock file, between processes and between the holders in
// one process: `flock` on POSIX, `LockFileEx` on Windows. The system releases it when its
// holder ends, however it ends, so a lock never outlives a killed process.
class FileLock {
public:
    // Takes the lock on `path` (the file is created when missing), trying again until `wait`
    // has passed. None when another holder still keeps it then; the error is the system's
    // text when the lock file cannot be opened. Where the file system offers no locks at all
    // the lock is answered without being held, as before there were locks.
    static Result<std::optional<FileLock>> take(const std::filesystem::path& path, std::chrono::milliseconds wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;
    std::intptr_t handle_ = -1;  // the open lock file; -1 when none
};

}  // namespace gas_core::files
