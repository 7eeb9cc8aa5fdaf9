#include "store/net.h"

#include <functional>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/screen.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace store {

namespace {

// A failure worth another attempt: the table, record or append lock is
// held elsewhere. Anything else (no table open, a missing or damaged file,
// a full disk) ends the wait at once.
bool retryable(const rt::Status& st) { return st.code() == rt::Code::kLocked; }

// What a wait is for ("rekord 5 pliku as"), worded only when a wait has
// lasted long enough to be shown: the locks of every save come this way.
using WaitingFor = std::function<std::string()>;

// Shown once a wait for another station has lasted a moment, so that a
// long wait does not look like a frozen screen; what it covered comes back.
class WaitNotice {
 public:
  WaitNotice(shell::Session& s, const WaitingFor& what) : s_(s), what_(what) {}
  ~WaitNotice() {
    if (shown_) s_.term().screen().restore(saved_);
  }
  void show() {
    if (shown_ || !what_) return;
    shown_ = true;
    saved_ = s_.term().screen().save(12, 0, 22, 79);
    showMessage(s_, "Czekam - " + what_() + " zajety na innym stanowisku", -1);
  }

 private:
  shell::Session& s_;
  const WaitingFor& what_;
  bool shown_ = false;
  rt::term::Region saved_;
};

std::string tableName(const rt::table::WorkArea& a) { return rt::lowerAscii(a.alias()); }
std::string tableName(shell::Session& s) { return tableName(s.areas().current()); }

// The waiting rule shared by REC_LOCK and ADD_REC: one attempt at once,
// then attempt and pause while time remains. FIL_LOCK pauses before each
// further attempt instead, which the classic routine does too.
bool retry(shell::Session& s, double wait, bool pause_first,
           const std::function<rt::Status()>& attempt, rt::Status* why = nullptr,
           const WaitingFor& waiting_for = {}) {
  rt::Status st = attempt();
  if (why) *why = st;
  if (st.ok()) return true;
  if (!retryable(st)) return false;
  const bool forever = wait == 0;
  double left = wait;
  WaitNotice notice(s, waiting_for);
  bool first = true;
  while (forever || left > 0) {
    if (!first) notice.show();
    first = false;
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
  closeLogged(s, area);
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

std::string unavailableMessage(shell::Session& s, std::string_view table) {
  const std::string name = rt::trimAll(table);
  std::string text = "Plik " + name + " niedostepny";
  const std::string path = s.path(name + ".dbf");
  if (!s.fs().exists(path)) return text + " - brak pliku " + path;
  rt::table::WorkArea probe(s.fs());
  const rt::Status st = probe.open(path, "", rt::table::Share::kShared);
  if (st.ok()) return text;
  if (st.code() == rt::Code::kLocked) return text + " - zajety na innym stanowisku";
  text += ": " + st.message();
  if (st.code() == rt::Code::kCorrupt) text += " - napraw: sklad db repair " + path;
  return text;
}

bool REC_LOCK(shell::Session& s, double wait) {
  auto& a = s.areas().current();
  return retry(
      s, wait, false, [&] { return a.lockRecord(); }, nullptr,
      [&] {
        return "rekord " + std::to_string(a.eof() ? 0 : a.recno()) + " pliku " + tableName(s);
      });
}

bool FIL_LOCK(shell::Session& s, double wait) {
  return retry(
      s, wait, true, [&] { return s.areas().current().lockFile(); }, nullptr,
      [&] { return "plik " + tableName(s); });
}

bool ADD_REC(shell::Session& s, double wait, rt::Status* why) {
  const rt::Status st = appendIn(s, s.areas().current(), wait);
  if (why) *why = st;
  return st.ok();
}

rt::Status lockRecordIn(shell::Session& s, rt::table::WorkArea& a, uint32_t recno, double wait,
                        bool add) {
  rt::Status why = a.goTo(recno);
  if (why.ok() && a.eof())
    why = rt::Status::NotFound(tableName(a) + ": brak rekordu " + std::to_string(recno));
  if (!why.ok()) return why;
  // The record is read afresh once locked.
  retry(
      s, wait, false, [&] { return a.lockRecord(recno, add); }, &why,
      [&] { return "rekord " + std::to_string(recno) + " pliku " + tableName(a); });
  return why;
}

rt::Status appendIn(shell::Session& s, rt::table::WorkArea& a, double wait, bool add) {
  rt::Status why;
  retry(
      s, wait, false, [&] { return a.appendBlank(add); }, &why,
      [&] { return "plik " + tableName(a); });
  return why;
}

}  // namespace store
