/*
 * Creates residents and records when they move in and out. NewResident checks the raw text, turns
 * a given e-mail and phone into value objects and hands everything to ResidentBuilder, the one
 * place that fills the private fields. Whether someone still lives in the house depends only on
 * the move-out time, which MoveOut sets and MoveIn clears.
 */
#include "internal/domain/entity/resident.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// A friend of Resident, so it can reach the private constructor and fields. It checks nothing and
// leaves the move-out time unset, which makes a new resident a current one.
class ResidentBuilder {
 public:
  static Resident Make(std::string tenant_id, std::string house_id, std::string full_name,
                       vo::Email email, vo::PhoneNumber phone, base::Time move_in_date,
                       std::string created_by) {
    Resident r;
    r.tenant_id_ = std::move(tenant_id);
    r.house_id_ = std::move(house_id);
    r.full_name_ = std::move(full_name);
    r.email_ = std::move(email);
    r.phone_ = std::move(phone);
    r.move_in_date_ = move_in_date;
    r.created_by_ = std::move(created_by);
    return r;
  }
};

base::Result<Resident> NewResident(std::string_view tenant_id, std::string_view house_id,
                                   std::string_view full_name, std::string_view email,
                                   std::string_view phone, std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail("tenant id cannot be empty");
  if (house_id.empty()) return base::Fail("house id cannot be empty");
  if (full_name.empty()) return base::Fail("full name cannot be empty");
  // Runs before the e-mail and phone are parsed, so a name that fails the size check is reported
  // first.
  TOLVIA_TRY(vo::CheckTextSize("Nombre", full_name, vo::kShortTextKB));
  // Stays default-constructed when no e-mail is given; the phone below works the same way.
  vo::Email address;
  if (!email.empty()) {
    TOLVIA_TRY_ASSIGN(auto e, vo::NewEmail(email));
    address = std::move(e);
  }
  vo::PhoneNumber phone_number;
  if (!phone.empty()) {
    TOLVIA_TRY_ASSIGN(auto p, vo::NewPhoneNumber(phone));
    phone_number = std::move(p);
  }
  return ResidentBuilder::Make(std::string(tenant_id), std::string(house_id),
                               std::string(full_name), std::move(address),
                               std::move(phone_number), base::NowUTCSeconds(),
                               std::string(created_by));
}

void Resident::MoveIn() {
  move_in_date_ = base::NowUTCSeconds();
  // Without this reset, someone who returns would still count as moved out.
  move_out_date_.reset();
}

void Resident::MoveOut() { move_out_date_ = base::NowUTCSeconds(); }

}  // namespace tolvia::domain::entity
