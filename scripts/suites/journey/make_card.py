#!/usr/bin/env python3
"""make_card.py FOLDER: a survey's memory card and route file, as the field team brings them.

FOLDER/card/data          three BLV logs (CRLF, a few rows before the satellite fix), one reading
                          a second over a lawn-mower pattern, with gas plumes at known places
FOLDER/card/data          one log of another detector, semicolon-separated with decimal commas
FOLDER/card/MediaPicture  small JPEG photos named by their shooting time (device clock), one at
                          each plume's peak and one taken when no log was running
FOLDER/route.geojson      the pipe's route, WGS 84, through the plumes
FOLDER/expected.json      what the certificate must show: plume places, photo names
The same folder name always gives the same files."""
import json
import math
import os
import random
import subprocess
import sys

out = sys.argv[1]
data = os.path.join(out, "card", "data")
media = os.path.join(out, "card", "MediaPicture")
os.makedirs(data, exist_ok=True)
os.makedirs(media, exist_ok=True)

LAT0, LON0 = 55.7500, 37.6100       # south-west corner of the pattern
LEG_STEP = 0.0002                   # about 22 m between legs
LON_STEP = 0.00005                  # about 3 m a second along a leg
LEGS, LEG_ROWS = 4, 300
START_H = 16                        # device clock, UTC+8 (the detector's built-in setting)

plumes = []   # (flight, row) of each peak
photos = []


def clock(seconds):
    return (seconds // 3600) % 24, (seconds // 60) % 60, seconds % 60


def jpeg(path, shade):
    """A 96x64 picture with a gradient and a bar, as a baseline JPEG."""
    w, h = 96, 64
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            bar = 30 <= y < 34
            pixels += bytes(((x * 2 + shade) % 256, (y * 3) % 256, 255 if bar else (shade * 5) % 256))
    ppm = b"P6 %d %d 255\n" % (w, h) + bytes(pixels)
    with open(path, "wb") as fh:
        fh.write(subprocess.run(["cjpeg", "-quality", "80", "-baseline"], input=ppm,
                                capture_output=True, check=True).stdout)


for f in range(3):
    rnd = random.Random(100 + f)
    t0 = START_H * 3600 + f * 2400
    lines = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"]
    # The detector writes before the satellites are found: zero coordinates.
    for i in range(3):
        h, m, s = clock(t0 - 3 + i)
        lines.append("%d,24-06-25 %02d:%02d:%02d,0.0000000,0.0000000,0.4,0,0,0.0,0,0" % (i + 1, h, m, s))
    # Three plumes a leg, at places that shift from leg to leg by more than a hotspot's size;
    # each narrow enough to be one hotspot (readings of 100 ppm*m and more within 15 m).
    peaks = {}
    for leg in range(LEGS):
        g = f * LEGS + leg
        for k in range(3):
            x = 40 + (g * 37) % 60 + k * 90              # along the leg, west to east
            peaks[(leg, x if leg % 2 == 0 else LEG_ROWS - x)] = 300 + 97 * ((g * 3 + k) % 13)
    for i in range(LEGS * LEG_ROWS):
        t = t0 + i
        leg, pos = divmod(i, LEG_ROWS)
        lat = LAT0 + (f * LEGS + leg) * LEG_STEP / 2
        lon = LON0 + (pos if leg % 2 == 0 else LEG_ROWS - pos) * LON_STEP
        gas = 4 + rnd.random() * 8
        for (pleg, ppos), height in peaks.items():
            if pleg == leg and abs(pos - ppos) < 8:
                gas += height * math.exp(-((pos - ppos) ** 2) / 6)
        if (leg, pos) in peaks:
            plumes.append({"flight": f, "lat": lat, "lon": lon, "ppm": int(gas)})
            h, m, s = clock(t)
            name = "DJI_20240625%02d%02d%02d_%04d.JPG" % (h, m, s, len(photos) + 1)
            jpeg(os.path.join(media, name), 40 * len(photos))
            photos.append(name)
        h, m, s = clock(t)
        lines.append("%d,24-06-25 %02d:%02d:%02d,%.7f,%.7f,%.1f,%d,%d,%.1f,%d,%d" % (
            i + 4, h, m, s, lon, lat, 28 + rnd.random() * 4, gas, 700 + rnd.randint(0, 100),
            29 + rnd.random() * 3, 12 + rnd.randint(0, 4), i % 2))
    with open(os.path.join(data, "BLV_%04d.CSV" % (f + 1)), "w", newline="\r\n") as fh:
        fh.write("\n".join(lines) + "\n")

# A photo taken between flights: not within any log.
outside = "DJI_20240625%02d%02d%02d_%04d.JPG" % (START_H - 1, 0, 0, len(photos) + 1)
jpeg(os.path.join(media, outside), 7)

# The other detector: its own layout, its clock on Moscow time (UTC+3), one pass with a leak.
rnd = random.Random(7)
rows = ["Дата и время;Широта;Долгота;CH4, ppm·m;Высота, м;Сигнал;Спутники"]
t0 = 12 * 3600 + 30 * 60
for i in range(240):
    h, m, s = clock(t0 + i)
    lat = LAT0 + 0.0030
    lon = LON0 + i * LON_STEP
    gas = 3 + rnd.random() * 6 + 1400 * math.exp(-((i - 150) ** 2) / 6)
    if i == 150:
        plumes.append({"flight": 3, "lat": lat, "lon": lon, "ppm": int(gas)})
    rows.append("%02d.06.2024 %02d:%02d:%02d;%s;%s;%d;%s;%d;%d" % (
        25, h, m, s, ("%.7f" % lat).replace(".", ","), ("%.7f" % lon).replace(".", ","), gas,
        ("%.1f" % (20 + rnd.random())).replace(".", ","), 600 + rnd.randint(0, 99), 9))
with open(os.path.join(data, "DLS2_0417.txt"), "w", encoding="utf-8", newline="\r\n") as fh:
    fh.write("\n".join(rows) + "\n")

# The route: west to east through the middle of the pattern, with one bend.
route = {"type": "FeatureCollection", "features": [{
    "type": "Feature", "properties": {"name": "Газопровод ГРС — квартал 5"},
    "geometry": {"type": "LineString", "coordinates": [
        [LON0 - 0.001, LAT0 + 0.0008], [LON0 + 0.0075, LAT0 + 0.0011], [LON0 + 0.0160, LAT0 + 0.0016]]}}]}
with open(os.path.join(out, "route.geojson"), "w") as fh:
    json.dump(route, fh, ensure_ascii=False)

with open(os.path.join(out, "expected.json"), "w") as fh:
    json.dump({"plumes": plumes, "photos": photos, "outside": outside,
               "route": route["features"][0]["geometry"]["coordinates"]}, fh, ensure_ascii=False, indent=1)
print(len(plumes), "plumes,", len(photos), "photos in logs")
