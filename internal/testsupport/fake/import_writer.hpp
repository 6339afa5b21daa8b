#pragma once
// The import's writer in memory: writes the residences into the residence
// fake and counts the residents; it can fail as a whole or at one item, or
// lose the answer of one item (stored or not).

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"

namespace tolvia::testsupport::fake {

class ImportPaymentWriter final : public application::payment::ImportPaymentWriter {
 public:
  explicit ImportPaymentWriter(std::shared_ptr<ResidenceRepo> residences) : residences_(std::move(residences)) {}
  base::Result<std::vector<base::Error>> WriteImportBatch(const base::Context&, std::string_view,
                                                         const std::vector<entity::Residence>& rs,
                                                         const std::vector<entity::Resident>& people) override {
    ++calls;
    if (fail) return base::Fail("marshal residence: broken");
    // An unconfirmed record is stored or not (unconfirmed_stored), not known to be.
    const base::Error refused = base::Error::New("write refused");
    const base::Error unknown = domain::repository::MarkOutcomeUnknown(refused, "write refused; outcome unknown");
    std::vector<base::Error> out;
    int k = 0;
    for (const auto& r : rs) {
      out.push_back(unconfirmed_index == k ? unknown : fail_index == k ? refused : base::Error());
      if (fail_index != k && (unconfirmed_index != k || unconfirmed_stored)) residences_->Put(r);
      ++k;
    }
    for (std::size_t j = 0; j < people.size(); ++j, ++k) out.push_back(unconfirmed_index == k ? unknown : base::Error());
    residents += static_cast<int>(people.size());
    return out;
  }
  bool fail = false;
  int fail_index = -1;
  int unconfirmed_index = -1;
  bool unconfirmed_stored = true;
  std::atomic<int> calls{0};  // overlapping imports write from several threads
  std::atomic<int> residents{0};

 private:
  std::shared_ptr<ResidenceRepo> residences_;
};

}  // namespace tolvia::testsupport::fake
