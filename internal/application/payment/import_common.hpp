#pragma once
// What the import's cell parsers share: the month names, the sheet's fixed
// columns and small text helpers. Private to the import's source files.

#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/time.hpp"

namespace tolvia::application::payment::import_detail {

inline constexpr std::array<const char*, 12> kMonthNames = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                                            "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                                            "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

struct FixedColumn {
  int column;  // 0-based
  const char* name;
};
inline constexpr std::array<FixedColumn, 5> kFixedColumns = {
    {{1, "NO. DE CASA"}, {2, "NOMBRE"}, {3, "CELULAR"}, {4, "CORREO"}, {15, "ESTADO"}}};

inline constexpr int kLabelColumn = 0;
inline constexpr int kHouseColumn = 1;
inline constexpr int kNameColumn = 2;
inline constexpr int kPhoneColumn = 3;
inline constexpr int kEmailColumn = 4;

// How often a walk over the rows looks at the call's context.
inline constexpr std::size_t kRowsPerContextCheck = 256;

// Upper-cased code point by code point, for comparisons without regard to case.
std::string Fold(std::string_view s);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline std::size_t DigitRun(std::string_view s, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

inline int ToInt(std::string_view digits) {
  int v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

// "2025-09" as year and month; anything else is none.
std::optional<base::YearMonth> SplitMonthKey(std::string_view key);

}  // namespace tolvia::application::payment::import_detail
