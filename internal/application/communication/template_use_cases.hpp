/*
 * Splits the template service into one abstract class per operation, so that a caller can depend
 * on a single Execute call and a test can replace it. The factory at the end makes one adapter for
 * each and points them at the same service object. The adapters hold no logic: arguments, results
 * and errors pass through unchanged, so the rules of each operation stay in TemplateCRUD.
 */
#pragma once
// The one-operation contracts through which the communication controller
// reaches the template operations, and their adapters over one TemplateCRUD.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/application/communication/template_crud.hpp"

namespace tolvia::application::communication {

using Template = domain::entity::CommunicationTemplate;

// The virtual destructor lets an implementation be destroyed through a pointer to this base, as
// with the other five contracts. A success carries the stored template, which after a repeated
// submission may be the one an earlier call made.
class CreateTemplateUseCase {
 public:
  virtual ~CreateTemplateUseCase() = default;
  virtual base::Result<Template> Execute(const base::Context& ctx, const CreateTemplateInput& in) = 0;
};
// Callers have two things to test: the result for a failed read, then the optional for a template
// that does not exist.
class GetTemplateUseCase {
 public:
  virtual ~GetTemplateUseCase() = default;
  virtual base::Result<std::optional<Template>> Execute(const base::Context& ctx, std::string_view tenant_id,
                                                        std::string_view template_id) = 0;
};
// An empty category asks for all templates of the community.
class ListTemplatesUseCase {
 public:
  virtual ~ListTemplatesUseCase() = default;
  virtual base::Result<std::vector<Template>> Execute(const base::Context& ctx, std::string_view tenant_id,
                                                      std::string_view category) = 0;
};
class UpdateTemplateUseCase {
 public:
  virtual ~UpdateTemplateUseCase() = default;
  virtual base::Result<Template> Execute(const base::Context& ctx, const UpdateTemplateInput& in) = 0;
};
class DeleteTemplateUseCase {
 public:
  virtual ~DeleteTemplateUseCase() = default;
  virtual base::Status Execute(const base::Context& ctx, std::string_view tenant_id,
                               std::string_view template_id) = 0;
};
// The number counts even when the status is an error, because templates created before the failure
// stay stored.
class SeedBuiltInTemplatesUseCase {
 public:
  virtual ~SeedBuiltInTemplatesUseCase() = default;
  virtual std::pair<int, base::Status> Execute(const base::Context& ctx, std::string_view tenant_id,
                                               std::string_view created_by) = 0;
};

// The members start out null and are filled by NewTemplateUseCases. Their order matters, since
// that function initializes the struct by position.
struct TemplateUseCases {
  std::shared_ptr<CreateTemplateUseCase> create;
  std::shared_ptr<GetTemplateUseCase> get;
  std::shared_ptr<ListTemplatesUseCase> list;
  std::shared_ptr<UpdateTemplateUseCase> update;
  std::shared_ptr<DeleteTemplateUseCase> remove;
  std::shared_ptr<SeedBuiltInTemplatesUseCase> seed;
};

// The six adapters around one TemplateCRUD.
inline TemplateUseCases NewTemplateUseCases(std::shared_ptr<TemplateCRUD> crud) {
  // The adapter types are local to the function, so other code can reach them only through the
  // abstract classes. Each calls through its pointer without a test, so the crud passed in must
  // not be null.
  struct Create final : CreateTemplateUseCase {
    std::shared_ptr<TemplateCRUD> c;
    base::Result<Template> Execute(const base::Context& ctx, const CreateTemplateInput& in) override {
      return c->CreateTemplate(ctx, in);
    }
  };
  struct Get final : GetTemplateUseCase {
    std::shared_ptr<TemplateCRUD> c;
    base::Result<std::optional<Template>> Execute(const base::Context& ctx, std::string_view t,
                                                  std::string_view id) override {
      return c->GetTemplate(ctx, t, id);
    }
  };
  struct List final : ListTemplatesUseCase {
    std::shared_ptr<TemplateCRUD> c;
    base::Result<std::vector<Template>> Execute(const base::Context& ctx, std::string_view t,
                                                std::string_view category) override {
      return c->ListTemplates(ctx, t, category);
    }
  };
  struct Update final : UpdateTemplateUseCase {
    std::shared_ptr<TemplateCRUD> c;
    base::Result<Template> Execute(const base::Context& ctx, const UpdateTemplateInput& in) override {
      return c->UpdateTemplate(ctx, in);
    }
  };
  struct Delete final : DeleteTemplateUseCase {
    std::shared_ptr<TemplateCRUD> c;
    base::Status Execute(const base::Context& ctx, std::string_view t, std::string_view id) override {
      return c->DeleteTemplate(ctx, t, id);
    }
  };
  struct Seed final : SeedBuiltInTemplatesUseCase {
    std::shared_ptr<TemplateCRUD> c;
    std::pair<int, base::Status> Execute(const base::Context& ctx, std::string_view t,
                                         std::string_view by) override {
      return c->SeedBuiltInTemplates(ctx, t, by);
    }
  };
  // The pointer is copied into each adapter, not moved, so all six share ownership and the service
  // lives as long as any one of them.
  auto create = std::make_shared<Create>();
  create->c = crud;
  auto get = std::make_shared<Get>();
  get->c = crud;
  auto list = std::make_shared<List>();
  list->c = crud;
  auto update = std::make_shared<Update>();
  update->c = crud;
  auto remove = std::make_shared<Delete>();
  remove->c = crud;
  auto seed = std::make_shared<Seed>();
  seed->c = crud;
  // The order follows the member declarations of TemplateUseCases.
  return TemplateUseCases{create, get, list, update, remove, seed};
}

}  // namespace tolvia::application::communication
