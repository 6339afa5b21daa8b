// The log scrubber on any text: it never crashes, keeps its own stack flat,
// cuts out exactly what the regular expression it replaced cut out (checked on
// texts short enough for the library's recursive matcher), and a secret-named
// field is always hidden whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

#include "internal/base/log.hpp"
#include "internal/base/log_file.hpp"

namespace {

std::string ScrubbedByRegex(const std::string& text) {
  static const std::regex shapes(
      R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.?[A-Za-z0-9_-]*|\b(?:AKIA|ASIA)[A-Z0-9]{16}\b|[A-Za-z0-9+/]{40,}={0,2})");
  return std::regex_replace(text, shapes, "[redacted]");
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "scrub_fuzz: %s (input of %zu bytes)\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string scrubbed = tolvia::base::log::SafeValue("note", text);
  if (size <= 512 && scrubbed != ScrubbedByRegex(text)) Fail("differs from the regular expression", text);
  if (tolvia::base::log::SafeValue("idToken", text) != "[redacted]") Fail("secret field shown", text);
  const std::string quoted = tolvia::base::log::QuoteValue(scrubbed);
  if (quoted.find('\n') != std::string::npos) Fail("a value spans lines", text);
  return 0;
}
