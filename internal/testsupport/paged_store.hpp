#pragma once
// The local table as DynamoDB pages it, for tests that count a read's pages:
// every request goes through a proxy that ends a query page after its budget
// of items read, before the filter (AnswerLosingProxy::PageAsDynamoDB), holds
// it for a round trip and records it, answering in rounds (round_trips.hpp):
// a read's pages in sequence are its own, however loaded the machine.
//
//   auto paged = ConnectPagedStore(16 * 1024, std::chrono::milliseconds(60));
//   paged.trips->Reset();
//   ... a read through paged.store.client (paged.direct: the table straight) ...
//   EXPECT_LE(paged.trips->Chain(), 8) << paged.trips->Describe();

#include <chrono>
#include <cstddef>
#include <memory>

#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/round_trips.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::testsupport {

struct PagedStore {
  std::unique_ptr<AnswerLosingProxy> proxy;
  std::shared_ptr<RoundTrips> trips;
  Store store;   // reached through the proxy
  Store direct;  // the same table, straight
};

// Call after TOLVIA_REQUIRE_SERVICES().
PagedStore ConnectPagedStore(std::size_t page_bytes, std::chrono::milliseconds hold);

}  // namespace tolvia::testsupport
