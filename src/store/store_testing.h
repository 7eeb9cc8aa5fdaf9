// Helpers for the store's tests: a session on a temporary data directory
// with a headless terminal and a fixed clock, the messages the operator
// would have seen, a terminal whose pauses really sleep (for waits against
// another process), and a file system that counts and refuses locks.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/table/dbf.h"
#include "rt/table/table_testing.h"
#include "rt/term/headless.h"
#include "shell/base/dialogs.h"
#include "shell/base/session.h"
#include "store/store_hooks.h"

namespace store::testing {

using rt::table::testing::Child;
using rt::table::testing::slurp;
using rt::table::testing::spit;
using rt::table::testing::TempDir;

// Messages shown through the message service of the sessions watched, in
// order. The record outlives the recorder, so a session that ends later
// never reaches a recorder already gone.
class Messages {
 public:
  template <class... S>
  explicit Messages(S&... sessions) {
    (watch(sessions), ...);
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  void watch(shell::Session& s) {
    StoreHooks& h = storeHooks(s);
    h.message = [log = log_](shell::Session& s, std::string_view text, double seconds) {
      (seconds < 0 ? log->standing : log->shown).emplace_back(text);
      for (std::string& line : shell::messageWindowLines(s, text))
        log->seen.push_back(std::move(line));
    };
    h.write_parameter_text = [](shell::Session&) { return true; };
  }
  bool has(std::string_view text) const {
    for (const auto& m : shown)
      if (m == text) return true;
    return false;
  }

 private:
  struct Log {
    std::vector<std::string> shown, standing, seen;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();

 public:
  std::vector<std::string>& shown = log_->shown;        // windows that wait
  std::vector<std::string>& standing = log_->standing;  // left up while work goes on
  std::vector<std::string>& seen = log_->seen;          // the window rows the operator read (UTF-8)
};

struct Station {
  explicit Station(const std::string& root, rt::io::Fs* fs = nullptr)
      : clock(rt::io::FixedClock::at(2014, 3, 17, 9, 5, 30)),
        session({.root = root, .term = &term, .fs = fs, .clock = &clock}) {}
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
};

// Pauses that take real time, for a wait against another process.
class SleepingTerminal : public rt::term::Terminal {
 protected:
  void draw(const rt::term::Screen&, bool) override {}
  int readKey(double seconds) override {
    if (seconds > 0) {
      timespec ts{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
      ::nanosleep(&ts, nullptr);
    }
    return 0;
  }
  void ring() override {}
  double clock() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

// The real file system, counting lock attempts; with `refuse` set every
// lock is answered as held elsewhere.
class LockCountingFs : public rt::io::Fs {
 public:
  int open_locks = 0;   // the lock every open takes
  int other_locks = 0;  // record, table and append locks
  bool refuse = false;

  rt::Result<std::unique_ptr<rt::io::File>> open(const std::string& path,
                                                 rt::io::Open mode) override;
  bool exists(const std::string& path) override { return real().exists(path); }
  rt::Status remove(const std::string& path) override { return real().remove(path); }
  rt::Status rename(const std::string& from, const std::string& to) override {
    return real().rename(from, to);
  }
  rt::Status makeDirs(const std::string& path) override { return real().makeDirs(path); }
  rt::Result<std::vector<rt::io::DirEntry>> list(const std::string& dir) override {
    return real().list(dir);
  }
};

class CountingFile : public rt::io::File {
 public:
  CountingFile(std::unique_ptr<rt::io::File> f, LockCountingFs& fs)
      : rt::io::File(f->path()), f_(std::move(f)), fs_(fs) {}
  rt::Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    return f_->read(off, buf, n, got);
  }
  rt::Status write(uint64_t off, const void* buf, size_t n) override {
    return f_->write(off, buf, n);
  }
  rt::Result<uint64_t> size() override { return f_->size(); }
  rt::Status truncate(uint64_t len) override { return f_->truncate(len); }
  rt::Status sync() override { return f_->sync(); }
  rt::Status lock(uint64_t off, uint64_t len, bool exclusive) override {
    ++(off == rt::table::kOpenLockOff ? fs_.open_locks : fs_.other_locks);
    if (fs_.refuse) return rt::Status::Locked("held elsewhere (test)");
    return f_->lock(off, len, exclusive);
  }
  rt::Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }
  std::pair<uint64_t, uint64_t> identity() override { return f_->identity(); }

 private:
  std::unique_ptr<rt::io::File> f_;
  LockCountingFs& fs_;
};

inline rt::Result<std::unique_ptr<rt::io::File>> LockCountingFs::open(const std::string& path,
                                                                      rt::io::Open mode) {
  auto f = real().open(path, mode);
  if (!f.ok()) return f.status();
  return std::unique_ptr<rt::io::File>(std::make_unique<CountingFile>(std::move(*f), *this));
}

}  // namespace store::testing
