#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again: apt skips
# what is already there, and the package lists are refreshed only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libfmt-dev zlib1g-dev libzip-dev libcurl4-openssl-dev libssl-dev
  libfreetype-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # libFuzzer targets
  clang-16 libclang-rt-16-dev
  # outside judges for the tests: PROJ and GDAL for coordinates and route files
  proj-bin gdal-bin python3-ezdxf zip unzip
)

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
