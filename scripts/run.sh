#!/usr/bin/env bash
# Builds the program and starts it. The desktop window is not built yet: until it is, this
# builds the core, the command table and the command runner, and says how to drive them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f ui/package.json ]; then bash scripts/build-ui.sh; fi
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
if [ -x build/release/app/calvetrum-gas ]; then
  exec build/release/app/calvetrum-gas "$@"
fi
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target gas_invoke
cat <<'MSG'

Built: the core libraries and the benchmarks (build/release), and the command runner
build/debug/app/gas_invoke. The desktop window is not part of this version; every command
the window will call runs through the runner against a data folder, for example:

  build/debug/app/gas_invoke --data ~/gas-data objects_list
  build/debug/app/gas_invoke --data ~/gas-data object_create '{"name":"ГРС-1"}'

See README.md for the list of commands.
MSG
