#pragma once
// The text a spreadsheet shows for a number cell: the cell's number format
// (built-in id or custom code) applied to its value. Covers what workbooks of
// payment lists use: General, fixed decimals, thousands separators, percent,
// scientific, literal texts and currency blocks ("[$B/.-180A]"), sections for
// negative and zero values, and date/time codes on serial day numbers.

#include <string>
#include <string_view>

namespace tolvia::xlsx {

// The format code of a built-in number format id ("" for General and for ids
// with no fixed code). Id 14, the locale's short date, is shown day first
// ("dd/mm/yyyy"), as in Panama's and most Spanish-speaking locales.
std::string BuiltinFormatCode(int id);

// True when the code formats a date or a time (y, m, d, h or s outside quoted
// text, escapes and brackets).
bool IsDateFormat(std::string_view code);

// The displayed text of `value` under `code` ("" or "General": General).
// `date1904`: the workbook counts days from 1904-01-01.
std::string FormatNumber(double value, std::string_view code, bool date1904 = false);

// Excel's General form: up to 11 significant digits, no trailing zeros,
// scientific notation for very large or very small magnitudes.
std::string FormatGeneral(double value);

}  // namespace tolvia::xlsx
