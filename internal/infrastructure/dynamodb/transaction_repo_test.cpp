/*
 * Runs TransactionRepo against a real store, with an InterceptingClient in between to limit the
 * query page size and count requests. Each test works under a tenant name of its own, so its lists
 * hold only what it saved. Expected items are compared with raw reads and writes that go around
 * the repository, which lets the tests check the stored form and plant an item the repository
 * itself would not write.
 */
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Transaction;
using testsupport::InterceptingClient;

class TransactionRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("txn");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewTransactionRepo(client_, store_.table);
  }

  Transaction Make(base::Time date, const std::string& description = "Cuota") {
    auto t = entity::NewTransaction(tenant_, vo::kTransactionTypeIncome, vo::MoneyFromCents(5000),
                                    description, "cuotas", date, "ana@x.com");
    // EXPECT and not ASSERT, because a fatal assertion returns void and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(t);
    return *t;
  }

  // Reads by primary key through store_, and is empty when no such item exists.
  std::optional<Json> Stored(const Transaction& t) {
    return testsupport::RawGet(store_, TenantPK(tenant_), TransactionSK(t.TransactionID()));
  }

  // Keeps the order of the list, so comparing the result also checks the sorting.
  static std::vector<std::string> Descriptions(const std::vector<Transaction>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.Description());
    return out;
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<TransactionRepo> repo_;
};

TEST_F(TransactionRepoTest, SaveFindUpdateDelete) {
  Transaction t = Make(base::FromCivil(2024, 3, 1));
  ASSERT_TRUE(repo_->Save(base::Background(), t));
  EXPECT_EQ(*Stored(t), *TransactionToItem(t));
  // The same transaction gives the same key, so the second save meets the stored item and is
  // refused.
  auto again = repo_->Save(base::Background(), t);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: transaction already exists");

  auto found = repo_->FindByID(base::Background(), tenant_, t.TransactionID());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->DateLogged(), base::FromCivil(2024, 3, 1));
  // The tenant is part of the key, so a transaction id from one community finds nothing in
  // another. Not finding it is a success with an empty optional, not an error.
  auto other_community = repo_->FindByID(base::Background(), tenant_ + "x", t.TransactionID());
  ASSERT_TRUE(other_community);
  EXPECT_FALSE(*other_community);

  // Moving the date moves the entry in the period lists.
  Transaction moved = entity::ReconstructTransaction(
      t.TransactionID(), tenant_, vo::kTransactionTypeExpense, vo::MoneyFromCents(700), "Luz", "",
      base::FromCivil(2024, 5, 20), "");
  // The id and tenant are unchanged, so this replaces the same item; only its index position goes
  // from March to May, which the two period queries below confirm.
  ASSERT_TRUE(repo_->Update(base::Background(), moved));
  EXPECT_EQ(*Stored(t), *TransactionToItem(moved));
  auto march = repo_->FindByPeriod(base::Background(), tenant_, base::FromCivil(2024, 3, 1),
                                   base::FromCivil(2024, 3, 31, 23, 59, 59));
  ASSERT_TRUE(march);
  EXPECT_TRUE(march->empty());
  auto may = repo_->FindByPeriod(base::Background(), tenant_, base::FromCivil(2024, 5, 1),
                                 base::FromCivil(2024, 5, 31, 23, 59, 59));
  ASSERT_TRUE(may);
  EXPECT_EQ(Descriptions(*may), (std::vector<std::string>{"Luz"}));

  ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, t.TransactionID()));
  EXPECT_FALSE(Stored(t));
  // Both calls now meet a missing key and must answer the same not-found error.
  auto update_gone = repo_->Update(base::Background(), moved);
  auto delete_gone = repo_->Delete(base::Background(), tenant_, t.TransactionID());
  for (const auto& gone : {update_gone, delete_gone}) {
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().Text(), "transaction not found: dynamodb: entity not found");
    EXPECT_TRUE(base::Is(gone.error(), ErrEntityNotFound()));
  }
  EXPECT_FALSE(Stored(t));  // the update did not bring it back
}

TEST_F(TransactionRepoTest, FindByPeriodIncludesBothBoundsAndFollowsEveryPage) {
  base::Time start = base::FromCivil(2024, 1, 1);
  base::Time end = base::FromCivil(2024, 1, 31);
  // One second before the start and, further down, one second after the end are the nearest misses
  // at each bound. The entries are saved out of time order, so the sorted result has to come from
  // the index.
  ASSERT_TRUE(repo_->Save(base::Background(), Make(start - std::chrono::seconds(1), "before")));
  ASSERT_TRUE(repo_->Save(base::Background(), Make(end, "at end")));
  ASSERT_TRUE(repo_->Save(base::Background(), Make(start, "at start")));
  ASSERT_TRUE(repo_->Save(base::Background(), Make(base::FromCivil(2024, 1, 10), "middle")));
  ASSERT_TRUE(repo_->Save(base::Background(), Make(base::FromCivil(2024, 1, 20), "later")));
  ASSERT_TRUE(repo_->Save(base::Background(), Make(end + std::chrono::seconds(1), "after")));
  // Another record of the community in the same GSI1 partition.
  auto tmpl = entity::NewCommunicationTemplate(tenant_, "Aviso", "S", "B",
                                               entity::kTemplateCategoryGeneral, "ana@x.com");
  ASSERT_TRUE(
      NewCommunicationTemplateRepo(store_.client, store_.table)->Create(base::Background(), *tmpl));

  // Four entries match, so pages of two need at least two queries. A full last page may still
  // announce another one, hence the check for at least two instead of an exact count.
  client_->SetQueryPageLimit(2);
  auto january = repo_->FindByPeriod(base::Background(), tenant_, start, end);
  ASSERT_TRUE(january) << january.error().Text();
  EXPECT_EQ(Descriptions(*january),
            (std::vector<std::string>{"at start", "middle", "later", "at end"}));
  EXPECT_GE(client_->Count("Query"), 2);

  // Even with bounds this wide the answer is the six transactions: the template shares the
  // partition but its sort key lies outside the range.
  auto wide = repo_->FindByPeriod(base::Background(), tenant_, base::FromCivil(1900, 1, 1),
                                  base::FromCivil(2200, 12, 31, 23, 59, 59));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 6u);
}

TEST_F(TransactionRepoTest, FailuresAreWrapped) {
  Json broken = *TransactionToItem(Make(base::FromCivil(2024, 2, 2)));
  broken["dateLogged"] = attr::S("02/02/2024");
  // The index key stays well formed and within 1 to 28 February, so the query does return the item
  // and it is the decoding of dateLogged that fails.
  broken["GSI1SK"] = attr::S("TRANSACTION#2024-02-02T00:00:00Z");
  testsupport::RawPut(store_, broken);
  auto listed = repo_->FindByPeriod(base::Background(), tenant_, base::FromCivil(2024, 2, 1),
                                    base::FromCivil(2024, 2, 28));
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_TRUE(listed->empty());  // the unreadable one is left out
  auto one = repo_->FindByID(base::Background(), tenant_, broken["transactionID"]["S"].get<std::string>());
  ASSERT_FALSE(one);
  // rfind with position 0 tests for a prefix, which leaves the rest of the message free. The
  // decoding error arrives without the "transaction find by id failed" prefix.
  EXPECT_EQ(one.error().Text().rfind("invalid transaction dateLogged: ", 0), 0u) << one.error().Text();
  // A table that does not exist makes the service itself fail, which is neither a conflict nor a
  // missing entity, so the general failure texts are reached.
  auto lost = NewTransactionRepo(store_.client, testsupport::UniqueName("no-such-table"));
  auto saved = lost->Save(base::Background(), Make(base::FromCivil(2024, 2, 2)));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Text().rfind("transaction save failed: ", 0), 0u);
  auto period = lost->FindByPeriod(base::Background(), tenant_, base::FromCivil(2024, 1, 1),
                                   base::FromCivil(2024, 2, 1));
  ASSERT_FALSE(period);
  EXPECT_EQ(period.error().Text().rfind("transaction find by period failed: ", 0), 0u);
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
