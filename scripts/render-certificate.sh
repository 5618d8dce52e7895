#!/usr/bin/env bash
# Renders the survey certificate of a rich made-up survey, so that anyone can look at it:
# a site with its route, three flights with gas clouds, card photos and a map snapshot are
# stored through the command runner, the act is exported as PDF and as DOCX, and both are
# turned into PNG pages (pdftoppm; LibreOffice first for the DOCX). One photo nearest a
# peak is a PNG under a JPEG name and one a JPEG with its scan data overwritten: the act
# leaves them out, as it does a missing photo, and the export's answer names them.
#
#   scripts/render-certificate.sh [OUT_DIR] [BUILD_DIR]
#
# OUT_DIR defaults to build/certificate, BUILD_DIR (with app/gas_invoke) to build/debug.
# Prints the files written; the PNG pages are OUT_DIR/pdf-N.png and OUT_DIR/docx-N.png.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/certificate}")
build=${2:-build/debug}
invoke=$build/app/gas_invoke
if [ ! -x "$invoke" ]; then
  cmake --preset debug >/dev/null
  cmake --build --preset debug --target gas_invoke >/dev/null
  build=build/debug
  invoke=$build/app/gas_invoke
fi
rm -rf "$out"
mkdir -p "$out/input"
data=$out/data

run() {  # run COMMAND ARGS_JSON: the answer's value as JSON, or the failure on stderr
  local line
  line=$("$invoke" --data "$data" "$1" "$2" | tail -1)
  /usr/bin/python3 -c 'import json,sys; a=json.loads(sys.argv[1]); print(json.dumps(a["value"], ensure_ascii=False)) if a["ok"] else sys.exit("failed: " + a["error"])' "$line"
}
field() { /usr/bin/python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# Logs, photos, a route and a map snapshot.
/usr/bin/python3 - "$out/input" <<'PY'
import math, os, struct, subprocess, sys
folder = sys.argv[1]
header = "Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\n"
clouds = {0: [(150, 2400), (420, 640)], 1: [(90, 1500), (300, 180), (510, 5200)], 2: [(200, 820), (380, 130)]}
for flight in range(3):
    rows = []
    lat0, lon0 = 56.8587 + flight * 0.0004, 35.9006 + flight * 0.0002
    for i in range(600):
        t = flight * 3600 + 36000 + i
        value = 15.0 + (i * 7919 % 13)
        for at, peak in clouds[flight]:
            d = abs(i - at)
            if d < 4:
                value = max(value, peak * (1 - d / 5))
        lat = lat0 + i * 0.000012
        lon = lon0 + i * 0.000018 + 0.0001 * math.sin(i / 40)
        rows.append(f"{i + 1},2025-05-05 {t // 3600:02}:{t // 60 % 60:02}:{t % 60:02},{lon:.6f},{lat:.6f},"
                    f"{28 + (i % 5)}.0,{value:.1f},{650 - i % 50},{30 + i % 9}.0,14,0\n")
    with open(os.path.join(folder, f"flight_{flight + 1}.csv"), "w") as f:
        f.write(header + "".join(rows))

def jpeg(path, width, height, tint, args=()):
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        row = bytearray()
        for y in range(height):
            for x in range(width):
                g = (x * 255 // width + y * 255 // height) // 2
                row += bytes(((g + tint[0]) % 256, (g * 2 + tint[1]) % 256, (255 - g + tint[2]) % 256))
        f.write(row)
    subprocess.run(["cjpeg", "-quality", "85", *args, "-outfile", path, ppm], check=True)
    os.remove(ppm)

# Photos a few seconds from the peaks (detector local time, like the logs).
for flight, cs in clouds.items():
    for n, (at, _) in enumerate(cs):
        for k, shift in enumerate((-4, 6)):
            t = flight * 3600 + 36000 + at + shift
            name = f"DJI_20250505{t // 3600:02}{t // 60 % 60:02}{t % 60:02}_{flight}{n}{k}.jpg"
            jpeg(os.path.join(folder, name), 480, 360 if k == 0 else 640, (flight * 70, n * 50, k * 90),
                 ["-progressive"] if k else [])
jpeg(os.path.join(folder, "map.jpg"), 1280, 720, (30, 120, 60))

# Two photos the act cannot carry, nearer their peaks than the good ones: a PNG named as the
# drone names its JPEGs, and a JPEG whose scan data is overwritten in the middle.
subprocess.run(["convert", "-size", "64x48", "xc:#7090a0",
                "png:" + os.path.join(folder, "DJI_20250505100230_010.jpg")], check=True)
t = 36000 + 150 - 1
broken = os.path.join(folder, f"DJI_20250505{t // 3600:02}{t // 60 % 60:02}{t % 60:02}_011.jpg")
jpeg(broken, 480, 360, (200, 10, 10))
data = bytearray(open(broken, "rb").read())
middle = len(data) // 2
data[middle:middle + 400] = bytes((i * 37 + 11) % 256 for i in range(400))
open(broken, "wb").write(data)
route = {"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"name": "Газопровод"},
         "geometry": {"type": "LineString", "coordinates": [[35.9003, 56.8585], [35.9130, 56.8660], [35.9200, 56.8700]]}}]}
import json
with open(os.path.join(folder, "route.geojson"), "w") as f:
    json.dump(route, f)
PY

site=$(run object_create '{"name":"Газопровод высокого давления «Тверь — Конаково»"}')
oid=$(field "$site" id)
run object_save "$(/usr/bin/python3 -c 'import json,sys; s=json.loads(sys.argv[1]); s.update(location="Тверская область, Конаковский район, км 12–18", owner="АО «Газпром газораспределение Тверь»", notes=""); print(json.dumps({"object": s}, ensure_ascii=False))' "$site")" >/dev/null
run track_import "{\"objectId\":\"$oid\",\"path\":\"$out/input/route.geojson\",\"options\":{\"crs\":{\"kind\":\"wgs84\"},\"swap_axes\":false}}" >/dev/null
survey=$(run survey_create "{\"objectId\":\"$oid\",\"date\":\"2025-05-05\",\"title\":\"Плановое обследование\"}")
sid=$(field "$survey" id)
run survey_import "{\"request\":{\"object_id\":\"$oid\",\"survey_id\":\"$sid\",\"folders\":[\"$out/input\"],\"files\":[],\"profile_id\":null}}" >/dev/null
settings=$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1])["settings"]))' "$survey")
run survey_update "$(/usr/bin/python3 - "$oid" "$sid" "$settings" <<'PY'
import json, sys
print(json.dumps({"objectId": sys.argv[1], "surveyId": sys.argv[2], "edit": {
    "title": "Плановое обследование", "date": "2025-05-05", "settings": json.loads(sys.argv[3]),
    "details": {"customer": "АО «Газпром газораспределение Тверь»", "basis": "Договор № 45-ДО от 14.04.2025",
                "carrier": "БВС DJI Matrice 300 RTK", "device_serial": "BL-0421",
                "conditions": "Ясно, ветер 3 м/с, температура +14 °C", "team": "Петров П. П.\nСидоров С. С.",
                "conclusion": "Выявлены места повышенной концентрации метана, требующие наземной проверки.\nРекомендуется проверить очаги № 1–3 в течение 5 дней."}}}, ensure_ascii=False))
PY
)" >/dev/null

options='{"number":"17/05","place":"г. Тверь","date":"2025-05-06","cards":true,"max_cards":10,
 "requisites":{"organization":"ООО «Аэрогазконтроль»","department":"Отдел дистанционного мониторинга",
 "address":"170100, г. Тверь, ул. Советская, д. 1","contacts":"+7 (4822) 00-00-00",
 "executor_name":"П. П. Петров","executor_position":"инженер","approver_name":"И. И. Иванов",
 "approver_position":"Главный инженер"}}'
snapshot="data:image/jpeg;base64,$(base64 -w0 "$out/input/map.jpg")"
echo "{\"objectId\":\"$oid\",\"surveyId\":\"$sid\",\"options\":$options,\"mapJpegB64\":\"$snapshot\",\"format\":\"pdf\",\"path\":\"$out/certificate.pdf\"}" > "$out/export.json"
echo "left out of the PDF: $(run report_export "$(cat "$out/export.json")")"
echo "left out of the DOCX: $(run report_export "$(sed 's/"format":"pdf","path":"\([^"]*\)\.pdf"/"format":"docx","path":"\1.docx"/' "$out/export.json")")"

pdftoppm -r 60 -png "$out/certificate.pdf" "$out/pdf"
soffice -env:UserInstallation="file://$out/lo-profile" --headless --convert-to pdf --outdir "$out/lo" \
  "$out/certificate.docx" >/dev/null 2>&1
pdftoppm -r 60 -png "$out/lo/certificate.pdf" "$out/docx"
rm -rf "$out/lo-profile"
ls "$out"/certificate.* "$out"/pdf-*.png "$out"/docx-*.png
