#pragma once
// SubmissionRepo: the reservation of each create form's submission key (PK
// TENANT#t#SUBMISSION#id, SK SUBMISSION; in no community partition and no
// index, so no list of the community meets it), holding the identifier of the
// record the submission makes ("recordId") and, once claimed, the claim of its
// receipt ("receiptClaim", a random text of the claiming call; a claim given
// back is moved to "claimGivenBack").

#include <memory>
#include <optional>
#include <string>

#include "internal/domain/repository/submission_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class SubmissionRepo final : public domain::repository::SubmissionRepository {
 public:
  SubmissionRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // One conditional PutItem; refused: one consistent GetItem of the
  // reservation, compared by its record. Failures: "submission reserve failed:
  // %w" (or the read's "submission read failed: %w").
  base::Status Reserve(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                       std::string_view record_id) override;
  // One DeleteItem on the condition that the reservation names the record.
  base::Status Release(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                       std::string_view record_id) override;
  // Reserve's requests, the claim in the reservation's item.
  base::Result<bool> ReserveClaiming(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view submission_id, std::string_view record_id,
                                     std::string_view claim) override;
  // One UpdateItem on the condition that the claim is `claim` or that no
  // reservation stands.
  base::Status GiveBackClaim(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                             std::string_view record_id, std::string_view claim) override;
  // One conditional UpdateItem that sets the claim where none is.
  base::Status ClaimReceipt(const base::Context& ctx, std::string_view tenant_id,
                            std::string_view submission_id) override;

 private:
  // The reservation's put with `claim` (none: without one): true when made
  // now, false when reserved before for `record_id`.
  base::Result<bool> Put(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                         std::string_view record_id, std::optional<std::string_view> claim);

  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<SubmissionRepo> NewSubmissionRepo(std::shared_ptr<TableClient> client, std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
