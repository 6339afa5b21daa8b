/*
 * Works on text held as bytes: UTF-8 decoding and encoding, quoting, trimming, splitting, HTML
 * escaping and base64. DecodeRune is the base of the functions that look at code points; they step
 * through the text by the length it reports, and IsInvalidAt tells them whether that step was a
 * broken byte. Case folding, splitting and HTML escaping work on bytes alone. The base64 functions
 * share one encoder and one decoder, chosen by alphabet and padding. No state is kept between
 * calls.
 */
#include "internal/base/text.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace tolvia::base {

// Requires pos < s.size(), as the first byte is read unchecked. On a bad sequence *len stays 1, so
// a caller that adds it resumes at the very next byte and still reaches the end. For example C3 A9
// gives (3 << 6) | 0x29 = U+00E9 with length 2, while C3 at the end of the text gives U+FFFD with
// length 1.
char32_t DecodeRune(std::string_view s, std::size_t pos, std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // The six payload bits of the byte i places on, or -1 if the text ends there or the byte is not
  // of the form 10xxxxxx.
  auto cont = [&](std::size_t i) -> int {
    if (pos + i >= s.size()) return -1;
    auto b = static_cast<unsigned char>(s[pos + i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  *len = 1;
  if (b0 < 0x80) return b0;
  // C0 and C1 are left out because they could only spell values below 0x80, which have a one-byte
  // form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    int c1 = cont(1);
    if (c1 < 0) return 0xFFFD;
    *len = 2;
    return ((b0 & 0x1F) << 6) | c1;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 < 0 || c2 < 0) return 0xFFFD;
    char32_t cp = ((b0 & 0x0F) << 12) | (c1 << 6) | c2;
    // Refuses overlong forms (E0 80 80 would be 0) and the surrogate range, which UTF-8 does not
    // allow.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    *len = 3;
    return cp;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 < 0 || c2 < 0 || c3 < 0) return 0xFFFD;
    char32_t cp = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
    // F0 can still start an overlong form, and F4 can go past the last code point: F4 90 80 80
    // would be 0x110000.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0xFFFD;
    *len = 4;
    return cp;
  }
  return 0xFFFD;
}

namespace {
// DecodeRune returns U+FFFD both for a broken byte and for a real U+FFFD in the text. The real one
// is three bytes long, so a length of 1 marks the broken one.
bool IsInvalidAt(std::string_view s, std::size_t pos, std::size_t len, char32_t cp) {
  return cp == 0xFFFD && len == 1 && !(s.substr(pos, 3) == "\xEF\xBF\xBD");
}

// The zero-width space U+200B is not in the set, so TrimSpace leaves it in place.
bool IsSpace(char32_t cp) {
  switch (cp) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decides whether Quote writes a code point as it is or as an escape. Code points not listed here
// count as printable, so a new exception has to be added by hand.
bool IsPrintable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0xAD) return false;
  if (cp >= 0x2028 && cp <= 0x202E) return false;
  if (cp >= 0x2066 && cp <= 0x206F) return false;
  if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  if (cp == 0x200B || cp == 0x200E || cp == 0x200F) return false;
  return true;
}
}  // namespace

// Does not check cp: it must be at most 0x10FFFF and no surrogate, which holds for what DecodeRune
// returns. U+20AC, for example, becomes E2 82 AC.
void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = DecodeRune(s, i, &len);
    // Checked before anything else so that the original byte is shown: a lone FF becomes \xff,
    // while a real U+FFFD is copied through.
    if (IsInvalidAt(s, i, len, cp)) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    i += len;
    switch (cp) {
      // Here continue goes on with the outer loop, so a character with a short escape never
      // reaches the tests below.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (IsPrintable(cp)) {
      AppendUTF8(out, cp);
    } else if (cp < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else if (cp < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
    }
  }
  out += '"';
  return out;
}

std::string TrimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t len;
    char32_t cp = DecodeRune(s, start, &len);
    if (!IsSpace(cp)) break;
    start += len;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the previous code point.
    std::size_t p = end - 1;
    while (p > start && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    std::size_t len;
    char32_t cp = DecodeRune(s, p, &len);
    // The step back may have crossed stray continuation bytes. In "a", space, 0x80 it lands on the
    // space, whose length of 1 does not reach the end, so trimming stops and the broken byte is
    // kept.
    if (p + len != end || !IsSpace(cp)) break;
    end = p;
  }
  return std::string(s.substr(start, end - start));
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above and never match, so other letters pass
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Empty fields are kept: "a,,b," gives "a", "", "b" and "". An empty text gives one empty field,
// but with an empty separator it gives none.
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    // Splits into single bytes, not code points, so multi-byte characters come apart.
    for (char c : s) out.emplace_back(1, c);
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every start without moving it on, and the loop would never
  // end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = s.find(from, start);
    if (pos == std::string_view::npos) break;
    out.append(s.substr(start, pos - start));
    out.append(to);
    // Goes on after the match in the source, so inserted text is not searched again and matches do
    // not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    start = pos + from.size();
  }
  out.append(s.substr(start));
  return out;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool EqualFold(std::string_view a, std::string_view b) { return ToLower(a) == ToLower(b); }

bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = DecodeRune(s, i, &len);
    if (IsInvalidAt(s, i, len, cp)) return false;
    i += len;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = DecodeRune(s, i, &len);
    if (IsInvalidAt(s, i, len, cp)) {
      // One replacement for each bad byte: a character cut off after E2 82 becomes two of them.
      // Each adds two bytes, so the result can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    std::size_t len;
    DecodeRune(s, i, &len);
    i += len;
  }
  return n;
}

namespace {
constexpr std::string_view kStd = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Turns each three bytes into four characters of six bits, so "Man" becomes "TWFu".
std::string Encode(std::string_view in, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = in.size() - i;
  // One byte left over fills two characters, the second with four zero bits at its end: "M" gives
  // "TQ", or "TQ==" padded. Two bytes left over fill three characters.
  if (rest == 1) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

Result<std::string> Decode(std::string_view in, std::string_view alphabet, bool padded) {
  std::array<int, 256> table;
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  if (padded && in.size() % 4 != 0) return Fail("illegal base64 data: bad length");
  std::size_t n = in.size();
  std::size_t pads = 0;
  if (padded) {
    // At most two padding signs are taken off. Any other '=' is not in the alphabet and fails in
    // the loop below.
    while (pads < 2 && n > 0 && in[n - 1] == '=') {
      --n;
      ++pads;
    }
  }
  // A single character left over carries six bits, too few for a byte.
  if (!padded && n % 4 == 1) return Fail("illegal base64 data: bad length");
  std::string out;
  out.reserve(n * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int v = table[static_cast<unsigned char>(in[i])];
    if (v < 0) return Fail(fmt::format("illegal base64 data at input byte {}", i));
    // Old bits fall off the top of the unsigned value harmlessly, since no more than the low 12
    // are ever read.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (bits >= 6) return Fail("illegal base64 data: trailing bits");
  // Leftover bits must be zero, so that no two texts decode to the same bytes: "TQ==" gives "M",
  // but "TR==" is refused.
  if ((acc & ((1u << bits) - 1)) != 0) return Fail("illegal base64 data: non-zero padding bits");
  return out;
}
}  // namespace

// Text that is already escaped is escaped again ("&lt;" becomes "&amp;lt;"), so apply it once to
// each value.
void AppendEscapedHTML(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  // Leaves an eighth of extra room for escapes; text with more of them just makes the string grow.
  out.reserve(text.size() + text.size() / 8);
  AppendEscapedHTML(out, text);
  return out;
}

std::string Base64Encode(std::string_view bytes) { return Encode(bytes, kStd, true); }
Result<std::string> Base64Decode(std::string_view text) { return Decode(text, kStd, true); }
std::string Base64URLEncode(std::string_view bytes) { return Encode(bytes, kUrl, false); }
Result<std::string> Base64URLDecode(std::string_view text) { return Decode(text, kUrl, false); }

}  // namespace tolvia::base
