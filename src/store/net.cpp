#include "store/net.h"

#include <functional>

#include "rt/core/xtext.h"
#include "rt/term/screen.h"
#include "store/store_hooks.h"

namespace store {

namespace {

// A failure worth another attempt: the table, record or append lock is
// held elsewhere. Anything else (no table open, a missing or damaged file,
// a full disk) ends the wait at once.
bool retryable(const rt::Status& st) { return st.code() == rt::Code::kLocked; }

// The waiting rule shared by REC_LOCK and ADD_REC: one attempt at once,
// then attempt and pause while time remains. FIL_LOCK pauses before each
// further attempt instead, which the classic routine does too.
bool retry(shell::Session& s, double wait, bool pause_first,
           const std::function<rt::Status()>& attempt, rt::Status* why = nullptr) {
  rt::Status st = attempt();
  if (why) *why = st;
  if (st.ok()) return true;
  if (!retryable(st)) return false;
  const bool forever = wait == 0;
  double left = wait;
  while (forever || left > 0) {
    if (pause_first) {
      s.term().pause(kLockPause);
      left -= kLockPause;
    }
    st = attempt();
    if (why) *why = st;
    if (st.ok()) return true;
    if (!retryable(st)) return false;
    if (!pause_first) {
      s.term().pause(kLockPause);
      left -= kLockPause;
    }
  }
  return false;
}

}  // namespace

bool NET_USE(shell::Session& s, std::string_view file, std::string_view alias, bool exclusive,
             double wait, rt::Status* why) {
  auto& area = s.areas().current();
  (void)area.close();
  const std::string up = rt::upperAscii(rt::trimAll(file));
  const bool announce = exclusive && !up.starts_with("ROB\\") && !up.starts_with("STRUKT");
  rt::term::Region saved;
  if (announce) {
    saved = s.term().screen().save(15, 30, 20, 72);
    showMessage(s, "Otwieram plik " + rt::trimAll(file) + ".dbf", -1);
  }
  const std::string path = s.path(rt::trimAll(file) + ".dbf");
  const rt::table::Share share =
      exclusive ? rt::table::Share::kExclusive : rt::table::Share::kShared;
  const bool forever = wait == 0;
  double left = wait;
  rt::Status st = rt::Status::Locked(rt::trimAll(file) + ": no time left to try");
  while (forever || left > 0) {
    st = s.areas().current().open(path, alias, share);
    if (st.ok() || !retryable(st)) break;
    s.term().pause(kOpenPause);
    left -= kOpenPause;
  }
  if (announce) s.term().screen().restore(saved);
  if (why) *why = st;
  return st.ok();
}

bool REC_LOCK(shell::Session& s, double wait) {
  return retry(s, wait, false, [&] { return s.areas().current().lockRecord(); });
}

bool FIL_LOCK(shell::Session& s, double wait) {
  return retry(s, wait, true, [&] { return s.areas().current().lockFile(); });
}

bool ADD_REC(shell::Session& s, double wait, rt::Status* why) {
  return retry(
      s, wait, false, [&] { return s.areas().current().appendBlank(); }, why);
}

}  // namespace store
