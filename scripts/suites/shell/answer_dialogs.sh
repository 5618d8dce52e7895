#!/usr/bin/env bash
# answer_dialogs.sh SELFTEST DATA SETTINGS LOG: runs the program's page with the dialog driver
# (dialogs.js) and answers each real dialog as the settings' rounds say: after "wait" seconds,
# with "keys" (xdotool key names; "type:TEXT" types TEXT). Prints "round N: answered before the
# keys" for a round whose answer the page had before its dialog was answered, and "exit=N" at
# the end.
set -u
selftest=$1 data=$2 settings=$3 log=$4
here=$(cd "$(dirname "$0")" && pwd)
# The dialogs keep their settings, recent files and caches beside the data, not the user's.
export XDG_CONFIG_HOME=$data.config XDG_DATA_HOME=$data.share XDG_CACHE_HOME=$data.cache GSETTINGS_BACKEND=memory
UBSAN_OPTIONS="suppressions=$here/../journey/ubsan.supp:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
  "$selftest" --data "$data" --page product --drive "$here/dialogs.js" --native-dialogs --settings "$settings" \
  --updater-endpoint https://127.0.0.1:1/none --no-error-dialog --timeout 150 >"$log" 2>&1 &
pid=$!
count=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['rounds']))" "$settings")
for ((i = 0; i < count; i++)); do
  title=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['rounds'][$i]['title'])" "$settings")
  wait_s=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['rounds'][$i]['wait'])" "$settings")
  mapfile -t keys < <(python3 -c "import json,sys; print('\n'.join(json.load(open(sys.argv[1]))['rounds'][$i]['keys']))" "$settings")
  w=
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    w=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -z "$w" ]; then echo "no dialog $i" >&2; break; fi
  sleep "$wait_s"
  grep -q "^journey| answer $i " "$log" && echo "round $i: answered before the keys"
  xdotool windowfocus --sync "$w" 2>/dev/null
  sleep 0.3
  for k in "${keys[@]}"; do
    case $k in
      type:*) xdotool type --delay 20 "${k#type:}" ;;
      *) xdotool key "$k" ;;
    esac
    sleep 0.4
  done
  for _ in $(seq 100); do grep -q "^journey| answer $i " "$log" && break; sleep 0.1; done
done
wait "$pid"
echo "exit=$?"
