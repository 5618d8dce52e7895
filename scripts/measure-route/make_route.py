"""A pipeline as a GIS exports it, in longitude and latitude: LINES placemarks of PER_LINE
tuples each, every line going on where the last ended, one tuple a text line, deflated into a
KMZ. The first line starts beside the test flight (37.6, 55.75), so that the map of its survey
shows the route. SHAPE "walk" (the default) wanders by up to half a metre at every vertex, so
that every vertex shows at the map's deepest zoom; "legs" runs straight legs of 100 m to 2 km
between bends, a vertex every half metre, as a densified export of a drawn route does.

usage: make_route.py OUT.kmz [LINES PER_LINE [SHAPE]]
"""
import math
import sys
import zipfile

out = sys.argv[1]
lines = int(sys.argv[2]) if len(sys.argv) > 2 else 90
per = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
shape = sys.argv[4] if len(sys.argv) > 4 else 'walk'
M = (1 << 64) - 1
s = 777
lon0, lat0 = 37.5996, 55.7497
kx = 111195 * math.cos(math.radians(lat0))
x = y = 0.0  # metres from the start
heading, leg = 0.3, 0  # the legs' course (radians from east) and vertices left on this leg
parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2">\n'
         '<Document>\n<Folder><name>pipeline</name>\n']
for k in range(lines):
    parts.append(f'<Placemark>\n<name>section {k + 1}</name>\n<LineString>\n<coordinates>\n')
    t = []
    for i in range(per):
        s = (s * 6364136223846793005 + 1442695040888963407) & M
        if shape == 'legs':
            if leg == 0:
                heading += ((s >> 40) / (1 << 24) - 0.5) * 1.0
                leg = 200 + (s >> 16) % 3800
            leg -= 1
            x += 0.5 * math.cos(heading)
            y += 0.5 * math.sin(heading)
        else:
            x += (s >> 40) / (1 << 24) - 0.5
            y += ((s >> 16) & 0xffffff) / (1 << 24) - 0.45
        t.append('  %.8f,%.8f,0\n' % (lon0 + x / kx, lat0 + y / 111195))
    parts.append(''.join(t))
    parts.append('</coordinates>\n</LineString>\n</Placemark>\n')
parts.append('</Folder>\n</Document>\n</kml>\n')
text = ''.join(parts).encode()
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('doc.kml', text)
print(f'{out}: {lines} lines of {per} vertices ({shape}), KML {len(text) / 1e6:.0f} MB')
