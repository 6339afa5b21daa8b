#pragma once
// Small Unicode character facts shared by the natural order and the phone-number
// value: the decimal-digit category and the simple upper-case mapping.

namespace tolvia::xsort {

// True for code points of the Unicode decimal-digit category (Nd): ASCII '0'..'9'
// and the decimal digits of other scripts.
bool IsDecimalDigit(char32_t cp);

// The Unicode simple upper-case mapping of `cp` (itself when it has none).
char32_t SimpleUpper(char32_t cp);

}  // namespace tolvia::xsort
