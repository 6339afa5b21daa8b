// The cloud clients against the local services (scripts/services up).

#include <gtest/gtest.h>

#include <set>

#include "internal/base/env.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::cloud {
namespace {

using base::Json;

// Fixture shared by the tests below. GoogleTest builds a new instance for each test, so config_
// and table_ are loaded afresh. Table rows outlive a test, and the tests stay apart by putting a
// testsupport::UniqueName into the keys they write.
class CloudServices : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto config = LoadDefaultConfig();
    // A fatal failure in SetUp keeps the test body from running, so the dereference on the next
    // line and the tests themselves can rely on a loaded config.
    ASSERT_TRUE(config.has_value()) << config.error().Text();
    config_ = *config;
    table_ = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  }

  Config config_;
  std::string table_;
};

// Writes three payments under one tenant, reads one back by its full key, then reads the group
// through GSI1, first by a sort-key range and then page by page.
TEST_F(CloudServices, DynamoDBPutGetQueryOnAnIndex) {
  DynamoDBClient ddb(config_);
  const std::string tenant = testsupport::UniqueName("tenant");
  const base::Context ctx = base::Background();

  for (int i = 0; i < 3; ++i) {
    // The loop index drives every value checked later: i = 1 gives SK "PAYMENT#1", GSI1SK
    // "2024-02", Amount 101 and Paid false. PK and GSI1PK both hold the unique tenant, so neither
    // query can pick up rows of another run.
    Json item = {{"PK", attr::S("TENANT#" + tenant)},
                 {"SK", attr::S("PAYMENT#" + std::to_string(i))},
                 {"GSI1PK", attr::S("HOUSE#" + tenant)},
                 {"GSI1SK", attr::S("2024-0" + std::to_string(i + 1))},
                 {"Amount", attr::N(100 + i)},
                 {"Paid", attr::Bool(i % 2 == 0)},
                 {"Lines", attr::L({attr::M({{"Concept", attr::S("cuota")}})})}};
    auto put = ddb.PutItem(ctx, {{"TableName", table_}, {"Item", item}});
    ASSERT_TRUE(put.has_value()) << put.error().Text();
  }

  auto got = ddb.GetItem(ctx, {{"TableName", table_}, {"Key", attr::Key("TENANT#" + tenant, "PAYMENT#1")}});
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  ASSERT_TRUE(got->contains("Item"));
  const Json& item = (*got)["Item"];
  EXPECT_EQ(attr::GetInt(item, "Amount"), 101);
  EXPECT_EQ(attr::GetBool(item, "Paid"), false);
  // GetL gives a pointer that the next line dereferences, so a missing list has to stop the test
  // here.
  ASSERT_NE(attr::GetL(item, "Lines"), nullptr);
  EXPECT_EQ(attr::GetS(*attr::MapOf(attr::GetL(item, "Lines")->at(0)), "Concept"), "cuota");

  // A key that matches nothing is a successful call whose answer has no "Item". Callers must test
  // for the member, because no error is reported.
  auto missing = ddb.GetItem(ctx, {{"TableName", table_}, {"Key", attr::Key("TENANT#" + tenant, "NOPE")}});
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->contains("Item"));

  // Sort keys compare as strings, so ">= 2024-02" leaves out "2024-01" and keeps payments 1 and 2.
  // Query returns them in ascending GSI1SK order, which is why the positions can be checked below.
  Json query = {{"TableName", table_},
                {"IndexName", "GSI1"},
                {"KeyConditionExpression", "GSI1PK = :p AND GSI1SK >= :from"},
                {"ExpressionAttributeValues", {{":p", attr::S("HOUSE#" + tenant)}, {":from", attr::S("2024-02")}}}};
  auto page = ddb.Query(ctx, query);
  ASSERT_TRUE(page.has_value()) << page.error().Text();
  // Fatal on purpose: the two lines after it index elements 0 and 1.
  ASSERT_EQ((*page)["Items"].size(), 2u);
  EXPECT_EQ(attr::GetS((*page)["Items"][0], "SK"), "PAYMENT#1");
  EXPECT_EQ(attr::GetS((*page)["Items"][1], "SK"), "PAYMENT#2");

  // One item per page: QueryAll follows LastEvaluatedKey to the end.
  query["KeyConditionExpression"] = "GSI1PK = :p";
  // DynamoDB rejects a request that defines a value its expressions do not use, so :from has to go
  // together with the condition that named it.
  query["ExpressionAttributeValues"].erase(":from");
  // Limit caps the items of a single page, not of the whole result. With three matches the first
  // page holds one item and a LastEvaluatedKey, and QueryAll needs further requests to gather the
  // rest.
  query["Limit"] = 1;
  auto first = ddb.Query(ctx, query);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["Items"].size(), 1u);
  EXPECT_TRUE(first->contains("LastEvaluatedKey"));
  auto all = ddb.QueryAll(ctx, query);
  ASSERT_TRUE(all.has_value()) << all.error().Text();
  std::set<std::string> keys;
  // An item without SK would enter the set as an empty string and make the comparison below fail.
  for (const auto& it : *all) keys.insert(attr::GetS(it, "SK").value_or(""));
  EXPECT_EQ(keys, (std::set<std::string>{"PAYMENT#0", "PAYMENT#1", "PAYMENT#2"}));
}

// Takes one item through its life: a create that must be the first, a versioned update, a delete
// refused for a stale version, and a plain delete. Each step depends on the Version left by the
// one before.
TEST_F(CloudServices, DynamoDBConditionalWritesUpdatesAndDeletes) {
  DynamoDBClient ddb(config_);
  const base::Context ctx = base::Background();
  const std::string pk = "TENANT#" + testsupport::UniqueName("cond");
  // The condition is evaluated against the item with the same PK and SK, so
  // attribute_not_exists(PK) means that this exact item does not exist yet. The same request
  // therefore succeeds once and fails when repeated.
  Json put = {{"TableName", table_},
              {"Item", {{"PK", attr::S(pk)}, {"SK", attr::S("META")}, {"Version", attr::N(1)}}},
              {"ConditionExpression", "attribute_not_exists(PK)"}};
  ASSERT_TRUE(ddb.PutItem(ctx, put).has_value());

  auto again = ddb.PutItem(ctx, put);
  ASSERT_FALSE(again.has_value());
  // The error is wrapped first to show that the code is still found beneath added context.
  EXPECT_TRUE(IsErrorCode(base::Wrap(again.error(), "tenant create failed"), "ConditionalCheckFailedException"))
      << again.error().Text();
  EXPECT_EQ(AsServiceError(again.error())->http_status, 400);
  // Pins the wording of the error text: service, operation and HTTP status must all appear in it.
  EXPECT_NE(again.error().Text().find("operation error DynamoDB: PutItem, https response error StatusCode: 400"),
            std::string::npos)
      << again.error().Text();

  // Optimistic locking: the update applies only while the stored Version equals :v. It is 1 here,
  // so it becomes 1 + 1 = 2, and ALL_NEW makes the response carry the item as it is after the
  // update.
  auto updated = ddb.UpdateItem(ctx, {{"TableName", table_},
                                      {"Key", attr::Key(pk, "META")},
                                      {"UpdateExpression", "SET Version = Version + :one"},
                                      {"ConditionExpression", "Version = :v"},
                                      {"ExpressionAttributeValues", {{":one", attr::N(1)}, {":v", attr::N(1)}}},
                                      {"ReturnValues", "ALL_NEW"}});
  ASSERT_TRUE(updated.has_value()) << updated.error().Text();
  EXPECT_EQ(attr::GetInt((*updated)["Attributes"], "Version"), 2);

  // The stored Version is now 2, so a delete that expects 1 must be refused and leave the item for
  // the unconditional delete that follows.
  auto deleted = ddb.DeleteItem(ctx, {{"TableName", table_},
                                      {"Key", attr::Key(pk, "META")},
                                      {"ConditionExpression", "Version = :v"},
                                      {"ExpressionAttributeValues", {{":v", attr::N(1)}}}});
  ASSERT_FALSE(deleted.has_value());
  EXPECT_TRUE(IsErrorCode(deleted.error(), "ConditionalCheckFailedException"));
  ASSERT_TRUE(ddb.DeleteItem(ctx, {{"TableName", table_}, {"Key", attr::Key(pk, "META")}}).has_value());
  auto gone = ddb.GetItem(ctx, {{"TableName", table_}, {"Key", attr::Key(pk, "META")}});
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->contains("Item"));
}

// Checks that a transaction is all or nothing, then that a batch can mix puts and deletes. The
// keys left by the first half are the starting point of the second.
TEST_F(CloudServices, DynamoDBTransactionsAndBatches) {
  DynamoDBClient ddb(config_);
  const base::Context ctx = base::Background();
  const std::string pk = "TENANT#" + testsupport::UniqueName("tx");
  // Builds one conditional put for a transaction. The condition makes the entry fail when the same
  // pk and sk are already stored, which is how the second transaction is made to fail.
  auto put = [&](const std::string& sk) {
    return Json{{"Put",
                 {{"TableName", table_},
                  {"Item", {{"PK", attr::S(pk)}, {"SK", attr::S(sk)}}},
                  {"ConditionExpression", "attribute_not_exists(PK)"}}}};
  };

  auto tx = ddb.TransactWriteItems(ctx, {{"TransactItems", {put("A"), put("B")}}});
  ASSERT_TRUE(tx.has_value()) << tx.error().Text();

  // "C" is new but "A" exists: nothing of the transaction is written.
  auto refused = ddb.TransactWriteItems(ctx, {{"TransactItems", {put("C"), put("A")}}});
  ASSERT_FALSE(refused.has_value());
  const ServiceError* se = AsServiceError(refused.error());
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->code, "TransactionCanceledException") << refused.error().Text();
  // The error code says only that the transaction was cancelled. The reason of the failing entry
  // is in the response body, so the body has to be kept on the error.
  EXPECT_NE(se->body.find("ConditionalCheckFailed"), std::string::npos) << se->body;

  auto items = ddb.QueryAll(ctx, {{"TableName", table_},
                                  {"KeyConditionExpression", "PK = :p"},
                                  {"ExpressionAttributeValues", {{":p", attr::S(pk)}}}});
  ASSERT_TRUE(items.has_value());
  // Only "A" and "B" may exist. A third item would mean that "C" was written although its
  // transaction was refused.
  EXPECT_EQ(items->size(), 2u);

  Json writes = Json::array();
  for (const char* sk : {"D", "E", "F"}) {
    writes.push_back({{"PutRequest", {{"Item", {{"PK", attr::S(pk)}, {"SK", attr::S(sk)}}}}}});
  }
  // A batch may not touch the same key twice, so the delete targets "A", which none of the puts
  // above uses.
  writes.push_back({{"DeleteRequest", {{"Key", attr::Key(pk, "A")}}}});
  auto batch = ddb.BatchWriteItem(ctx, {{"RequestItems", {{table_, writes}}}});
  ASSERT_TRUE(batch.has_value()) << batch.error().Text();
  // BatchWriteItem can succeed and still hand back writes it did not carry out, so success alone
  // proves nothing. A missing member and an empty one both mean that everything was applied.
  EXPECT_TRUE(!batch->contains("UnprocessedItems") || (*batch)["UnprocessedItems"].empty());
  items = ddb.QueryAll(ctx, {{"TableName", table_},
                             {"KeyConditionExpression", "PK = :p"},
                             {"ExpressionAttributeValues", {{":p", attr::S(pk)}}}});
  ASSERT_TRUE(items.has_value());
  std::set<std::string> keys;
  for (const auto& it : *items) keys.insert(attr::GetS(it, "SK").value_or(""));
  // From {A, B}, the batch adds D, E and F and removes A, which leaves B, D, E and F.
  EXPECT_EQ(keys, (std::set<std::string>{"B", "D", "E", "F"}));
}

// Sends one message alone and three in a batch to a new queue, then drains the queue and compares
// the bodies. The unique queue name keeps messages of other runs out of the result.
TEST_F(CloudServices, SQSSendThenReceive) {
  SQSClient sqs(config_);
  const base::Context ctx = base::Background();
  auto created = sqs.CreateQueue(ctx, {{"QueueName", testsupport::UniqueName("cloud-test")}});
  ASSERT_TRUE(created.has_value()) << created.error().Text();
  const std::string url = (*created)["QueueUrl"];

  // The same attribute goes on the single message and on each batch entry, so the receive loop can
  // check it without knowing which message it holds.
  const Json attributes = {{"ContentType", {{"DataType", "String"}, {"StringValue", "application/json"}}}};
  auto sent = sqs.SendMessage(
      ctx, {{"QueueUrl", url}, {"MessageBody", R"({"to":"ana@example.com"})"}, {"MessageAttributes", attributes}});
  ASSERT_TRUE(sent.has_value()) << sent.error().Text();
  EXPECT_FALSE(base::JsonString(*sent, "MessageId").empty());

  Json entries = Json::array();
  for (int i = 0; i < 3; ++i) {
    // The Id only has to be unique within the batch; it pairs an entry with its result in the
    // response.
    entries.push_back({{"Id", "msg-" + std::to_string(i)},
                       {"MessageBody", "body " + std::to_string(i)},
                       {"MessageAttributes", attributes}});
  }
  auto batch = sqs.SendMessageBatch(ctx, {{"QueueUrl", url}, {"Entries", entries}});
  ASSERT_TRUE(batch.has_value()) << batch.error().Text();
  // A batch call can succeed while single entries are rejected, so the accepted ones are counted.
  EXPECT_EQ((*batch)["Successful"].size(), 3u);

  std::set<std::string> bodies;
  // A receive may return fewer messages than the queue holds, so up to five rounds are made, each
  // waiting at most one second. The loop ends early at four distinct bodies, 1 + 3, and the set
  // absorbs a message delivered twice.
  for (int round = 0; round < 5 && bodies.size() < 4; ++round) {
    // Message attributes are returned only when asked for by name; without "All" the check of
    // ContentType would find nothing.
    auto received = sqs.ReceiveMessage(ctx, {{"QueueUrl", url},
                                             {"MaxNumberOfMessages", 10},
                                             {"MessageAttributeNames", {"All"}},
                                             {"WaitTimeSeconds", 1}});
    ASSERT_TRUE(received.has_value()) << received.error().Text();
    // "Messages" can be absent when a round finds nothing, hence the empty array as default.
    for (const auto& m : received->value("Messages", Json::array())) {
      bodies.insert(m.value("Body", ""));
      EXPECT_EQ(m["MessageAttributes"]["ContentType"]["StringValue"], "application/json");
      // Receiving only hides a message for a while. It must be deleted by its receipt handle or it
      // becomes visible again.
      ASSERT_TRUE(sqs.DeleteMessage(ctx, {{"QueueUrl", url}, {"ReceiptHandle", m["ReceiptHandle"]}}).has_value());
    }
  }
  EXPECT_EQ(bodies, (std::set<std::string>{R"({"to":"ana@example.com"})", "body 0", "body 1", "body 2"}));

  // The queue name is the part of the URL after the last slash, and looking it up must lead back
  // to the same URL.
  auto looked_up = sqs.GetQueueUrl(ctx, {{"QueueName", url.substr(url.rfind('/') + 1)}});
  ASSERT_TRUE(looked_up.has_value()) << looked_up.error().Text();
  EXPECT_EQ((*looked_up)["QueueUrl"], url);
  ASSERT_TRUE(sqs.DeleteQueue(ctx, {{"QueueUrl", url}}).has_value());
}

// Walks the path of a caller without keys: get an identity, trade it for temporary keys, then use
// those keys on the data store.
TEST_F(CloudServices, IdentityPoolGetIdIsUnsigned) {
  Config anonymous = config_;
  anonymous.credentials = nullptr;  // no keys at all: the call must not need them
  CognitoIdentityClient identity(anonymous);
  const std::string pool = base::Getenv("COGNITO_IDENTITY_POOL_ID");
  ASSERT_FALSE(pool.empty());

  auto id = identity.GetId(base::Background(), {{"IdentityPoolId", pool}});
  ASSERT_TRUE(id.has_value()) << id.error().Text();
  const std::string identity_id = base::JsonString(*id, "IdentityId");
  // rfind with position 0 matches only at the start, so this tests that the id begins with the
  // pool's region and a colon.
  EXPECT_EQ(identity_id.rfind(base::Getenv("COGNITO_IDENTITY_POOL_REGION") + ":", 0), 0u) << identity_id;

  auto keys = identity.GetCredentialsForIdentity(base::Background(), {{"IdentityId", identity_id}});
  ASSERT_TRUE(keys.has_value()) << keys.error().Text();
  auto creds = ParseIdentityCredentials(*keys);
  ASSERT_TRUE(creds.has_value()) << creds.error().Text();
  // Temporary keys are valid only together with their session token, which SignRequest sends as
  // X-Amz-Security-Token when it is not empty.
  EXPECT_FALSE(creds->session_token.empty());
  EXPECT_TRUE(creds->expires.has_value());

  // The temporary keys sign a data-store call.
  Config temporary = config_;
  temporary.credentials = std::make_shared<StaticCredentialsProvider>(*creds);
  DynamoDBClient ddb(temporary);
  // The key is not expected to exist. A missing item still counts as success, so the result shows
  // whether the temporary keys were accepted.
  auto got = ddb.GetItem(base::Background(),
                         {{"TableName", base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia")},
                          {"Key", attr::Key("NOPE#" + testsupport::UniqueName("x"), "NOPE")}});
  EXPECT_TRUE(got.has_value()) << got.error().Text();
}

// Follows one user from creation to deletion: duplicate refused, group added, first sign-in with a
// forced password change, profile read, old password refused. The order matters, since later steps
// use the session, token or password of earlier ones.
TEST_F(CloudServices, UserPoolCreateUserAndSignIn) {
  CognitoIdentityProviderClient idp(config_);
  const base::Context ctx = base::Background();
  const std::string pool = base::Getenv("COGNITO_USER_POOL_ID");
  const std::string client = base::Getenv("COGNITO_APP_CLIENT_ID");
  const std::string user = testsupport::UniqueName("user") + "@example.com";
  const std::string tenant = testsupport::UniqueName("tenant");

  // SUPPRESS stops Cognito from sending an invitation to the made-up address.
  auto created = idp.AdminCreateUser(ctx, {{"UserPoolId", pool},
                                           {"Username", user},
                                           {"TemporaryPassword", "Temp-Pass-123!"},
                                           {"MessageAction", "SUPPRESS"},
                                           {"UserAttributes",
                                            {{{"Name", "email"}, {"Value", user}},
                                             {{"Name", "custom:tenant_id"}, {"Value", tenant}}}}});
  ASSERT_TRUE(created.has_value()) << created.error().Text();

  auto duplicate = idp.AdminCreateUser(ctx, {{"UserPoolId", pool}, {"Username", user}, {"MessageAction", "SUPPRESS"}});
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_TRUE(IsErrorCode(duplicate.error(), "UsernameExistsException")) << duplicate.error().Text();

  ASSERT_TRUE(idp.AdminAddUserToGroup(ctx, {{"UserPoolId", pool}, {"Username", user}, {"GroupName", "treasurer"}})
                  .has_value());
  auto groups = idp.AdminListGroupsForUser(ctx, {{"UserPoolId", pool}, {"Username", user}});
  ASSERT_TRUE(groups.has_value()) << groups.error().Text();
  ASSERT_EQ((*groups)["Groups"].size(), 1u);
  EXPECT_EQ((*groups)["Groups"][0]["GroupName"], "treasurer");

  const Json sign_in = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                        {"ClientId", client},
                        {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", "Temp-Pass-123!"}}}};
  auto auth = idp.InitiateAuth(ctx, sign_in);
  ASSERT_TRUE(auth.has_value()) << auth.error().Text();
  // A user created by an administrator with a temporary password gets a challenge instead of
  // tokens. The call itself succeeds, so callers must look at ChallengeName.
  EXPECT_EQ(base::JsonString(*auth, "ChallengeName"), "NEW_PASSWORD_REQUIRED");

  // Session ties this answer to the challenge just issued. Tokens appear under
  // AuthenticationResult only once the new password is accepted.
  auto answered = idp.RespondToAuthChallenge(
      ctx, {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
            {"ClientId", client},
            {"Session", (*auth)["Session"]},
            {"ChallengeResponses", {{"USERNAME", user}, {"NEW_PASSWORD", "Final-Pass-456!"}}}});
  ASSERT_TRUE(answered.has_value()) << answered.error().Text();
  const std::string access = (*answered)["AuthenticationResult"].value("AccessToken", "");
  ASSERT_FALSE(access.empty());

  auto me = idp.GetUser(ctx, {{"AccessToken", access}});
  ASSERT_TRUE(me.has_value()) << me.error().Text();
  // Stays empty when the attribute is not returned, which then fails the comparison with the
  // tenant.
  std::string tenant_seen;
  for (const auto& a : (*me)["UserAttributes"]) {
    if (a["Name"] == "custom:tenant_id") tenant_seen = a["Value"];
  }
  EXPECT_EQ(tenant_seen, tenant);

  // Same request as the first sign-in, but the password has been replaced since, so it must now be
  // refused.
  auto wrong = idp.InitiateAuth(ctx, {{"AuthFlow", "USER_PASSWORD_AUTH"},
                                      {"ClientId", client},
                                      {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", "Temp-Pass-123!"}}}});
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(IsErrorCode(wrong.error(), "NotAuthorizedException")) << wrong.error().Text();

  ASSERT_TRUE(idp.AdminDeleteUser(ctx, {{"UserPoolId", pool}, {"Username", user}}).has_value());
  auto after = idp.AdminGetUser(ctx, {{"UserPoolId", pool}, {"Username", user}});
  ASSERT_FALSE(after.has_value());
  EXPECT_TRUE(IsErrorCode(after.error(), "UserNotFoundException")) << after.error().Text();
}

}  // namespace
}  // namespace tolvia::cloud
