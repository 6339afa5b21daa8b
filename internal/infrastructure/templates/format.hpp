#pragma once
// Texts shared by the e-mail layouts: Spanish month names and the community's
// own reminder and notice bodies.

#include <map>
#include <string>
#include <string_view>

namespace tolvia::infrastructure::templates {

// "2025-03" gives "marzo 2025"; anything that is not exactly four digits, a
// hyphen and a month from 01 to 12 is returned unchanged.
std::string FormatMonth(std::string_view month_key);

// A community body in Markdown with placeholders, turned into an HTML fragment
// (no frame, no sanitiser: the converter's safe mode applies), with
// rel="noopener noreferrer" on its links. Each value is literal text (escaped
// for Markdown, or for HTML in the fallback); a key in double braces also stands for the same name in single
// braces and the other way round, the double-brace form always matched first.
// Never fails: should the conversion fail, the escaped text is returned.
std::string FormatCustomTemplateHTML(std::string_view body,
                                     const std::map<std::string, std::string>& values);

}  // namespace tolvia::infrastructure::templates
