/*
 * Builds the Excel reports through libxlsxwriter and frames the HTML of report mails. A Workbook
 * opens a file in its own temporary directory, hands out sheets and formats while the report is
 * filled in, and Finish closes it and turns the file into bytes. The free functions work on sheets
 * that such a Workbook made: styles and brand band draw cells, while page header and print layout
 * only touch print settings. Sheets and formats belong to the library's workbook, so their
 * pointers are dead once it is closed. Column widths set through the Workbook are remembered
 * because the brand band consults them.
 */
#include "internal/application/report/workbook.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "internal/application/report/logo.hpp"
#include "internal/base/log.hpp"
#include "internal/xlsx/close.hpp"

namespace tolvia::application::report {

// These const arrays are visible to other sources only because the header declares them extern;
// without that, namespace-scope const would make them local here. Index 0 is January, so a 1-based
// month needs minus one.
const char* const kMonthNames[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                     "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
const char* const kShortMonthNames[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                          "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

namespace {
// Excel's standard column width, answered for columns that have no recorded width.
constexpr double kDefaultWidth = 8.43;
// The same green is spelled out again as text in PageHeaderCodes and WrapReportHTML, so a change
// of brand colour touches all three.
constexpr lxw_color_t kGreen = 0x224A39;

// A month outside 1 to 12 gives an empty text instead of reading past the table, so a caption then
// shows only the year.
const char* MonthName(int month) { return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : ""; }

// Cuts a UTF-8 text to at most `limit` characters (code points).
std::string CutCharacters(std::string_view text, std::size_t limit) {
  std::size_t chars = 0, i = 0;
  while (i < text.size()) {
    if (chars == limit) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence: 0xC3 >> 5 is 0x6, so two bytes; 0xE2 >> 4 is
    // 0xE, so three. A byte that fits no pattern counts as one character, which keeps the loop
    // moving on malformed text.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // The min stops a sequence that is cut off at the end of the text from pushing i past its
    // size.
    i += std::min(len, text.size() - i);
    ++chars;
  }
  return std::string(text.substr(0, i));
}

// In Excel header strings "&" starts a formatting code and "&&" prints one ampersand, so "A & B"
// has to become "A && B".
std::string DoubleAmpersands(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}
}  // namespace

std::string PeriodCaption(int start_month, int start_year, int end_month, int end_year) {
  return fmt::format("De {} {} a {} {}", MonthName(start_month), start_year, MonthName(end_month), end_year);
}

// A failure here is kept in open_error_ rather than thrown. wb_ is then null, so OpenError has to
// be checked before sheets or formats are added.
Workbook::Workbook() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tolvia-report-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl itself, which is why tmpl holds the real directory name
  // afterwards. On failure dir_ stays empty and the destructor has nothing to remove.
  if (char* d = mkdtemp(tmpl.data()); d == nullptr) {  // mode 0700: private to this user
    open_error_ = base::Error::New("excel write: no temporary directory");
    return;
  }
  dir_ = tmpl;
  path_ = dir_ + "/report.xlsx";
  lxw_workbook_options options{};
  // The library's own scratch files go into the same private directory and disappear with it.
  options.tmpdir = const_cast<char*>(dir_.c_str());
  wb_ = workbook_new_opt(path_.c_str(), &options);
  if (wb_ == nullptr) open_error_ = base::Error::New("excel write: workbook could not be created");
}

// Covers a report abandoned before Finish. Closing comes first because it still writes the file
// into dir_; only then can the directory go. The error_code overload keeps a failed removal from
// throwing out of the destructor.
Workbook::~Workbook() {
  if (wb_ != nullptr) {
    xlsx::CloseWorkbook(wb_);  // frees the workbook on every way out
    wb_ = nullptr;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

lxw_worksheet* Workbook::AddSheet(std::string_view name) {
  // The copy supplies the terminating zero that a string_view does not promise. The library
  // answers null for a name Excel refuses, such as a duplicate or one longer than 31 characters.
  return workbook_add_worksheet(wb_, std::string(name).c_str());
}

lxw_format* Workbook::AddFormat() { return workbook_add_format(wb_); }

// col is 1-based (1 = A) and the library counts from 0, hence the minus one; the map keeps the
// 1-based number. A width set directly through the library would not be seen by ColumnWidth.
void Workbook::SetColumn(lxw_worksheet* sheet, int col, double width) {
  worksheet_set_column(sheet, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr);
  widths_[{sheet, col}] = width;
}

double Workbook::ColumnWidth(lxw_worksheet* sheet, int col) const {
  auto it = widths_.find({sheet, col});
  return it == widths_.end() ? kDefaultWidth : it->second;
}

// The file is complete only after the close, so it is read back afterwards. The directory itself
// stays until the destructor runs.
base::Result<std::string> Workbook::Finish() {
  if (open_error_) return base::Fail(open_error_);
  lxw_error err = xlsx::CloseWorkbook(wb_);
  // Cleared before the error check, because the workbook is freed even when closing fails and the
  // destructor must not close it again.
  wb_ = nullptr;
  if (err != LXW_NO_ERROR) return base::Fail(std::string("excel write: ") + lxw_strerror(err));
  std::ifstream in(path_, std::ios::binary);
  if (!in) return base::Fail("excel write: the written workbook could not be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  return bytes.str();
}

// Creates ten new formats in the given workbook. Call it once per workbook and share the result:
// the pointers cannot be used with another workbook or after Finish.
ExcelStyles NewExcelStyles(Workbook& wb) {
  auto header = [&](lxw_format* f, uint8_t align) {
    format_set_bold(f);
    format_set_font_size(f, 10);
    format_set_font_color(f, 0xFFFFFF);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, kGreen);
    format_set_align(f, align);
    // Horizontal and vertical alignment are separate settings in the library, so this second call
    // adds to the first instead of replacing it.
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bottom(f, LXW_BORDER_MEDIUM);
    format_set_bottom_color(f, 0x1B4332);
    return f;
  };
  auto plain = [&](lxw_format* f, bool bold, uint8_t align, const char* num) {
    if (bold) format_set_bold(f);
    format_set_font_size(f, 10);
    format_set_align(f, align);
    // Without a number format the cell keeps Excel's General format.
    if (num != nullptr) format_set_num_format(f, num);
    return f;
  };
  auto chip = [&](lxw_format* f, lxw_color_t font, lxw_color_t fill) {
    format_set_bold(f);
    format_set_font_size(f, 10);
    format_set_font_color(f, font);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, fill);
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    return f;
  };
  // The quotes make "B/. " literal text, since Excel would otherwise read the letters and the
  // slash as format codes. 1234.5 shows as B/. 1,234.50, so cells hold balboas, not cents.
  const char* money = "\"B/. \"#,##0.00";
  ExcelStyles s;
  s.header = header(wb.AddFormat(), LXW_ALIGN_CENTER);
  s.header_left = header(wb.AddFormat(), LXW_ALIGN_LEFT);
  s.money = plain(wb.AddFormat(), false, LXW_ALIGN_RIGHT, money);
  s.money_bold = plain(wb.AddFormat(), true, LXW_ALIGN_RIGHT, money);
  s.text = plain(wb.AddFormat(), false, LXW_ALIGN_LEFT, nullptr);
  s.center = plain(wb.AddFormat(), false, LXW_ALIGN_CENTER, nullptr);
  s.text_bold = plain(wb.AddFormat(), true, LXW_ALIGN_LEFT, nullptr);
  s.paid = chip(wb.AddFormat(), 0x166534, 0xDCFCE7);
  s.pending = chip(wb.AddFormat(), 0x991B1B, 0xFEE2E2);
  s.settled = chip(wb.AddFormat(), 0x1D4ED8, 0xDBEAFE);
  return s;
}

// Set the sheet's own widths before this call: column A is forced to 12, and B is widened to 30
// only if its recorded width is smaller. last_column must be at least 1. A logo that cannot be
// inserted is logged and the sheet goes on without it.
void AddBrandHeader(Workbook& wb, lxw_worksheet* sheet, std::string_view sheet_name, std::string_view title,
                    std::string_view community, std::string_view caption, int last_column) {
  lxw_format* fill = wb.AddFormat();
  format_set_pattern(fill, LXW_PATTERN_SOLID);
  format_set_bg_color(fill, kGreen);

  wb.SetColumn(sheet, 1, 12);
  worksheet_set_row(sheet, 0, 24, nullptr);
  worksheet_set_row(sheet, 1, 36, nullptr);
  worksheet_set_row(sheet, 2, 20, nullptr);
  if (wb.ColumnWidth(sheet, 2) < 30) wb.SetColumn(sheet, 2, 30);

  const auto last = static_cast<lxw_col_t>(last_column - 1);
  // Paints the whole band first, so column A, which the text bands below never write, is green
  // too.
  for (lxw_row_t r = 0; r < 3; ++r) {
    for (lxw_col_t c = 0; c <= last; ++c) worksheet_write_blank(sheet, r, c, fill);
  }

  // Column A of width 12 is about 89 pixels; row 2 of 36 points is 48 pixels.
  const std::string_view logo = LogoPNG();
  lxw_image_options image{};
  // The smaller side decides: 48 / 144 is one third, so a 144-pixel side is drawn 48 pixels long
  // and fits both the row and the column.
  image.x_scale = image.y_scale = std::min(89.0, 48.0) / 144.0;
  image.object_position = LXW_OBJECT_MOVE_AND_SIZE;
  lxw_error err = worksheet_insert_image_buffer_opt(
      sheet, 1, 0, reinterpret_cast<const unsigned char*>(logo.data()), logo.size(), &image);
  if (err != LXW_NO_ERROR) {
    base::log::Default()->Warn("failed to insert logo into Excel sheet",
                          {{"sheet", sheet_name}, {"error", lxw_strerror(err)}});
  }

  auto band = [&](lxw_row_t row, std::string_view text, double size, bool bold) {
    lxw_format* f = wb.AddFormat();
    if (bold) format_set_bold(f);
    format_set_font_size(f, size);
    format_set_font_color(f, 0xFFFFFF);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, kGreen);
    format_set_align(f, LXW_ALIGN_LEFT);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    const std::string value(text);
    // last is 0-based. With last_column 4 it is 3 and B to D are merged; with 2 it is 1, a single
    // cell, which the library refuses to merge, so the text is written plainly.
    if (last > 1) {
      worksheet_merge_range(sheet, row, 1, row, last, value.c_str(), f);
    } else {
      worksheet_write_string(sheet, row, 1, value.c_str(), f);
    }
  };
  band(0, title, 14, true);
  band(1, community, 11, false);
  band(2, caption, 10, false);
}

std::string PageHeaderCodes(std::string_view title, std::string_view community, std::string_view caption) {
  // The colour code stands between the font size and the text, so a community name that starts
  // with a digit cannot run into the size. The caption comes last and is therefore the first to be
  // shortened when the title is long.
  std::string codes = "&C&\"Calibri,Bold\"&18&K224A39TOLVIA — " + DoubleAmpersands(title) +
                      "\n&\"Calibri,Regular\"&10&K224A39" + DoubleAmpersands(community) +
                      "\n&\"Calibri,Regular\"&9&K64748B" + DoubleAmpersands(caption);
  std::string cut = CutCharacters(codes, 255);
  // A cut must not split a doubled "&&" or leave a lone "&" that would start a code.
  std::size_t trailing = 0;
  while (trailing < cut.size() && cut[cut.size() - 1 - trailing] == '&') ++trailing;
  // Complete pairs make an even run, so an odd one ends in a dangling "&": "A&&&" becomes "A&&".
  if (trailing % 2 == 1) cut.pop_back();
  return cut;
}

// A refused header is only logged; the workbook is still produced, without that header.
void AddPageHeader(lxw_worksheet* sheet, std::string_view sheet_name, std::string_view title,
                   std::string_view community, std::string_view caption) {
  const std::string codes = PageHeaderCodes(title, community, caption);
  lxw_error err = worksheet_set_header(sheet, codes.c_str());
  if (err != LXW_NO_ERROR) {
    base::log::Default()->Warn("page header: SetHeaderFooter failed", {{"sheet", sheet_name}, {"error", lxw_strerror(err)}});
  }
}

namespace {
constexpr std::uint8_t kPaperLetter = 1;
// Inches. The page header starts 0.3 from the top edge and takes about 0.65 (18, 10 and
// 9 point lines); the rows begin below it.
constexpr double kSideMargin = 0.4, kTopMargin = 1.1, kBottomMargin = 0.6;
}  // namespace

void SetPrintLayout(lxw_worksheet* sheet, const PrintLayout& layout) {
  worksheet_set_paper(sheet, kPaperLetter);
  if (layout.landscape) {
    worksheet_set_landscape(sheet);
  } else {
    worksheet_set_portrait(sheet);
  }
  worksheet_set_margins(sheet, kSideMargin, kSideMargin, kTopMargin, kBottomMargin);
  worksheet_center_horizontally(sheet);
  // Zero pages down means as many as the rows need. The max keeps pages_wide from being 0, which
  // would lift the limit across as well.
  worksheet_fit_to_pages(sheet, static_cast<uint16_t>(std::max(layout.pages_wide, 1)), 0);
  // First and last are set as a pair, and only the first is tested. Rows 1 to 5 become 0 to 4 for
  // the library.
  if (layout.repeat_rows_first > 0) {
    worksheet_repeat_rows(sheet, static_cast<lxw_row_t>(layout.repeat_rows_first - 1),
                          static_cast<lxw_row_t>(layout.repeat_rows_last - 1));
  }
  if (layout.repeat_columns_first > 0) {
    worksheet_repeat_columns(sheet, static_cast<lxw_col_t>(layout.repeat_columns_first - 1),
                             static_cast<lxw_col_t>(layout.repeat_columns_last - 1));
  }
}

std::string CellName(int column, int row) {
  std::string letters;
  // Letters have no zero digit, so one is subtracted before each division. Column 28: 27 % 26 is
  // 1, B; then 27 / 26 is 1, A in front, giving "AB". Column 26 gives "Z" and stops.
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// 12345 cents give "B/. 123.45". Unlike the Excel money format, there is no thousands separator.
std::string Balboas(long long cents) { return fmt::format("B/. {:.2f}", static_cast<double>(cents) / 100.0); }

// The three texts are inserted exactly as given, so plain text has to go through EscapeHTML before
// the call, while body may carry markup. Layout uses nested tables and inline styles because many
// mail programs ignore style sheets.
std::string WrapReportHTML(std::string_view title, std::string_view subtitle, std::string_view body) {
  std::string out;
  out += "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"UTF-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"></head>";
  out += "<body style=\"margin:0;padding:0;background:#f1f5f9;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',"
         "Roboto,sans-serif\">";
  out += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:32px 16px\">";
  out += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:640px;background:#ffffff;"
         "border-radius:12px;overflow:hidden;box-shadow:0 4px 6px -1px rgba(0,0,0,0.1)\">";
  out += "<tr><td style=\"padding:32px 32px 20px;background:#224A39;text-align:center\">";
  out += "<h1 style=\"margin:0;font-size:22px;font-weight:600;color:#ffffff;letter-spacing:-0.3px\">";
  out += title;
  out += "</h1><p style=\"margin:6px 0 0;font-size:13px;color:rgba(255,255,255,0.75)\">";
  out += subtitle;
  out += "</p><div style=\"margin-top:14px;display:inline-block;padding:5px 14px;background:rgba(255,255,255,0.12);"
         "border-radius:16px\"><span style=\"font-size:11px;color:rgba(255,255,255,0.85);font-weight:500;"
         "text-transform:uppercase;letter-spacing:1.5px\">REPORTE</span></div></td></tr>";
  out += "<tr><td style=\"padding:24px 32px\">";
  out += body;
  out += "</td></tr>";
  out += "<tr><td style=\"padding:24px 32px;background:#f8fafc;text-align:center;border-top:1px solid #e2e8f0\">"
         "<p style=\"margin:0 0 4px;font-size:12px;color:#64748b\">Este es un mensaje autom&aacute;tico de Tolvia. "
         "Por favor no responder a este correo.</p><p style=\"margin:0;font-size:11px;color:#94a3b8;font-weight:500;"
         "letter-spacing:0.5px\">TOLVIA &mdash; Gesti&oacute;n de Conjuntos Residenciales</p></td></tr>";
  out += "</table></td></tr></table></body></html>";
  return out;
}

}  // namespace tolvia::application::report
