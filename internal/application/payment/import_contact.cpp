/*
 * Tidies the owner and contact cells of a row and decides whether the row can be used. The text
 * helpers clean single values, EmailFallback moves a misplaced phone number, and the two Safe
 * functions then drop invalid contacts with a note, so a bad contact does not cost the row.
 */
#include "internal/application/payment/import_reader.hpp"

#include "internal/application/payment/import_common.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers


// Walks whole code points, so multi-byte letters stay intact, and collapses each run of white
// space into one space with none at the ends.
std::string SanitizeName(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out += word;
    word.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    base::DecodeRune(text, pos, &len);
    std::string_view piece = text.substr(pos, len);
    if (base::TrimSpace(piece).empty()) {
      flush();
    } else {
      word.append(piece);
    }
    pos += len;
  }
  flush();
  return out;
}

// Keeps the first of several numbers: "111 / 222" gives "111", but "111/222" without spaces stays
// whole.
std::string SanitizePhone(std::string_view text) {
  if (std::size_t nl = text.find('\n'); nl != std::string_view::npos) return base::TrimSpace(text.substr(0, nl));
  std::string trimmed = base::TrimSpace(text);
  if (std::size_t cut = trimmed.find(" / "); cut != std::string::npos) return base::TrimSpace(trimmed.substr(0, cut));
  return trimmed;
}

void EmailFallback(ImportRow& row) {
  if (row.email.empty() || row.email.find('@') != std::string::npos) return;
  // A phone number written in the e-mail column. Any other text there is an e-mail
  // written wrong: it stays, to be refused as an e-mail (and reported as one), never
  // taken for a phone or for a missing address.
  if (!domain::vo::NewPhoneNumber(row.email)) return;
  if (row.phone.empty()) row.phone = row.email;
  // Cleared even when the row already has a phone, which is kept.
  row.email.clear();
}

void SanitizePhoneSafe(ImportRow& row) {
  if (row.phone.empty()) return;
  if (auto phone = domain::vo::NewPhoneNumber(row.phone); !phone) {
    // The note copies the value before it is cleared, and needs row.index set to name the cell.
    row.warnings.push_back({note::kPhoneCleared, {.cell = CellName(kPhoneColumn, row.index), .value = row.phone}});
    row.phone.clear();
  }
}

void SanitizeEmailSafe(ImportRow& row) {
  if (row.email.empty()) return;
  if (auto email = domain::vo::NewEmail(row.email); !email) {
    row.warnings.push_back({note::kEmailCleared, {.cell = CellName(kEmailColumn, row.index), .value = row.email}});
    row.email.clear();
  }
}

base::Status ValidateRow(const ImportRow& row) {
  if (row.house_id.empty()) return base::Fail("missing house number");
  if (row.owner_name.empty()) return base::Fail("missing owner name");
  return base::Ok();
}

// Only for a row ValidateRow refused: any row with a house ID is reported as lacking its owner.
ImportNote RowFailureNote(const ImportRow& row) {
  if (row.house_id.empty()) return {note::kMissingHouseNumber, {.cell = CellName(kHouseColumn, row.index)}};
  return {note::kMissingOwnerName, {.cell = CellName(kNameColumn, row.index)}};
}

}  // namespace tolvia::application::payment
