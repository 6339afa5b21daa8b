#pragma once
// What the import's tests on the local table share: a small workbook (the
// store's import writer behind the import's contract: repos.hpp).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/xlsx/writer.hpp"

namespace tolvia::testsupport {

inline constexpr int kHouses = 5;
inline constexpr int kPayments = kHouses * 8;

// `houses` houses ("<prefix>0" on), each paying May to December 2025 (120.00
// a month).
inline std::string Workbook(std::string_view house_prefix, int houses) {
  const char* header[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                             {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                             {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                             {"P3", "ESTADO"}};
  xlsx::SheetWriter w;
  for (auto& h : header) (void)w.SetCellText(h[0], h[1]);
  for (int h = 0; h < houses; ++h) {
    const int row = 4 + 2 * h;
    (void)w.SetCellText("B" + std::to_string(row), std::string(house_prefix) + std::to_string(h));
    (void)w.SetCellText("C" + std::to_string(row), "Dueño " + std::to_string(h));
    for (char col = 'F'; col <= 'M'; ++col) (void)w.SetCellText(std::string(1, col) + std::to_string(row + 1), "120");
  }
  return *w.WriteToBuffer();
}

// Five houses ("<prefix>0" to "<prefix>4"), as above.
inline std::string Workbook(std::string_view house_prefix) { return Workbook(house_prefix, kHouses); }

}  // namespace tolvia::testsupport
