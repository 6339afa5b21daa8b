/*
 * Turns the uploaded text into the workbook's bytes, or into an error whose field tells a size
 * refusal from a decoding one.
 */
#include "internal/adapters/dto/import_dto.hpp"

#include "internal/application/payment/import_payments.hpp"
#include "internal/base/text.hpp"

namespace tolvia::adapters::dto {

base::Result<std::string> WorkbookBytes(std::string_view file_base64) {
  constexpr std::size_t kMax = application::payment::kMaxImportFileBytes;
  std::string_view text = file_base64;
  // Standard base64 has no comma, so a text without a data-URL prefix passes through whole.
  if (std::size_t comma = text.find(','); comma != std::string_view::npos) text = text.substr(comma + 1);
  const std::string payload = base::TrimSpace(text);
  const base::ErrorKind too_big = base::Invalid(application::payment::kImportFileSizeField);
  // Four base64 characters carry three bytes, so 8 characters count as 6. Testing this first
  // refuses an oversized text before any decoding work.
  if (payload.size() * 3 / 4 > kMax) return base::Fail(too_big, "file size exceeds 10MB limit");
  auto bytes = base::Base64Decode(payload);
  if (!bytes) {
    return base::Fail(base::WrapAs(bytes.error(), base::Invalid(application::payment::kImportFileField), "decode base64 payload"));
  }
  if (bytes->size() > kMax) return base::Fail(too_big, "file size exceeds 10MB limit");
  return bytes;
}

}  // namespace tolvia::adapters::dto
