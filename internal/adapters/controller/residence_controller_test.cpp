/*
 * Drives the residence handlers with JSON text, through the real use cases, down to a fake
 * repository, and checks the JSON or the error text that comes back. Two fake access gates stand
 * between request and use case: one for changes, one for the list. The repository and the gates
 * stay shared with the controller after it is built, so a test can switch a gate or read a counter
 * between calls. Calls within a test build on the houses stored before them, so their order
 * matters. The last test leaves the fixture out and checks absent use cases and the binding.
 */
#include "internal/testsupport/refusal.hpp"
#include "internal/adapters/controller/residence_controller.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
namespace entity = domain::entity;
namespace residence = application::residence;
using base::Json;

// GoogleTest builds a new fixture for each TEST_F, so stored houses, gate settings and counters do
// not carry over from one test to the next.
class ResidenceControllerTest : public ::testing::Test {
 protected:
  // The five use cases share one repository, which is why a house made by a create call shows up
  // in a later list. A failed ASSERT here keeps the test body from running with a null
  // controller_.
  void SetUp() override {
    auto admin = entity::NewStaff("t-1", "Admin", "admin@example.com", entity::kStaffRoleAdmin);
    ASSERT_TRUE(admin);
    admin_gate_->member = *admin;
    ResidenceUseCases uc{residence::NewCreateResidence(repo_), residence::NewListResidencesByTenant(repo_),
                         residence::NewUpdateResidence(repo_), residence::NewDeactivateResidence(repo_),
                         residence::NewDeleteResidence(repo_)};
    controller_ = NewResidenceController(uc, admin_gate_, staff_gate_);
  }
  // Unwraps an answer that should succeed. The check is not fatal: on an error it prints the text
  // and returns an empty Json, so the test goes on and a comparison with the expected object fails
  // as well.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  // The reverse of Ok: an unexpected success prints the answer and yields empty text, which then
  // differs from the message the caller expects.
  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }
  // Request text with a fixed owner and a fee of 5000. The address may stay empty because creating
  // accepts that; updating does not.
  static std::string Create(const std::string& house, const std::string& email = "") {
    return Json{{"token", "x"}, {"houseId", house}, {"ownerName", "Ana Pérez"}, {"contactEmail", email},
                {"phone", ""},   {"monthlyFee", 5000}}
        .dump();
  }

  std::shared_ptr<testsupport::fake::ResidenceRepo> repo_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  // The two access wrappers: each admits with the community "t-1" (the
  // administrators' one with its membership too), or refuses with "forbidden"
  // as a wrapper that does not admit the caller's role does.
  std::shared_ptr<testsupport::fake::MemberWrapper> admin_gate_ = testsupport::fake::AdmitInto("t-1");
  std::shared_ptr<testsupport::fake::MemberWrapper> staff_gate_ = testsupport::fake::AdmitInto("t-1");
  std::shared_ptr<ResidenceController> controller_;
};

TEST_F(ResidenceControllerTest, CreateAnswersTheStoredRecord) {
  // The stored form differs from the request: "A-101" loses its hyphen, and the address loses its
  // outer spaces and capitals. The creator is the address of the membership that SetUp put into
  // the administrators' gate.
  Json got = Ok(controller_->CreateResidence(Create("A-101", " Ana@Example.com ")));
  EXPECT_EQ(got, (Json{{"houseId", "A101"},
                       {"ownerName", "Ana Pérez"},
                       {"contactEmail", "ana@example.com"},
                       {"phone", ""},
                       {"monthlyFee", 5000},
                       {"status", "active"},
                       {"createdBy", "admin@example.com"}}));
  // "A 101" reduces to "A101" as "A-101" did, so both spellings mean one house and the second
  // create conflicts.
  EXPECT_EQ(Err(controller_->CreateResidence(Create("A 101"))), "dynamodb: conflict: residence already exists");
  EXPECT_EQ(Err(controller_->CreateResidence(R"({"houseId":"B1","ownerName":"x","monthlyFee":0})")),
            "monthly fee must be greater than zero");
  // 12.5 fails while the request is being decoded. The missing owner is not what gets reported,
  // since the field rules come after decoding.
  EXPECT_TRUE(Err(controller_->CreateResidence(R"({"houseId":"B1","monthlyFee":12.5})")).starts_with(
      "cannot decode field \"monthlyFee\""));

  // The controller holds this same gate object, so the change applies to the next call without
  // rebuilding anything.
  admin_gate_->member.reset();
  Json anonymous = Ok(controller_->CreateResidence(Create("C1")));
  EXPECT_FALSE(anonymous.contains("createdBy")) << "no membership in the context: empty creator, key left out";
}

TEST_F(ResidenceControllerTest, UpdateDeactivateDeleteAndList) {
  // Stored out of order on purpose for the list check below: by plain text "10" would come before
  // "2", by natural order it comes after.
  for (const char* h : {"10", "2", "B1", "a3"}) Ok(controller_->CreateResidence(Create(h)));

  // The phone is stored without its hyphen, "6000-1234" as "60001234", and the answer to an update
  // has no creator key.
  Json updated = Ok(controller_->UpdateResidence(
      R"({"houseId":"2","ownerName":"Beto","contactEmail":"beto@example.com","phone":"6000-1234","monthlyFee":7000})"));
  EXPECT_EQ(updated, (Json{{"houseId", "2"},
                           {"ownerName", "Beto"},
                           {"contactEmail", "beto@example.com"},
                           {"phone", "60001234"},
                           {"monthlyFee", 7000},
                           {"status", "active"}}));
  EXPECT_EQ(Err(controller_->UpdateResidence(R"({"houseId":"2","ownerName":"Beto","contactEmail":"","monthlyFee":7000})")),
            "email cannot be empty");

  EXPECT_EQ(Ok(controller_->DeactivateResidence(R"({"houseId":"10"})")), (Json{{"success", true}}));
  // Deactivating twice succeeds both times, while the second delete of "B1" below fails because
  // the first one removed the record.
  EXPECT_EQ(Ok(controller_->DeactivateResidence(R"({"houseId":"10"})")), (Json{{"success", true}}));
  EXPECT_EQ(Err(controller_->DeactivateResidence(R"({"houseId":"X-1"})")), "residence not found");
  EXPECT_EQ(Ok(controller_->DeleteResidence(R"({"houseId":"B1"})")), (Json{{"success", true}}));
  EXPECT_EQ(Err(controller_->DeleteResidence(R"({"houseId":"B1"})")), "dynamodb: entity not found");

  Json list = Ok(controller_->ListResidences(R"({"token":"x"})"));
  std::vector<std::string> ids;
  for (const auto& r : list["residences"]) ids.push_back(r["houseId"]);
  // "B1" is gone after its deletion. "10" is still listed, at index 1, and shows there as
  // inactive: deactivating keeps the record.
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "10", "a3"}));
  EXPECT_EQ(list["residences"][1]["status"], "inactive");
}

// Each refusal the request causes answers its kind and the request key to blame,
// the form's own key where the layers below name the field otherwise.
TEST_F(ResidenceControllerTest, RefusalsCarryTheirKindAndTheRequestsField) {
  // The conflict case needs a house that is already stored, and the update cases need one to
  // change.
  Ok(controller_->CreateResidence(Create("A1")));
  // Starts from a valid request for "A1" and lets `more` replace or add keys, so a case spells out
  // only what it changes.
  auto home = [](Json more) {
    Json r{{"houseId", "A1"}, {"ownerName", "Ana"}, {"contactEmail", "ana@example.com"}, {"monthlyFee", 5000}};
    r.update(more);
    return r.dump();
  };
  const auto kValidation = base::ErrorCode::kValidation;
  // The calls run in written order while this list is being built, before ExpectRefusals looks at
  // the results. Create cases about other fields use "B2", since "A1" would be a conflict in its
  // own right. The long owner is 11 * 1024 = 11264 characters.
  const std::vector<RefusalCase> cases = {
      {"a stored house", controller_->CreateResidence(home(Json::object())), base::ErrorCode::kConflict, ""},
      {"no house", controller_->CreateResidence(home({{"houseId", ""}})), kValidation, "houseId"},
      {"no owner", controller_->CreateResidence(home({{"houseId", "B2"}, {"ownerName", ""}})), kValidation,
       "ownerName"},
      {"long owner", controller_->CreateResidence(home({{"houseId", "B2"}, {"ownerName", std::string(11 * 1024, 'o')}})),
       kValidation, "ownerName"},
      {"malformed address", controller_->CreateResidence(home({{"houseId", "B2"}, {"contactEmail", "ana"}})),
       kValidation, "contactEmail"},
      {"short phone", controller_->CreateResidence(home({{"houseId", "B2"}, {"phone", "12"}})), kValidation, "phone"},
      {"zero fee", controller_->CreateResidence(home({{"houseId", "B2"}, {"monthlyFee", 0}})), kValidation,
       "monthlyFee"},
      {"fee above the limit", controller_->UpdateResidence(home({{"monthlyFee", 100'000'000'001LL}})), kValidation,
       "monthlyFee"},
      {"no address on update", controller_->UpdateResidence(home({{"contactEmail", ""}})), kValidation,
       "contactEmail"},
      {"unknown house", controller_->UpdateResidence(home({{"houseId", "Z9"}})), base::ErrorCode::kNotFound, ""},
      {"deactivate an unknown house", controller_->DeactivateResidence(R"({"houseId":"Z9"})"),
       base::ErrorCode::kNotFound, ""},
      {"delete an unknown house", controller_->DeleteResidence(R"({"houseId":"Z9"})"), base::ErrorCode::kNotFound,
       ""},
  };
  ExpectRefusals(cases);
  // Only "A1" is left, so none of the refused creates stored "B2" on the way to its error.
  EXPECT_EQ(Ok(controller_->ListResidences(R"({"token":"x"})"))["residences"].size(), 1u);
}

TEST_F(ResidenceControllerTest, ChangesGoThroughTheAdministratorsWrapperAndTheListThroughTheStaffOne) {
  admin_gate_->refuse = true;  // the caller is a treasurer
  EXPECT_EQ(Err(controller_->CreateResidence(Create("A1"))), "forbidden");
  // "A1" was never stored, yet the answer is "forbidden" and not a missing house: the gate decides
  // before the use case runs.
  EXPECT_EQ(Err(controller_->UpdateResidence(Create("A1"))), "forbidden");
  EXPECT_EQ(Err(controller_->DeactivateResidence(R"({"houseId":"A1"})")), "forbidden");
  EXPECT_EQ(Err(controller_->DeleteResidence(R"({"houseId":"A1"})")), "forbidden");
  // The refused calls wrote nothing and did not try the staff gate instead.
  EXPECT_EQ(repo_->writes, 0);
  EXPECT_EQ(staff_gate_->calls, 0);

  // A "null" request is enough for the list, and an empty community answers an empty array under
  // the key, not a missing key.
  Json list = Ok(controller_->ListResidences("null"));
  EXPECT_EQ(list, (Json{{"residences", Json::array()}}));
  EXPECT_EQ(staff_gate_->calls, 1);
}

TEST(ResidenceControllerWiringTest, AbsentUseCasesFailAndTheBindingNamesFiveMethods) {
  auto gate = testsupport::fake::AdmitInto("t-1");
  // The empty braces leave all five use case pointers null, yet construction succeeds; the error
  // appears only when a method is called.
  auto c = NewResidenceController({}, gate, gate);
  EXPECT_TRUE(base::Is(c->ListResidences("{}").error(), ErrResidenceUseCaseNotConfigured()));
  EXPECT_TRUE(base::Is(c->CreateResidence("{}").error(), ErrResidenceUseCaseNotConfigured()));
  auto bound = BindResidenceController(c);
  EXPECT_EQ(bound.name, "ResidenceController");
  std::vector<std::string> names;
  for (const auto& [name, fn] : bound.methods) names.push_back(name);
  // The comparison includes the order of binding, and the call below relies on it: index 1 is
  // ListResidences.
  EXPECT_EQ(names, (std::vector<std::string>{"CreateResidence", "ListResidences", "UpdateResidence",
                                             "DeactivateResidence", "DeleteResidence"}));
  // A bound function takes its arguments as a JSON array, here with the request object as its one
  // element.
  auto answer = bound.methods[1].second(Json::array({Json{{"token", "x"}}}));
  EXPECT_TRUE(base::Is(answer.error(), ErrResidenceUseCaseNotConfigured()));
}

}  // namespace
}  // namespace tolvia::adapters::controller
