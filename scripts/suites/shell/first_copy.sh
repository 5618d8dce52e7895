# Sourced by the suite's scripts under Xvfb: start_first SELFTEST DATA TIMEOUT starts the first
# copy of the program on its own page and returns once its window is there; its pid is $first.
start_first() {
  "$1" --data "$2" --page product --updater-endpoint https://127.0.0.1:1/none --timeout "$3" \
    >"$2.first.log" 2>&1 &
  first=$!
  for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Calvetrum Gas"' && break
    sleep 0.1
  done
}
