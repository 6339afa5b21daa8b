#!/usr/bin/python3
"""Writes the reader's fixture workbooks into the folder given as argument.

formats.xlsx   written by openpyxl: shared strings, numbers under several
               number formats, dates typed as dates, booleans, gaps.
inline.xlsx    written by hand (zipfile): inline strings, a formula string
               result, namespace prefixes, a 1904 date system, no row numbers.
held.xlsx      written by openpyxl: a hidden sheet "Borrador" before the
               visible "Pagos", whose cells show other than they hold: 85.5
               under "#,##0" ("86"), 3 August 2026 under "mm/dd/yyyy" and
               "d-mmm", and a formula on them.
Run with Debian's /usr/bin/python3 (python3-openpyxl).
"""
import datetime
import sys
import zipfile

import openpyxl


def formats(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Pagos"
    ws["A1"] = "texto"
    ws["B1"] = "B/. 1,200.50"
    ws["A3"] = 1200.5
    ws["A3"].number_format = "#,##0.00"
    ws["B3"] = datetime.date(2025, 6, 15)
    ws["B3"].number_format = "dd/mm/yyyy"
    ws["C3"] = datetime.date(2025, 6, 15)  # openpyxl's own date format
    ws["D3"] = datetime.datetime(2025, 12, 31, 18, 5, 9)
    ws["E3"] = True
    ws["F3"] = False
    ws["G3"] = 120
    ws["H3"] = 80.5
    ws["I3"] = 0.25
    ws["I3"].number_format = "0%"
    ws["J3"] = 1200.5
    ws["J3"].number_format = '"B/." #,##0.00'
    ws["K3"] = -45
    ws["K3"].number_format = "#,##0.00;(#,##0.00)"
    ws["L3"] = 3
    ws["L3"].number_format = "00"
    ws["P3"] = "Activo"
    ws["A4"] = datetime.date(2026, 1, 3)
    ws["A4"].number_format = "d/m/yy"
    ws["B4"] = 1234567.891
    ws["B4"].number_format = "#,##0"
    ws["C4"] = "  con espacios  "
    wb.save(path)


def inline(path):
    content_types = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""
    root_rels = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
    workbook = """<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:workbookPr date1904="1"/>
<x:sheets><x:sheet name="Datos" sheetId="1" r:id="rIdS"/><x:sheet name="Otra" sheetId="2" r:id="rIdT"/></x:sheets>
</x:workbook>"""
    workbook_rels = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/data.xml"/>
<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/other.xml"/>
<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""
    styles = """<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="[$-180A]dd/mm/yyyy"/></numFmts>
<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="4"/></cellXfs>
</styleSheet>"""
    sheet = """<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row><x:c t="inlineStr"><x:is><x:t>uno</x:t></x:is></x:c><x:c t="inlineStr"><x:is><x:r><x:t>Ca</x:t></x:r><x:r><x:t>sa 5</x:t></x:r></x:is></x:c></x:row>
<x:row><x:c t="str"><x:f>A1&amp;"!"</x:f><x:v>uno!</x:v></x:c><x:c s="1"><x:v>44000</x:v></x:c><x:c s="2"><x:v>1200.5</x:v></x:c><x:c t="e"><x:v>#N/A</x:v></x:c></x:row>
</x:sheetData></x:worksheet>"""
    other = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="2"><c r="C2" t="inlineStr"><is><t>otra</t></is></c></row>
</sheetData></worksheet>"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", content_types)
        z.writestr("_rels/.rels", root_rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/worksheets/data.xml", sheet)
        z.writestr("xl/worksheets/other.xml", other)


def held(path):
    wb = openpyxl.Workbook()
    draft = wb.active
    draft.title = "Borrador"
    draft["A1"] = 80
    draft.sheet_state = "hidden"
    ws = wb.create_sheet("Pagos")
    ws["A1"] = 85.5
    ws["A1"].number_format = "#,##0"
    ws["B1"] = datetime.date(2026, 8, 3)
    ws["B1"].number_format = "mm/dd/yyyy"
    ws["C1"] = datetime.date(2026, 8, 3)
    ws["C1"].number_format = "d-mmm"
    ws["D1"] = "=A1*2"
    ws["D1"].number_format = "#,##0"
    wb.active = 1
    wb.save(path)


if __name__ == "__main__":
    out = sys.argv[1]
    formats(out + "/formats.xlsx")
    inline(out + "/inline.xlsx")
    held(out + "/held.xlsx")
