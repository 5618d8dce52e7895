#!/usr/bin/env bash
# Whole-process figures of the survey-data commands beside their peer tools, on generated
# files, each run pinned to one core and interleaved with its peer:
#
#   blv      survey_import of one BLV log of ROWS rows (default 1,000,000) against pandas
#            read_csv + to_datetime of the same file (when python3 has pandas);
#   memory   peak resident memory of csv_preview, csv_try_mapping, survey_import and
#            survey_analyze on a BLV log of BIG_ROWS rows (default 8,000,000), beside the
#            file's size, the size of its readings in memory and the analysis answer's size;
#   card     survey_import of a card of 20 logs of 100,000 rows and 500 photos of 5 MB against
#            `cp -r && sync` of the same card, alternately, RUNS times (default 3).
#
# usage: bench/peers_survey_data.sh GAS_INVOKE [blv|memory|card ...]
# GAS_INVOKE is a release build of app/tools/gas_invoke. Scratch files go to $PEERS_TMP
# (default /tmp/gas-peers) and are removed at the end.
set -euo pipefail
invoke=${1:?usage: $0 GAS_INVOKE [blv|memory|card ...]}
shift
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(blv memory card)
tmp=${PEERS_TMP:-/tmp/gas-peers}
rows=${ROWS:-1000000}
big_rows=${BIG_ROWS:-8000000}
runs=${RUNS:-3}
core=${CORE:-2}
python=${PYTHON:-/usr/bin/python3}
rm -rf "$tmp"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT

# A BLV export like the detector's: one reading a second, a lawnmower pattern of positions.
gen_blv() {  # rows path
  "$python" - "$1" "$2" <<'EOF'
import sys, math, random
rows, path = int(sys.argv[1]), sys.argv[2]
rnd = random.Random(42)
t0 = 1714550400 + 8 * 3600
import datetime
base = datetime.datetime(2024, 5, 1, 8, 0, 0)
with open(path, "w", newline="") as f:
    f.write("Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n")
    out = []
    day = None
    for i in range(rows):
        s = 8 * 3600 + i
        d, r = divmod(s, 86400)
        if d != day:
            day = d
            date = (base.date() + datetime.timedelta(days=d)).isoformat()
        hh, r = divmod(r, 3600)
        mm, ss = divmod(r, 60)
        line = i // 400 % 200
        along = i % 400
        x = (along if line % 2 == 0 else 399 - along) * 5.0 + rnd.random() - 0.5
        y = line * 10.0 + rnd.random() - 0.5
        lat = 55.7 + y / 111320.0
        lon = 37.5 + x / 62800.0
        out.append(f"{i+1},{date} {hh:02}:{mm:02}:{ss:02},{lon:.7f},{lat:.7f},{20+10*rnd.random():.1f},"
                   f"{round(5+40*rnd.random())},{round(300+900*rnd.random())},{25+rnd.random()*5:.1f},"
                   f"{8+rnd.randrange(10)},{rnd.randrange(2)}\r\n")
        if len(out) == 100000:
            f.write("".join(out)); out = []
    f.write("".join(out))
EOF
}

secs() { date +%s.%N; }
elapsed() { echo "$(echo "$2 - $1" | bc -l)"; }

# A fresh data folder with one site and one survey; prints "object_id survey_id".
fresh_survey() {  # data_dir
  rm -rf "$1"
  local o s
  o=$("$invoke" --data "$1" object_create '{"name":"Bench"}' | tail -1 | "$python" -c 'import json,sys; print(json.load(sys.stdin)["value"]["id"])')
  s=$("$invoke" --data "$1" survey_create "{\"objectId\":\"$o\",\"date\":\"2024-05-01\",\"title\":\"\"}" | tail -1 |
      "$python" -c 'import json,sys; print(json.load(sys.stdin)["value"]["id"])')
  echo "$o $s"
}

import_args() {  # object survey files_json folders_json
  echo "{\"request\":{\"object_id\":\"$1\",\"survey_id\":\"$2\",\"files\":$3,\"folders\":$4}}"
}

part_blv() {
  local log="$tmp/blv.csv"
  gen_blv "$rows" "$log"
  local size
  size=$(stat -c %s "$log")
  echo "blv: $rows rows, $size bytes"
  local have_pandas=0
  "$python" -c 'import pandas' 2>/dev/null && have_pandas=1
  [ $have_pandas = 1 ] || echo "blv: $python has no pandas; only our figure is measured"
  local ours=() theirs=()
  for _ in $(seq "$runs"); do
    read -r o s < <(fresh_survey "$tmp/data")
    sync
    local a b
    a=$(secs)
    taskset -c "$core" "$invoke" --data "$tmp/data" survey_import "$(import_args "$o" "$s" "[\"$log\"]" "[]")" > "$tmp/out.json"
    b=$(secs)
    grep -q '"ok":true' "$tmp/out.json" || { tail -1 "$tmp/out.json"; exit 1; }
    ours+=("$(elapsed "$a" "$b")")
    if [ $have_pandas = 1 ]; then
      a=$(secs)
      taskset -c "$core" "$python" -c "
import pandas as pd, sys
df = pd.read_csv(sys.argv[1])
df['Time'] = pd.to_datetime(df['Time'], format='%Y-%m-%d %H:%M:%S')
" "$log"
      b=$(secs)
      theirs+=("$(elapsed "$a" "$b")")
    fi
  done
  echo "blv: survey_import seconds: ${ours[*]}"
  [ $have_pandas = 1 ] && echo "blv: pandas read_csv+to_datetime seconds: ${theirs[*]}"
  if [ $have_pandas = 1 ]; then
    "$python" -c "
import statistics, sys
o = statistics.median(map(float, sys.argv[1].split())); p = statistics.median(map(float, sys.argv[2].split()))
print(f'blv: median ours {o:.3f} s, pandas {p:.3f} s, pandas/ours {p/o:.2f}x')" "${ours[*]}" "${theirs[*]}"
  fi
  rm -f "$log"
}

peak_kb() {  # command... ; prints the peak resident set in kB
  /usr/bin/time -f '%M' -o "$tmp/time.txt" "$@" > "$tmp/out.json"
  cat "$tmp/time.txt"
}

part_memory() {
  local log="$tmp/big.csv"
  gen_blv "$big_rows" "$log"
  local size
  size=$(stat -c %s "$log")
  # A reading in memory: the Measurement record's size, as the readers keep it.
  local readings=$((big_rows * ${MEASUREMENT_BYTES:-120}))
  echo "memory: $big_rows rows, file $((size / 1048576)) MiB, readings $((readings / 1048576)) MiB"
  local mapping='{"delimiter":",","skip_rows":1,"time":1,"time_format":"%Y-%m-%d %H:%M:%S","lat":3,"lon":2,"value":5,"unit":"PpmM","height":4,"signal":6,"range":7,"satellites":8,"scanning":9}'
  echo "memory: csv_preview peak $(( $(peak_kb "$invoke" --data "$tmp/data" csv_preview "{\"path\":\"$log\"}") / 1024 )) MiB"
  echo "memory: csv_try_mapping peak $(( $(peak_kb "$invoke" --data "$tmp/data" csv_try_mapping "{\"path\":\"$log\",\"mapping\":$mapping,\"utcOffsetMinutes\":480}") / 1024 )) MiB"
  read -r o s < <(fresh_survey "$tmp/data")
  local kb
  kb=$(peak_kb "$invoke" --data "$tmp/data" survey_import "$(import_args "$o" "$s" "[\"$log\"]" "[]")")
  grep -q '"ok":true' "$tmp/out.json" || { tail -1 "$tmp/out.json"; exit 1; }
  echo "memory: survey_import peak $((kb / 1024)) MiB (limit 1.5 x (file + readings) = $(( (size + readings) * 3 / 2 / 1048576 )) MiB)"
  kb=$(peak_kb "$invoke" --data "$tmp/data" survey_analyze "{\"objectId\":\"$o\",\"surveyId\":\"$s\"}")
  grep -q '"ok":true' "$tmp/out.json" || { tail -c 300 "$tmp/out.json"; exit 1; }
  local answer
  answer=$(stat -c %s "$tmp/out.json")
  echo "memory: survey_analyze peak $((kb / 1024)) MiB, answer $((answer / 1048576)) MiB (limit 2 x (readings + answer) = $(( (readings + answer) * 2 / 1048576 )) MiB)"
  rm -rf "$log" "$tmp/data"
}

part_card() {
  local card="$tmp/card"
  mkdir -p "$card/logs" "$card/photos"
  for i in $(seq -w 1 20); do gen_blv 100000 "$card/logs/flight$i.csv"; done
  # Photo names carry shooting times inside the flights' readings (detector clock).
  "$python" - "$card/photos" <<'EOF'
import os, sys, datetime
folder = sys.argv[1]
block = os.urandom(1 << 20)
for i in range(500):
    t = datetime.datetime(2024, 5, 1, 8, 0, 0) + datetime.timedelta(seconds=(i * 7919) % 99000)
    with open(os.path.join(folder, f"DJI_{t:%Y%m%d%H%M%S}_{i+1:04}.JPG"), "wb") as f:
        f.write(b"\xff\xd8")
        for k in range(5):
            f.write(block[k:] + block[:k])
EOF
  local bytes
  bytes=$(du -sb "$card" | cut -f1)
  echo "card: $((bytes / 1048576)) MiB"
  local ours=() theirs=()
  for _ in $(seq "$runs"); do
    rm -rf "$tmp/cp"
    sync
    local a b
    a=$(secs)
    taskset -c "$core" bash -c "cp -r '$card' '$tmp/cp' && sync"
    b=$(secs)
    theirs+=("$(elapsed "$a" "$b")")
    rm -rf "$tmp/cp"
    read -r o s < <(fresh_survey "$tmp/data")
    sync
    a=$(secs)
    taskset -c "$core" "$invoke" --data "$tmp/data" survey_import "$(import_args "$o" "$s" "[]" "[\"$card\"]")" > "$tmp/out.json"
    b=$(secs)
    grep -q '"ok":true' "$tmp/out.json" || { tail -1 "$tmp/out.json"; exit 1; }
    ours+=("$(elapsed "$a" "$b")")
    rm -rf "$tmp/data"
  done
  echo "card: cp -r && sync seconds: ${theirs[*]}"
  echo "card: survey_import seconds: ${ours[*]}"
  "$python" -c "
import statistics, sys
o = statistics.median(map(float, sys.argv[1].split())); c = statistics.median(map(float, sys.argv[2].split()))
print(f'card: median import {o:.2f} s, cp -r && sync {c:.2f} s, import at {100*c/o:.0f}% of cp')" "${ours[*]}" "${theirs[*]}"
}

for p in "${parts[@]}"; do "part_$p"; done
