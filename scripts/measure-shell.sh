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

# Device logs of a large survey: lawn-mower flights, one reading a second, a few plumes.
python3 - "$work/logs" "$flights" "$rows" <<'PY'
import math, os, random, sys
out, flights, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
for f in range(flights):
    rnd = random.Random(f)
    lines = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"]
    t0 = 16 * 3600 + f * 7200
    for i in range(rows):
        t = t0 + i
        leg, pos = divmod(i, 400)
        lat = 55.75 + leg * 0.0002
        lon = 37.61 + (pos if leg % 2 == 0 else 400 - pos) * 0.00005
        gas = 5 + rnd.random() * 10 + (400 * math.exp(-((pos - 200) ** 2) / 200) if leg % 7 == 3 else 0)
        h, m, s = (t // 3600) % 24, (t // 60) % 60, t % 60
        lines.append("%d,24-06-25 %02d:%02d:%02d,%.7f,%.7f,%.1f,%d,%d,%.1f,14,%d" % (
            i + 1, h, m, s, lon, lat, 30 + rnd.random() * 4, gas, 700 + rnd.randint(0, 100),
            30 + rnd.random() * 3, i % 2))
    with open(os.path.join(out, "flight-%02d.csv" % f), "w", newline="\r\n") as fh:
        fh.write("\n".join(lines) + "\n")
PY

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
