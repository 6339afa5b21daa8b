/*
 * Rewrites the errors of a handler before they go back to its caller, so that they speak of what
 * the request sent. The wrappers run the inner handler, hand a success back untouched and pass a
 * failure through one of the two rewriting functions, which return an error they have no reason to
 * change just as it came.
 */
#include "internal/adapters/controller/refusal.hpp"

#include <algorithm>
#include <memory>

#include "internal/domain/repository/key_limits.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::adapters::controller {

base::Error InRequestTerms(const base::Error& err, const RequestKeys& request) {
  const base::ErrorCode code = err.Code();
  if (code != base::ErrorCode::kValidation && code != base::ErrorCode::kConflict) return err;
  // Tested before the field lookup, which would otherwise keep, rename or drop whatever field the
  // store put on this error.
  if (!request.long_key.key.empty() && domain::repository::IsKeyTooLong(err)) {
    return base::WithKind(base::WrapText(err, request.long_key.text), base::Invalid(request.long_key.key));
  }
  const std::string& field = err.Field();
  if (field.empty()) return err;
  if (std::find(request.keys.begin(), request.keys.end(), field) != request.keys.end()) return err;
  // Reached when the field is not itself a request key, so such a key is not renamed. With the
  // pair {"amount", "amountCents"}, a refusal about "amount" becomes one about "amountCents" with
  // the same code and reason.
  for (const auto& [below, key] : request.renames) {
    if (below == field) return base::WithKind(err, base::ErrorKind{code, key, err.Reason()});
  }
  return base::WithKind(err, base::ErrorKind{code, {}, err.Reason()});
}

base::Error InOutcomeTerms(const base::Error& err, std::string_view text) {
  if (domain::repository::FateOf(err) != domain::repository::WriteFate::kUnknown) return err;
  return base::WithKind(base::WrapText(err, std::string(text)), base::OutcomeUnknown());
}

base::Handler WithUnknownOutcome(std::string text, base::Handler handler) {
  return [text = std::move(text), handler = std::move(handler)](const base::Context& ctx,
                                                                 const base::Request& req) -> base::Result<base::Json> {
    auto result = handler(ctx, req);
    if (!result) return base::Fail(InOutcomeTerms(result.error(), text));
    return result;
  };
}

base::Handler WithRequestTerms(RequestKeys request, base::Handler handler) {
  // Copies of the lambda share this one read-only list instead of each copying its vectors.
  auto keys = std::make_shared<const RequestKeys>(std::move(request));
  return [keys, handler = std::move(handler)](const base::Context& ctx,
                                              const base::Request& req) -> base::Result<base::Json> {
    auto result = handler(ctx, req);
    if (!result) return base::Fail(InRequestTerms(result.error(), *keys));
    return result;
  };
}

TaskHandler WithRequestTerms(RequestKeys request, TaskHandler handler) {
  auto keys = std::make_shared<const RequestKeys>(std::move(request));
  return [keys, handler = std::move(handler)](const base::Context& ctx, const base::Request& req,
                                              DeadlineRelease& release) -> base::Result<base::Json> {
    auto result = handler(ctx, req, release);
    if (!result) return base::Fail(InRequestTerms(result.error(), *keys));
    return result;
  };
}

}  // namespace tolvia::adapters::controller
