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

ctest --preset debug

if command -v clang++-16 >/dev/null; then
  bash scripts/fuzz.sh "${GAS_FUZZ_SECONDS:-20}"
else
  echo "clang++-16 not found: fuzz targets skipped"
fi
