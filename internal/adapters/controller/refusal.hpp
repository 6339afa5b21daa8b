#pragma once
// A bound method's refusals in the request's own terms.
//
// The layers below name the field a refusal is about as they call it ("amount"
// for any sum of money, "email" for any address); the interface decides on the
// key it sent ("amountCents", "monthlyFee", "contactEmail"). Each bound method
// states its request keys and, where the layers below call a field otherwise,
// the renames; a refusal about a field the request does not carry keeps its kind
// and text and names no field. Kinds themselves are given where the refusal is
// made (the fixed errors of the use cases, the decoder, the mappers).
//
// The keys are those the request record's decoder reads (TermsOf<Record>), so a
// key added to a record is one its refusals may name. The store's refusal of a
// key over the table's limits names the house ID; a method whose request
// identifies something else by a text of its own (a template, a transaction, a
// community, an e-mail address) states that key and the words that name it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"

namespace tolvia::adapters::controller {

// The request key a store key over the table's limits was made from, and the
// refusal's text, which names what that key identifies.
struct LongKey {
  std::string key;
  std::string text;
};

struct RequestKeys {
  // The keys of the request record (those of its nested records included).
  std::vector<std::string> keys;
  // {field as the layers below name it, the request's key}.
  std::vector<std::pair<std::string, std::string>> renames;
  // Empty: a key over the limits is the house ID's, as the store says.
  LongKey long_key;
};

// The terms of the requests that decode into `Record`: the keys its decoder
// reads, with the given renames and long key.
template <class Record>
RequestKeys TermsOf(std::vector<std::pair<std::string, std::string>> renames = {}, LongKey long_key = {}) {
  return RequestKeys{dto::RequestKeysOf<Record>(), std::move(renames), std::move(long_key)};
}

// The words of a key over the limits for the identifiers the requests carry.
inline constexpr const char* kTemplateIDTooLong = "El identificador de la plantilla supera la longitud máxima permitida";
inline constexpr const char* kTransactionIDTooLong =
    "El identificador de la transacción supera la longitud máxima permitida";
inline constexpr const char* kTenantIDTooLong = "El identificador de la comunidad supera la longitud máxima permitida";
inline constexpr const char* kEmailTooLong = "El correo electrónico supera la longitud máxima permitida";

// The words of a create whose outcome the store could not tell, one per road:
// what may or may not be stored, and what to look at before trying again.
inline constexpr const char* kPaymentOutcomeUnknown =
    "No se pudo confirmar si se guardó el pago. Revise la lista antes de intentarlo de nuevo.";
inline constexpr const char* kChargeOutcomeUnknown =
    "No se pudo confirmar si se guardó el cargo. Revise la lista de cargos antes de intentarlo de nuevo.";
inline constexpr const char* kTransactionOutcomeUnknown =
    "No se pudo confirmar si se guardó la transacción. Revise la lista de transacciones antes de intentarlo de nuevo.";
inline constexpr const char* kResidenceOutcomeUnknown =
    "No se pudo confirmar si se guardó la residencia. Revise la lista de residencias antes de intentarlo de nuevo.";
inline constexpr const char* kInvitationOutcomeUnknown =
    "No se pudo confirmar si se guardó la invitación. Revise la lista de invitaciones antes de intentarlo de nuevo.";
inline constexpr const char* kStaffOutcomeUnknown =
    "No se pudo confirmar si se guardó el miembro del personal. Revise la lista del personal: si aparece, "
    "restablezca su contraseña para enviarle una contraseña temporal; si no aparece, créelo de nuevo.";
inline constexpr const char* kSettlementOutcomeUnknown =
    "No se pudo confirmar si se guardó la condonación del mes. Revise los pagos de la casa antes de intentarlo de "
    "nuevo.";
inline constexpr const char* kResidenceDeleteOutcomeUnknown =
    "No se pudo confirmar si se eliminó la residencia. Revise la lista de residencias antes de intentarlo de nuevo.";
inline constexpr const char* kTemplateOutcomeUnknown =
    "No se pudo confirmar si se guardó la plantilla. Revise la lista de plantillas antes de intentarlo de nuevo.";

// An error whose write's outcome could not be told
// (domain::repository::FateOf: kUnknown) as exactly `text`, of kind
// outcome_unknown, the store's account kept as its cause (for the log); any
// other error unchanged.
base::Error InOutcomeTerms(const base::Error& err, std::string_view text);

// The handler with an unknown outcome of its write said in `text`.
base::Handler WithUnknownOutcome(std::string text, base::Handler handler);

// The error with its field in the request's terms: a key over the limits as
// `long_key` words it, when the request states one; else unchanged when it
// names no field or one of the keys; renamed by `renames`; else without a field.
base::Error InRequestTerms(const base::Error& err, const RequestKeys& request);

// The handler with its failures put in the request's terms.
base::Handler WithRequestTerms(RequestKeys request, base::Handler handler);
TaskHandler WithRequestTerms(RequestKeys request, TaskHandler handler);

}  // namespace tolvia::adapters::controller
