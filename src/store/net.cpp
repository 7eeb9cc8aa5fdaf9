#include "store/net.h"

#include <functional>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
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
// Shown once a wait for another station has lasted a moment, so that a
// long wait does not look like a frozen screen; what it covered comes back.
class WaitNotice {
 public:
  WaitNotice(shell::Session& s, std::string text) : s_(s), text_(std::move(text)) {}
  ~WaitNotice() {
    if (shown_) s_.term().screen().restore(saved_);
  }
  void show() {
    if (shown_) return;
    shown_ = true;
    saved_ = s_.term().screen().save(12, 0, 22, 79);
    showMessage(s_, text_, -1);
  }

 private:
  shell::Session& s_;
  std::string text_;
  bool shown_ = false;
  rt::term::Region saved_;
};

bool retry(shell::Session& s, double wait, bool pause_first,
           const std::function<rt::Status()>& attempt, rt::Status* why = nullptr,
           std::string_view waiting_for = "") {
  rt::Status st = attempt();
  if (why) *why = st;
  if (st.ok()) return true;
  if (!retryable(st)) return false;
  const bool forever = wait == 0;
  double left = wait;
  WaitNotice notice(s, "Czekam - " + std::string(waiting_for) + " zajety na innym stanowisku");
  bool first = true;
  while (forever || left > 0) {
    if (!first && !waiting_for.empty()) notice.show();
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

namespace {

std::string tableName(shell::Session& s) {
  const auto& a = s.areas().current();
  return rt::lowerAscii(a.alias());
}

}  // namespace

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
  const std::string what =
      "rekord " + std::to_string(a.eof() ? 0 : a.recno()) + " pliku " + tableName(s);
  return retry(
      s, wait, false, [&] { return a.lockRecord(); }, nullptr, what);
}

bool FIL_LOCK(shell::Session& s, double wait) {
  return retry(
      s, wait, true, [&] { return s.areas().current().lockFile(); }, nullptr,
      "plik " + tableName(s));
}

bool ADD_REC(shell::Session& s, double wait, rt::Status* why) {
  return retry(
      s, wait, false, [&] { return s.areas().current().appendBlank(); }, why,
      "plik " + tableName(s));
}

}  // namespace store
