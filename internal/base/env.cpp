/*
 * Reads environment variables and loads KEY=VALUE text into the process environment. LoadDotEnv
 * reads a whole file and hands it to ParseDotEnv, which walks it line by line and gives what is
 * neither blank nor a # comment to ParseEntry; ReadQuoted takes over where a value opens with a
 * quote and may leave the line. Positions are offsets into the whole text, so an entry can tell
 * the loop where to go on. Parsing ends before the first variable is set, so a malformed line
 * leaves the environment untouched.
 */
#include "internal/base/env.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "internal/base/text.hpp"

namespace tolvia::base {

std::string Getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

// Tells unset (nullopt) from set to an empty string; Getenv answers "" for both.
std::optional<std::string> LookupEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string GetenvOr(const std::string& name, std::string_view fallback) {
  std::string v = Getenv(name);
  return v.empty() ? std::string(fallback) : v;
}

namespace {
bool ValidKey(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k) {
    // The cast is needed because std::isalnum is undefined for a negative char, which a non-ASCII
    // byte can be.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  }
  return true;
}
}  // namespace

namespace {

// The end of the line that holds `from`: its '\n', or the end of the text.
std::size_t LineEnd(std::string_view content, std::size_t from) {
  const std::size_t eol = content.find('\n', from);
  return eol == std::string_view::npos ? content.size() : eol;
}

struct QuotedValue {
  std::string value;
  std::size_t end = 0;  // just past the closing quote
};

// The value quoted from `open` (its opening quote) to the matching quote, which
// may be lines later. Double quotes take \n, \r, \t and escape any other
// character; single quotes are literal. Nothing when the quote never closes.
std::optional<QuotedValue> ReadQuoted(std::string_view content, std::size_t open) {
  const char q = content[open];
  QuotedValue out;
  for (std::size_t i = open + 1; i < content.size(); ++i) {
    const char c = content[i];
    // An escaped quote is consumed here and so does not reach the closing test: "a\"b" reads as
    // a"b. A backslash that ends the text has nothing to escape and is taken as itself.
    if (q == '"' && c == '\\' && i + 1 < content.size()) {
      const char n = content[++i];
      switch (n) {
        case 'n': out.value += '\n'; break;
        case 'r': out.value += '\r'; break;
        case 't': out.value += '\t'; break;
        default: out.value += n; break;
      }
      continue;
    }
    if (c == q) {
      out.end = i + 1;
      return out;
    }
    out.value += c;
  }
  return std::nullopt;
}

struct Entry {
  std::string key, value;
  std::size_t next = 0;  // where the following line starts
  int extra_lines = 0;   // lines a quoted value ran over
};

// One KEY=VALUE entry: `line` is the trimmed text of the line at `pos`..`eol`.
Result<Entry> ParseEntry(std::string_view content, std::size_t pos, std::size_t eol, std::string line,
                         int line_no) {
  if (line.rfind("export ", 0) == 0) line = TrimSpace(std::string_view(line).substr(7));
  // The first '=' splits, so A=b=c gives the key A and the value b=c.
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return Fail(fmt::format("line {}: expected KEY=VALUE", line_no));
  Entry entry;
  entry.key = TrimSpace(std::string_view(line).substr(0, eq));
  if (!ValidKey(entry.key)) return Fail(fmt::format("line {}: invalid key", line_no));
  const std::string raw = TrimSpace(std::string_view(line).substr(eq + 1));
  entry.next = eol + 1;
  if (raw.empty() || (raw[0] != '"' && raw[0] != '\'')) {
    // The # needs a space before it to start a comment: a#b stays whole.
    const std::size_t hash = raw.find(" #");
    entry.value = TrimSpace(hash == std::string::npos ? raw : raw.substr(0, hash));
    return entry;
  }
  // The trimmed `line` has lost its offsets, so the opening quote is looked up again in `content`.
  // The first match from `pos` is the right one because ValidKey has already refused a key with a
  // quote in it.
  auto quoted = ReadQuoted(content, content.find(raw[0], pos));
  if (!quoted) return Fail(fmt::format("line {}: unterminated quoted value", line_no));
  const std::size_t end_of_line = LineEnd(content, quoted->end);
  const std::string trailing = TrimSpace(content.substr(quoted->end, end_of_line - quoted->end));
  if (!trailing.empty() && trailing[0] != '#') return Fail(fmt::format("line {}: text after quoted value", line_no));
  entry.value = std::move(quoted->value);
  // Counts newlines up to the closing quote; the one ending the value's last line is left to
  // ++line_no in ParseDotEnv. KEY='first\nsecond' adds 1.
  entry.extra_lines = static_cast<int>(std::count(content.begin() + pos, content.begin() + quoted->end, '\n'));
  entry.next = end_of_line + 1;
  return entry;
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> ParseDotEnv(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  int line_no = 0;
  // A value spanning lines that ends the text without a newline sets `next` to size + 1, which
  // ends the loop here; the break below looks only at the line the entry began on.
  while (pos <= content.size()) {
    const std::size_t eol = LineEnd(content, pos);
    std::string line = TrimSpace(content.substr(pos, eol - pos));
    ++line_no;
    std::size_t next = eol + 1;
    if (!line.empty() && line[0] != '#') {
      // The number passed is that of the entry's first line, so an error names that line even when
      // the value runs on.
      TOLVIA_TRY_ASSIGN(Entry entry, ParseEntry(content, pos, eol, std::move(line), line_no));
      line_no += entry.extra_lines;
      next = entry.next;
      out.emplace_back(std::move(entry.key), std::move(entry.value));
    }
    if (eol >= content.size()) break;
    pos = next;
  }
  return out;
}

bool LoadDotEnv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  // The temporary string lives until the call returns, and the parsed pairs own their strings, so
  // nothing points into it afterwards.
  auto parsed = ParseDotEnv(ss.str());
  if (!parsed) return false;
  for (const auto& [k, v] : *parsed) {
    // A variable set to "" counts as set. Each key is looked up just before it is set, so the
    // first of repeated keys in a file wins.
    if (std::getenv(k.c_str()) == nullptr) ::setenv(k.c_str(), v.c_str(), 0);
  }
  return true;
}

}  // namespace tolvia::base
