#pragma once
// An HTTP client in front of a real one: passes every exchange on and counts
// them, all together and by the cloud operation they name (the last part of
// their X-Amz-Target header, "GetId" for "AWSCognitoIdentityService.GetId").

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "internal/base/text.hpp"
#include "internal/cloud/http.hpp"

namespace tolvia::testsupport::fake {

class CountingHttpClient final : public cloud::HttpClient {
 public:
  explicit CountingHttpClient(std::shared_ptr<cloud::HttpClient> real = cloud::NewHttpClient())
      : real_(std::move(real)) {}

  base::Result<cloud::HttpResponse> Do(const base::Context& ctx, const cloud::HttpRequest& request) override {
    {
      std::lock_guard lock(mu_);
      ++calls_;
      for (const auto& [name, value] : request.headers) {
        if (!base::EqualFold(name, "X-Amz-Target")) continue;
        const auto dot = value.rfind('.');
        ++by_operation_[dot == std::string::npos ? value : value.substr(dot + 1)];
      }
    }
    return real_->Do(ctx, request);
  }

  // The exchanges so far.
  int Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The exchanges of the cloud operation `operation` so far.
  int Count(const std::string& operation) const {
    std::lock_guard lock(mu_);
    auto it = by_operation_.find(operation);
    return it == by_operation_.end() ? 0 : it->second;
  }
  // Forgets the counts.
  void Reset() {
    std::lock_guard lock(mu_);
    calls_ = 0;
    by_operation_.clear();
  }

 private:
  std::shared_ptr<cloud::HttpClient> real_;
  mutable std::mutex mu_;
  int calls_ = 0;
  std::map<std::string, int> by_operation_;
};

}  // namespace tolvia::testsupport::fake
