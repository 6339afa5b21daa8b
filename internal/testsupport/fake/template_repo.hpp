/*
 * Keeps communication templates in one vector behind a mutex. Create and Put append to that
 * vector, while GetByID and ListByTenant scan it by tenant and hand back copies. Update and Delete
 * answer success and leave the vector as it was, so a test that needs changed contents has to put
 * them there itself.
 */
#pragma once
// The communication templates in memory, listed in the order they were put;
// the listing can be told to fail.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

class CommunicationTemplateRepo final : public domain::repository::CommunicationTemplateRepository {
 public:
  base::Status Create(const base::Context&, const entity::CommunicationTemplate& t) override {
    // Put takes mu_ itself, and one thread must not lock a std::mutex twice, so no lock may be
    // held here.
    Put(t);
    return base::Ok();
  }
  base::Status Delete(const base::Context&, std::string_view, std::string_view) override { return base::Ok(); }
  base::Result<std::optional<entity::CommunicationTemplate>> GetByID(const base::Context&, std::string_view tenant,
                                                                     std::string_view id) override {
    std::lock_guard lock(mu_);
    for (const auto& t : items_) {
      // Tenant and id must both match. Put accepts duplicates, and of two templates with the same
      // pair the one put first is answered.
      if (t.TenantID() == tenant && t.ID() == id) return std::optional<entity::CommunicationTemplate>(t);
    }
    return std::optional<entity::CommunicationTemplate>();
  }
  base::Result<std::vector<entity::CommunicationTemplate>> ListByTenant(const base::Context&,
                                                                        std::string_view tenant) override {
    std::lock_guard lock(mu_);
    // GetByID does not look at this switch, so a lookup by id still answers while the listing
    // fails.
    if (fail_reads) return base::Fail(StoreDown("template list"));
    std::vector<entity::CommunicationTemplate> out;
    for (const auto& t : items_) {
      if (t.TenantID() == tenant) out.push_back(t);
    }
    // A tenant without templates gets an empty list, not an error.
    return out;
  }
  base::Status Update(const base::Context&, const entity::CommunicationTemplate&) override { return base::Ok(); }

  void Put(const entity::CommunicationTemplate& t) {
    std::lock_guard lock(mu_);
    items_.push_back(t);
  }
  // A template of the community named and with the body `id`, subject "s".
  void Add(const std::string& tenant, const std::string& id, const entity::TemplateCategory& category,
           const std::string& body) {
    Put(entity::ReconstructCommunicationTemplate(id, tenant, id, category, "s", body, false, "", {}, {}));
  }

  bool fail_reads = false;

 private:
  std::mutex mu_;
  std::vector<entity::CommunicationTemplate> items_;
};

}  // namespace tolvia::testsupport::fake
