/*
 * Turns the two send inputs into the JSON requests the cloud client takes and reads its batch
 * answer back into plain structs. Both methods refuse to work without a client, share one helper
 * for the attributes and return the client's error as their own. A single send tells only success
 * or failure, while a batch that was answered also tells which entries were accepted and which
 * refused.
 */
#include "internal/infrastructure/sqs/cloud_api.hpp"

#include "internal/base/json.hpp"
#include "internal/cloud/sqs.hpp"

namespace tolvia::infrastructure::sqs {

namespace {

// One member per attribute, keyed by its name, such as {"ContentType": {"DataType": "String",
// "StringValue": "application/json"}}.
base::Json AttributesJson(const MessageAttributes& attributes) {
  base::Json out = base::Json::object();
  for (const auto& [name, value] : attributes) {
    out[name] = {{"DataType", value.DataType}, {"StringValue", value.StringValue}};
  }
  return out;
}

}  // namespace

CloudSQSAPI::CloudSQSAPI(std::shared_ptr<const cloud::SQSClient> client) : client_(std::move(client)) {}

base::Status CloudSQSAPI::SendMessage(const base::Context& ctx, const SendMessageInput& input) {
  if (!client_) return base::Fail("no queue service client");
  base::Json request = {{"QueueUrl", input.QueueUrl}, {"MessageBody", input.MessageBody}};
  // Without attributes the member is left out of the request instead of being sent as an empty
  // object.
  if (!input.Attributes.empty()) request["MessageAttributes"] = AttributesJson(input.Attributes);
  TOLVIA_TRY(client_->SendMessage(ctx, request));
  return base::Ok();
}

base::Result<SendMessageBatchOutput> CloudSQSAPI::SendMessageBatch(const base::Context& ctx,
                                                                   const SendMessageBatchInput& input) {
  if (!client_) return base::Fail("no queue service client");
  base::Json entries = base::Json::array();
  for (const auto& e : input.Entries) {
    base::Json entry = {{"Id", e.Id}, {"MessageBody", e.MessageBody}};
    if (!e.Attributes.empty()) entry["MessageAttributes"] = AttributesJson(e.Attributes);
    entries.push_back(std::move(entry));
  }
  TOLVIA_TRY_ASSIGN(auto answer, client_->SendMessageBatch(ctx, {{"QueueUrl", input.QueueUrl}, {"Entries", std::move(entries)}}));
  SendMessageBatchOutput out;
  // A list that is missing or not an array counts as empty, so an answer holding only failures is
  // read without error.
  if (auto it = answer.find("Successful"); it != answer.end() && it->is_array()) {
    for (const auto& s : *it) out.SuccessfulIds.push_back(base::JsonString(s, "Id"));
  }
  if (auto it = answer.find("Failed"); it != answer.end() && it->is_array()) {
    for (const auto& f : *it) {
      BatchResultErrorEntry entry;
      entry.Id = base::JsonString(f, "Id");
      entry.Code = base::JsonString(f, "Code");
      entry.Message = base::JsonString(f, "Message");
      // The flag may come as a boolean or as the text "true"; an absent flag or another value
      // reads as false.
      auto sf = f.find("SenderFault");
      entry.SenderFault = sf != f.end() && ((sf->is_boolean() && sf->get<bool>()) ||
                                            (sf->is_string() && sf->get<std::string>() == "true"));
      out.Failed.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace tolvia::infrastructure::sqs
