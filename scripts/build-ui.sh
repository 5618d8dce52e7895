#!/usr/bin/env bash
# Installs the front end's pinned npm packages (npm ci) and builds ui/dist, which the desktop
# shell embeds. The install is skipped when node_modules already matches the lock file.
set -euo pipefail
cd "$(dirname "$0")/../ui"
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-copy 2>/dev/null; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-copy
fi
# The map's glyphs and sprite are generated, never committed.
bash tools/map-resources.sh
npm run build
# The map tests' build: the same bundle with the browser development switch kept.
npx vite build --mode maptest --outDir dist-maptest --emptyOutDir --logLevel warn
