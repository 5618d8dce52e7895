#!/usr/bin/env bash
# Rewrites the sources in the project's formatting: clang-format 16 (.clang-format) over the
# C++ files, Prettier (ui/.prettierrc.json, pinned in ui/package-lock.json) over the page.
# With --check it changes nothing and fails, naming the files, where one is not formatted.
set -uo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1
status=0

command -v clang-format-16 >/dev/null || { echo "clang-format-16 is not installed"; exit 1; }
mapfile -t cpp < <(git ls-files '*.cpp' '*.hpp')
if [ "$check" -eq 1 ]; then
  # clang-format ends non-zero only when it cannot run, not for what it would change.
  if ! out=$(clang-format-16 --dry-run "${cpp[@]}" 2>&1); then
    echo "clang-format-16 failed:"; head -5 <<<"$out"; exit 1
  fi
  bad=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*clang-format-violations.*/\1/p' <<<"$out" | sort -u)
  if [ -n "$bad" ]; then
    echo "not formatted (clang-format-16 -i, or bash scripts/format.sh):"
    sed 's/^/  /' <<<"$bad"
    status=1
  fi
else
  clang-format-16 -i "${cpp[@]}"
fi

if [ ! -x ui/node_modules/.bin/prettier ]; then
  echo "ui/node_modules has no prettier (bash scripts/build-ui.sh installs it)"
  exit 1
fi
if [ "$check" -eq 1 ]; then
  (cd ui && npx prettier --check --log-level warn .) || status=1
else
  (cd ui && npx prettier --write --log-level warn .)
fi
exit $status
