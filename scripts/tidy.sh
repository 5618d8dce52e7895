#!/usr/bin/env bash
# clang-tidy 16 with the checks of .clang-tidy over the libraries' sources (gas-core/src,
# report/src, maps/src, app/src: not the tests, the tools or the window's app/platform), each
# file compiled as the debug build compiles it (its compile_commands.json), several at once.
# Each finding is printed once, also into build/tidy.log; any finding, or a file clang-tidy
# cannot parse, fails the run. Ends with "tidy: N passed, M failed", the whole run one check.
#
#   scripts/tidy.sh [FILE...]    only these files (paths from the top folder)
#   GAS_TIDY_JOBS=N              N files at once (all cores by default)
set -uo pipefail
cd "$(dirname "$0")/.."
build=build/debug
log=build/tidy.log

fail() { echo "$1"; echo "FAIL tidy"; echo "tidy: 0 passed, 1 failed"; exit 1; }
command -v clang-tidy-16 >/dev/null || fail "clang-tidy-16 is not installed (scripts/install-deps.sh installs it)"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset debug >/dev/null || fail "the debug build did not configure"
fi

# The files: what the debug build compiles under the libraries' src/ folders (or those asked for).
mapfile -t files < <(python3 - "$PWD" "$build/compile_commands.json" "$@" <<'EOF'
import json, os, re, sys
top, database, wanted = sys.argv[1], sys.argv[2], {os.path.abspath(f) for f in sys.argv[3:]}
ours = re.compile(re.escape(top) + r"/(gas-core|report|maps|app)/src/")
seen = set()
for entry in json.load(open(database, encoding="utf-8")):
    f = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if f in seen or not ours.match(f) or (wanted and f not in wanted):
        continue
    seen.add(f)
    print(f)
EOF
)
[ ${#files[@]} -gt 0 ] || fail "no files to check in $build/compile_commands.json"

out=$(mktemp -d /tmp/gas-tidy.XXXXXX)
trap 'rm -rf "$out"' EXIT
start=$SECONDS
# One output file per source, so that the parallel runs do not mix their lines.
# clang-tidy fails only when it cannot check a file (its findings are warnings); xargs says so.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "${GAS_TIDY_JOBS:-$(nproc)}" sh -c \
  'clang-tidy-16 -p "$1" --quiet "$2" >"$0/$(printf %s "$2" | md5sum | cut -c1-32).txt" 2>&1' "$out" "$build" \
  || status=$?

mkdir -p build
cat "$out"/*.txt >"$log" 2>/dev/null
# A finding in a header shows in every file that includes it: each is counted once.
mapfile -t findings < <(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): .*\[[A-Za-z0-9,.-]+\]$' "$log" \
  | sed "s|^$PWD/||" | sort -u)
for f in "${findings[@]}"; do echo "$f"; done
echo "clang-tidy checked ${#files[@]} files in $((SECONDS - start)) s: ${#findings[@]} findings (all its output in $log)"
if [ ${#findings[@]} -gt 0 ] || [ "$status" -ne 0 ]; then
  [ "$status" -ne 0 ] && echo "clang-tidy could not check every file (exit $status): see $log"
  echo "FAIL tidy: ${#findings[@]} findings"
  echo "tidy: 0 passed, 1 failed"
  exit 1
fi
echo "tidy: 1 passed, 0 failed"
