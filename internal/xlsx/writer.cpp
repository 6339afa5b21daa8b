/*
 * Collects cell texts in memory and turns them into workbook bytes on request. The setters check
 * their input and touch only sheet_name_ and cells_; nothing reaches libxlsxwriter until
 * WriteToBuffer, which builds the workbook in a temporary file, closes it and reads it back.
 * Building leaves the stored cells unchanged, so it can be repeated after further edits.
 */
#include "internal/xlsx/writer.hpp"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "internal/xlsx/close.hpp"
#include "internal/xlsx/reader.hpp"

namespace tolvia::xlsx {

base::Status SheetWriter::RenameSheet(std::string_view name) {
  // The bound counts bytes: 31 characters of at most four UTF-8 bytes each, 124 in all.
  if (name.empty() || name.size() > 31 * 4 || name.find_first_of("[]:*?/\\") != std::string_view::npos) {
    return base::Fail("invalid sheet name");
  }
  sheet_name_.assign(name);
  return base::Ok();
}

base::Status SheetWriter::SetCellText(std::string_view cell, std::string_view text) {
  std::size_t letters = 0;
  while (letters < cell.size() && std::isalpha(static_cast<unsigned char>(cell[letters]))) ++letters;
  int column = ColumnNumber(cell.substr(0, letters));
  int row = 0;
  for (std::size_t k = letters; k < cell.size(); ++k) {
    // Testing row before the multiplication keeps it from overflowing: it is at most 1048576
    // there, so the result stays near ten million.
    if (!std::isdigit(static_cast<unsigned char>(cell[k])) || row > 1048576) return base::Fail("invalid cell name");
    row = row * 10 + (cell[k] - '0');
  }
  if (letters == 0 || column < 1 || row < 1 || row > 1048576) return base::Fail("invalid cell name");
  cells_[{row - 1, column - 1}] = std::string(text);
  return base::Ok();
}

base::Result<std::string> SheetWriter::WriteToBuffer() const {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tolvia-xlsx-XXXXXX.xlsx";
  // The 5 is the length of ".xlsx", which mkstemps leaves in place behind the X's it replaces.
  int fd = mkstemps(path.data(), 5);  // created 0600, only ours
  if (fd < 0) return base::Fail("workbook: cannot create a temporary file");
  close(fd);
  // Removes the file on every return below, errors included.
  struct Remove {
    std::string p;
    ~Remove() { std::remove(p.c_str()); }
  } remove{path};

  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) return base::Fail("workbook: cannot start the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheet_name_.c_str());
  if (!sheet) sheet = workbook_add_worksheet(workbook, nullptr);
  for (const auto& [pos, text] : cells_) {
    worksheet_write_string(sheet, static_cast<lxw_row_t>(pos.first), static_cast<lxw_col_t>(pos.second), text.c_str(),
                           nullptr);
  }
  lxw_error err = CloseWorkbook(workbook);
  if (err != LXW_NO_ERROR) return base::Fail(std::string("workbook: ") + lxw_strerror(err));

  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("workbook: cannot read the written file");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tolvia::xlsx
