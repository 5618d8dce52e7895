#!/usr/bin/env python3
"""make_logs.py FOLDER FLIGHTS ROWS: BLV device logs of lawn-mower flights, one reading a
second, with a gas plume on every seventh leg. The same arguments always give the same files."""
import math
import os
import random
import sys

out, flights, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
for f in range(flights):
    rnd = random.Random(f)
    lines = ["Num,Time,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation"]
    t0 = 16 * 3600 + f * 7200
    for i in range(rows):
        t = t0 + i
        leg, pos = divmod(i, 400)
        lat = 55.75 + leg * 0.0002
        lon = 37.61 + (pos if leg % 2 == 0 else 400 - pos) * 0.00005
        gas = 5 + rnd.random() * 10 + (400 * math.exp(-((pos - 200) ** 2) / 200) if leg % 7 == 3 else 0)
        h, m, s = (t // 3600) % 24, (t // 60) % 60, t % 60
        lines.append("%d,24-06-25 %02d:%02d:%02d,%.7f,%.7f,%.1f,%d,%d,%.1f,14,%d" % (
            i + 1, h, m, s, lon, lat, 30 + rnd.random() * 4, gas, 700 + rnd.randint(0, 100),
            30 + rnd.random() * 3, i % 2))
    with open(os.path.join(out, "flight-%02d.csv" % f), "w", newline="\r\n") as fh:
        fh.write("\n".join(lines) + "\n")
