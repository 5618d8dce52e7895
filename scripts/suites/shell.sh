#!/usr/bin/env bash
# The real desktop window under Xvfb with a D-Bus session: the self-test page (commands,
# import progress, photo and tile schemes, workers, the page's security rules), the window
# fit at 1500x960 and 1499x960, two starts of the program, a second start that the bus cannot
# hand over, a restart and one that cannot start its new copy, the native dialogs answered by
# keys, a start-up failure, a screenshot of the program's own page (kept in build/artifacts/),
# and the self-updater against a loopback HTTPS server with fixtures signed by Debian's minisign.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=scripts/suites/shell
bin=build/debug/app
selftest=$bin/gas_selftest
work=$(mktemp -d /tmp/gas-shell-suite.XXXXXX)
artifacts=build/artifacts
mkdir -p "$artifacts"
passed=0
failed=0
server_pid=

cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ok() { passed=$((passed + 1)); echo "ok   $1"; }
bad() { failed=$((failed + 1)); echo "FAIL $1${2:+: $2}"; }
expect() { if [ "$1" = "$2" ]; then ok "$3"; else bad "$3" "got '$1', wanted '$2'"; fi; }

under_x() {  # under_x WxH command...
  local size=$1
  shift
  xvfb-run -a -s "-screen 0 ${size}x24" dbus-run-session -- "$@"
}

# A JSON field of a report, by a Python expression over `r`.
field() { python3 -c "import json,sys; r=json.load(open(sys.argv[1])); print($2)" "$1" 2>/dev/null; }

if [ ! -x "$selftest" ] || [ ! -x "$bin/calvetrum-gas" ]; then
  bad "shell suite" "build/debug has no gas_selftest or calvetrum-gas"
  echo "shell: $passed passed, $failed failed"
  exit 1
fi

# ---- the self-test page ------------------------------------------------------------------------
fixtures=$work/fixtures
mkdir -p "$fixtures"
cp gas-core/tests/data/devices/blv_export.csv "$fixtures/flight.csv"
python3 - "$fixtures/DJI_20240625160320_0001.JPG" <<'PY'
import base64, sys
# A 2x2 baseline JPEG.
jpeg = base64.b64decode(
    "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB"
    "AQEBAQEBAQEBAQEBAQH/wAALCAACAAIBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAI"
    "AQEAAD8AKp//2Q==")
open(sys.argv[1], "wb").write(jpeg)
PY

python3 $here/make_logs.py "$work/large" 1 12000

run_check() {  # run_check NAME SIZE MODE -> report in $work/NAME.json
  local name=$1 size=$2 mode=$3
  mkdir -p "$work/$name"
  under_x "$size" "$selftest" --data "$work/$name" --mode "$mode" --fixtures "$fixtures" \
    --large-fixtures "$work/large" --report "$work/$name.json" \
    --no-error-dialog --timeout 60 >"$work/$name.log" 2>&1
}

run_check page 1500x960 check
status=$?
if [ -f "$work/page.json" ]; then
  while IFS=$'\t' read -r state name detail; do
    if [ "$state" = True ]; then ok "page: $name"; else bad "page: $name" "$detail"; fi
  done < <(python3 -c "
import json,sys
for c in json.load(open(sys.argv[1]))['results']:
    print('%s\t%s\t%s' % (c['ok'], c['name'], c['detail'].replace('\t',' ').replace('\n',' ')[:300]))" "$work/page.json")
  expect "$status" 0 "self-test ends with the page's exit code"
else
  bad "self-test page reported" "exit $status; $(tail -5 "$work/page.log" | tr '\n' ' ')"
fi
# The large answer the page received, against the command runner's for the same survey.
read -r oid sid < <(field "$work/page.json" "r['large']['objectId']+' '+r['large']['surveyId']")
if [ -n "${oid:-}" ]; then
  $bin/gas_invoke --data "$work/page" survey_analyze "{\"objectId\":\"$oid\",\"surveyId\":\"$sid\"}" \
    >"$work/large-runner.json" 2>/dev/null
  expect "$(python3 -c "
import json,sys
page=json.load(open(sys.argv[1]))['large']['analysis']
runner=json.loads(open(sys.argv[2]).read().splitlines()[-1])['value']
print(page==runner)" "$work/page.json" "$work/large-runner.json")" True "large answer equals the command runner's"
else
  bad "large answer reported"
fi
expect "$(field "$work/page.json" "r['window']['maximized']")" False "window fits at 1500x960: shown, not maximised"

run_check narrow 1499x960 quick
expect "$(field "$work/narrow.json" "r['window']['maximized']")" True "window at 1499x960 is maximised"

# ---- two starts, a screenshot --------------------------------------------------------------------
cat >"$work/two-starts.sh" <<'INNER'
set -u
selftest=$1 data=$2 shot=$3
. scripts/suites/shell/first_copy.sh
start_first "$selftest" "$data" 30
sleep 3
start=$(date +%s%N)
"$selftest" --data "$data" --page product --timeout 10 >"$data.second.log" 2>&1
second=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
sleep 0.3
windows=$(xwininfo -root -tree | grep -c '"Calvetrum Gas"')
sleep 4  # the page draws, also in a slow debug build
import -window root "$shot"
alive=no
kill -0 "$first" 2>/dev/null && alive=yes
echo "second=$second took=$took windows=$windows first_alive=$alive"
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
INNER
mkdir -p "$work/product"
line=$(under_x 1500x960 bash "$work/two-starts.sh" "$selftest" "$work/product" "$artifacts/shell-window.png" \
  2>"$work/two-starts.log" | tail -1)
echo "two starts: $line"
second=$(sed -n 's/.*second=\([0-9]*\).*/\1/p' <<<"$line")
took=$(sed -n 's/.*took=\([0-9]*\).*/\1/p' <<<"$line")
expect "$second" 0 "second start exits 0"
if [ -n "$took" ] && [ "$took" -lt 2000 ]; then ok "second start ends within 2 s (${took} ms)"; else bad "second start ends within 2 s" "$took ms"; fi
expect "$(sed -n 's/.*windows=\([0-9]*\).*/\1/p' <<<"$line")" 1 "one window after two starts"
expect "$(sed -n 's/.*first_alive=\([a-z]*\).*/\1/p' <<<"$line")" yes "first copy keeps running"
if [ -s "$artifacts/shell-window.png" ]; then ok "screenshot kept in $artifacts/shell-window.png"; else bad "screenshot"; fi

# The placeholder page, shown when the front end is not built: a screenshot, and its real call.
cat >"$work/placeholder.sh" <<'INNER'
"$1" --data "$2" --page placeholder --timeout 20 >/dev/null 2>&1 &
pid=$!
sleep 4
import -window root "$3"
kill "$pid"
INNER
mkdir -p "$work/placeholder"
under_x 1500x960 bash "$work/placeholder.sh" "$selftest" "$work/placeholder" "$artifacts/shell-placeholder.png" \
  2>"$work/placeholder.log"
if [ -s "$artifacts/shell-placeholder.png" ]; then ok "placeholder screenshot kept in $artifacts/shell-placeholder.png"; else bad "placeholder screenshot"; fi

# ---- a second start that the message bus cannot hand over -------------------------------------
# The bus is a regular file, a socket that is not there, or a bus the first copy is not on: the
# data folder's lock must still refuse the start, in words, and leave the first copy alone. A
# first copy killed outright leaves the lock free for the next start.
cat >"$work/no-bus.sh" <<'INNER'
set -u
selftest=$1 data=$2 work=$3 shot=$4
. scripts/suites/shell/first_copy.sh
start_first "$selftest" "$data" 60
sleep 1
: >"$work/plain-file"
second() {  # second NAME BUS [dbus-run-session]
  local name=$1 bus=$2
  shift 2
  DBUS_SESSION_BUS_ADDRESS=$bus "$@" "$selftest" --data "$data" --page product --no-error-dialog --timeout 15 \
    >"$work/no-bus-$name.log" 2>&1
  echo "$name: exit=$? windows=$(xwininfo -root -tree | grep -c '"Calvetrum Gas"')"
}
second file "unix:path=$work/plain-file"
second socket "unix:path=$work/no-such-socket"
second other "$DBUS_SESSION_BUS_ADDRESS" dbus-run-session --
# The same refusal as a user sees it: the start-up failure box.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/plain-file" "$selftest" --data "$data" --page product --timeout 15 \
  >/dev/null 2>&1 &
box=$!
sleep 3
echo "box: windows=$(xwininfo -root -tree | grep -c '"Calvetrum Gas"')"
import -window root "$shot"
kill "$box" 2>/dev/null
wait "$box" 2>/dev/null
kill -0 "$first" 2>/dev/null && echo "first: alive=yes" || echo "first: alive=no"
kill -9 "$first"
wait "$first" 2>/dev/null
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/plain-file" "$selftest" --data "$data" --mode quick \
  --report "$data.after-kill.json" --no-error-dialog --timeout 30 >"$work/no-bus-after-kill.log" 2>&1
echo "after-kill: exit=$?"
INNER
mkdir -p "$work/no-bus"
out=$(under_x 1500x960 bash "$work/no-bus.sh" "$selftest" "$work/no-bus" "$work" "$artifacts/shell-second-start-refused.png" \
  2>"$work/no-bus-x.log")
refused="Программа уже запущена и работает с папкой данных $work/no-bus, но переключиться на её окно не удалось."
for case in file:"bus is a regular file" socket:"bus socket missing" other:"another bus"; do
  name=${case%%:*} what=${case#*:}
  expect "$(sed -n "s/^$name: //p" <<<"$out")" "exit=101 windows=1" "no bus to the first copy ($what): refused, no second window"
  if grep -qF "$refused" "$work/no-bus-$name.log"; then
    ok "no bus to the first copy ($what): says so"
  else
    bad "no bus to the first copy ($what): says so" "$(tail -2 "$work/no-bus-$name.log")"
  fi
done
expect "$(sed -n 's/^box: //p' <<<"$out")" "windows=2" "refused start shown in a native error box"
expect "$(sed -n 's/^first: //p' <<<"$out")" "alive=yes" "no bus to the first copy: the first copy keeps running"
expect "$(sed -n 's/^after-kill: //p' <<<"$out")" "exit=0" "first copy killed: the next start without a bus proceeds"
if [ -f "$work/no-bus.after-kill.json" ]; then ok "first copy killed: the next start opens its window"; else bad "first copy killed: the next start opens its window"; fi

# ---- restart: the new copy must find the single-instance guard released -------------------
cat >"$work/restart.sh" <<'INNER'
set -u
"$1" --data "$2" --mode restart --report "$2.json" --no-error-dialog --timeout 30 >"$2.log" 2>&1
echo "first=$?"
for _ in $(seq 150); do [ -f "$2.json.restarted" ] && break; sleep 0.1; done
sleep 0.5
[ -f "$2.json.restarted" ] && echo "restarted=yes" || echo "restarted=no"
INNER
mkdir -p "$work/restart"
out=$(under_x 1500x960 bash "$work/restart.sh" "$selftest" "$work/restart" 2>"$work/restart-x.log")
expect "$(sed -n 's/^first=//p' <<<"$out")" 0 "restart: the first copy ends with 0"
expect "$(sed -n 's/^restarted=//p' <<<"$out")" yes "restart: the new copy starts its own window"

# ---- restart: a new copy that cannot be started ---------------------------------------------
# A copy of the program whose file stops being runnable once it has started: its restart must
# start nothing, leave this copy with its window and say why, over the window and on stderr,
# and take the guard back, so that a later start is still handed over to it (the bus) or
# refused (the data folder's lock when the bus cannot hand it over).
cat >"$work/restart-refused.sh" <<'INNER'
set -u
selftest=$1 exe=$2 data=$3 work=$4 shot=$5
"$exe" --data "$data" --mode restart --report "$data.json" --timeout 60 >"$data.log" 2>&1 &
pid=$!
for _ in $(seq 200); do [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && break; sleep 0.05; done
chmod a-x "$exe"
for _ in $(seq 300); do grep -q "Не удалось перезапустить программу" "$data.log" && break; sleep 0.1; done
sleep 1
echo "windows=$(xwininfo -root -tree | grep -c '"Calvetrum Gas"')"
import -window root "$shot"
"$selftest" --data "$data" --page product --timeout 15 >"$data.second.log" 2>&1
echo "second=$? windows=$(xwininfo -root -tree | grep -c '"Calvetrum Gas"')"
: >"$work/restart-plain-file"
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/restart-plain-file" "$selftest" --data "$data" --page product \
  --no-error-dialog --timeout 15 >"$data.no-bus.log" 2>&1
echo "no-bus=$?"
kill -0 "$pid" 2>/dev/null && echo "alive=yes" || echo "alive=no"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
INNER
mkdir -p "$work/restart-refused" "$work/restart-refused-bin"
cp "$selftest" "$work/restart-refused-bin/gas_selftest"
out=$(under_x 1500x960 bash "$work/restart-refused.sh" "$selftest" "$work/restart-refused-bin/gas_selftest" \
  "$work/restart-refused" "$work" "$artifacts/shell-restart-refused.png" 2>"$work/restart-refused-x.log")
log=$work/restart-refused.log
if grep -q "^Не удалось перезапустить программу: .*$work/restart-refused-bin/gas_selftest" "$log"; then
  ok "restart that cannot start its copy: the system's reason on stderr"
else
  bad "restart that cannot start its copy: the system's reason on stderr" "$(tail -3 "$log" | tr '\n' ' ')"
fi
expect "$(sed -n 's/^windows=//p' <<<"$out")" 2 "restart that cannot start its copy: told in a box over the window"
expect "$(sed -n 's/^alive=//p' <<<"$out")" yes "restart that cannot start its copy: this copy keeps running"
if [ ! -e "$work/restart-refused.json.restarted" ]; then ok "restart that cannot start its copy: nothing else started"; else bad "restart that cannot start its copy: nothing else started"; fi
expect "$(sed -n 's/^second=//p' <<<"$out")" "0 windows=2" \
  "restart that cannot start its copy: a later start is handed over to this copy"
expect "$(sed -n 's/^no-bus=//p' <<<"$out")" 101 \
  "restart that cannot start its copy: the data folder is locked again"

# ---- the native dialogs, answered by keys at once and after a while ------------------------------
# The real open, save and question dialogs on the program's own page, answered as a user does;
# the late ones only after the script engine that read their message has stood idle long enough
# for WebKit to replace it. Each answer must reach the page as chosen, and the window live on.
dialogs=$work/dialog-files
mkdir -p "$dialogs"
echo "x" >"$dialogs/a.csv"
echo "y" >"$dialogs/b.csv"
python3 - "$dialogs" "$work/dialogs.json" <<'PY2'
import json, sys
files, out = sys.argv[1:3]
late = 12  # seconds: past the engine's idle time of 10 s
def path_keys(name):
    return ["ctrl+l", "type:%s/%s" % (files, name), "Return"]
rounds = [
    ("open late, cancelled by Escape", {"dialog": "open", "wait": late, "keys": ["Escape"]}, None),
    ("open at once, a file typed in", {"dialog": "open", "wait": 1, "keys": path_keys("a.csv")}, [files + "/a.csv"]),
    ("open late, a file typed in", {"dialog": "open", "wait": late, "keys": path_keys("b.csv")}, [files + "/b.csv"]),
    ("question late, closed by Escape", {"dialog": "ask", "wait": late, "keys": ["Escape"]}, False),
    ("question at once, the OK button", {"dialog": "ask", "wait": 1, "keys": ["Tab", "Return"]}, True),
    ("save at once, the offered name", {"dialog": "save", "wait": 1, "keys": ["Return"],
                                        "defaultPath": files + "/Акт 17_34 2024-06-25.pdf"},
     files + "/Акт 17_34 2024-06-25.pdf"),
    ("open late: its message replied to at once", {"dialog": "open", "raw": True, "wait": late,
                                                   "keys": ["Escape"]}, None),
]
def answer(r, a):
    return {"value": {"reply": "number"} if r.get("raw") else a}
settings = {"rounds": [dict(r, title="Проверка диалога %d" % i) for i, (_, r, _) in enumerate(rounds)],
            "expected": [{"what": w, "answer": json.dumps(answer(r, a), ensure_ascii=False, separators=(",", ":"))}
                         for w, r, a in rounds],
            "early": ["round %d: answered before the keys" % i for i, (_, r, _) in enumerate(rounds) if r.get("raw")]}
json.dump(settings, open(out, "w"), ensure_ascii=False)
PY2
mkdir -p "$work/dialogs"
out=$(under_x 1500x960 bash "$here/answer_dialogs.sh" "$selftest" "$work/dialogs" "$work/dialogs.json" "$work/dialogs.log" \
  2>"$work/dialogs-x.log")
line=$(tail -1 <<<"$out")
while IFS=$'\t' read -r i what want; do
  got=$(sed -n "s/^journey| answer $i //p" "$work/dialogs.log")
  expect "$got" "$want" "dialogs: $what"
done < <(python3 -c "
import json,sys
for i, e in enumerate(json.load(open(sys.argv[1]))['expected']): print('%d\t%s\t%s' % (i, e['what'], e['answer']))" "$work/dialogs.json")
expect "$(grep 'answered before the keys' <<<"$out")" \
  "$(python3 -c "import json,sys; print('\n'.join(json.load(open(sys.argv[1]))['early']))" "$work/dialogs.json")" \
  "dialogs: a dialog's message is replied to at once, its answer comes when the dialog is answered"
expect "$line" "exit=0" "dialogs: the page's commands keep answering, the session ends with 0"

# ---- a start-up failure --------------------------------------------------------------------------------
mkdir -p "$work/broken"
echo "not a folder" >"$work/broken/store"
under_x 1500x960 "$selftest" --data "$work/broken" --no-error-dialog --timeout 20 >"$work/broken.log" 2>&1
expect "$?" 101 "store path taken by a file: exit code 101"
if grep -q "^Failed to setup app: error encountered during setup hook: Ошибка доступа к хранилищу: " "$work/broken.log"; then
  ok "store path taken by a file: the store's text on stderr"
else
  bad "store path taken by a file: the store's text on stderr" "$(tail -2 "$work/broken.log")"
fi
cat >"$work/error-box.sh" <<'INNER'
set -u
"$1" --data "$2" --timeout 20 >/dev/null 2>&1 &
pid=$!
found=no
for _ in $(seq 50); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Calvetrum Gas"'; then found=yes; break; fi
  sleep 0.1
done
sleep 0.5
import -window root "$3"
echo "box=$found"
kill "$pid" 2>/dev/null
INNER
line=$(under_x 1500x960 bash "$work/error-box.sh" "$selftest" "$work/broken" "$artifacts/shell-startup-error.png" \
  2>"$work/error-box.log" | tail -1)
expect "$line" "box=yes" "start-up failure shown in a native error box"

# ---- the self-updater ------------------------------------------------------------------------------------
if key=$(bash "$here/fixtures.sh" "$work/updates" | tail -1); then
  python3 "$here/update_server.py" "$work/updates" "$work/updates/server.pem" "$work/updates/server.key" \
    "$work/updates/port" &
  server_pid=$!
  for _ in $(seq 50); do [ -f "$work/updates/port" ] && break; sleep 0.1; done
  port=$(cat "$work/updates/port" 2>/dev/null)
  update_case() {  # update_case CASE -> report $work/update-CASE.json
    mkdir -p "$work/u-$1"
    under_x 1500x960 "$selftest" --data "$work/u-$1" --mode updater --no-error-dialog --timeout 40 \
      --updater-endpoint "https://127.0.0.1:$port/$1/api/gas/updates/latest.json" \
      --updater-key "$key" --updater-ca "$work/updates/ca.pem" --report "$work/update-$1.json" \
      >"$work/update-$1.log" 2>&1
  }
  for c in good tampered badsig older same downgrade broken noplatform; do update_case "$c"; done
  r=$work/update-good.json
  expect "$(field "$r" "r['updater']['check']['version']")" 0.1.2 "updater: newer version offered"
  kept=$(field "$r" "r['updater']['install']['path']")
  if [ -n "$kept" ] && cmp -s "$kept" "$work/updates/package.bin"; then
    ok "updater: verified package kept where the answer says"
  else
    bad "updater: verified package kept" "$kept"
  fi
  expect "$(field "$r" "[e['event'] for e in r['updater']['events']][0]+'/'+[e['event'] for e in r['updater']['events']][-1]")" \
    Started/Finished "updater: progress starts and finishes"
  expect "$(field "$r" "sum(e.get('chunkLength',0) for e in r['updater']['events'])==r['updater']['events'][0]['contentLength']==700000")" \
    True "updater: chunk lengths add up to the announced length"
  for c in tampered badsig downgrade; do
    error=$(field "$work/update-$c.json" "r['updater']['install']['error']")
    if [[ "$error" == *signature* ]]; then ok "updater: $c refused as a signature failure"; else bad "updater: $c refused" "$error"; fi
    if [ -z "$(ls -A "$work/u-$c/updates" 2>/dev/null)" ]; then ok "updater: $c leaves nothing kept"; else bad "updater: $c leaves nothing kept" "$(ls "$work/u-$c/updates")"; fi
  done
  for c in older same; do
    expect "$(field "$work/update-$c.json" "r['updater']['check']")" None "updater: $c version is not offered"
  done
  error=$(field "$work/update-broken.json" "r['updater']['install']['error']")
  if [[ "$error" == network* ]]; then ok "updater: cut download fails as a network failure"; else bad "updater: cut download" "$error"; fi
  if [ -z "$(ls -A "$work/u-broken/updates" 2>/dev/null)" ]; then ok "updater: cut download leaves nothing kept"; else bad "updater: cut download leaves nothing kept"; fi
  error=$(field "$work/update-noplatform.json" "r['updater']['check']['error']")
  if [[ "$error" == *"no entry for platform"* ]]; then ok "updater: missing platform reported"; else bad "updater: missing platform" "$error"; fi
else
  bad "updater fixtures" "fixtures.sh failed"
fi

echo "shell: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
