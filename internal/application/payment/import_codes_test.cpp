// Every code the import and its dry run can send has its Spanish words in the
// import page's table (frontend/src/features/import/model/importText.ts): the
// issues in ISSUE_TEXT, the row notes in NOTE_TEXT and the verification
// findings among the cases of verificationText.

#include <gtest/gtest.h>

#include <string>

#include "internal/application/payment/import_note.hpp"
#include "internal/testsupport/workbooks.hpp"

namespace tolvia::application::payment {
namespace {

// The text of the table `name` ("export const NAME ... = {" up to the "};" that ends it).
std::string Table(const std::string& source, const std::string& opening) {
  const std::size_t start = source.find(opening);
  if (start == std::string::npos) return "";
  const std::size_t end = source.find("\n};", start);
  return source.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ImportCodes, EveryCodeTheBackEndSendsIsWordedByTheImportPage) {
  const std::string source = testsupport::ReadFile(TOLVIA_IMPORT_TEXT_SOURCE);
  ASSERT_FALSE(source.empty()) << TOLVIA_IMPORT_TEXT_SOURCE;
  const std::string issues = Table(source, "export const ISSUE_TEXT");
  const std::string notes = Table(source, "export const NOTE_TEXT");
  const std::string checks = Table(source, "export function verificationText");
  ASSERT_FALSE(issues.empty());
  ASSERT_FALSE(notes.empty());
  ASSERT_FALSE(checks.empty());
  for (const char* code : issue::kAll) {
    EXPECT_NE(issues.find(std::string("\n  ") + code + ":"), std::string::npos) << "issue " << code;
  }
  for (const char* code : note::kAll) {
    EXPECT_NE(notes.find(std::string("\n  ") + code + ":"), std::string::npos) << "note " << code;
  }
  for (const char* code : verification::kAll) {
    EXPECT_NE(checks.find(std::string("case '") + code + "':"), std::string::npos) << "verification " << code;
  }
}

}  // namespace
}  // namespace tolvia::application::payment
