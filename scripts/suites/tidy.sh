#!/usr/bin/env bash
# clang-tidy's bugprone and performance checks over the libraries (scripts/tidy.sh), one
# check in the totals. Ends with "tidy: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/tidy.sh
