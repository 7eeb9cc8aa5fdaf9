// One memory budget for the caches of a running copy: the index pages and
// the records of every table and index it has open draw on it together, so
// opening more files does not multiply what the copy may hold. A cache that
// finds the budget spent gives back some of its own before it grows again.
// Used from one thread, like the work areas that own it.
#pragma once

#include <cstddef>

namespace rt::table {

class CacheBudget {
 public:
  static constexpr size_t kDefaultBytes = size_t(64) << 20;
  explicit CacheBudget(size_t bytes = kDefaultBytes) : limit_(bytes) {}
  CacheBudget(const CacheBudget&) = delete;
  CacheBudget& operator=(const CacheBudget&) = delete;

  size_t limit() const { return limit_; }
  void setLimit(size_t bytes) { limit_ = bytes; }
  size_t used() const { return used_; }
  bool over() const { return used_ > limit_; }
  void charge(size_t bytes) { used_ += bytes; }
  void release(size_t bytes) { used_ -= bytes < used_ ? bytes : used_; }

 private:
  size_t limit_;
  size_t used_ = 0;
};

}  // namespace rt::table
