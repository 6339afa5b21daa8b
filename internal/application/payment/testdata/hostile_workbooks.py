#!/usr/bin/python3
"""Hostile payment-import workbooks, written part by part with zipfile, for the
reader's tests, the dry run through tolvia-serve and the hostile-import bench.

  hostile_workbooks.py OUT_DIR [NAME...]
      writes OUT_DIR/NAME.xlsx for each name (every workbook when none is given)
      and prints one line per workbook: NAME, its size in bytes, what it holds.

Every workbook has the import's header in row 3, so the reader goes past it.
"""
import os
import sys
import zipfile

HEADER = {2: "NO. DE CASA", 3: "NOMBRE", 4: "CELULAR", 5: "CORREO", 6: "MAYO", 7: "JUNIO", 8: "JULIO",
          9: "AGOSTO", 10: "SEPTIEMBRE", 11: "OCTUBRE", 12: "NOVIEMBRE", 13: "DICIEMBRE", 16: "ESTADO"}

# Cell styles: 0 General, 1 the short date (id 14), 2 scientific "0.00E+00" (id 11),
# 3 elapsed hours "[h]:mm:ss" (id 46), 4 a custom date with fractions of a second.
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm:ss.000"/></numFmts>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="11"/><xf numFmtId="46"/><xf numFmtId="164"/></cellXfs>
</styleSheet>"""

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Pagos" sheetId="1" r:id="rId1"/></sheets>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""


def column_name(n):
    out = ""
    while n > 0:
        n, rem = divmod(n - 1, 26)
        out = chr(ord("A") + rem) + out
    return out


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def text_cell(col, row, text):
    return '<c r="%s%d" t="inlineStr"><is><t>%s</t></is></c>' % (column_name(col), row, escape(text))


def number_cell(col, row, raw, style=0):
    return '<c r="%s%d" s="%d"><v>%s</v></c>' % (column_name(col), row, style, raw)


def header_row():
    return '<row r="3">' + "".join(text_cell(c, 3, t) for c, t in sorted(HEADER.items())) + "</row>"


def write(path, rows, shared=()):
    """rows: an iterable of <row> texts after the header; shared: the shared strings."""
    sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>',
             header_row()]
    sheet.extend(rows)
    sheet.append("</sheetData></worksheet>")
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
           "".join("<si><t>%s</t></si>" % escape(s) for s in shared) + "</sst>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/styles.xml", STYLES)
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", "".join(sheet))


def house_row(row, house, name, refs=(), email="", phone=""):
    cells = [text_cell(2, row, house), text_cell(3, row, name)]
    if phone:
        cells.append(text_cell(4, row, phone))
    if email:
        cells.append(text_cell(5, row, email))
    cells.extend(refs)
    return '<row r="%d">%s</row>' % (row, "".join(cells))


def amount_row(row, cells):
    return '<row r="%d">%s</row>' % (row, "".join(cells))


def xfd_rows(path):
    """20,000 rows, each with one cell at the last column (XFD)."""
    write(path, ('<row r="%d"><c r="XFD%d"><v>1</v></c></row>' % (r, r) for r in range(4, 20004)))
    return "20,000 rows of one cell at column XFD"


def million_rows(path):
    """A house row on every row down to the sheet's last (1,048,576): house and owner, cells placed
    by their order (an empty A first) so that the file stays under the import's 10 MB."""
    write(path, ('<row><c/><c><v>%d</v></c><c t="s"><v>0</v></c></row>' % r for r in range(4, 1048577)),
          shared=["Dueño"])
    return "1,048,573 house rows"


def empty_rows(path):
    """Rows down to the sheet's last, none holding a cell."""
    write(path, ('<row r="%d"/>' % r for r in range(4, 1048577)))
    return "1,048,573 rows without cells"


def house_rows_over_limit(path):
    """One house row more than the import takes (10,001), each with its contact data."""
    write(path, (house_row(r, str(r), "Dueño %d" % r, email="casa%d@example.com" % r, phone="6000-%04d" % (r % 10000))
                 for r in range(4, 4 + 10001)))
    return "10,001 house rows"


def many_warnings(path):
    """10,000 house rows with neither e-mail nor phone: two dry-run warnings each."""
    write(path, (house_row(r, str(r), "Dueño %d" % r) for r in range(4, 4 + 10000)))
    return "10,000 house rows without contact data"


# References the import cannot hold as dates, each under its own month with an amount of 120.
OUT_OF_RANGE_REFERENCES = ["15/05/9999", "15/07/2263", "15/05/1677", "1000/06/15", "15/06/20251",
                           "15/06/2025X", "31/12/1899", "01/01/2201"]


def dates_out_of_range(path):
    """One house whose May..December references are dates outside 1900-2200 or not whole tokens."""
    refs = [text_cell(6 + k, 4, ref) for k, ref in enumerate(OUT_OF_RANGE_REFERENCES)]
    amounts = [number_cell(6 + k, 5, "120") for k in range(len(OUT_OF_RANGE_REFERENCES))]
    write(path, [house_row(4, "1", "Dueño Uno", refs, "uno@example.com", "6000-0001"), amount_row(5, amounts)])
    return "references outside the calendar's years"


# Numbers no format can show, or too large for a date: value and style (1 date, 2 scientific, 3 elapsed, 4 fractions).
HOSTILE_NUMBERS = [("1e15", 1), ("NaN", 1), ("inf", 1), ("-inf", 2), ("NaN", 2), ("1e308", 3), ("9.9e307", 4),
                   ("2958466", 1)]


def numbers(path):
    """References and amounts that are numbers no date or scientific format can show."""
    refs = [number_cell(6 + k, 4, raw, style) for k, (raw, style) in enumerate(HOSTILE_NUMBERS)]
    amounts = [number_cell(6 + k, 5, raw, 2) for k, (raw, _) in enumerate(HOSTILE_NUMBERS)]
    write(path, [house_row(4, "1", "Dueño Uno", refs, "uno@example.com", "6000-0001"), amount_row(5, amounts)])
    return "NaN, infinities and 1e15 and above under date and scientific formats"


# Shared-string indices: only the whole decimal "1" names a string ("Dueño").
SHARED_INDICES = ["0x1", "0.5", "1e0", "-0", " 1x", "1"]


def shared_index(path):
    """A house row whose cells B..G name shared strings by indices that are not whole decimal numbers."""
    cells = ['<c r="%s4" t="s"><v>%s</v></c>' % (column_name(2 + k), raw) for k, raw in enumerate(SHARED_INDICES)]
    write(path, ['<row r="4">%s</row>' % "".join(cells)], shared=["cero", "Dueño"])
    return "shared-string indices 0x1, 0.5 and others"


WORKBOOKS = {
    "xfd_rows": xfd_rows,
    "million_rows": million_rows,
    "empty_rows": empty_rows,
    "house_rows_over_limit": house_rows_over_limit,
    "many_warnings": many_warnings,
    "dates_out_of_range": dates_out_of_range,
    "numbers": numbers,
    "shared_index": shared_index,
}


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    names = argv[2:] or list(WORKBOOKS)
    for name in names:
        if name not in WORKBOOKS:
            print("unknown workbook: " + name, file=sys.stderr)
            return 2
        path = os.path.join(out, name + ".xlsx")
        what = WORKBOOKS[name](path)
        print("%s %d %s" % (name, os.path.getsize(path), what))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
