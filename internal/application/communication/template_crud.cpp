/*
 * Keeps a community's message templates behind one stateless service object whose methods validate
 * the input, read the store through the repository and then write. Create and update share the
 * category check and a name comparison that ignores letter case, both done before anything is
 * written. Creation can also derive the identifier from a submission key, so that a repeated press
 * finds its own earlier result instead of making a second template. Seeding compares the fixed
 * list of built-in templates with the stored names and adds those that are absent. Repository
 * failures come back wrapped with the step that failed, while the fixed errors below stand for
 * refusals by these rules.
 */
#include "internal/application/communication/template_crud.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/uuid.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::communication {

namespace entity = domain::entity;

// The list is built on the first call and then shared, and its views point at string literals, so
// a caller may keep the reference. Texts hold their {{...}} placeholders unfilled; seeding stores
// them exactly so. Seeding recognises a template by its name, so changing a name here makes the
// next seeding add a new record beside the old one.
const std::vector<BuiltInTemplate>& BuiltInTemplates() {
  static const std::vector<BuiltInTemplate> kTemplates = {
      {"Recordatorio de cuota", "reminder", "Recordatorio de pago de cuota - {{month}}",
       "# Hola, {{ownerName}}\n"
       "\n"
       "Te recordamos que la cuota de **{{month}}** por un monto de **{{amount}}** debe ser pagada antes del "
       "**{{dueDate}}**.\n"
       "\n"
       "Por favor, realiza el pago a la brevedad para evitar recargos.\n"
       "\n"
       "Saludos,\n"
       "{{tenantName}}"},
      {"Aviso de morosidad", "delinquency", "Aviso de morosidad - {{tenantName}}",
       "# Hola, {{ownerName}}\n"
       "\n"
       "Te informamos que tienes **{{outstandingMonths}} mes(es)** de cuota pendiente, por un total de "
       "**{{totalDebt}}**.\n"
       "\n"
       "Por favor, regularizá tu situación a la brevedad para evitar recargos adicionales.\n"
       "\n"
       "Saludos,\n"
       "{{tenantName}}"},
      {"Aviso general", "general", "Aviso importante de {{tenantName}}",
       "# {{title}}\n"
       "\n"
       "Estimados residentes de {{tenantName}},\n"
       "\n"
       "{{body}}\n"
       "\n"
       "**Fecha del aviso:** {{month}}\n"
       "\n"
       "Para más información, contacte a la administración.\n"
       "\n"
       "---\n"
       "*Este es un mensaje automatizado de {{tenantName}}.*"},
  };
  return kTemplates;
}

// Like the four accessors after it, this returns a function-local static: the object is made on
// first use, which avoids depending on the initialization order of other translation units, and
// each call gives the same object.
const base::Error& ErrInvalidTemplateCategory() {
  static const base::Error err = base::Error::New(base::Invalid("category"), "invalid template category");
  return err;
}
const base::Error& ErrTemplateNameExists() {
  static const base::Error err = base::Error::New(base::Conflict("name"), "template with this name already exists");
  return err;
}
const base::Error& ErrTemplateNotFound() {
  static const base::Error err = base::Error::New(base::NotFound(), "template not found");
  return err;
}
const base::Error& ErrCannotDeleteBuiltIn() {
  static const base::Error err = base::Error::New(base::Conflict(), "cannot delete built-in template");
  return err;
}
const base::Error& ErrTemplateRepoNotConfigured() {
  static const base::Error err = base::Error::New("template repository not configured");
  return err;
}

namespace {

// The Unicode case tables of the C library, independent of the process's locale.
locale_t UnicodeLocale() {
  // Opened once and kept for the life of the process. newlocale answers a zero locale when the
  // system lacks C.UTF-8, and that zero is kept too, so callers must test for it before using the
  // _l functions.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Decodes the text one code point at a time, applies the mapping and encodes the result again. The
// reserve is only a first guess, because a mapped letter can take another number of bytes than the
// original.
template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    char32_t cp = base::DecodeRune(s, i, &len);
    // A genuine U+FFFD in the text takes three bytes in UTF-8, so a length of 1 marks a byte that
    // could not be decoded. Copying that byte keeps two names with different broken bytes
    // different.
    if (cp == 0xFFFD && len == 1) {
      out += s[i];  // an invalid byte stays as it is
    } else {
      base::AppendUTF8(out, map(cp));
    }
    i += len;
  }
  return out;
}

// Without the Unicode locale just ASCII letters change: "MÓDULO" becomes "mÓdulo", since Ó is
// above 127 and passes through.
char32_t Lower(char32_t cp) {
  locale_t loc = UnicodeLocale();
  if (loc == static_cast<locale_t>(0)) return cp < 128 ? static_cast<char32_t>(std::tolower(static_cast<int>(cp))) : cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

// Going to upper case first joins letters that share a capital but have separate small forms.
// Greek final ς and σ both become Σ and then σ, whereas lowering alone would leave them different.
char32_t Fold(char32_t cp) {
  locale_t loc = UnicodeLocale();
  if (loc == static_cast<locale_t>(0)) return Lower(cp);
  return static_cast<char32_t>(towlower_l(towupper_l(static_cast<wint_t>(cp), loc), loc));
}

// Adds the offending value to a fixed error's text, giving for example: invalid template category:
// "Reminder".
base::Error Quoted(const base::Error& err, std::string_view value) {
  return base::WrapText(err, err.Text() + ": " + base::Quote(value));
}

// The category is matched as written, so "reminder" passes and "Reminder" is refused with the
// value quoted.
base::Status CheckCategory(std::string_view category) {
  if (!entity::TemplateCategory(category).Valid()) return base::Fail(Quoted(ErrInvalidTemplateCategory(), category));
  return base::Ok();
}

}  // namespace

bool SameTemplateName(std::string_view a, std::string_view b) {
  return MapRunes(a, Fold) == MapRunes(b, Fold);
}

std::string LowerName(std::string_view name) { return MapRunes(name, Lower); }

TemplateCRUD::TemplateCRUD(std::shared_ptr<domain::repository::CommunicationTemplateRepository> repo)
    : repo_(std::move(repo)) {}

std::shared_ptr<TemplateCRUD> NewTemplateCRUD(
    std::shared_ptr<domain::repository::CommunicationTemplateRepository> repo) {
  return std::make_shared<TemplateCRUD>(std::move(repo));
}

namespace {

// The stored template of this very submission: answered when it says what the
// press says, else the press is another content under the same key.
base::Result<entity::CommunicationTemplate> OwnTemplate(const entity::CommunicationTemplate& stored,
                                                        const CreateTemplateInput& in) {
  // The comparison is exact, unlike the duplicate check: a press that changes just the letter case
  // of the name counts as other content. Time stamps are left out, since a later press cannot know
  // them.
  if (stored.Name() == in.Name && stored.Category().String() == in.Category && stored.SubjectRaw() == in.SubjectRaw &&
      stored.BodyRaw() == in.BodyRaw && stored.CreatedBy() == in.CreatedBy) {
    return stored;
  }
  return base::Fail(domain::repository::ErrSubmissionChanged());
}

}  // namespace

// Refusals come in a fixed order: repository, category, submission key, duplicate name, then the
// entity's own checks of the fields. The name check is a read followed by a separate write, so it
// covers the templates listed at that moment.
base::Result<entity::CommunicationTemplate> TemplateCRUD::CreateTemplate(const base::Context& ctx,
                                                                         const CreateTemplateInput& in) const {
  if (!repo_) return base::Fail(ErrTemplateRepoNotConfigured());
  TOLVIA_TRY(CheckCategory(in.Category));
  auto existing = repo_->ListByTenant(ctx, in.TenantID);
  if (!existing) return base::Fail(base::Wrap(existing.error(), "check existing templates"));
  std::optional<entity::SubmissionSeed> seed;
  // Operation name, community and creator go into the seed along with the key, so the derived
  // identifier depends on them as well as on the key.
  if (in.Submission) {
    // The key alone names the template: the same key with other content
    // meets the template of its first content and is refused.
    TOLVIA_TRY_ASSIGN(seed, entity::SubmissionSeed::Of(*in.Submission, {"CreateTemplate", in.TenantID, in.CreatedBy}));
  }
  // For each stored template the identifier is tested before the name. The other way round, a
  // repeated press would meet its own template's name and be refused as a duplicate.
  for (const auto& t : *existing) {
    // The template this very submission makes, stored by an earlier press.
    if (seed && t.ID() == seed->UUID()) return OwnTemplate(t, in);
    if (SameTemplateName(t.Name(), in.Name)) return base::Fail(Quoted(ErrTemplateNameExists(), in.Name));
  }
  auto tmpl = entity::NewCommunicationTemplate(in.TenantID, in.Name, in.SubjectRaw, in.BodyRaw,
                                               entity::TemplateCategory(in.Category), in.CreatedBy);
  if (!tmpl) return base::Fail(tmpl.error());
  // Must come before the write: the stored identifier is what a later press with the same key
  // looks for.
  if (seed) *tmpl = entity::WithSeededID(*tmpl, *seed);
  if (auto s = repo_->Create(ctx, *tmpl); !s) {
    // Only a write the store definitely refused leads to the second read. With any other outcome,
    // or without a seed, the write error goes straight to the caller.
    if (seed && domain::repository::FateOf(s.error()) == domain::repository::WriteFate::kRefused) {
      // Stored meanwhile by the earlier press (its write carried out late).
      auto stored = repo_->GetByID(ctx, in.TenantID, tmpl->ID());
      // Two layers are tested: the read succeeded, and it found a record. If either fails, the
      // original write error is reported below rather than the error of this read.
      if (stored && stored->has_value()) return OwnTemplate(**stored, in);
    }
    return base::Fail(base::Wrap(s.error(), "create template"));
  }
  return *tmpl;
}

// Keeps absence apart from failure: a failed read is an error, while an unknown identifier is a
// success holding an empty optional.
base::Result<std::optional<entity::CommunicationTemplate>> TemplateCRUD::GetTemplate(
    const base::Context& ctx, std::string_view tenant_id, std::string_view template_id) const {
  if (!repo_) return base::Fail(ErrTemplateRepoNotConfigured());
  auto got = repo_->GetByID(ctx, tenant_id, template_id);
  if (!got) return base::Fail(base::Wrap(got.error(), "get template"));
  return *got;
}

base::Result<std::vector<entity::CommunicationTemplate>> TemplateCRUD::ListTemplates(
    const base::Context& ctx, std::string_view tenant_id, std::string_view category) const {
  if (!repo_) return base::Fail(ErrTemplateRepoNotConfigured());
  auto all = repo_->ListByTenant(ctx, tenant_id);
  if (!all) return base::Fail(base::Wrap(all.error(), "list templates"));
  if (category.empty()) return *all;
  // The store is asked for the whole community and the filter runs here, keeping the order of the
  // list. The category is not validated, so an unknown one gives an empty list and no error.
  std::vector<entity::CommunicationTemplate> out;
  for (auto& t : *all) {
    if (t.Category().String() == category) out.push_back(std::move(t));
  }
  return out;
}

// Builds a full replacement record from the input and the stored one. The record is looked up
// before the texts are checked, so an unknown identifier is reported as not found even when the
// name is empty too.
base::Result<entity::CommunicationTemplate> TemplateCRUD::UpdateTemplate(const base::Context& ctx,
                                                                         const UpdateTemplateInput& in) const {
  if (!repo_) return base::Fail(ErrTemplateRepoNotConfigured());
  TOLVIA_TRY(CheckCategory(in.Category));
  auto stored = repo_->GetByID(ctx, in.TenantID, in.ID);
  if (!stored) return base::Fail(base::Wrap(stored.error(), "get template for update"));
  // The result holds an optional: the line above handled a failed read, and this one handles a
  // read that found nothing in this community.
  if (!*stored) return base::Fail(ErrTemplateNotFound());
  // The checks a new template passes hold for an edited one too.
  if (in.Name.empty()) return base::Fail(base::Invalid("name"), "template name cannot be empty");
  if (in.SubjectRaw.empty()) return base::Fail(base::Invalid("subject"), "template subject cannot be empty");
  if (in.BodyRaw.empty()) return base::Fail(base::Invalid("body"), "template body cannot be empty");
  TOLVIA_TRY(entity::CheckTemplateTexts(in.Name, in.SubjectRaw, in.BodyRaw));
  auto existing = repo_->ListByTenant(ctx, in.TenantID);
  if (!existing) return base::Fail(base::Wrap(existing.error(), "check existing templates"));
  for (const auto& t : *existing) {
    // The template's own record is skipped, otherwise saving without a new name, or changing "A"
    // to "a", would collide with itself.
    if (t.ID() != in.ID && SameTemplateName(t.Name(), in.Name)) {
      return base::Fail(Quoted(ErrTemplateNameExists(), in.Name));
    }
  }
  // A reference into stored, which stays alive until the method returns; it supplies the fields
  // the input cannot change.
  const auto& old = **stored;
  auto updated = entity::ReconstructCommunicationTemplate(
      in.ID, in.TenantID, in.Name, entity::TemplateCategory(in.Category), in.SubjectRaw, in.BodyRaw,
      old.IsBuiltIn(), old.CreatedBy(), old.CreatedAt(), base::NowUTCSeconds());
  if (auto s = repo_->Update(ctx, updated); !s) return base::Fail(base::Wrap(s.error(), "update template"));
  return updated;
}

// The record is read first because the built-in flag lives in it. Deleting the same template twice
// therefore answers not found the second time.
base::Status TemplateCRUD::DeleteTemplate(const base::Context& ctx, std::string_view tenant_id,
                                          std::string_view template_id) const {
  if (!repo_) return base::Fail(ErrTemplateRepoNotConfigured());
  auto stored = repo_->GetByID(ctx, tenant_id, template_id);
  if (!stored) return base::Fail(base::Wrap(stored.error(), "get template for delete"));
  if (!*stored) return base::Fail(ErrTemplateNotFound());
  if ((*stored)->IsBuiltIn()) return base::Fail(ErrCannotDeleteBuiltIn());
  if (auto s = repo_->Delete(ctx, tenant_id, template_id); !s) {
    return base::Fail(base::Wrap(s.error(), "delete template"));
  }
  return base::Ok();
}

// Safe to repeat after a partial run: if the second creation fails, the answer is 1 with the
// error, and the next call finds the first name present and goes on with the others.
std::pair<int, base::Status> TemplateCRUD::SeedBuiltInTemplates(const base::Context& ctx,
                                                                std::string_view tenant_id,
                                                                std::string_view created_by) const {
  if (!repo_) return {0, base::Fail(ErrTemplateRepoNotConfigured())};
  auto existing = repo_->ListByTenant(ctx, tenant_id);
  if (!existing) return {0, base::Fail(base::Wrap(existing.error(), "list existing templates for seeding"))};
  // Stored names are lowered once, before the loop. Names created during the loop need not be
  // added, because the built-in names differ from one another.
  std::vector<std::string> names;
  for (const auto& t : *existing) names.push_back(LowerName(t.Name()));
  int created = 0;
  for (const auto& b : BuiltInTemplates()) {
    const std::string lower = LowerName(b.name);
    bool present = false;
    for (const auto& n : names) present = present || n == lower;
    if (present) continue;
    auto id = entity::NewUUID();
    if (!id) {
      return {created, base::Fail(base::WrapText(id.error(), "generate id for " + base::Quote(b.name) + ": " +
                                                                 id.error().Text()))};
    }
    const base::Time now = base::NowUTCSeconds();
    // Rebuilds an entity from given fields instead of using the creation path, because the
    // built-in flag has to be set to true. Both time stamps take the same value, so a fresh
    // template shows no later update.
    auto tmpl = entity::ReconstructCommunicationTemplate(
        std::move(*id), std::string(tenant_id), std::string(b.name), entity::TemplateCategory(b.category),
        std::string(b.subject), std::string(b.body), true, std::string(created_by), now, now);
    if (auto s = repo_->Create(ctx, tmpl); !s) {
      return {created, base::Fail(base::WrapText(s.error(), "seed template " + base::Quote(b.name) + ": " +
                                                                s.error().Text()))};
    }
    ++created;
  }
  return {created, base::Ok()};
}

}  // namespace tolvia::application::communication
