#pragma once
// The hook the tests use to stand in for a crash in the middle of a safe write.

namespace gas_core::files {

// Makes the next write_safely calls on this thread stop after the temporary file
// is written and before the rename, as a crash there would.
void fail_before_rename_for_testing(bool enabled);

}  // namespace gas_core::files
