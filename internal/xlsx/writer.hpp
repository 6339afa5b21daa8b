#pragma once
// A small workbook writer over libxlsxwriter: one sheet whose cells are set as
// texts by cell name, written into a byte buffer. libxlsxwriter only writes
// files, so the workbook goes through a private temporary file (mode 0600 in
// the temporary folder) that is removed before the bytes are answered.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.hpp"

namespace tolvia::xlsx {

class SheetWriter {
 public:
  // A new workbook with one sheet named "Sheet1".
  SheetWriter() = default;

  // Renames the sheet; an empty name, one of more than 31 characters or one
  // holding []:*?/\ is refused and the name stays.
  base::Status RenameSheet(std::string_view name);
  // Sets the cell named like "B3" to a text; an unreadable name is refused.
  base::Status SetCellText(std::string_view cell, std::string_view text);

  // The workbook's bytes, or the library's error.
  base::Result<std::string> WriteToBuffer() const;

 private:
  std::string sheet_name_ = "Sheet1";
  std::map<std::pair<int, int>, std::string> cells_;  // (row, column), both 0-based
};

}  // namespace tolvia::xlsx
