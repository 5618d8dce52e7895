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

# Files the certificate leaves out: the baseline picture with 200 bytes in the middle of its
# scan overwritten, the same with a frame header claiming 65535 x 65535, and a PNG named as a
# camera names its JPEGs.
python3 - "$out" <<'PY'
import random, sys
out = sys.argv[1]
picture = bytearray(open(f"{out}/baseline.jpg", "rb").read())
broken = bytearray(picture)
random.seed(5)
for at in range(900, 1100):
    broken[at] = random.randrange(256)
open(f"{out}/broken-scan.jpg", "wb").write(broken)
frame = picture.find(b"\xff\xc0")
huge = bytearray(picture)
huge[frame + 5:frame + 9] = b"\xff\xff\xff\xff"
open(f"{out}/huge-frame.jpg", "wb").write(huge)
PY
convert "$tmp/picture.ppm" "png:$out/png-named.JPG"

for f in "$out"/*.jpg; do
  case "$f" in *broken-scan.jpg | *huge-frame.jpg) continue ;; esac
  echo "$(basename "$f"): $(rdjpgcom -verbose "$f" | grep -E 'JPEG image is|process')" | tr '\n' ' '
  echo
done
