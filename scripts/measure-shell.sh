#!/usr/bin/env bash
# Measures the desktop window (a measured script, not a test): the cold start to the page's
# first command answered, the command round trip over 1,000 prefs_get calls, and how much
# longer a ~24 MB survey_analyze answer takes to reach the page than the command itself.
# Release build with the self-test, under Xvfb. Prints one figure a line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/perf
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAS_BUILD_TESTS=ON -DGAS_BUILD_BENCH=OFF >/dev/null
cmake --build $build -j 6 --target gas_selftest >/dev/null
work=$(mktemp -d /tmp/gas-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
flights=${GAS_MEASURE_FLIGHTS:-12}
rows=${GAS_MEASURE_ROWS:-20000}

# Device logs of a large survey.
python3 scripts/suites/shell/make_logs.py "$work/logs" "$flights" "$rows"

cat >"$work/start.sh" <<'INNER'
# Launch time in epoch milliseconds, then the self-test itself.
date +%s%3N >"$2.launched"
exec "$1" --data "$2" --mode measure --report "$2.json" --no-error-dialog --timeout 300 ${3:+--fixtures "$3"}
INNER

measure() {  # measure NAME [FIXTURES]
  mkdir -p "$work/$1"
  xvfb-run -a -s "-screen 0 1500x960x24" dbus-run-session -- bash "$work/start.sh" $build/app/gas_selftest \
    "$work/$1" "${2:-}" >"$work/$1.log" 2>&1
}

starts=()
medians=()
for i in 1 2 3 4 5; do
  measure "run$i"
  read -r start median < <(python3 -c "
import json,sys
r=json.load(open(sys.argv[1]))['measures']; l=int(open(sys.argv[2]).read())
print('%.0f %.3f/%.3f' % (r['firstAnsweredEpochMs']-l, r['prefsGetMedianMs'], r['prefsGetMeanMs']))" "$work/run$i.json" "$work/run$i.launched")
  starts+=("$start")
  medians+=("$median")
done
echo "cold start to the first command answered (ms, 5 starts): ${starts[*]}"
echo "prefs_get round trip over 1000 calls, median/mean (ms, per start): ${medians[*]}"

measure big "$work/logs"
python3 -c "
import json,sys
m=json.load(open(sys.argv[1]))['measures']
print('survey_analyze answer: %.1f MB' % (m['analysisBytes']/1e6))
for r in m['analyze']:
    print('  page %.1f ms, command %.1f ms, extra %.1f ms (as text %.1f ms, then its parse %.1f ms)' % (
        r['pageMs'], r['nativeMs'], r['overheadMs'], r['textOverheadMs'], r['parseMs']))
print('survey_analyze extra time to the page, median (ms): %.1f' % m['analyzeOverheadMedianMs'])" "$work/big.json"
