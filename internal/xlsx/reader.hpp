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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.hpp"

namespace tolvia::xlsx {

// One row: its cells from column A; cells after the last non-empty one may be
// absent, and an absent cell is the empty text.
using Row = std::vector<std::string>;

class Workbook {
 public:
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  // Opens the workbook from its bytes (copied). Fails when the bytes are not a
  // zip archive holding a workbook part.
  static base::Result<Workbook> Open(std::string_view bytes);

  // Sheet names in workbook order.
  const std::vector<std::string>& SheetNames() const;

  // The rows of the named sheet, from row 1 to the last row that holds
  // anything; a row without cells is an empty row.
  base::Result<std::vector<Row>> Rows(std::string_view sheet) const;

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
