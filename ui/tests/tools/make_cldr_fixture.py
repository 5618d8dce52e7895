#!/usr/bin/python3
"""Writes tests/fixtures/cldr-ru.json from the CLDR data in Debian's python3-babel:
the Russian plural category of 0..1000 and Russian number texts at 0 and 2 decimals.
Run again only to refresh the fixture: /usr/bin/python3 tests/tools/make_cldr_fixture.py"""
import json
import random
from decimal import Decimal
from pathlib import Path

from babel import Locale
from babel.numbers import format_decimal

ru = Locale("ru")
plurals = [ru.plural_form(n) for n in range(0, 1001)]

rng = random.Random(17)
values = [0, 7, 12, 999, 1000, 1234, 99999, 100000, 1234567, 98765432, -1, -1234, -987654.25]
values += [round(rng.uniform(-2e6, 2e6), 3) for _ in range(60)]
numbers = []
for v in values:
    d = Decimal(repr(v))
    # Exact halves are left out: CLDR tools round them to even, the page's Intl away from zero.
    for places in (0, 2):
        shifted = d.scaleb(places)
        if shifted - shifted.to_integral_value(rounding="ROUND_FLOOR") == Decimal("0.5"):
            continue
        pattern = "#,##0" if places == 0 else "#,##0.00"
        text = format_decimal(d, pattern, locale="ru_RU")
        if text in ("-0", "-0,00"):
            continue
        numbers.append({"value": v, "decimals": places, "text": text})

out = Path(__file__).resolve().parent.parent / "fixtures" / "cldr-ru.json"
lines = [json.dumps(n, ensure_ascii=False) for n in numbers]
out.write_text('{"source": "python3-babel (CLDR)",\n "plural": ' + json.dumps(plurals) + ',\n "numbers": [\n  '
               + ",\n  ".join(lines) + "\n ]}\n", encoding="utf-8")
print(out, len(plurals), len(numbers))
