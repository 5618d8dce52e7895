#!/usr/bin/env bash
# Makes the JPEG fixtures of the report tests with libjpeg-turbo's own tools (and
# ImageMagick for the CMYK one) and prints what rdjpgcom reads from each, which the
# expectations in jpeg_test.cpp were checked against. Run from anywhere; writes into
# report/tests/data/jpeg.
set -euo pipefail
out="$(cd "$(dirname "$0")/../data" && pwd)/jpeg"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A 160 x 90 colour gradient as a binary PPM.
{
  printf 'P6\n160 90\n255\n'
  for ((y = 0; y < 90; y++)); do
    for ((x = 0; x < 160; x++)); do
      printf "\\x$(printf %02x $((x * 255 / 159)))\\x$(printf %02x $((y * 255 / 89)))\\x80"
    done
  done
} > "$tmp/picture.ppm"

cjpeg -quality 80 "$tmp/picture.ppm" > "$out/baseline.jpg"
cjpeg -quality 80 -progressive "$tmp/picture.ppm" > "$out/progressive.jpg"
cjpeg -quality 80 -grayscale "$tmp/picture.ppm" > "$out/gray.jpg"
cjpeg -quality 80 -arithmetic "$tmp/picture.ppm" > "$out/arithmetic.jpg"
jpegtran -restart 1 "$out/baseline.jpg" > "$out/restart.jpg"
wrjpgcom -comment "Снимок с борта" "$out/baseline.jpg" > "$out/comment.jpg"
convert "$out/baseline.jpg" -colorspace CMYK "$out/cmyk.jpg"

for f in "$out"/*.jpg; do
  echo "$(basename "$f"): $(rdjpgcom -verbose "$f" | grep -E 'JPEG image is|process')" | tr '\n' ' '
  echo
done
