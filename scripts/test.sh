#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests (Debug with
# sanitizers), a Release build of the benchmarks (built, not run), and each fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

ctest_log=build/debug/ctest-summary.log
ctest --preset debug | tee "$ctest_log"
total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' "$ctest_log" | tail -1)

if command -v clang++-16 >/dev/null; then
  bash scripts/fuzz.sh "${GAS_FUZZ_SECONDS:-20}"
else
  echo "clang++-16 not found: fuzz targets skipped"
fi

# ctest's summary again, last, as the closing line of the whole run.
read -r count failed <<<"$total"
echo "tests: $((count - failed)) passed, $failed failed"
