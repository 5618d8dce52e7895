#!/usr/bin/env bash
# Measures a large route in the desktop window (a measured script, not a test): a pipeline of
# LINES lines of PER_LINE vertices (default 90 x 100,000, a 252 MB KML in a KMZ) imported
# through the sites screen until its chip shows and the page is idle, then its site's survey
# opened until the map shows the route and the page is idle, then the sites again until the
# route is listed; with the window's and the web process's peak memory. The window is a
# release build with the self-test, under Xvfb.
#
# usage: scripts/measure-route.sh [APP_DIR [BASELINE_APP_DIR]]
# APP_DIR (default build/perf/app, configured and built here when it is that one) holds
# gas_selftest and gas_invoke; a baseline is run beside it, interleaved, for a before and
# after. RUNS (default 3) runs each; MAP=0 leaves the survey's map out; SHAPE=legs draws the
# route in straight legs instead of a wander (make_route.py). The page files are ui/dist as
# scripts/build-ui.sh built it when the build was made.
set -euo pipefail
cd "$(dirname "$0")/.."
here=scripts/measure-route
app=${1:-build/perf/app}
baseline=${2:-}
if [ "$app" = build/perf/app ]; then
  cmake -S . -B build/perf -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAS_BUILD_TESTS=ON -DGAS_BUILD_BENCH=OFF >/dev/null
  cmake --build build/perf -j 4 --target gas_selftest gas_invoke >/dev/null
fi
work=$(mktemp -d /tmp/gas-measure-route.XXXXXX)
trap 'rm -rf "$work"' EXIT
shots=build/artifacts/measure-route
mkdir -p "$shots"
route="$work/Трасса газопровода.kmz"
python3 $here/make_route.py "$route" "${LINES:-90}" "${PER_LINE:-100000}" "${SHAPE:-walk}"
flight=gas-core/tests/data/analysis/flight.csv

run() {  # run LABEL APP_DIR
  local label=$1 bin=$2 data=$work/data-$1
  rm -rf "$data"
  local id survey
  id=$("$bin/gas_invoke" --data "$data" object_create '{"name":"Газопровод"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["value"]["id"])')
  survey=$("$bin/gas_invoke" --data "$data" survey_create "{\"objectId\":\"$id\",\"date\":\"2024-05-01\",\"title\":\"t\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["value"]["id"])')
  "$bin/gas_invoke" --data "$data" survey_import \
    "{\"request\":{\"object_id\":\"$id\",\"survey_id\":\"$survey\",\"files\":[\"$PWD/$flight\"]}}" >/dev/null
  python3 -c 'import json,sys; json.dump({"route": sys.argv[1], "map": sys.argv[2] != "0"}, open(sys.argv[3], "w"))' \
    "$route" "${MAP:-1}" "$work/settings.json"
  xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- \
    "$bin/gas_selftest" --data "$data" --page product --drive "$here/driver.js" --settings "$work/settings.json" \
    --shots "$shots" --report "$work/$label.json" --updater-endpoint https://127.0.0.1:1/none --no-error-dialog \
    --timeout 1200 >"$work/$label.log" 2>&1 &
  local pid=$!
  python3 $here/peaks.py "$pid" >"$work/$label.peaks"
  local status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$label: the window ended with $status; its output is $shots/$label.log"
    cp "$work/$label.log" "$shots/$label.log"
  fi
  rm -rf "$data"  # half a gigabyte of stored route a run
  sed -n 's/^journey| figure /'"$label"': /p; s/^journey| FAIL /'"$label"': FAIL /p' "$work/$label.log"
  echo "$label: peak memory (MB): $(grep -E 'gas_selftest|WebKitWebProces' "$work/$label.peaks" | tr '\n' ' ')"
}

for i in $(seq "${RUNS:-3}"); do
  run "after.$i" "$app"
  [ -z "$baseline" ] || run "before.$i" "$baseline"
done
