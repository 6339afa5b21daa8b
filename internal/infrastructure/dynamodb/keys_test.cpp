/*
 * Checks key texts, attribute readers, error helpers and the client's constructor against exact
 * values. The expected keys are written out as literals, not made with the builders, so a changed
 * label shows up as a difference from what stored items hold. Error texts are spelled out in full
 * too, so a reworded message fails here just as a changed rule does.
 */
#include "internal/infrastructure/dynamodb/keys.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;

TEST(KeysTest, BuildersGiveTheTableTexts) {
  // Half an hour before April in UTC: a zone ahead of UTC would already give 2024-04, so the
  // GSI5SK case below tells whether the month is read in UTC.
  base::Time logged = base::FromCivil(2024, 3, 31, 23, 30, 0);
  struct Case {
    std::string got;
    std::string want;
  };
  // The mixed-case addresses must come out in lower case, while house IDs, charge IDs and template
  // names keep theirs. The 900 milliseconds of the transaction time are cut off, not rounded up to
  // second 10.
  std::vector<Case> cases = {
      {TenantPK("t1"), "TENANT#t1"},
      {GSI1PK("t1"), "TENANT#t1"},
      {ResidencePK("t1", "A12"), "TENANT#t1#HOUSE#A12"},
      {GSI1ResidenceSK("A12"), "HOUSE#A12#METADATA"},
      {ResidentSK("Ana@Example.COM"), "RESIDENT#ana@example.com"},
      {ResidentSK(""), "RESIDENT#"},
      {PaymentSK("2024-03"), "PAYMENT#2024-03"},
      {GSI1PaymentSK("A12", "2024-03"), "HOUSE#A12#PAYMENT#2024-03"},
      {ChargeSK("CHG-A12-XY12"), "CHARGE#CHG-A12-XY12"},
      {GSI5PK("t1"), "TENANT#t1#CHARGE"},
      {GSI5SK(logged, "CHG-1"), "2024-03#CHG-1"},
      {StaffUserSK("Boss@Example.com"), "USER#boss@example.com"},
      {StaffEmailPK("Boss@Example.com"), "EMAIL#boss@example.com"},
      {InviteSK("New@X.org"), "INVITE#new@x.org"},
      {InviteEmailPK("New@X.org"), "INVITE#EMAIL#new@x.org"},
      {TemplateSK("abc"), "TEMPLATE#abc"},
      {TemplateGSI1SK("reminder", "Aviso"), "TEMPLATE#reminder#Aviso"},
      {TransactionSK("f00"), "TRANSACTION#f00"},
      {TransactionGSI1SK(base::FromCivil(2024, 3, 5, 14, 7, 9) + std::chrono::milliseconds(900)),
       "TRANSACTION#2024-03-05T14:07:09Z"},
      {NotificationGSI1SKPrefix("A1"), "NOTIFICATION#A1#"},
      {std::string(kMetadataSK), "METADATA"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The cases have no names, so a failure is located by its position in the list.
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].got, cases[i].want);
  }
}

// A number under PK counts like an absent one, and the "#" between the parts stays even when both
// are missing.
TEST(KeysTest, ItemKeyTreatsMissingAndNonTextKeysAsEmpty) {
  EXPECT_EQ(ItemKey({{"PK", attr::S("P")}, {"SK", attr::S("S")}}), "P#S");
  EXPECT_EQ(ItemKey({{"PK", attr::S("P")}}), "P#");
  EXPECT_EQ(ItemKey({{"PK", attr::N(5)}, {"SK", attr::S("S")}}), "#S");
  EXPECT_EQ(ItemKey(Json::object()), "#");
}

TEST(AttributesTest, MoneyCodec) {
  // Money is stored as whole cents in the text of a Number, sign included.
  EXPECT_EQ(MarshalMoney(domain::vo::MoneyFromCents(-250)), attr::NText("-250"));
  EXPECT_EQ(MarshalMoney(domain::vo::MoneyFromCents(0)), attr::NText("0"));
  EXPECT_EQ(*MarshalMoneyValue(domain::vo::MoneyFromCents(1250)), attr::NText("1250"));

  struct Case {
    Json attribute;
    long long cents;  // when ok
    std::string error;
  };
  // Text that is not a plain whole number is refused rather than rounded or expanded: "12.50" and
  // "1e3" both fail. The largest int64, 9223372036854775807, is still read, and one more overflows
  // into the same error.
  const std::string kParse = "money: cannot parse DynamoDB Number as int64 cents";
  std::vector<Case> cases = {
      {attr::NText("-250"), -250, ""},
      {attr::NText("+7"), 7, ""},
      {attr::NText("9223372036854775807"), 9223372036854775807LL, ""},
      {attr::NText("12.50"), 0, kParse},
      {attr::NText("1e3"), 0, kParse},
      {attr::NText("9223372036854775808"), 0, kParse},
      {attr::NText(""), 0, kParse},
      {attr::NText("+-5"), 0, kParse},
      {attr::S("250"), 0, "money: expected DynamoDB Number attribute"},
      {attr::Bool(true), 0, "money: expected DynamoDB Number attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute.dump());
    auto money = UnmarshalMoney(c.attribute);
    if (c.error.empty()) {
      ASSERT_TRUE(money) << money.error().Text();
      EXPECT_EQ(money->Cents(), c.cents);
    } else {
      ASSERT_FALSE(money);
      EXPECT_EQ(money.error().Text(), c.error);
      // A refused value carries no underlying cause: the message is the whole error.
      EXPECT_FALSE(money.error().Cause());
    }
  }
}

TEST(AttributesTest, AttrStringNamesTheAttributeInQuotes) {
  // An attribute of the wrong kind and a missing one get different texts, both with the
  // attribute's name.
  Json item = {{"tenantID", attr::N(3)}, {"name", attr::S("")}};
  EXPECT_EQ(AttrString(item, "tenantID").error().Text(), "attribute \"tenantID\" is not a string");
  EXPECT_EQ(AttrString(item, "houseID").error().Text(), "missing attribute \"houseID\"");
  EXPECT_EQ(*AttrString(item, "name"), "");
}

TEST(ErrorsTest, ConflictTextsAndKinds) {
  // Without a message the text ends after "conflict", with no colon left hanging.
  ConflictError empty;
  EXPECT_EQ(empty.Error(), "dynamodb: conflict");
  base::Error staff = NewConflictError("staff already exists");
  EXPECT_EQ(staff.Text(), "dynamodb: conflict: staff already exists");
  base::Error wrapped = base::Wrap(staff, "create staff failed");
  // The detail must be found through the wrapping, so callers can add context and still read the
  // message. The null check stops the test before the pointer is used.
  const auto* detail = base::As<ConflictError>(wrapped);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Message, "staff already exists");
  // Fresh values each time; the not-found value is one and the same.
  EXPECT_FALSE(NewConflictError("x") == NewConflictError("x"));
  EXPECT_TRUE(ErrEntityNotFound() == ErrEntityNotFound());
  EXPECT_EQ(ErrEntityNotFound().Text(), "dynamodb: entity not found");
  EXPECT_TRUE(
      base::Is(base::Wrap(ErrEntityNotFound(), "transaction not found"), ErrEntityNotFound()));
}

TEST(ErrorsTest, ServiceCodesAreFoundThroughWrapping) {
  auto service_error = [](std::string code) {
    auto detail = std::make_shared<cloud::ServiceError>();
    detail->code = std::move(code);
    // The service's code sits in the detail while the text says only "api error", so the checks
    // below can succeed only by reading the detail.
    return base::Error::WithDetail("api error", detail);
  };
  base::Error ccf = base::Wrap(service_error("ConditionalCheckFailedException"), "put");
  base::Error canceled = base::Wrap(service_error("TransactionCanceledException"), "tx");
  EXPECT_TRUE(IsConditionalCheckFailed(ccf));
  EXPECT_FALSE(IsTransactionCanceled(ccf));
  EXPECT_TRUE(IsTransactionCanceled(canceled));
  EXPECT_FALSE(IsConditionalCheckFailed(canceled));
  // The same word as plain text does not count: without a ServiceError detail there is no code to
  // match.
  EXPECT_FALSE(IsConditionalCheckFailed(base::Error::New("ConditionalCheckFailedException")));
}

TEST(ClientTest, NewClientNeedsATableName) {
  auto none = NewClient(base::Background(), "", cloud::Config{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "dynamodb: tolvia table name is required");
  // A single space counts as a name: it is not trimmed and comes back unchanged from TableName().
  auto blank = NewClient(base::Background(), " ", cloud::Config{});
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->TableName(), " ");
  EXPECT_NE(blank->SDK(), nullptr);
}

TEST(KeysTest, GSI4SortKeyShapes) {
  // The index sort key holds the item's table key as "<PK>#<SK>". The kind passed in tells where
  // the SK begins, here at "PAYMENT#", and the tenant is the part between "TENANT#" and "#HOUSE#".
  auto ok = ParseGSI4SK({{"GSI4SK", attr::S("TENANT#t1#HOUSE#A1#PAYMENT#2024-03")}}, "PAYMENT");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->pk, "TENANT#t1#HOUSE#A1");
  EXPECT_EQ(ok->sk, "PAYMENT#2024-03");
  EXPECT_EQ(ok->tenant_id, "t1");
  EXPECT_EQ(ParseGSI4SK({{"GSI4SK", attr::N(1)}}, "PAYMENT").error().Text(),
            "parse GSI4SK: attribute \"GSI4SK\" is not a string");
  EXPECT_EQ(ParseGSI4SK(Json::object(), "CHARGE").error().Text(),
            "parse GSI4SK: missing attribute \"GSI4SK\"");
  // The labels are matched by case: "tenant#" does not pass for "TENANT#", and the message repeats
  // the whole text.
  EXPECT_EQ(
      ParseGSI4SK({{"GSI4SK", attr::S("tenant#t#HOUSE#h#CHARGE#c")}}, "CHARGE").error().Text(),
      "invalid GSI4SK format: tenant#t#HOUSE#h#CHARGE#c");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
