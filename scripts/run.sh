#!/usr/bin/env bash
# Builds the program (the front end first when it is there) and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f ui/package.json ]; then bash scripts/build-ui.sh; fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target calvetrum-gas
exec build/release/app/calvetrum-gas
