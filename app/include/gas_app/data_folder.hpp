#pragma once
// The per-user data folder and what the program keeps in it. One `DataFolder` is made at
// start-up from the folder the shell resolves; all that keep a file there take its path from
// it, so that no other code appends a name to the folder.
//
//   <root>/store/               the survey store
//   <root>/prefs.json           the preferences
//   <root>/maps/                the installed regional maps and their catalog
//   <root>/updates/             downloaded update packages
//   <root>/eula-accepted.json   the user's acceptance of the licence agreement
//   <root>/instance.lock        the lock that a running copy holds

#include <filesystem>
#include <utility>

namespace gas_app {

class DataFolder {
public:
    explicit DataFolder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path store() const { return root_ / "store"; }
    std::filesystem::path prefs() const { return root_ / "prefs.json"; }
    std::filesystem::path maps() const { return root_ / "maps"; }
    std::filesystem::path updates() const { return root_ / "updates"; }
    std::filesystem::path acceptance() const { return root_ / "eula-accepted.json"; }
    std::filesystem::path instance_lock() const { return root_ / "instance.lock"; }

private:
    std::filesystem::path root_;
};

}  // namespace gas_app
