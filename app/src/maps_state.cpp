// The shell's state of the offline maps: where its folders are, the table of running
// downloads, the built-in map server and the room a map must find on the disk.

#include <gas_app/maps_state.hpp>

#include <fmt/format.h>

#include <cmath>
#include <system_error>

namespace gas_app::commands::maps {

namespace fs = std::filesystem;

// Without a resource folder the overview path keeps its default value, while the download folder
// is filled in from the data folder either way.
Maps::Paths Maps::paths_for(const DataFolder& data, const Shell& shell) {
    Paths p;
    if (auto resources = shell.resource_dir()) p.overview = *resources / "maps" / "overview.pmtiles";
    p.folder = data.maps();
    return p;
}

namespace {
const fs::path& created(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made just lists nothing
    return folder;
}
}  // namespace

// The folder is made while the arguments of store_ are evaluated, so wherever it can be made it
// exists before the store is built on it.
Maps::Maps(const Paths& paths) : store_(paths.overview, created(paths.folder)) {}

// A null result means the id is already in the table, so one id never has two entries. The flag is
// shared: the caller's copy stays valid after end_download drops the table's.
Maps::CancelFlag Maps::begin_download(std::string_view id) {
    std::lock_guard lock(downloads_mutex_);
    if (downloads_.find(id) != downloads_.end()) return nullptr;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    downloads_.emplace(std::string(id), flag);
    return flag;
}

void Maps::end_download(std::string_view id) {
    std::lock_guard lock(downloads_mutex_);
    if (auto it = downloads_.find(id); it != downloads_.end()) downloads_.erase(it);
}

// This only raises the flag. The entry stays, and is_downloading keeps answering true, until
// end_download removes it.
bool Maps::cancel_download(std::string_view id) {
    std::lock_guard lock(downloads_mutex_);
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return false;
    it->second->store(true);
    return true;
}

bool Maps::is_downloading(std::string_view id) const {
    std::lock_guard lock(downloads_mutex_);
    return downloads_.find(id) != downloads_.end();
}

std::vector<std::string> Maps::downloading() const {
    std::lock_guard lock(downloads_mutex_);
    std::vector<std::string> ids;
    ids.reserve(downloads_.size());
    for (const auto& [id, flag] : downloads_) ids.push_back(id);
    return ids;
}

std::vector<std::string> Network::builtin_servers() { return {GAS_MAP_SERVER}; }

std::optional<std::string> Disk::no_room(const fs::path& folder, std::uint64_t bytes) const {
    std::optional<std::uint64_t> free;
    if (free_space) {
        free = free_space(folder);
    } else {
        std::error_code ec;
        const auto space = fs::space(folder, ec);
        if (!ec) free = space.available;
    }
    // Free space that cannot be found out counts as enough. The subtraction runs only once bytes
    // fits: with 100 free and 120 needed, the unsigned 100 - 120 would wrap to a huge number and
    // pass.
    if (!free || (bytes <= *free && *free - bytes >= margin)) return std::nullopt;
    constexpr double mib = 1 << 20;
    // The need is rounded up and the free space down, so 10.2 needed against 10.1 free reads as 11
    // and 10.
    return fmt::format(
        "Для карты не хватает места на диске: нужно {} МБ с запасом, свободно {} МБ. Освободите место и "
        "повторите.",
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(bytes + margin) / mib)),
        static_cast<std::uint64_t>(static_cast<double>(*free) / mib));
}

}  // namespace gas_app::commands::maps
