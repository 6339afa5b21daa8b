/*
 * Both use cases run the same line: check the dependencies, read the house and payment data,
 * settle the community's name, dates and wording, hand the message to the e-mail sender, and store
 * a notification only once the sender has taken it. The reminder handles one house and turns a
 * failed send into its own error. The delinquency notice reads everything shared up front, then
 * goes house by house and turns each result into a counter. A send whose outcome is unknown is
 * kept apart from one that was refused in both paths, because the owner may already have the
 * message.
 */
#include "internal/application/notification/notices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/log.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::notification {

namespace entity = domain::entity;
namespace repository = domain::repository;

// Both interfaces declare their virtual destructor without a body in the header, so the one
// definition of each lives here.
SendPaymentReminderUseCase::~SendPaymentReminderUseCase() = default;
SendDelinquencyNoticeUseCase::~SendDelinquencyNoticeUseCase() = default;

namespace {

constexpr const char* kFallbackCommunityName = "Su Comunidad";
constexpr const char* kChannelEmail = "email";

// Only the delinquency notice asks this. The reminder stops at a payment of any status and does
// not look at it.
bool IsPaid(const entity::Payment& p) {
  return p.Status() == entity::kPaymentStatusConfirmed || p.Status() == entity::kPaymentStatusSettled;
}

// The notification repository is first used after the message has gone out, so an absent one has
// to be caught here, before anything is sent.
base::Status CheckConfigured(const NoticeDeps& d) {
  if (!d.email_sender) return base::Fail("email sender not configured");
  if (!d.notification_repo) return base::Fail("notification repository not configured");
  return base::Ok();
}

// The community's values with their fallbacks.
struct Community {
  std::string name = kFallbackCommunityName;
  int due_day = entity::kDefaultDueDay;
  int delinquency_months = entity::kDefaultDelinquencyMonths;
  std::string reminder_text;
  std::string delinquency_text;
};

// Cannot fail: without a repository, on a read error or for an unknown community it answers the
// defaults, and the message still goes out under the fallback name. A community that is found
// replaces all five values together, so its empty texts stay empty.
Community ReadCommunity(const base::Context& ctx, const NoticeDeps& d, const std::string& tenant_id) {
  Community c;
  if (!d.tenant_repo) return c;
  auto got = d.tenant_repo->FindByID(ctx, tenant_id);
  if (!got || !got->has_value()) return c;
  const entity::Tenant& t = **got;
  c.name = t.Name();
  c.due_day = t.DueDay();
  c.delinquency_months = t.DelinquencyMonths();
  c.reminder_text = t.ReminderTemplate();
  c.delinquency_text = t.DelinquencyTemplate();
  return c;
}

// The community's text, replaced by the body of the first template of the
// category when the templates can be listed (even an empty body).
std::string Body(const base::Context& ctx, const NoticeDeps& d, const std::string& tenant_id,
                 const entity::TemplateCategory& category, std::string community_text) {
  // The community's text also stands when the listing fails or holds no template of the category;
  // a template problem does not stop a message.
  if (!d.template_repo) return community_text;
  auto listed = d.template_repo->ListByTenant(ctx, tenant_id);
  if (!listed) return community_text;
  for (const auto& t : *listed) {
    if (t.Category() == category) return t.BodyRaw();
  }
  return community_text;
}

// Instant and zone have to come from the same source, since together they decide the civil day and
// so the month being billed. An instant of 02:00 UTC on 1 March 2025 is still 28 February, and
// month "2025-02", in a zone five hours behind.
base::Time Now(const NoticeDeps& d) { return d.clock ? d.clock->Now() : base::Now(); }
base::Zone Zone(const NoticeDeps& d) { return d.clock ? d.clock->Location() : base::LocalZone(); }

}  // namespace

std::string NextMonth(std::string_view month) {
  auto ym = base::ParseMonthKey(month);
  if (!ym) return std::string(month);
  auto next = base::AddMonths(*ym, 1);
  return base::MonthKey(next.year, next.month);
}

// The month must be a real one, because std::clamp needs an upper bound of at least 1. A due day
// of 31 in February 2025 gives "2025-02-28", and 0 is raised to "2025-02-01".
std::string DueDate(int year, int month, int due_day) {
  const int day = std::clamp(due_day, 1, base::DaysInMonth(year, month));
  return fmt::format("{}-{:02d}", base::MonthKey(year, month), day);
}

// The payment is looked up before the notification is built, so a house that has a payment and no
// e-mail address answers Ok and not an error.
base::Status SendPaymentReminder::Execute(const base::Context& ctx, const ReminderInput& in) {
  TOLVIA_TRY(CheckConfigured(d_));
  if (!d_.residence_repo || !d_.payment_repo) return base::Fail("residence or payment repository not configured");

  auto house = d_.residence_repo->FindByID(ctx, in.tenant_id, in.house_id);
  if (!house) return base::Fail(house.error());
  if (!house->has_value()) return base::Fail(base::NotFound(), "residence not found");
  const entity::Residence& residence = **house;

  const base::CivilTime today = base::ToCivil(Now(d_), Zone(d_));
  const std::string month = base::MonthKey(today.year, today.month);

  auto payment = d_.payment_repo->FindByResidenceAndMonth(ctx, in.tenant_id, in.house_id, month);
  if (!payment) return base::Fail(payment.error());
  if (payment->has_value()) return base::Ok();  // the month has its payment, whatever its status

  // Built before the send because it refuses an empty recipient: a house without an address ends
  // here and the sender is not called.
  auto note = entity::NewNotification(in.tenant_id, in.house_id, "reminder", kChannelEmail, residence.ContactEmail());
  if (!note) return base::Fail(note.error());

  const Community community = ReadCommunity(ctx, d_, in.tenant_id);
  ports::ReminderData data;
  data.tenant_name = community.name;
  data.house_id = in.house_id;
  data.owner_name = residence.OwnerName();
  data.month_paid = month;
  data.monthly_fee = residence.MonthlyFee();
  // The due date belongs to the current month even when it has passed: on 10 March 2025 with due
  // day 5 it is "2025-03-05".
  data.due_date = DueDate(today.year, today.month, community.due_day);
  data.custom_template =
      Body(ctx, d_, in.tenant_id, entity::kTemplateCategoryReminder, community.reminder_text);
  if (auto sent = d_.email_sender->SendReminder(ctx, residence.ContactEmail(), data); !sent) {
    if (repository::FateOf(sent.error()) == repository::WriteFate::kUnknown) {
      base::log::Default()->Warn("payment reminder unconfirmed",
                                 {{"error", sent.error()}, {"houseId", in.house_id}});
      // The send's own mark travels on; only the text becomes the user's.
      return base::Fail(base::WrapText(sent.error(), ErrReminderUnconfirmed().Text()));
    }
    // Not handed over (the queue unreachable or refusing): said as such, the queue's own
    // account kept as the cause for the log.
    return base::Fail(base::WithKind(base::WrapText(sent.error(), ErrReminderNotSent().Text()), base::Unavailable()));
  }

  // Marked and stored only after the sender took the message, so a refused or unconfirmed reminder
  // leaves no notification behind.
  note->MarkSent();
  return d_.notification_repo->Create(ctx, *note);
}

namespace {

// The one requested house, or every house of the community.
base::Result<std::vector<entity::Residence>> NoticeHouses(const base::Context& ctx, const NoticeDeps& d,
                                                          const DelinquencyInput& in) {
  // A community without houses is an empty list and no error, while a requested house that does
  // not exist is "residence not found".
  if (in.house_id.empty()) return d.residence_repo->FindByTenant(ctx, in.tenant_id);
  auto one = d.residence_repo->FindByID(ctx, in.tenant_id, in.house_id);
  if (!one) return base::Fail(one.error());
  if (!one->has_value()) return base::Fail(base::NotFound(), "residence not found");
  std::vector<entity::Residence> houses;
  houses.push_back(std::move(**one));
  return houses;
}

// The paid months of every house of the community, by house.
using PaidMonths = std::map<std::string, std::set<std::string>>;
// Reads the whole community's payments once, even for one requested house, so the loop over houses
// needs no further query. A house without a paid month has no entry in the map.
base::Result<PaidMonths> ReadPaidMonths(const base::Context& ctx, const NoticeDeps& d, const std::string& tenant_id) {
  auto payments = d.payment_repo->FindByTenant(ctx, tenant_id);
  if (!payments) return base::Fail(payments.error());
  PaidMonths paid;
  for (const auto& p : *payments) {
    // The set folds several paid payments of one month into one, so a month counts once however it
    // was paid.
    if (IsPaid(p)) paid[p.HouseID()].insert(p.MonthPaid());
  }
  return paid;
}

// The months a notice looks at: the window of N months ending with the
// current one, and the current year from January to the current month.
struct NoticePeriod {
  std::vector<std::string> window;
  std::string january;
  std::string current_month;

  // Counts back from the oldest month to the current one: March 2025 with 3 months gives
  // "2025-01", "2025-02", "2025-03", and January 2025 reaches back to "2024-11". With zero or
  // fewer months the window is empty and no house owes.
  NoticePeriod(const base::CivilTime& today, int delinquency_months)
      : january(base::MonthKey(today.year, 1)), current_month(base::MonthKey(today.year, today.month)) {
    const base::YearMonth current{today.year, today.month};
    for (int back = delinquency_months - 1; back >= 0; --back) {
      auto ym = base::AddMonths(current, -back);
      window.push_back(base::MonthKey(ym.year, ym.month));
    }
  }

  // The months of this year a house with these paid months owes; 0 when it
  // owes no month of the window (no notice then).
  int MonthsOwed(const std::set<std::string>& paid) const {
    // The window decides whether there is a notice; the count below decides how much it claims. In
    // June with a window of 3, a house missing only January gets none, while one missing January
    // and June owes 2 months.
    const bool owes_window =
        std::any_of(window.begin(), window.end(), [&](const std::string& m) { return !paid.contains(m); });
    if (!owes_window) return 0;
    int owed_this_year = 0;
    // Month keys are zero-padded, so comparing them as text follows the calendar. The loop ends
    // because january is a valid key; NextMonth would hand an invalid one back unchanged.
    for (std::string m = january; m <= current_month; m = NextMonth(m)) {
      if (!paid.contains(m)) ++owed_this_year;
    }
    return owed_this_year;
  }
};

// What one house's notice came to, and for a requested house, why it failed.
enum class NoticeOutcome { kNotified, kUnconfirmed, kFailed };
// The reason is filled for each house that fails or stays unconfirmed; Execute keeps it only when
// a single house was requested.
struct HouseNotice {
  NoticeOutcome outcome;
  std::string reason;
};

// Sends one owing house its notice and records it.
HouseNotice NotifyHouse(const base::Context& ctx, const NoticeDeps& d, const std::string& tenant_id,
                        const entity::Residence& house, const Community& community, const std::string& body,
                        int owed_this_year) {
  // Comes before the send so that a house without an address fails here, with its own reason, and
  // the sender is not called.
  auto note = entity::NewNotification(tenant_id, house.ResidenceID(), "delinquency", kChannelEmail,
                                      house.ContactEmail());
  if (!note) {
    return {NoticeOutcome::kFailed,
            fmt::format("la casa {} no tiene correo electrónico de contacto", house.ResidenceID())};
  }
  ports::DelinquencyData data;
  data.tenant_name = community.name;
  data.house_id = house.ResidenceID();
  data.owner_name = house.OwnerName();
  data.outstanding_months = owed_this_year;
  // The current monthly fee is applied to each owed month, in whole cents: 2 months at 5000 cents
  // make 10000.
  data.total_debt = domain::vo::MoneyFromCents(domain::vo::MulCents(owed_this_year, house.MonthlyFee().Cents()));
  data.custom_template = body;
  if (auto sent = d.email_sender->SendDelinquencyNotice(ctx, house.ContactEmail(), data); !sent) {
    if (repository::FateOf(sent.error()) == repository::WriteFate::kUnknown) {
      // Handed over, answer lost: the owner may have it. Not sent again.
      base::log::Default()->Warn("delinquency notice unconfirmed",
                                 {{"error", sent.error()}, {"houseId", house.ResidenceID()}});
      return {NoticeOutcome::kUnconfirmed, "no se pudo confirmar si el servicio de correo recibió el aviso"};
    }
    return {NoticeOutcome::kFailed, "el servicio de correo no recibió el aviso"};
  }
  note->MarkSent();
  // kFailed also covers a notice the sender took but the repository did not store, so the failed
  // counter is not a count of undelivered messages.
  if (!d.notification_repo->Create(ctx, *note)) return {NoticeOutcome::kFailed, "no se pudo registrar el aviso"};
  return {NoticeOutcome::kNotified, ""};
}

}  // namespace

base::Result<SendDelinquencyOutput> SendDelinquencyNotice::Execute(const base::Context& ctx,
                                                                   const DelinquencyInput& in) {
  TOLVIA_TRY(CheckConfigured(d_));
  if (!d_.residence_repo || !d_.payment_repo) return base::Fail("residence or payment repository not configured");

  // Houses, community, wording and payments are all read before the loop, so a store error ends
  // the call before any notice has gone out. The period is fixed once too, and each house is
  // judged by the same date.
  TOLVIA_TRY_ASSIGN(const std::vector<entity::Residence> houses, NoticeHouses(ctx, d_, in));
  const Community community = ReadCommunity(ctx, d_, in.tenant_id);
  const std::string body =
      Body(ctx, d_, in.tenant_id, entity::kTemplateCategoryDelinquency, community.delinquency_text);
  TOLVIA_TRY_ASSIGN(const PaidMonths paid, ReadPaidMonths(ctx, d_, in.tenant_id));
  const NoticePeriod period(base::ToCivil(Now(d_), Zone(d_)), community.delinquency_months);

  // Each house in order. For one requested house that gets no notice the
  // answer says why.
  const bool one_house = !in.house_id.empty();
  SendDelinquencyOutput out;
  // Stands in for a house without any paid month, which therefore owes the full window; the
  // conditional below then picks a reference and copies no set.
  static const std::set<std::string> kNone;
  for (const auto& house : houses) {
    auto it = paid.find(house.ResidenceID());
    const int owed_this_year = period.MonthsOwed(it == paid.end() ? kNone : it->second);
    // Zero means either that the window is paid or that the unpaid months all lie in last year.
    // Such a house is in none of the three counters.
    if (owed_this_year == 0) {
      if (one_house) {
        out.reason = fmt::format("la casa {} no debe cuotas del período de aviso de morosidad de este año",
                                 house.ResidenceID());
      }
      continue;
    }
    HouseNotice notice = NotifyHouse(ctx, d_, in.tenant_id, house, community, body, owed_this_year);
    // The continue belongs to the for loop and skips the reason below; each break leaves only the
    // switch and falls through to it. Swapping them would lose the reason or set it for a notified
    // house.
    switch (notice.outcome) {
      case NoticeOutcome::kNotified: ++out.notified; continue;
      case NoticeOutcome::kUnconfirmed: ++out.unconfirmed; break;
      case NoticeOutcome::kFailed: ++out.failed; break;
    }
    // With many houses each reason would overwrite the one before, so it is kept for a single
    // requested house only.
    if (one_house) out.reason = std::move(notice.reason);
  }
  return out;
}

// This text must not suggest trying again, since a second reminder could reach the owner twice;
// the one after it, for a message that was not taken, does.
TOLVIA_DEFINE_ERROR(ErrReminderUnconfirmed,
                    "No se pudo confirmar el envío del recordatorio: es posible que el propietario ya lo "
                    "haya recibido")

TOLVIA_DEFINE_ERROR(ErrReminderNotSent, base::Unavailable(),
                    "No se pudo enviar el recordatorio: el servicio de correo no está disponible. Intente de nuevo "
                    "más tarde.")

std::shared_ptr<SendPaymentReminder> NewSendPaymentReminder(NoticeDeps deps) {
  return std::make_shared<SendPaymentReminder>(std::move(deps));
}
std::shared_ptr<SendDelinquencyNotice> NewSendDelinquencyNotice(NoticeDeps deps) {
  return std::make_shared<SendDelinquencyNotice>(std::move(deps));
}

}  // namespace tolvia::application::notification
