#!/usr/bin/python3
"""Payment-import workbooks written by openpyxl, for the import's tests and
benchmark. Run with Debian's /usr/bin/python3 (python3-openpyxl).

  import_workbooks.py typical OUT.xlsx
      a small sheet with dates typed as dates, amounts formatted "#,##0.00",
      "B/." texts, a compound house, contact data to clean up.
  import_workbooks.py houses OUT.xlsx COUNT YEAR [FEE]
      COUNT houses, each paying every month May-December of YEAR with the fee
      (every fifth house pays one month three times over, which the import
      spreads); references are dates typed as dates in the month paid.
  import_workbooks.py mixed OUT.xlsx YEAR
      three rows: one valid but for an e-mail written without "@", one with an
      amount that is no number, one repeating the first house.
  import_workbooks.py handkept OUT.xlsx YEAR
      as a committee keeps it: a first sheet of instructions, then the data
      sheet "Pagos" with amounts typed as texts with a decimal comma ("85,00",
      "1.250,50") or a lone comma ("1,250"), a date typed "10-jul-YEAR", and a
      TOTAL row under the houses that sums the month.
  import_workbooks.py misnamed OUT.xlsx
      the instructions sheet, then "Pagos" whose header names C "NOMBRES".
  import_workbooks.py yearsheets OUT.xlsx ORDER NAMED
      a sheet of 2025 (2 houses, 3 payments) and one of 2026 (10 houses, 41
      payments), "2025-first" or "2026-first"; NAMED "named" calls them "Cuotas
      2025" and "Cuotas 2026", else "Hoja A" and "Hoja B" (in workbook order).
  import_workbooks.py treasurer OUT.xlsx
      one 2026 sheet as kept by hand: "1.250" typed as text, two amounts that
      are formulas (openpyxl stores no calculated value), a reference that is
      the bare serial number 46183, an amount without a date and a payment
      dated in 2025.
  import_workbooks.py held OUT.xlsx CASE
      the workbooks as treasurers keep them, each with a 2026 sheet of three
      houses whose amounts are 85.00 unless CASE says otherwise:
      hidden-draft   a hidden "Cuotas 2026" (an old draft: 80.00, May and
                     June) before the visible "Cuotas 2026 (2)" (85.00, May to
                     September)
      two-visible    "Cuotas 2026" and "Cuotas 2026 (2)", both visible
      named-dated    "Hoja1" with 2026 dates before "Cuotas 2026"
      number-format  85.50 shown "#,##0" (as "86"), 1250 shown "1,250" and
                     "85.5" shown "#,##0.00"
      date-format    3 August shown "mm/dd/yyyy" and 4 September shown "d-mmm"
      only-2025      a single sheet "Cuotas 2025" of 2025
      beside-years   "Cuotas 2025" and "Cuotas 2026"
      house-row      house 2's amounts typed in its own row, no amount row
      blank-row      a blank row between house 3 (row 8) and its amounts (F10:H10)
"""
import datetime
import sys

import openpyxl

HEADER = ["NO. DE CASA", "NOMBRE", "CELULAR", "CORREO", "MAYO", "JUNIO", "JULIO", "AGOSTO",
          "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"]
MONEY = "#,##0.00"
DATE = "dd/mm/yyyy"


def sheet():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Pagos 2025"
    ws["B1"] = "Comisión de cobros"
    for i, name in enumerate(HEADER):
        ws.cell(row=3, column=2 + i, value=name)
    ws.cell(row=3, column=16, value="ESTADO")
    return wb, ws


def typical(path):
    wb, ws = sheet()
    ws["B4"], ws["C4"], ws["D4"], ws["E4"] = "1", "Ana  María   Díaz", "6000-0000 / 6111-1111", "ana@example.com"
    ws["F4"] = datetime.date(2025, 5, 10)
    ws["F4"].number_format = DATE
    ws["G4"] = "15/06/2025 - TRF 123"
    ws["M4"] = datetime.date(2026, 1, 3)
    ws["M4"].number_format = DATE
    ws["P4"] = "Activo"
    ws["F5"] = 120
    ws["F5"].number_format = MONEY
    ws["G5"] = "B/. 120.00"
    ws["M5"] = 120
    ws["M5"].number_format = MONEY
    ws["B6"], ws["C6"] = "12-3", "Casa Compuesta"
    ws["F7"] = 100
    ws["B8"], ws["C8"], ws["E8"] = "A-7", "Luis Pérez", "6222-2222"
    ws["H8"] = "pagado"
    ws["H9"] = 360
    ws["H9"].number_format = MONEY
    ws["B10"], ws["C10"], ws["E10"] = 9, "Sin Fila de Montos", "malo@"
    ws["F10"] = 120
    ws["F10"].number_format = MONEY
    ws["B11"], ws["C11"] = "10", ""
    ws["F12"] = "$80"
    wb.save(path)


def houses(path, count, year, fee):
    wb, ws = sheet()
    row = 4
    for h in range(1, count + 1):
        ws.cell(row=row, column=2, value=str(h))
        ws.cell(row=row, column=3, value=f"Propietario {h}")
        ws.cell(row=row, column=4, value=f"6{h:03d}-{h:04d}")
        ws.cell(row=row, column=5, value=f"casa{h}@example.com")
        ws.cell(row=row, column=16, value="Activo")
        big = h % 5 == 0
        for m in range(5, 13):
            col = 6 + (m - 5)
            if big and m in (6, 7):
                continue  # months the big payment of May covers
            ref = ws.cell(row=row, column=col, value=datetime.date(year, m, 3))
            ref.number_format = DATE
            amount = ws.cell(row=row + 1, column=col, value=(fee * 3 if big and m == 5 else fee))
            amount.number_format = MONEY
        row += 2
    wb.save(path)


def mixed(path, year):
    wb, ws = sheet()
    rows = [("1", "Ana Díaz", "6000-0001", "ana.gmail.com", 120),
            ("2", "Beto Ruiz", "6000-0002", "beto@example.com", "abc"),
            ("1", "Ana Otra", "6000-0003", "otra@example.com", 120)]
    row = 4
    for house, owner, phone, email, amount in rows:
        ws.cell(row=row, column=2, value=house)
        ws.cell(row=row, column=3, value=owner)
        ws.cell(row=row, column=4, value=phone)
        ws.cell(row=row, column=5, value=email)
        ws.cell(row=row, column=16, value="Activo")
        ref = ws.cell(row=row, column=6, value=datetime.date(year, 5, 3))
        ref.number_format = DATE
        ws.cell(row=row + 1, column=6, value=amount)
        row += 2
    wb.save(path)


def with_instructions():
    wb = openpyxl.Workbook()
    notes = wb.active
    notes.title = "Instrucciones"
    notes["B2"] = "Llene la hoja Pagos: una fila por casa y debajo sus montos."
    notes["B3"] = "No cambie los encabezados."
    ws = wb.create_sheet("Pagos")
    ws["B1"] = "Comisión de cobros"
    for i, name in enumerate(HEADER):
        ws.cell(row=3, column=2 + i, value=name)
    ws.cell(row=3, column=16, value="ESTADO")
    return wb, ws


def handkept(path, year):
    wb, ws = with_instructions()
    ws["B4"], ws["C4"], ws["D4"], ws["E4"] = "1", "Ana Díaz", "6000-0001", "ana@example.com"
    ws["F4"] = f"10-jul-{year}"
    ws["G4"] = datetime.date(year, 6, 3)
    ws["G4"].number_format = DATE
    ws["H4"] = "transferencia"
    ws["F5"], ws["G5"], ws["H5"] = "85,00", "1.250,50", "1,250"
    ws["B6"], ws["C6"], ws["D6"], ws["E6"] = "2", "Beto Ruiz", "6000-0002", "beto@example.com"
    ws["F6"] = datetime.date(year, 5, 4)
    ws["F6"].number_format = DATE
    ws["F7"] = 85
    ws["F7"].number_format = MONEY
    ws["B8"] = "TOTAL"
    ws["F8"] = "=SUM(F5:F7)"
    ws["F8"].number_format = MONEY
    wb.save(path)


def misnamed(path):
    wb, ws = with_instructions()
    ws["C3"] = "NOMBRES"
    ws["B4"], ws["C4"] = "1", "Ana Díaz"
    wb.save(path)


def year_sheet(ws, year, houses, fee, day=10):
    """Houses 1..len(houses), house i paying houses[i] months from May, each
    dated `day` of its month in `year`."""
    ws["B1"] = f"Cuotas {year}"
    for i, name in enumerate(HEADER):
        ws.cell(row=3, column=2 + i, value=name)
    ws.cell(row=3, column=16, value="ESTADO")
    for i, months in enumerate(houses):
        row = 4 + 2 * i
        ws.cell(row=row, column=2, value=str(i + 1))
        ws.cell(row=row, column=3, value=f"Propietario {i + 1}")
        ws.cell(row=row, column=4, value=f"6000-{i + 1:04d}")
        ws.cell(row=row, column=5, value=f"casa{i + 1}@example.com")
        for m in range(months):
            ref = ws.cell(row=row, column=6 + m, value=datetime.date(year, 5 + m, day))
            ref.number_format = DATE
            amount = ws.cell(row=row + 1, column=6 + m, value=fee)
            amount.number_format = MONEY


def yearsheets(path, order, named):
    wb = openpyxl.Workbook()
    first = wb.active
    second = wb.create_sheet()
    years = [2025, 2026] if order == "2025-first" else [2026, 2025]
    plans = {2025: [2, 1], 2026: [5, 4, 4, 4, 4, 4, 4, 4, 4, 4]}
    for ws, year, fallback in zip([first, second], years, ["Hoja A", "Hoja B"]):
        ws.title = f"Cuotas {year}" if named == "named" else fallback
        year_sheet(ws, year, plans[year], 85)
    wb.save(path)


def treasurer(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Pagos"
    year_sheet(ws, 2026, [], 85)
    ws["B4"], ws["C4"], ws["D4"], ws["E4"] = "1", "Ana Díaz", "6000-0001", "ana@example.com"
    ws["F4"] = 46183                 # 10 June 2026, its date format lost
    ws["F5"] = 85
    ws["J5"] = "1.250"               # 1,250.00 or 1.25
    ws["G4"] = datetime.date(2025, 12, 28)
    ws["G4"].number_format = DATE
    ws["G5"] = 85
    ws["H5"] = 85                    # no date
    ws["I5"] = "=H5"                 # a formula: no calculated value stored
    ws["B6"], ws["C6"], ws["D6"], ws["E6"] = "2", "Beto Ruiz", "6000-0002", "beto@example.com"
    ws["F6"] = datetime.date(2026, 5, 3)
    ws["F6"].number_format = DATE
    ws["F7"] = "=40+45"
    ws["F7"].number_format = MONEY
    wb.save(path)


def held_sheet(ws, year, months, fee, title=None):
    """Houses 1..3, each paying `months` months from May with `fee`, dated the
    3rd of each month in `year`."""
    ws.title = title or f"Cuotas {year}"
    year_sheet(ws, year, [months] * 3, fee, day=3)


def held(path, case):
    wb = openpyxl.Workbook()
    ws = wb.active
    if case == "hidden-draft":
        held_sheet(ws, 2026, 2, 80)
        ws.sheet_state = "hidden"
        visible = wb.create_sheet()
        held_sheet(visible, 2026, 5, 85, "Cuotas 2026 (2)")
        wb.active = 1
    elif case == "two-visible":
        held_sheet(ws, 2026, 2, 85)
        held_sheet(wb.create_sheet(), 2026, 3, 85, "Cuotas 2026 (2)")
    elif case == "named-dated":
        held_sheet(ws, 2026, 3, 85, "Hoja1")
        held_sheet(wb.create_sheet(), 2026, 2, 85)
    elif case == "number-format":
        held_sheet(ws, 2026, 1, 85)
        ws["F5"] = 85.5
        ws["F5"].number_format = "#,##0"
        ws["F7"] = 1250
        ws["F7"].number_format = "#,##0"
        ws["F9"] = 85.5
        ws["F9"].number_format = MONEY
    elif case == "date-format":
        held_sheet(ws, 2026, 1, 85)
        ws["F4"] = datetime.date(2026, 8, 3)
        ws["F4"].number_format = "mm/dd/yyyy"
        ws["F6"] = datetime.date(2026, 9, 4)
        ws["F6"].number_format = "d-mmm"
    elif case == "only-2025":
        held_sheet(ws, 2025, 4, 85)
    elif case == "beside-years":
        held_sheet(ws, 2025, 4, 85)
        held_sheet(wb.create_sheet(), 2026, 2, 85)
    elif case == "house-row":
        held_sheet(ws, 2026, 1, 85)
        # House 2 (row 6): its amounts in its own row, and no amount row below.
        for col in range(6, 14):
            ws.cell(row=7, column=col).value = None
        ws.cell(row=6, column=6).value = 85
        ws.cell(row=6, column=6).number_format = MONEY
        ws.cell(row=6, column=7).value = "85.00"
        ws.delete_rows(7)
    elif case == "blank-row":
        held_sheet(ws, 2026, 3, 85)
        # House 3 (row 8): a blank row pushes its amounts down to row 10.
        ws.insert_rows(9)
    else:
        raise SystemExit(f"unknown case {case}")
    wb.save(path)


if __name__ == "__main__":
    mode, out = sys.argv[1], sys.argv[2]
    if mode == "typical":
        typical(out)
    elif mode == "mixed":
        mixed(out, int(sys.argv[3]))
    elif mode == "handkept":
        handkept(out, int(sys.argv[3]))
    elif mode == "misnamed":
        misnamed(out)
    elif mode == "yearsheets":
        yearsheets(out, sys.argv[3], sys.argv[4])
    elif mode == "treasurer":
        treasurer(out)
    elif mode == "held":
        held(out, sys.argv[3])
    else:
        houses(out, int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]) if len(sys.argv) > 5 else 120.0)
