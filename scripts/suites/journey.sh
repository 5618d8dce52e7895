#!/usr/bin/env bash
# The whole work flow in the real desktop window under Xvfb with a D-Bus session, on a fresh
# data folder: the agreement, a site and a survey, a memory card (device logs, one of another
# layout through the column mapping, photos), the analysis on the offline map, a route file
# in SK-42 Gauss-Kruger through the coordinate system dialog, the certificate filled in and
# saved as PDF and DOCX; then the saved files read by outside tools, and a second start on
# the same folder that must find everything kept. A screenshot of each step goes to
# build/artifacts/journey/. Also prints, as figures, how fast the preview follows typing and
# how long each export takes in the window.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=scripts/suites/journey
bin=${JOURNEY_BIN:-build/debug/app}  # another build's app folder, e.g. for figures of an optimised build
selftest=$bin/gas_selftest
work=$(mktemp -d /tmp/gas-journey.XXXXXX)
shots=build/artifacts/journey
passed=0
failed=0
trap '[ -n "${JOURNEY_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

ok() { passed=$((passed + 1)); echo "ok   $1"; }
bad() { failed=$((failed + 1)); echo "FAIL $1${2:+: $2}"; }
expect() { if [ "$1" = "$2" ]; then ok "$3"; else bad "$3" "got '$1', wanted '$2'"; fi; }
figure() {  # a measured figure: shown, and kept with the screenshots
  echo "figure $1"
  echo "$1" >>"$shots/figures.txt"
}
tally() {  # tally FILE: count and show the ok/FAIL lines an outside check wrote
  while IFS= read -r line; do
    case "$line" in
      "ok   "*) passed=$((passed + 1)) ;;
      "FAIL "*) failed=$((failed + 1)) ;;
      "figure "*) figure "${line#figure }"; continue ;;
    esac
    echo "$line"
  done <"$1"
}
finish() {
  echo "journey: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

if [ ! -x "$selftest" ]; then
  bad "journey" "$bin has no gas_selftest"
  finish
fi
if [ ! -f ui/dist/index.html ]; then
  bad "journey" "the front end is not built (ui/dist): the program shows only its placeholder page"
  finish
fi
if ! node --check $here/driver.js 2>"$work/driver-check.log"; then
  bad "journey" "the driver script does not parse: $(head -5 "$work/driver-check.log")"
  finish
fi
rm -rf "$shots"
mkdir -p "$shots" "$work/data" "$work/out"

# ---- the memory card and the route file ---------------------------------------------------------
fixtures=$work/fixtures
python3 $here/make_card.py "$fixtures" >/dev/null || bad "fixtures made"
mkdir -p "$fixtures/route"
# The route as the pipe's owner hands it over: SK-42, Gauss-Kruger zone 7, and no .prj.
if ogr2ogr -f "ESRI Shapefile" -s_srs EPSG:4326 -t_srs EPSG:28407 -lco ENCODING=UTF-8 \
  "$fixtures/route/route.shp" "$fixtures/route.geojson" 2>"$work/ogr.log"; then
  rm -f "$fixtures/route/route.prj"
else
  bad "route file made" "$(cat "$work/ogr.log")"
fi

python3 - "$fixtures" "$work/out" "$work/settings.json" <<'PY'
import json, sys
fixtures, out, settings = sys.argv[1:4]
json.dump({"fixtures": fixtures, "out": out, "expected": json.load(open(fixtures + "/expected.json"))},
          open(settings, "w"), ensure_ascii=False)
PY

# One start of the window driven by the script; its check lines become the suite's.
drive() {  # drive MODE -> $work/MODE.log, $work/MODE.json
  local mode=$1
  UBSAN_OPTIONS="suppressions=$PWD/$here/ubsan.supp:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    "$selftest" --data "$work/data" --page product --drive "$here/driver.js" --mode "$mode" \
    --settings "$work/settings.json" --shots "$shots" --report "$work/$mode.json" \
    --updater-endpoint https://127.0.0.1:1/none --no-error-dialog --timeout 90 \
    >"$work/$mode.log" 2>&1
  local status=$?
  while IFS= read -r line; do
    case "$line" in
      "journey| ok   "*) passed=$((passed + 1)); echo "${line#journey| }" ;;
      "journey| FAIL "*) failed=$((failed + 1)); echo "${line#journey| }" ;;
      "journey| figure "*) figure "${line#journey| figure }" ;;
    esac
  done <"$work/$mode.log"
  expect "$status" 0 "$mode: the window's session ends with 0"
  [ "$status" -eq 0 ] || tail -20 "$work/$mode.log" | grep -v '^journey|' | sed 's/^/  | /'
}

start=$(date +%s)
drive journey
figure "first session: $(($(date +%s) - start)) s"

# ---- the saved certificate, read by outside tools -------------------------------------------
pdf=$work/out/akt.pdf
docx=$work/out/akt.docx
site='Газопровод Колпино — Ям-Ижора, км 3–7'  # as the driver names it
if [ -s "$pdf" ]; then
  if qpdf --check "$pdf" >"$work/qpdf.log" 2>&1; then ok "pdf: qpdf finds no damage"; else bad "pdf: qpdf --check" "$(tail -2 "$work/qpdf.log")"; fi
  pdftotext -layout "$pdf" "$work/akt.txt"
  pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  pdftoppm -r 50 -png -f 1 -l 4 "$pdf" "$shots/pdf-page" 2>/dev/null
  figure "certificate: $pages pages, $(stat -c %s "$pdf") bytes of PDF, $(stat -c %s "$docx" 2>/dev/null) bytes of DOCX"
  /usr/bin/python3 $here/check_pdf_text.py "$work/akt.txt" "$fixtures/expected.json" "$site" "$fixtures/route/route.shp" \
    >"$work/pdf-checks.txt" 2>&1
  tally "$work/pdf-checks.txt"
else
  bad "pdf: saved" "$pdf is missing"
fi
if [ -s "$docx" ]; then
  /usr/bin/python3 - "$docx" "$site" "$fixtures/expected.json" >"$work/docx-checks.txt" 2>&1 <<'PY'
import sys
try:
    import docx
except ImportError:
    print("FAIL docx: python-docx is not installed"); sys.exit()
d = docx.Document(sys.argv[1])
text = "\n".join(p.text for p in d.paragraphs)
cells = [c.text for t in d.tables for r in t.rows for c in r.cells]
every = text + "\n" + "\n".join(cells)
def check(cond, name, why=""):
    print(("ok   " if cond else "FAIL ") + name + ("" if cond else ": " + why))
check(sys.argv[2] != "" and sys.argv[2] in every, "docx: python-docx reads it and finds the site")
check(len(d.tables) >= 2, "docx: has its tables", str(len(d.tables)))
check("17/34" in every and "Требуется ремонт" in every, "docx: carries the number and the conclusion")
import json
expected = json.load(open(sys.argv[3]))
plumes = expected["plumes"]
check(len(d.inline_shapes) >= len(expected["photos"]) + 1, "docx: carries the map and the photos", str(len(d.inline_shapes)))
table = next((t for t in d.tables if t.rows and t.rows[0].cells[-1].text.startswith("До трассы")), None)
check(table is not None and len(table.rows) - 1 == len(plumes), "docx: the hotspot table has a row for each plume",
      "no table" if table is None else "%d rows" % (len(table.rows) - 1))
check(table is not None and all(r.cells[-1].text.replace(" ", "").isdigit() for r in table.rows[1:]),
      "docx: each hotspot's distance to the route")
PY
  tally "$work/docx-checks.txt"
else
  bad "docx: saved" "$docx is missing"
fi

# ---- a second start on the same data folder ---------------------------------------------------
python3 - "$work/settings.json" "$work/journey.json" <<'PY'
import json, os, sys
s = json.load(open(sys.argv[1]))
s["before"] = json.load(open(sys.argv[2])) if os.path.exists(sys.argv[2]) else {}
json.dump(s, open(sys.argv[1], "w"), ensure_ascii=False)
PY
drive again
finish
