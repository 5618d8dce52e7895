#!/usr/bin/env bash
# The formatting of the sources (scripts/format.sh --check), one check in the totals. Ends
# with "format: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
if bash scripts/format.sh --check; then
  echo "format: 1 passed, 0 failed"
else
  echo "FAIL format: files not formatted (bash scripts/format.sh rewrites them)"
  echo "format: 0 passed, 1 failed"
  exit 1
fi
