/*
 * Checks the identifier's shape with the normal random source, then puts substitute sources in its
 * place to fix the drawn bytes or make the draw fail. The failure test also goes through the
 * entities that draw such an identifier, which must pass the error on unchanged.
 */
#include "internal/domain/entity/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "internal/domain/entity/communication_template.hpp"
#include "internal/testsupport/entity_util.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/entity/transaction.hpp"

namespace tolvia::domain::entity {
namespace {

TEST(NewUUIDTest, VersionFourHexShape) {
  const std::regex shape("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = NewUUID();
    ASSERT_TRUE(id);
    ASSERT_TRUE(std::regex_match(*id, shape)) << *id;
    seen.insert(*id);
  }
  // A set drops duplicates, so 200 entries mean that no identifier was repeated.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(NewUUIDTest, SetsVersionAndVariantBitsOnTheDrawnBytes) {
  {
    // All ones show that the masks clear bits: ff becomes 4f and bf. The zeros below show that the
    // fixed bits are set: 00 becomes 40 and 80. Each substitute lives only to the end of its
    // block.
    testsupport::ScopedRandomSource source(testsupport::FixedSource(std::string(16, '\xff')));
    auto id = NewUUID();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "ffffffffffff4fffbfffffffffffffff");
  }
  {
    testsupport::ScopedRandomSource source(testsupport::FixedSource(std::string(16, '\0')));
    auto id = NewUUID();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "00000000000040008000000000000000");
  }
}

TEST(NewUUIDTest, RandomSourceFailureReachesEveryUser) {
  const base::Error cause = base::Error::New("rng down");
  testsupport::ScopedRandomSource source(testsupport::FailingSource(cause));
  const std::string want = "failed to generate uuid: rng down";

  auto id = NewUUID();
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().Text(), want);
  // The wrapped error still leads back to its cause, not just to its text.
  EXPECT_TRUE(base::Is(id.error(), cause));

  // The arguments of this and the following calls are valid, so each call gets as far as drawing
  // the identifier.
  auto n = NewNotification("t", "h", "receipt", "email", "r@x.com");
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().Text(), want);

  auto tx = NewTransaction("t", vo::kTransactionTypeIncome, vo::MoneyFromCents(1), "d", "",
                           base::FromUnixSeconds(1));
  ASSERT_FALSE(tx);
  EXPECT_EQ(tx.error().Text(), want);

  auto tmpl = NewCommunicationTemplate("t", "n", "s", "b", kTemplateCategoryGeneral, "c");
  ASSERT_FALSE(tmpl);
  EXPECT_EQ(tmpl.error().Text(), want);
}

}  // namespace
}  // namespace tolvia::domain::entity
