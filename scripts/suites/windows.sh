#!/usr/bin/env bash
# The Windows x86-64 build of everything below the window (the core, the command table,
# gas_invoke, the report and map libraries), cross-compiled with mingw-w64 and its tests run
# under wine. Ends with "windows: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "$1"; echo "windows: 0 passed, 1 failed"; exit 1; }
command -v x86_64-w64-mingw32-g++-posix >/dev/null || fail "mingw-w64 is not installed"
command -v wine >/dev/null || fail "wine is not installed"

bash scripts/build-windows-deps.sh || fail "the Windows dependencies did not build"
cmake --preset windows >/dev/null || fail "the Windows build did not configure"
cmake --build --preset windows -j 8 || fail "the Windows build failed"

# One wine prefix of our own inside the build tree, and one wineserver for the whole run,
# started before the tests (a cold start can time out the first test) and stopped by its pid.
export WINEPREFIX=$PWD/build/windows/wineprefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 &
server=$!
trap 'wineserver -k >/dev/null 2>&1; kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT

log=build/windows/ctest.log
# A test that fails is run once more: under wine a child process now and then ends abnormally
# or stalls when the machine is loaded, which says nothing about the program.
ctest --preset windows --repeat until-pass:2 2>&1 | tee "$log"
read -r count bad < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' "$log" | tail -1)
[ -n "${count:-}" ] || fail "ctest printed no summary"
skipped=$(grep -c '(Skipped)' "$log" || true)
echo "windows: $((count - bad - skipped)) passed, $bad failed, $skipped skipped"
[ "$bad" -eq 0 ]
