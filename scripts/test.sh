#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests (Debug with
# sanitizers), a Release build of the benchmarks (built, not run), each fuzz target for a
# bounded time, and every further suite in scripts/suites/*.sh.
#
# A suite script is run with bash from the repository's top folder after the builds; it runs
# its own tests and ends with one line "NAME: N passed, M failed". Its counts join the total.
# The Windows suite needs none of the Linux builds, so it runs beside them from the start;
# its output is shown when it is tallied, after the other suites.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

mkdir -p build
beside=(windows)
beside_pids=()
for name in "${beside[@]}"; do
  if [ -f "scripts/suites/$name.sh" ]; then
    # A process group of its own, so that a run that stops early stops it whole.
    setsid bash "scripts/suites/$name.sh" >"build/suite-$name.log" 2>&1 &
    beside_pids+=($!)
  else
    beside_pids+=("")
  fi
done
stop_beside() { for pid in "${beside_pids[@]}"; do [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null; done; return 0; }
trap stop_beside EXIT

# The front end is built first: the desktop shell embeds its files.
if [ -f ui/package.json ]; then bash scripts/build-ui.sh; fi

jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

passed=0
failed=0
ctest_log=build/debug/ctest-summary.log
ctest --preset debug | tee "$ctest_log" || true
read -r count bad < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' "$ctest_log" | tail -1)
if [ -z "${count:-}" ]; then count=1; bad=1; echo "FAIL ctest printed no summary" | tee -a "$ctest_log"; fi
passed=$((passed + count - bad))
failed=$((failed + bad))

if command -v clang++-16 >/dev/null; then
  if ! bash scripts/fuzz.sh "${GAS_FUZZ_SECONDS:-20}" | tee build/fuzz-summary.log; then
    failed=$((failed + 1))
  fi
else
  echo "clang++-16 not found: fuzz targets skipped"
fi

# tally NAME STATUS: adds the counts of the suite's closing line in build/suite-NAME.log.
tally() {
  local name=$1 status=$2 log=build/suite-$1.log line p f
  line=$(grep -E '^[A-Za-z0-9_-]+: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
  if [ -z "$line" ]; then
    echo "FAIL suite $name printed no summary (exit $status)" | tee -a "$log"; failed=$((failed + 1)); return
  fi
  p=$(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed.*/\1/' <<<"$line")
  f=$(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed.*/\2/' <<<"$line")
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    f=1
    echo "FAIL suite $name ended with $status" >>"$log"
  fi
  passed=$((passed + p))
  failed=$((failed + f))
}

for suite in scripts/suites/*.sh; do
  [ -f "$suite" ] || continue
  name=$(basename "$suite" .sh)
  [[ " ${beside[*]} " == *" $name "* ]] && continue
  echo "== suite $name"
  set +e
  bash "$suite" 2>&1 | tee "build/suite-$name.log"
  status=${PIPESTATUS[0]}
  set -e
  tally "$name" "$status"
done

for i in "${!beside[@]}"; do
  name=${beside[$i]}
  pid=${beside_pids[$i]}
  [ -n "$pid" ] || continue
  echo "== suite $name (run beside the others)"
  set +e
  wait "$pid"
  status=$?
  set -e
  beside_pids[$i]=""
  cat "build/suite-$name.log"
  tally "$name" "$status"
done

# The names of what failed, just above the totals, so that the end of the output says it.
{
  for log in "$ctest_log" build/suite-*.log; do
    [ -f "$log" ] || continue
    sed -n '/The following tests FAILED:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\)/FAIL \1/p' "$log"
    grep -a '^FAIL ' "$log" || true
  done
  grep -ah '^fuzz .*: FAILED$' build/fuzz-summary.log 2>/dev/null
} | sed "s/^/failed: /" | head -40 || true

# The whole run's totals, last, as its closing line.
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
