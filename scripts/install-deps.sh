#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, as listed in scripts/deps/*.txt
# (one or more names a line, "#" starts a comment). Safe to run again: apt skips what is
# already there, and the package lists are refreshed only when a package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=()
for list in scripts/deps/*.txt; do
  while read -r line; do
    line=${line%%#*}
    for p in $line; do packages+=("$p"); done
  done <"$list"
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
