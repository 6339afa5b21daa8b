#pragma once
// The parsers of large JSON texts, kept between texts: only for the sources
// that include simdjson themselves (base/json.cpp, cloud/query_page.cpp), so
// that its settings stay out of every other compile line.

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvia::base {

// A few parsers kept, so that the pages of a long list (and other large
// answers) reuse the buffers of the ones before instead of having fresh memory
// faulted in for each (a page of the table holds at most 1 MB of items). Each
// kept one is for texts of up to 2 MB; a larger one is released when given
// back.
class JsonParserPool {
 public:
  static constexpr std::size_t kKept = 2;
  static constexpr std::size_t kKeptCapacity = 2 << 20;

  std::unique_ptr<simdjson::dom::parser> Take() {
    {
      std::lock_guard lock(mu_);
      if (!spare_.empty()) {
        auto parser = std::move(spare_.back());
        spare_.pop_back();
        return parser;
      }
    }
    return std::make_unique<simdjson::dom::parser>();
  }

  void Give(std::unique_ptr<simdjson::dom::parser> parser) {
    if (!parser || parser->capacity() > kKeptCapacity) return;
    std::lock_guard lock(mu_);
    if (spare_.size() < kKept) spare_.push_back(std::move(parser));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<simdjson::dom::parser>> spare_;
};

inline JsonParserPool& JsonParsers() {
  static JsonParserPool* pool = new JsonParserPool();  // left to the end of the process
  return *pool;
}

}  // namespace tolvia::base
