#pragma once
// The reports' workbooks: one look shared by every sheet (ten cell styles, the green
// brand band with the logo, the printed page header), the e-mail page frame, and the
// month names and period caption.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/base/text.hpp"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tolvia::application::report {

extern const char* const kMonthNames[12];
extern const char* const kShortMonthNames[12];

// "De Enero 2025 a Diciembre 2025".
std::string PeriodCaption(int start_month, int start_year, int end_month, int end_year);

// A workbook written to a private temporary file, read back and removed.
class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* raw() const { return wb_; }
  // The open failure, when the temporary file could not be made.
  const base::Error& OpenError() const { return open_error_; }

  lxw_worksheet* AddSheet(std::string_view name);
  lxw_format* AddFormat();
  // Column widths as the sheet's own code set them (the writer keeps no reader).
  void SetColumn(lxw_worksheet* sheet, int col, double width);
  double ColumnWidth(lxw_worksheet* sheet, int col) const;

  // Closes the workbook and answers its bytes ("excel write: ..." on failure).
  base::Result<std::string> Finish();

 private:
  lxw_workbook* wb_ = nullptr;
  std::string dir_, path_;
  base::Error open_error_;
  std::map<std::pair<lxw_worksheet*, int>, double> widths_;
};

struct ExcelStyles {
  lxw_format* header = nullptr;
  lxw_format* header_left = nullptr;
  lxw_format* money = nullptr;
  lxw_format* money_bold = nullptr;
  lxw_format* text = nullptr;
  lxw_format* center = nullptr;
  lxw_format* text_bold = nullptr;
  lxw_format* paid = nullptr;
  lxw_format* pending = nullptr;
  lxw_format* settled = nullptr;
};

ExcelStyles NewExcelStyles(Workbook& wb);
// The green band over rows 1-3 up to last_column (1 = A), logo in A2.
void AddBrandHeader(Workbook& wb, lxw_worksheet* sheet, std::string_view sheet_name, std::string_view title,
                    std::string_view community, std::string_view caption, int last_column);
// The header codes of the printed page; "&" in the texts is doubled, the whole cut to 255 characters.
std::string PageHeaderCodes(std::string_view title, std::string_view community, std::string_view caption);
void AddPageHeader(lxw_worksheet* sheet, std::string_view sheet_name, std::string_view title,
                   std::string_view community, std::string_view caption);

// How a report sheet prints. Every sheet prints on Letter paper (what offices in Panama
// print on) with margins that leave room for the three-line page header, centred across
// the page, scaled down when needed so that its columns take `pages_wide` pages across
// and the rows as many pages down as they need.
struct PrintLayout {
  bool landscape = false;
  int pages_wide = 1;
  // Rows and columns (1-based, inclusive; 0 = none) printed on every page.
  int repeat_rows_first = 0, repeat_rows_last = 0;
  int repeat_columns_first = 0, repeat_columns_last = 0;
};
void SetPrintLayout(lxw_worksheet* sheet, const PrintLayout& layout);

// "A1"-style reference of a column (1 = A) and a row (1-based).
std::string CellName(int column, int row);

// The complete HTML page that a report sends as its e-mail body.
std::string WrapReportHTML(std::string_view title, std::string_view subtitle, std::string_view body);
using base::EscapeHTML;  // & < > " and '
// "B/. %.2f" of cents.
std::string Balboas(long long cents);

}  // namespace tolvia::application::report
