/*
 * Covers the two ways to obtain a ledger entry: creation, with its checks in order and its exact
 * keeping of the date, and the rebuild from storage, which accepts what creation refuses.
 */
#include "internal/domain/entity/transaction.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using vo::MoneyFromCents;

using testsupport::ErrorText;

TEST(NewTransactionTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, type;
    long long cents;
    std::string description, want_error;
  };
  // Each early case leaves later values wrong as well, so the expected text proves the order: the
  // first has a bad type, a zero amount and no description, yet only the tenant is reported. An
  // empty expected text means success.
  const std::vector<Case> cases = {
      {"empty tenant", "", "bad", 0, "", "tenant id cannot be empty"},
      {"lower-case type", "t1", "income", 0, "", "invalid transaction type"},
      {"empty type", "t1", "", 0, "", "invalid transaction type"},
      {"zero amount", "t1", "INCOME", 0, "", "amount must be greater than zero"},
      {"negative amount", "t1", "EXPENSE", -10, "x", "amount must be greater than zero"},
      {"empty description", "t1", "EXPENSE", 10, "", "description cannot be empty"},
      {"blank description passes", "t1", "EXPENSE", 10, "  ", ""},
      {"income", "t1", "INCOME", 10, "Alquiler salón", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewTransaction(c.tenant, vo::TransactionType(c.type),
                                       MoneyFromCents(c.cents), c.description, "",
                                       base::FromUnixSeconds(1))),
              c.want_error);
  }
}

TEST(NewTransactionTest, KeepsTheDateExactly) {
  auto parsed = base::ParseRFC3339("2024-02-10T08:15:00-05:00");
  ASSERT_TRUE(parsed);
  // The offset makes this 13:15:00 UTC, and the added 0.123456 seconds would be lost if the date
  // were cut to seconds or milliseconds.
  const base::Time date = *parsed + std::chrono::microseconds(123456);
  auto t = NewTransaction("t1", vo::kTransactionTypeExpense, MoneyFromCents(4200), "Jardinería",
                          "", date, "tes@x.com");
  ASSERT_TRUE(t) << t.error().Text();
  // Digit 13 must be the version 4 and digit 17 one of 8, 9, a or b, within 32 digits in all.
  EXPECT_TRUE(std::regex_match(t->TransactionID(),
                               std::regex("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")));
  EXPECT_EQ(t->TenantID(), "t1");
  EXPECT_EQ(t->TransactionType(), vo::kTransactionTypeExpense);
  EXPECT_EQ(t->Amount().Cents(), 4200);
  EXPECT_EQ(t->Description(), "Jardinería");
  EXPECT_EQ(t->Category(), "");
  EXPECT_EQ(t->DateLogged(), date);  // not converted, not truncated
  EXPECT_EQ(t->CreatedBy(), "tes@x.com");

  // The creator is left out here, so the default argument applies and the entry stores an empty
  // text.
  auto no_creator = NewTransaction("t1", vo::kTransactionTypeIncome, MoneyFromCents(1), "d",
                                   "Cuotas extra", date);
  ASSERT_TRUE(no_creator);
  EXPECT_EQ(no_creator->Category(), "Cuotas extra");
  EXPECT_EQ(no_creator->CreatedBy(), "");
}

TEST(TransactionTest, Reconstruct) {
  const base::Time date = base::FromUnixSeconds(5);
  // The type "other", the amount -1 and the empty description would each be refused by
  // NewTransaction; here they must come back unchanged.
  Transaction t = ReconstructTransaction("id", "t", vo::TransactionType("other"),
                                         MoneyFromCents(-1), "", "cat", date, "by");
  EXPECT_EQ(t.TransactionID(), "id");
  EXPECT_EQ(t.TenantID(), "t");
  EXPECT_EQ(t.TransactionType().String(), "other");
  EXPECT_EQ(t.Amount().Cents(), -1);
  EXPECT_EQ(t.Description(), "");
  EXPECT_EQ(t.Category(), "cat");
  EXPECT_EQ(t.DateLogged(), date);
  EXPECT_EQ(t.CreatedBy(), "by");
}

}  // namespace
}  // namespace tolvia::domain::entity
