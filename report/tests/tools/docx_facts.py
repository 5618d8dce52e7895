#!/usr/bin/python3
# Prints what python-docx reads from a DOCX file as one JSON object: page size and margins
# in millimetres, the number of tables, each inline picture's size in millimetres, the
# core title, the text of every paragraph in the body and the footer's text.
import json
import sys

import docx

d = docx.Document(sys.argv[1])
s = d.sections[0]
print(json.dumps({
    "page": [round(s.page_width.mm, 2), round(s.page_height.mm, 2)],
    "margins": [round(m.mm, 2) for m in (s.top_margin, s.right_margin, s.bottom_margin, s.left_margin)],
    "tables": len(d.tables),
    "pictures": [[round(p.width.mm, 5), round(p.height.mm, 5)] for p in d.inline_shapes],
    "title": d.core_properties.title,
    "creator": d.core_properties.author,
    "paragraphs": [p.text for p in d.paragraphs],
    "table_cells": [[c.text for c in row.cells] for t in d.tables for row in t.rows],
    "footer": "".join(p.text for p in s.footer.paragraphs),
}, ensure_ascii=False))
