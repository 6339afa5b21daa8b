#pragma once
// What each create form's submission was used for (submission.hpp of the
// entities says what a submission key is). A key names one submission: the
// first press that gets as far as writing reserves the key for the record it
// makes, and a later press with the same key and other content is refused
// instead of storing a second record (a record whose identifier the content
// does not change meets its stored self instead, submission.hpp). The record's receipt is claimed once
// under the same reservation, so that however many presses find the record
// stored, one of them sends it: the press that makes the reservation holds
// the claim from then on (ReserveClaiming), unless it gives it back.
// Safe for concurrent use: use cases call it from several threads at once.

#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::repository {

// "Este formulario ya se envió con otros datos; revise la lista antes de
// enviarlo de nuevo." (a conflict): the key was reserved for another record.
const base::Error& ErrSubmissionChanged();

class SubmissionRepository {
 public:
  virtual ~SubmissionRepository();

  // Reserves the submission `submission_id` of the community for the record
  // `record_id`. Ok when reserved now or earlier for that same record;
  // ErrSubmissionChanged() when reserved for another; any other failure as the
  // store settled it (write_outcome.hpp: an unknown outcome keeps its mark).
  virtual base::Status Reserve(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                               std::string_view record_id) = 0;

  // Takes back the reservation for `record_id` when its record was not stored
  // (its write failed, or another record stands where it would go), so that
  // the form may be sent again with other data. Best effort: a reservation for
  // another record, or none, stays as it is.
  virtual base::Status Release(const base::Context& ctx, std::string_view tenant_id, std::string_view submission_id,
                               std::string_view record_id) = 0;

  // Reserve, with the receipt's claim `claim` (a text of the calling press)
  // set by the same write, so that the press that makes the reservation holds
  // the claim without a request of its own. True when this call made the
  // reservation now (and so holds the claim); false when it was reserved
  // earlier for that same record (the claim then as it stands: ClaimReceipt).
  // Failures as Reserve's; an unknown outcome may have left the claim this
  // call's.
  virtual base::Result<bool> ReserveClaiming(const base::Context& ctx, std::string_view tenant_id,
                                             std::string_view submission_id, std::string_view record_id,
                                             std::string_view claim) = 0;

  // Gives the claim `claim` back, so that a later press of the submission may
  // claim the receipt (ClaimReceipt) that the holder will not send. Where no
  // reservation stands yet (the holder's ReserveClaiming of unknown outcome
  // may still be on its way), reserves the submission for `record_id` without
  // a claim, so that the put on its way is refused when it lands. Ok when
  // given back (or so reserved); refused (FateOf: kRefused) when the claim is
  // not `claim`.
  virtual base::Status GiveBackClaim(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view submission_id, std::string_view record_id,
                                     std::string_view claim) = 0;

  // Claims the receipt of the reserved submission. Ok for the one call that
  // claims it; a refused write (FateOf: kRefused) when claimed before or not
  // reserved; any other failure as the store settled it.
  virtual base::Status ClaimReceipt(const base::Context& ctx, std::string_view tenant_id,
                                    std::string_view submission_id) = 0;
};

}  // namespace tolvia::domain::repository
