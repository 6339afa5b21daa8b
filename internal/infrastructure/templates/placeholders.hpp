#pragma once
// Placeholder substitution in one pass over the text: at each position the
// longest key that starts there is replaced by its value, and the scan goes on
// after the inserted value. A value is therefore never scanned again, so a
// value that happens to contain another key (an owner called "{casa}") is
// written as it is and cannot pull other values in.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia::infrastructure::templates {

struct Placeholder {
  std::string key;    // matched literally; empty keys are ignored
  std::string value;  // inserted as given (callers escape it first when needed)
};

// Replaces every occurrence of each key. `literal`, when given, transforms the
// text between placeholders (for instance HTML-escapes it); by default that
// text is copied unchanged. Among equal keys the first in the list wins.
std::string Substitute(std::string_view text, const std::vector<Placeholder>& placeholders,
                       const std::function<void(std::string&, std::string_view)>& literal = {});

// The map's entries with each value HTML-escaped.
std::vector<Placeholder> EscapedPlaceholders(const std::map<std::string, std::string>& values);

// A value made literal text of a Markdown source: every ASCII punctuation
// character is backslash-escaped (the converter writes it back as itself,
// HTML-escaped where needed) and each line break becomes a space, so that a
// value opens no link, image, emphasis, heading, list, code or raw HTML of its
// own, wherever in the text it is placed.
std::string EscapeMarkdown(std::string_view value);

// The map's entries with each value escaped for Markdown (EscapeMarkdown).
std::vector<Placeholder> MarkdownPlaceholders(const std::map<std::string, std::string>& values);

}  // namespace tolvia::infrastructure::templates
