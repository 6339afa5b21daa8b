#pragma once
// The import's row notes and issue arguments as one line each, for tests to
// compare: the code, then each argument that is set as " key=value" in a fixed
// order ("PAYMENT_LOCKED month=2025-06 status=confirmed").

#include <string>
#include <vector>

#include "internal/application/payment/import_note.hpp"

namespace tolvia::testsupport {

inline std::string NoteArgsLine(const application::payment::NoteArgs& a) {
  std::string out;
  auto text = [&out](const char* key, const std::string& v) {
    if (!v.empty()) out += std::string(" ") + key + "=" + v;
  };
  auto number = [&out](const char* key, long long v) {
    if (v != 0) out += std::string(" ") + key + "=" + std::to_string(v);
  };
  text("cell", a.cell);
  text("value", a.value);
  text("month", a.month);
  text("date", a.date);
  text("status", a.status);
  text("field", a.field);
  text("sheet", a.sheet);
  text("expected", a.expected);
  number("row", a.row);
  number("count", a.count);
  number("year", a.year);
  number("amount", a.amount_cents);
  number("rest", a.rest_cents);
  return out;
}

inline std::string NoteLine(const application::payment::ImportNote& n) { return n.code + NoteArgsLine(n.args); }

// Every note, in order.
inline std::vector<std::string> AllNoteLines(const std::vector<application::payment::ImportNote>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back(NoteLine(n));
  return out;
}

// The notes besides those of amounts without a date (DATE_DUE_DAY), which the
// fixtures' amounts nearly all carry; the tests of that note use AllNoteLines.
inline std::vector<std::string> NoteLines(const std::vector<application::payment::ImportNote>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) {
    if (n.code != application::payment::note::kDateOfDueDay) out.push_back(NoteLine(n));
  }
  return out;
}

}  // namespace tolvia::testsupport
