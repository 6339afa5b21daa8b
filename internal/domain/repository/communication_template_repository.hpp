#pragma once
// The contract through which use cases read and write communication templates
// (rules common to all contracts: tenant_repository.hpp).
// Safe for concurrent use: use cases call it from several threads at once.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/communication_template.hpp"

namespace tolvia::domain::repository {

class CommunicationTemplateRepository {
 public:
  virtual ~CommunicationTemplateRepository();

  // Refuses an identifier that exists.
  virtual base::Status Create(const base::Context& ctx,
                              const entity::CommunicationTemplate& tmpl) = 0;
  // The store's not-found error when there is none.
  virtual base::Status Delete(const base::Context& ctx, std::string_view tenant_id,
                              std::string_view template_id) = 0;
  virtual base::Result<std::optional<entity::CommunicationTemplate>> GetByID(
      const base::Context& ctx, std::string_view tenant_id, std::string_view template_id) = 0;
  virtual base::Result<std::vector<entity::CommunicationTemplate>> ListByTenant(
      const base::Context& ctx, std::string_view tenant_id) = 0;
  // Replaces the whole stored template; the not-found error when there is none.
  virtual base::Status Update(const base::Context& ctx,
                              const entity::CommunicationTemplate& tmpl) = 0;
};

}  // namespace tolvia::domain::repository
