#include "internal/base/env.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "internal/base/text.hpp"

namespace tolvia::base {

std::string Getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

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
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  }
  return true;
}
}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> ParseDotEnv(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  int line_no = 0;
  while (pos <= content.size()) {
    std::size_t eol = content.find('\n', pos);
    if (eol == std::string_view::npos) eol = content.size();
    std::string line = TrimSpace(content.substr(pos, eol - pos));
    ++line_no;
    std::size_t next = eol + 1;
    if (!line.empty() && line[0] != '#') {
      if (line.rfind("export ", 0) == 0) line = TrimSpace(std::string_view(line).substr(7));
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) return Fail(fmt::format("line {}: expected KEY=VALUE", line_no));
      std::string key = TrimSpace(std::string_view(line).substr(0, eq));
      if (!ValidKey(key)) return Fail(fmt::format("line {}: invalid key", line_no));
      std::string raw = TrimSpace(std::string_view(line).substr(eq + 1));
      std::string value;
      if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
        const char q = raw[0];
        // A quoted value may run over several lines.
        std::string rest = raw.substr(1);
        std::size_t scan_from = pos + (line.size() - raw.size());
        (void)scan_from;
        std::string acc;
        bool closed = false;
        std::string_view src = content.substr(pos + content.substr(pos).find(q) + 1);
        std::size_t i = 0;
        for (; i < src.size(); ++i) {
          char c = src[i];
          if (q == '"' && c == '\\' && i + 1 < src.size()) {
            char n = src[++i];
            switch (n) {
              case 'n': acc += '\n'; break;
              case 'r': acc += '\r'; break;
              case 't': acc += '\t'; break;
              default: acc += n; break;
            }
            continue;
          }
          if (c == q) {
            closed = true;
            break;
          }
          acc += c;
        }
        if (!closed) return Fail(fmt::format("line {}: unterminated quoted value", line_no));
        value = acc;
        const char* end_of_value = src.data() + i + 1;
        std::size_t consumed = static_cast<std::size_t>(end_of_value - content.data());
        std::size_t eol2 = content.find('\n', consumed);
        std::string trailing = TrimSpace(content.substr(consumed, (eol2 == std::string_view::npos ? content.size() : eol2) - consumed));
        if (!trailing.empty() && trailing[0] != '#') return Fail(fmt::format("line {}: text after quoted value", line_no));
        for (std::size_t k = pos; k < consumed; ++k) {
          if (content[k] == '\n') ++line_no;
        }
        next = (eol2 == std::string_view::npos ? content.size() : eol2) + 1;
      } else {
        std::size_t hash = raw.find(" #");
        value = TrimSpace(hash == std::string::npos ? raw : raw.substr(0, hash));
      }
      out.emplace_back(std::move(key), std::move(value));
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
  auto parsed = ParseDotEnv(ss.str());
  if (!parsed) return false;
  for (const auto& [k, v] : *parsed) {
    if (std::getenv(k.c_str()) == nullptr) ::setenv(k.c_str(), v.c_str(), 0);
  }
  return true;
}

}  // namespace tolvia::base
