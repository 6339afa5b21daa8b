/*
 * Decodes the requests for message templates and bulk sends, and encodes their replies. Each
 * from_json copies named keys into a record, and nested recipients are decoded by their own
 * overload when the list is read. Going out, templates are written with a fixed set of keys, while
 * the progress of a send takes its values straight from the application's record and adds the
 * error list only if there is one.
 */
#pragma once
// Records of the communication controller. Every request object also carries
// "token", read only by the access wrapper.

#include <map>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// UpdateTemplate: the template's id and its four texts.
struct UpdateTemplateRequest {
  std::string id;
  std::string name;
  std::string category;
  std::string subject;
  std::string body;
};

inline void from_json(const base::Json& j, UpdateTemplateRequest& r) {
  controller::ReadField(j, "id", r.id);
  controller::ReadField(j, "name", r.name);
  controller::ReadField(j, "category", r.category);
  controller::ReadField(j, "subject", r.subject);
  controller::ReadField(j, "body", r.body);
}

// CreateTemplate: the four texts and, optionally, the form's submission key.
struct CreateTemplateRequest {
  std::string name;
  std::string category;
  std::string subject;
  std::string body;
  std::string submission_key;
};

// Unlike an update, a creation reads no id; one sent by the interface is ignored here.
inline void from_json(const base::Json& j, CreateTemplateRequest& r) {
  controller::ReadField(j, "name", r.name);
  controller::ReadField(j, "category", r.category);
  controller::ReadField(j, "subject", r.subject);
  controller::ReadField(j, "body", r.body);
  controller::ReadField(j, "submissionKey", r.submission_key);
}

// GetTemplate and DeleteTemplate.
struct TemplateIDRequest {
  std::string id;
};
inline void from_json(const base::Json& j, TemplateIDRequest& r) { controller::ReadField(j, "id", r.id); }

struct ListTemplatesRequest {
  std::string category;
};
inline void from_json(const base::Json& j, ListTemplatesRequest& r) {
  controller::ReadField(j, "category", r.category);
}

struct TemplateResponse {
  std::string id, name, category, subject, body;
  bool is_built_in = false;
  std::string created_at, updated_at;
};

// Every key is written even when its text is empty, so the reader need not test for missing ones.
inline base::Json ToJson(const TemplateResponse& t) {
  return base::Json{{"id", t.id},           {"name", t.name},           {"category", t.category},
                    {"subject", t.subject}, {"body", t.body},           {"isBuiltIn", t.is_built_in},
                    {"createdAt", t.created_at}, {"updatedAt", t.updated_at}};
}

// The list is wrapped in an object under "templates", and with no templates that key holds []
// rather than null.
inline base::Json ToJson(const std::vector<TemplateResponse>& list) {
  base::Json templates = base::Json::array();
  for (const auto& t : list) templates.push_back(ToJson(t));
  return base::Json{{"templates", std::move(templates)}};
}

struct SendRecipientDTO {
  std::string house_id;
  std::string email;
  std::string owner_name;
};

inline void from_json(const base::Json& j, SendRecipientDTO& r) {
  // An element of the list can be any JSON value. For "recipients": ["S1"] this check gives an
  // error that names the recipient, before any field is looked up on a plain string.
  if (!j.is_object()) throw controller::DecodeError("cannot decode recipient: expected an object");
  controller::ReadField(j, "houseId", r.house_id);
  controller::ReadField(j, "email", r.email);
  controller::ReadField(j, "ownerName", r.owner_name);
}

struct SendCommRequest {
  std::string channel;
  std::string subject;
  std::string body_md;
  std::string template_id;
  // Variable names are free keys chosen by the sender, so they stay a map instead of becoming
  // fields.
  std::map<std::string, std::string> free_form_vars;
  std::vector<SendRecipientDTO> recipients;
};

inline void from_json(const base::Json& j, SendCommRequest& r) {
  controller::ReadField(j, "channel", r.channel);
  controller::ReadField(j, "subject", r.subject);
  controller::ReadField(j, "bodyMd", r.body_md);
  controller::ReadField(j, "templateId", r.template_id);
  controller::ReadField(j, "freeFormVars", r.free_form_vars);
  // Each element passes through the recipient overload above, so one malformed recipient makes the
  // whole request fail to decode.
  controller::ReadField(j, "recipients", r.recipients);
}

// AbortSend and GetSendProgress.
struct BatchRequest {
  std::string batch_id;
};
inline void from_json(const base::Json& j, BatchRequest& r) { controller::ReadField(j, "batchId", r.batch_id); }

// The status is sent as text, not as its enum number, so reordering the enum does not change what
// the interface reads.
inline base::Json ToJson(const application::communication::SendProgress& p) {
  base::Json j{{"batchId", p.batchId}, {"status", application::communication::SendStatusText(p.status)}, {"sent", p.sent},
               {"failed", p.failed},   {"total", p.total},   {"unconfirmed", p.unconfirmed}};
  // A missing "errors" key means that no error was recorded. With one entry for index 1 and house
  // S1, the reply gains "errors": [{"index": 1, "houseId": "S1", "error": ...}].
  if (!p.errors.empty()) {
    base::Json errors = base::Json::array();
    for (const auto& e : p.errors) errors.push_back({{"index", e.index}, {"houseId", e.houseId}, {"error", e.error}});
    j["errors"] = std::move(errors);
  }
  return j;
}

}  // namespace tolvia::adapters::dto
