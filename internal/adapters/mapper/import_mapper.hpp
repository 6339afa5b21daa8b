#pragma once
// The import's results as the interface receives them.

#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::mapper {

// The arguments of a note or an issue, beside its code: "cell", "value",
// "month", "date", "status", "field", "sheet", "expected", "row", "count",
// "year", "amountCents", "restCents", each left out when empty or 0.
inline void PutNoteArgs(const application::payment::NoteArgs& a, base::Json& j) {
  auto text = [&j](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  auto number = [&j](const char* key, std::int64_t v) {
    if (v != 0) j[key] = v;
  };
  text("cell", a.cell);
  text("value", a.value);
  text("month", a.month);
  text("date", a.date);
  text("status", a.status);
  text("field", a.field);
  text("sheet", a.sheet);
  text("expected", a.expected);
  number("row", a.row);
  number("count", a.count);
  number("year", a.year);
  number("amountCents", a.amount_cents);
  number("restCents", a.rest_cents);
}

// One row note: {"code", ...its arguments}.
inline base::Json ToImportNote(const application::payment::ImportNote& n) {
  base::Json j{{"code", n.code}};
  PutNoteArgs(n.args, j);
  return j;
}

// ValidateImportResponse: "errors", "warnings", "preview" (every counter) and
// "incompleteHouses", the three lists always present.
inline base::Json ToValidateImportResponse(const application::payment::ValidationResult& r) {
  auto issues = [](const std::vector<application::payment::ValidationIssue>& list) {
    base::Json out = base::Json::array();
    for (const auto& i : list) {
      base::Json j{{"index", i.index}, {"code", i.code}, {"message", i.message}};
      if (!i.house_id.empty()) j["houseId"] = i.house_id;
      PutNoteArgs(i.args, j);
      out.push_back(std::move(j));
    }
    return out;
  };
  const auto& p = r.preview;
  base::Json preview{{"targetYear", p.target_year},
                     {"totalRows", p.total_rows},
                     {"validRows", p.valid_rows},
                     {"errorRows", p.error_rows},
                     {"residencesToCreate", p.residences_to_create},
                     {"residencesToUpdate", p.residences_to_update},
                     {"residentsToCreate", p.residents_to_create},
                     {"paymentsToCreate", p.payments_to_create},
                     {"paymentsToOverwrite", p.payments_to_overwrite},
                     {"paymentsToSkip", p.payments_to_skip},
                     {"totalAmountCents", p.total_amount_cents},
                     {"incompleteHouseCount", p.incomplete_house_count}};
  if (!p.sheet.empty()) preview["sheet"] = p.sheet;
  base::Json houses = base::Json::array();
  for (const auto& h : r.incomplete_houses) {
    houses.push_back(
        {{"houseId", h.house_id}, {"ownerName", h.owner_name}, {"missingFields", h.missing_fields}, {"impact", h.impact}});
  }
  return {{"errors", issues(r.errors)},
          {"warnings", issues(r.warnings)},
          {"preview", std::move(preview)},
          {"incompleteHouses", std::move(houses)}};
}

// ImportPaymentsResponse: counts (zeros and empty texts left out where the
// record says so), every item (with its "errorNote" and "notes" as codes and
// arguments), the verification when there is one; the skip reasons are not
// carried. An unconfirmed item has "status": "unconfirmed"; "unconfirmed"
// (rows) and "unconfirmedPaymentCount" are left out when 0.
inline base::Json ToImportPaymentsResponse(const application::payment::BatchResult& r) {
  base::Json items = base::Json::array();
  for (const auto& i : r.items) {
    base::Json j{{"index", i.index}};
    auto put = [&j](const char* key, const std::string& v) {
      if (!v.empty()) j[key] = v;
    };
    put("error", i.error);
    put("houseId", i.house_id);
    put("residentName", i.resident_name);
    put("phone", i.phone);
    put("email", i.email);
    put("details", i.details);
    if (i.unconfirmed) j["status"] = "unconfirmed";
    if (!i.error_note.code.empty()) j["errorNote"] = ToImportNote(i.error_note);
    if (!i.notes.empty()) {
      base::Json notes = base::Json::array();
      for (const auto& n : i.notes) notes.push_back(ToImportNote(n));
      j["notes"] = std::move(notes);
    }
    items.push_back(std::move(j));
  }
  base::Json out{{"total", r.total}, {"succeeded", r.succeeded}, {"failed", r.failed}, {"items", std::move(items)}};
  if (r.skipped) out["skipped"] = r.skipped;
  if (r.unconfirmed) out["unconfirmed"] = r.unconfirmed;
  if (r.unconfirmed_payment_count) out["unconfirmedPaymentCount"] = r.unconfirmed_payment_count;
  if (r.residence_count) out["residenceCount"] = r.residence_count;
  if (r.resident_count) out["residentCount"] = r.resident_count;
  if (r.payment_count) out["paymentCount"] = r.payment_count;
  if (r.total_amount_cents) out["totalAmountCents"] = r.total_amount_cents;
  if (!r.created_by.empty()) out["createdBy"] = r.created_by;
  if (r.verification) {
    const auto& v = *r.verification;
    base::Json vj{{"expectedAmountCents", v.expected_amount_cents}, {"actualAmountCents", v.actual_amount_cents},
                  {"expectedPaymentCount", v.expected_payment_count}, {"actualPaymentCount", v.actual_payment_count},
                  {"expectedResidenceCount", v.expected_residence_count},
                  {"actualResidenceCount", v.actual_residence_count}, {"sampledCount", v.sampled_count}};
    if (!v.issues.empty()) {
      base::Json issues = base::Json::array();
      for (const auto& i : v.issues) {
        base::Json ij{{"severity", i.severity}, {"code", i.code}, {"message", i.message}};
        if (!i.house_id.empty()) ij["houseId"] = i.house_id;
        if (!i.month.empty()) ij["month"] = i.month;
        issues.push_back(std::move(ij));
      }
      vj["issues"] = std::move(issues);
    }
    out["verification"] = std::move(vj);
  }
  return out;
}

}  // namespace tolvia::adapters::mapper
