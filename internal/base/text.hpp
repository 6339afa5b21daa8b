#pragma once
// Text helpers where exact forms matter: Go-style %q quoting, trimming, case,
// splitting, UTF-8 checks, HTML escaping and standard base64.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.hpp"

namespace tolvia::base {

// Double-quoted with Go's escaping (\", \\, \n, \t, \xNN for invalid bytes, \u for
// non-printable code points); printable UTF-8 is kept as it is.
std::string Quote(std::string_view s);

// Removes leading and trailing white space (ASCII and Unicode spaces).
std::string TrimSpace(std::string_view s);
std::string ToLower(std::string_view s);  // ASCII letters only
std::string ToUpper(std::string_view s);  // ASCII letters only
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
bool Contains(std::string_view s, std::string_view part);
bool EqualFold(std::string_view a, std::string_view b);  // ASCII case-insensitive

bool ValidUTF8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string ToValidUTF8(std::string_view s);
// Number of code points (invalid bytes count one each).
std::size_t RuneCount(std::string_view s);
// Decodes the code point at s[pos]; sets *len to its byte length (1 for invalid).
char32_t DecodeRune(std::string_view s, std::size_t pos, std::size_t* len);
void AppendUTF8(std::string& out, char32_t cp);

// HTML escaping for values placed into markup: & < > " ' become &amp; &lt; &gt;
// &#34; &#39;; every other byte is kept as it is.
std::string EscapeHTML(std::string_view text);
void AppendEscapedHTML(std::string& out, std::string_view text);  // appends to `out`

std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(std::string_view text);  // standard alphabet, padded
std::string Base64URLEncode(std::string_view bytes);      // no padding
Result<std::string> Base64URLDecode(std::string_view text);

}  // namespace tolvia::base
