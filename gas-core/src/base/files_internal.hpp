#pragma once
// The hook the tests use to stand in for a crash in the middle of a safe write.

#include <filesystem>

namespace gas_core::files {

// Makes the next write_safely calls on this thread stop after the temporary file
// is written and before the rename, as a crash there would.
void fail_before_rename_for_testing(bool enabled);

// Calls `hook` on this thread right after each copy of a `CopyBatch` is renamed into place
// (before anything lists it), so that a test can end the process there as a crash would.
// nullptr removes it.
void set_published_hook_for_testing(void (*hook)(const std::filesystem::path& target));

}  // namespace gas_core::files
