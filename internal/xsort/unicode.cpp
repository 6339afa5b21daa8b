/*
 * Classifies and upper-cases single code points for the natural ordering of texts. Both functions
 * answer ASCII directly; beyond it, digits are looked up in a fixed table, while case mapping goes
 * through a shared C.UTF-8 locale. Digit results are thus the same on every machine, but
 * upper-casing of other letters depends on that locale being installed.
 */
#include "internal/xsort/unicode.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <iterator>

namespace tolvia::xsort {
namespace {

// Both ends are inclusive.
struct Range {
  char32_t first;
  char32_t last;
};

// The Unicode 15.0 decimal-digit (Nd) ranges, ascending.
constexpr Range kDecimalDigits[] = {
    {0x30, 0x39},       {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},
    {0x966, 0x96F},     {0x9E6, 0x9EF},     {0xA66, 0xA6F},     {0xAE6, 0xAEF},
    {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},     {0xCE6, 0xCEF},
    {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
    {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},
    {0x1810, 0x1819},   {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},
    {0x1A90, 0x1A99},   {0x1B50, 0x1B59},   {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},
    {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},   {0xA900, 0xA909},
    {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
    {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F},
    {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9},
    {0x11450, 0x11459}, {0x114D0, 0x114D9}, {0x11650, 0x11659}, {0x116C0, 0x116C9},
    {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959}, {0x11C50, 0x11C59},
    {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16A60, 0x16A69},
    {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149},
    {0x1E2F0, 0x1E2F9}, {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
};

// The C.UTF-8 locale carries the Unicode simple case mappings; it is created
// once and only read afterwards. Null when the machine lacks it (then only
// ASCII letters are mapped).
locale_t Utf8Locale() {
  // A function-local static is initialized once even when threads race to it; a failed creation is
  // kept too and not tried again.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

bool IsDecimalDigit(char32_t cp) {
  if (cp < 0x80) return cp >= U'0' && cp <= U'9';
  // Finds the first range starting after cp, so only the one before it can hold cp. For 0x66A that
  // is 0x660 to 0x669, and the answer is false. This needs the table ascending and without
  // overlaps.
  auto it = std::upper_bound(std::begin(kDecimalDigits), std::end(kDecimalDigits), cp,
                             [](char32_t c, const Range& r) { return c < r.first; });
  if (it == std::begin(kDecimalDigits)) return false;
  --it;
  return cp <= it->last;
}

char32_t SimpleUpper(char32_t cp) {
  if (cp < 0x80) return (cp >= U'a' && cp <= U'z') ? cp - 0x20 : cp;
  if (cp > 0x10FFFF) return cp;
  locale_t loc = Utf8Locale();
  // towupper_l must not be given a null locale, so the code point is returned unchanged.
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace tolvia::xsort
