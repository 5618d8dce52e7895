#!/usr/bin/env bash
# Generates the map's page resources into ui/public/map: the 24 glyph ranges of the three
# Noto Sans faces (our FreeType distance-field tool), the font licence and the icon sprite.
set -euo pipefail
cd "$(dirname "$0")/.."
out=public/map
fonts=/usr/share/fonts/truetype/noto
tool=../build/tools/glyphs
mkdir -p ../build/tools "$out/fonts" "$out/sprites"
if [ ! -x "$tool" ] || [ tools/glyphs.cpp -nt "$tool" ]; then
  g++ -std=c++20 -O2 tools/glyphs.cpp -o "$tool" $(pkg-config --cflags --libs freetype2)
fi
if [ ! -f "$out/fonts/Noto Sans Medium/8448-8703.pbf" ] || [ "$tool" -nt "$out/fonts/Noto Sans Medium/8448-8703.pbf" ]; then
  "$tool" "$out/fonts" \
    "$fonts/NotoSans-Regular.ttf" "Noto Sans Regular" \
    "$fonts/NotoSans-Medium.ttf" "Noto Sans Medium" \
    "$fonts/NotoSans-Italic.ttf" "Noto Sans Italic"
fi
cp tools/OFL.txt "$out/fonts/OFL.txt"
node tools/sprite.mjs "$out/sprites"
cp tools/LICENSE-icons.md "$out/sprites/LICENSE-icons.md"
