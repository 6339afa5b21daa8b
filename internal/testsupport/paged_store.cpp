/*
 * Connects two stores to the table, one through a recording and paging proxy, one straight.
 */
#include "internal/testsupport/paged_store.hpp"

namespace tolvia::testsupport {

PagedStore ConnectPagedStore(std::size_t page_bytes, std::chrono::milliseconds hold) {
  PagedStore paged;
  paged.proxy = std::make_unique<AnswerLosingProxy>(TableEndpoint());
  paged.trips = std::make_shared<RoundTrips>();
  paged.trips->AnswerInRounds();
  paged.proxy->PageAsDynamoDB(page_bytes);
  paged.proxy->RecordInto(paged.trips);
  paged.proxy->HoldEach(hold);
  // Connected after the proxy is set up, so its first request already meets those settings.
  paged.store = ConnectStoreThrough(paged.proxy->Url());
  paged.direct = ConnectStore();
  return paged;
}

}  // namespace tolvia::testsupport
