// The store's write lock between processes, and the removal of what a killed holder's
// copies left behind.

#include <gas_core/store/store.hpp>

#include <gas_core/base/files.hpp>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace gas_core::store {

namespace {

constexpr std::string_view kLockName = "write.lock";
// One folder a line, relative to the root: where the holder of the lock staged copies.
constexpr std::string_view kNoteName = "copies-in-progress";
constexpr std::string_view kBusy = "Хранилище сейчас изменяет другая запущенная копия программы. Повторите чуть позже.";

// The folder a line of the note names, when it is one inside the root reached without a
// link; none for anything else (a note is never trusted to lead elsewhere).
std::optional<fs::path> noted_folder(const fs::path& root, std::string_view line) {
    const fs::path relative = files::path_from_utf8(line);
    if (relative.empty() || !relative.is_relative() || relative.has_root_name()) return std::nullopt;
    fs::path folder = root;
    for (const auto& part : relative) {
        if (!is_plain_name(files::path_utf8(part))) return std::nullopt;
        folder /= part;
        if (files::is_link(folder)) return std::nullopt;
    }
    return folder;
}

// Removes the temporary copies in `folder`; false when one of them stays.
bool remove_copies_in(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> found;
    fs::directory_iterator it(folder, ec);
    if (ec) return !present(folder);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (files::is_copy_temp_name(files::path_utf8(it->path().filename()))) found.push_back(it->path());
    }
    bool all = true;
    for (const auto& path : found) {
#ifdef _WIN32
        // Windows refuses to delete a read-only file; the attribute goes first.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
#endif
        fs::remove(path, ec);
        if (ec) all = false;
    }
    return all;
}

// The copies a holder of the lock noted and never finished: it was killed, or lost its
// machine, before its batches were committed or removed. Only called with the lock held,
// when no other writer can be at work on them.
void remove_noted_copies(const fs::path& root) {
    const fs::path note = root / kNoteName;
    auto text = files::read_head(note, std::size_t(1) << 20);
    if (!text) return;
    bool all = true;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (line.empty()) continue;
        if (auto folder = noted_folder(root, line)) all = remove_copies_in(*folder) && all;
    }
    // A copy that could not go stays noted for the next holder.
    if (all) {
        std::error_code ec;
        fs::remove(note, ec);
    }
}

}  // namespace

struct WriteLock::Held {
    fs::path root;
    files::FileLock file;
    std::vector<fs::path> noted;  // the folders this holder wrote into the note
};

namespace {
// The lock this thread holds, whose note its copies go into.
thread_local WriteLock::Held* t_held = nullptr;
}  // namespace

WriteLock::WriteLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
WriteLock::WriteLock(WriteLock&&) noexcept = default;

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::move(other.held_);
    }
    return *this;
}

WriteLock::~WriteLock() { release(); }

void WriteLock::release() noexcept {
    if (!held_) return;
    // Every batch of this holder is committed or removed by now: nothing noted is left.
    if (!held_->noted.empty()) {
        std::error_code ec;
        fs::remove(held_->root / kNoteName, ec);
    }
    if (t_held == held_.get()) t_held = nullptr;
    held_.reset();
}

StoreResult<WriteLock> Store::lock_writes(std::chrono::milliseconds wait) const {
    std::error_code ec;
    fs::create_directories(root_, ec);
    auto taken = files::FileLock::take(root_ / kLockName, wait);
    if (!taken) return std::unexpected(StoreError::io(std::move(taken).error().message()));
    if (!*taken) return std::unexpected(StoreError::busy(std::string(kBusy)));
    remove_noted_copies(root_);
    auto held = std::make_unique<WriteLock::Held>(WriteLock::Held{root_, std::move(**taken), {}});
    t_held = held.get();
    return WriteLock(std::move(held));
}

void Store::remove_leftovers() const { (void)lock_writes(std::chrono::milliseconds(0)); }

void Store::note_copies(const fs::path& folder) const {
    WriteLock::Held* held = t_held;
    if (!held || held->root != root_) return;
    if (std::find(held->noted.begin(), held->noted.end(), folder) != held->noted.end()) return;
    const std::string line = files::path_utf8(folder.lexically_relative(root_)) + "\n";
    const fs::path note = root_ / kNoteName;
#ifdef _WIN32
    std::FILE* f = _wfopen(note.c_str(), L"ab");
#else
    std::FILE* f = std::fopen(note.c_str(), "ab");
#endif
    // Without the note the copies are still removed by their batch; only a kill would leave
    // them, as before there were notes.
    if (!f) return;
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) == 0 && written) held->noted.push_back(folder);
}

}  // namespace gas_core::store
