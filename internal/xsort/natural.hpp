#pragma once
// Natural order of house IDs: runs of decimal digits compare by their numeric
// value, every other character by its upper-case form, so "A2" sorts before
// "A10" and "a1" and "A1" are equivalent.

#include <string_view>

namespace tolvia::xsort {

// True when `a` sorts before `b` in natural order.
//
// The texts are compared piece by piece: where both have a decimal digit the
// whole digit runs are read as numbers and compared by value (leading zeros do
// not count); otherwise the code points are compared by their simple upper-case
// mapping (a digit run meets another character as the code point '0' would).
// When every compared piece is equal and exactly one text is used up, that text
// sorts first; when both are used up, the one with fewer code points sorts first
// ("x7" before "x007"). This is a strict weak ordering, safe for std::sort and
// std::stable_sort.
bool NaturalLess(std::string_view a, std::string_view b);

// NaturalLess as a comparator object.
struct NaturalOrder {
  bool operator()(std::string_view a, std::string_view b) const { return NaturalLess(a, b); }
};

}  // namespace tolvia::xsort
