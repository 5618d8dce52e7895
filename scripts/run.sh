#!/usr/bin/env bash
# Builds the program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/app/calvetrum-gas ]; then
  exec build/release/app/calvetrum-gas "$@"
fi
echo "The core libraries, the command table and the benchmarks are built in build/release."
echo "The desktop window is not part of this build yet; drive the commands with the"
echo "test runner: build/debug/app/gas_invoke --data DIR COMMAND [ARGS_JSON] (after scripts/test.sh)."
