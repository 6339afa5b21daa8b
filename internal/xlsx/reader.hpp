#pragma once
// A small XLSX reader over libzip and pugixml: opens a workbook from its bytes,
// lists the sheets in workbook order and reads a sheet's rows with every cell
// as the text the spreadsheet displays: shared and inline strings, formula
// results, numbers with their number format applied ("#,##0.00" shows
// "1,200.50"), dates as the cell's date format shows them, booleans as
// "TRUE"/"FALSE" and error values as written ("#N/A").
//
// Thread safety: a Workbook is read by one thread at a time (reading a sheet
// walks the archive, which libzip does not share between threads); separate
// workbooks may be read on separate threads at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::xlsx {

// One non-empty cell of a row: its 1-based column and its displayed text.
// A cell that holds a number (a typed number, or a formula's calculated
// number) is `numeric` and keeps the number it holds as `value`, whatever its
// format shows; `number` is a typed number (not a formula's result); `date`
// is a numeric cell under a date or time format (its value is the serial day
// number it holds). A formula cell that the file stores without its
// calculated value (files written by libraries that do not calculate) is kept
// with an empty text, marked `uncalculated`.
struct Cell {
  int column = 0;
  std::string text;
  bool number = false;
  double value = 0;
  bool uncalculated = false;
  bool numeric = false;
  bool date = false;
  bool empty() const { return text.empty(); }
};

// One row: only the cells that hold text, and the formula cells without a
// calculated value, in column order (one per column). An absent cell is the
// empty text.
class Row {
 public:
  Row() = default;
  explicit Row(std::vector<Cell> cells) : cells_(std::move(cells)) {}
  // The text at a 1-based column, "" when the row has nothing there.
  const std::string& At(int column) const;
  // The cell at a 1-based column, or null.
  const Cell* Find(int column) const;
  const std::vector<Cell>& Cells() const { return cells_; }
  bool empty() const { return cells_.empty(); }
  std::vector<Cell>::const_iterator begin() const { return cells_.begin(); }
  std::vector<Cell>::const_iterator end() const { return cells_.end(); }

 private:
  std::vector<Cell> cells_;
};

// What one workbook may decode: the non-empty cells of a sheet read, the
// shared-string items, and the text of each (a shared string counts once per
// cell that shows it). Reaching a bound ends the read with an error naming it.
struct Limits {
  std::size_t max_cells = 1'000'000;
  std::size_t max_text_bytes = 64u << 20;
};

// A bound reached is a validation error whose field names the bound: the cells
// of a sheet, the shared-string items, the text.
inline constexpr const char* kCellLimitField = "cells";
inline constexpr const char* kSharedStringLimitField = "sharedStrings";
inline constexpr const char* kTextLimitField = "text";
// A sheet part that is damaged or is no XML is a validation error of this field.
inline constexpr const char* kDamagedField = "damaged";

class Workbook {
 public:
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  // Opens the workbook from its bytes (copied). Fails when the bytes are not a
  // zip archive holding a workbook part, or when its shared strings exceed the
  // limits ("workbook shared strings exceed %d limit", "workbook text exceeds
  // %dMB limit", validation errors of kSharedStringLimitField and
  // kTextLimitField; every other failure is internal).
  static base::Result<Workbook> Open(std::string_view bytes, const Limits& limits = {});

  // True when the workbook counts serial days from 1904-01-01.
  bool Date1904() const;

  // Sheet names in workbook order.
  const std::vector<std::string>& SheetNames() const;
  // True when the named sheet is hidden from the workbook's tabs (state
  // "hidden" or "veryHidden"); false for a visible or unknown sheet.
  bool SheetHidden(std::string_view sheet) const;

  // The rows of the named sheet, from row 1 to the last row that holds
  // anything; a row without cells is an empty row. Fails with "workbook cells
  // exceed %d limit" (kCellLimitField) or "workbook text exceeds %dMB limit"
  // (kTextLimitField) past the limits the workbook was opened with, with a
  // validation error of kDamagedField when the sheet part is damaged or is no
  // XML, and with the context's error once it ends.
  base::Result<std::vector<Row>> Rows(std::string_view sheet, const base::Context& ctx = base::Context()) const;

  // Releases the archive; later reads fail. Called by the destructor too.
  void Close();

 private:
  struct State;
  explicit Workbook(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "A" -> 1, "Z" -> 26, "AA" -> 27; the letters of a cell reference ("B12").
int ColumnNumber(std::string_view reference);
// 1 -> "A", 28 -> "AB".
std::string ColumnName(int column);
// ("B", 3) -> "B3" from 1-based column and row.
std::string CellName(int column, int row);

}  // namespace tolvia::xlsx
