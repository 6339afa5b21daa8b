/*
 * Declares a template store that holds only its client and table name, so nothing is cached
 * between calls.
 */
#pragma once
// CommunicationTemplateRepo: a community's message templates (PK TENANT#t, SK
// TEMPLATE#id).

#include <memory>
#include <string>

#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class CommunicationTemplateRepo final : public domain::repository::CommunicationTemplateRepository {
 public:
  CommunicationTemplateRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // Fails with a conflict when the ID is taken, and the stored template stays as it was.
  base::Status Create(const base::Context& ctx,
                      const domain::entity::CommunicationTemplate& tmpl) override;
  // A second delete of the same ID fails with ErrEntityNotFound, so a caller that repeats deletes
  // must expect it.
  base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                      std::string_view template_id) override;
  // Callers have two things to test: the Result fails when the read or the decoding does, and an
  // empty optional in a good Result means no such template.
  base::Result<std::optional<domain::entity::CommunicationTemplate>> GetByID(
      const base::Context& ctx, std::string_view tenant_id, std::string_view template_id) override;
  // Every page, strongly consistent, by template ID from the highest to the lowest.
  base::Result<std::vector<domain::entity::CommunicationTemplate>> ListByTenant(
      const base::Context& ctx, std::string_view tenant_id) override;
  // Replaces the whole stored template and never creates one: an unknown ID gives
  // ErrEntityNotFound.
  base::Status Update(const base::Context& ctx,
                      const domain::entity::CommunicationTemplate& tmpl) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<CommunicationTemplateRepo> NewCommunicationTemplateRepo(
    std::shared_ptr<TableClient> client, std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
