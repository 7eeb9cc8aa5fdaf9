// The date and time of the running program. The system's behaviour depends
// on today's date in hundreds of places, so tests set it.
#pragma once

#include <ctime>
#include <string>

#include "rt/core/date.h"

namespace rt::io {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch, local time as the system shows it.
  virtual std::time_t now() const = 0;
  Date today() const;
  // "hh:mm:ss" as TIME() gives it.
  std::string time() const;

  static Clock& real();
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::time_t t) : t_(t) {}
  // A local date and time.
  static std::time_t at(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0);
  std::time_t now() const override { return t_; }
  void set(std::time_t t) { t_ = t; }
  void advance(long seconds) { t_ += seconds; }

 private:
  std::time_t t_;
};

}  // namespace rt::io
