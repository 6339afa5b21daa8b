/*
 * Pins the text that FormatNumber gives for a value under a format code, using tables of value,
 * code and expected text that each test walks in a loop. One table covers plain number codes, one
 * covers serial dates, and one covers values or codes that a format cannot show. BuiltinFormatCode
 * and IsDateFormat are checked beside the dates, and the tests share no state, so their order does
 * not matter.
 */
#include "internal/xlsx/number_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tolvia::xlsx {
namespace {

// The section rows fix who supplies the sign: with a second section, -45 shows as "(45.00)" and
// gets no minus, while a single section yields "-45.00". A value that rounds to zero drops its
// sign, so -0.001 under "0.00" is "0.00".
TEST(NumberFormat, ShowsNumbersAsTheFormatCodeSays) {
  struct Case {
    double value;
    const char* code;
    const char* shown;
  } cases[] = {
      {1200.5, "#,##0.00", "1,200.50"},
      {1200.5, "", "1200.5"},
      {1200.5, "General", "1200.5"},
      {120, "General", "120"},
      {0.1 + 0.2, "General", "0.3"},
      {123456789012.0, "General", "1.23457E+11"},
      {1234567.891, "#,##0", "1,234,568"},
      {-45, "#,##0.00;(#,##0.00)", "(45.00)"},
      {-45, "#,##0.00", "-45.00"},
      {-0.001, "0.00", "0.00"},
      {0, "#,##0.00;-#,##0.00;\"-\"", "-"},
      {0.25, "0%", "25%"},
      {0.125, "0.00%", "12.50%"},
      {3, "00", "03"},
      {1200.5, "\"B/.\" #,##0.00", "B/. 1,200.50"},
      {1200.5, "[$B/.-180A]\\ #,##0.00", "B/. 1,200.50"},
      {1200.5, "[$$-409]#,##0.00", "$1,200.50"},
      {1200.5, "#,##0.00_);[Red](#,##0.00)", "1,200.50 "},
      {12345, "0.00E+00", "1.23E+04"},
      {0.5, "#.##", ".5"},
      {7, "@", "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.code), c.shown) << c.code << " of " << c.value;
  }
}

// Serials 59 to 61 hold the 1900 date system in place: 60 shows as 29/02/1900, a day the real
// calendar lacks, so 61 must be 1 March.
TEST(NumberFormat, ShowsSerialDatesAsTheDateFormatSays) {
  // 45823 is 2025-06-15; .75 is 18:00.
  struct Case {
    // The whole part counts days and the fraction is the time of day, so 30.0 / 86400 past noon
    // reads 12:00:30.
    double value;
    const char* code;
    const char* shown;
  } cases[] = {
      {45823, "dd/mm/yyyy", "15/06/2025"},
      {45823, "DD/MM/YYYY", "15/06/2025"},
      {45823, "yyyy-mm-dd", "2025-06-15"},
      {45823, "YYYY\\-MM\\-DD", "2025-06-15"},
      {45823, "d/m/yy", "15/6/25"},
      {45823, "[$-180A]dd/mm/yyyy", "15/06/2025"},
      {45823, "d-mmm-yy", "15-Jun-25"},
      {45823, "dddd, mmmm d", "Sunday, June 15"},
      {45823.75, "yyyy-mm-dd h:mm:ss", "2025-06-15 18:00:00"},
      {45823.75, "h:mm AM/PM", "6:00 PM"},
      {45823.5 + 1.0 / 86400 * 30, "hh:mm:ss", "12:00:30"},
      {61, "dd/mm/yyyy", "01/03/1900"},
      {60, "dd/mm/yyyy", "29/02/1900"},
      {59, "dd/mm/yyyy", "28/02/1900"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.code), c.shown) << c.code << " of " << c.value;
  }
  // The 1904 system starts 1462 days later, so serial 42538 there is the day that 44000 names in
  // the 1900 system.
  EXPECT_EQ(FormatNumber(44000 - 1462, "dd/mm/yyyy", true), "18/06/2020");
  EXPECT_EQ(FormatNumber(45823, BuiltinFormatCode(14)), "15/06/2025");
  EXPECT_TRUE(IsDateFormat("dd/mm/yyyy"));
  EXPECT_FALSE(IsDateFormat("#,##0.00"));
  // The d and y stand inside quotes, so they are literal text.
  EXPECT_FALSE(IsDateFormat("\"day\" 0"));
}

// Values no date or scientific format can show, and codes no spreadsheet
// writes, come out in the General form instead of overflowing.
TEST(NumberFormat, ShowsWhatNoFormatCanShowInTheGeneralForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 2958465 is the last serial with a date, and the next one falls back to General.
  struct Case {
    double value;
    // A std::string because one row builds its code at run time, with 100000 zeros.
    std::string code;
    const char* shown;
  } cases[] = {
      {1e15, "dd/mm/yyyy", "1E+15"},
      {1e300, "yyyy-mm-dd hh:mm:ss.000", "1E+300"},
      {nan, "dd/mm/yyyy", "#NUM!"},
      {inf, "dd/mm/yyyy", "#NUM!"},
      {-inf, "dd/mm/yyyy", "-#NUM!"},
      {inf, "0.00E+00", "#NUM!"},
      {nan, "0.00E+00", "#NUM!"},
      {-inf, "#,##0.00", "-#NUM!"},
      {1e308, "0%", "1E+308"},
      {1e20, "[h]:mm:ss", "1E+20"},
      {2958466, "dd/mm/yyyy", "2958466"},
      {2958465, "dd/mm/yyyy", "31/12/9999"},
      {1e308, "0.00E+00", "1.00E+308"},
      {5e-324, "0.00E+00", "4.94E-324"},
      {9.999, "0.00E+00", "1.00E+01"},
      {0, "0.00E+00", "0.00E+00"},
      {1e15, "#,##0.00", "1,000,000,000,000,000.00"},
      {1.5, "mm:ss.0000000000000000000000", "00:00.000"},
      {1200.5, "0." + std::string(100000, '0'), "1200.5"},
  };
  for (const auto& c : cases) {
    // Cuts the code to 40 characters so that a failure on the longest one stays readable.
    EXPECT_EQ(FormatNumber(c.value, c.code), c.shown) << c.code.substr(0, 40) << " of " << c.value;
  }
}

}  // namespace
}  // namespace tolvia::xlsx
