#include "store/copy_family.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/expr/expr.h"
#include "rt/term/screen.h"
#include "rt/text/glyphs.h"
#include "shell/base/progress.h"
#include "store/net.h"

namespace store {

namespace {

using rt::table::WorkArea;

constexpr double kRecordWait = 10;
constexpr double kFinalCommitWait = 30;

// Puts the caller's area back however the routine ends.
class KeepSelection {
 public:
  explicit KeepSelection(shell::Session& s) : s_(s), area_(s.areas().selected()) {}
  ~KeepSelection() { (void)s_.areas().select(area_); }

 private:
  shell::Session& s_;
  int area_;
};

bool validAreas(shell::Session& s, int x, int y) {
  auto ok = [&](int n) { return n >= 1 && n <= rt::table::WorkAreas::kCount; };
  return ok(x) && ok(y) && x != y && s.areas().area(x).used() && s.areas().area(y).used();
}

bool textType(rt::Type t) { return t == rt::Type::kChar || t == rt::Type::kMemo; }

// Field pairs (target, source) by name. A source field of another type is
// left out: its value could not be written into the target field anyway.
std::vector<std::pair<int, int>> commonFields(const WorkArea& x, const WorkArea& y) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < x.fieldCount(); ++i) {
    const int j = y.fieldIndex(x.field(i).name);
    if (j < 0) continue;
    const rt::Type tx = x.field(i).type, ty = y.field(j).type;
    if (tx == ty || (textType(tx) && textType(ty))) pairs.emplace_back(i, j);
  }
  return pairs;
}

enum class Which { kAll, kNumericOrFilled, kFilled, kNumeric };

// Copies the chosen fields of y's record into x's; false when a value
// could not be written (e.g. a number too wide for the target).
bool copyRecord(WorkArea& x, const WorkArea& y, const std::vector<std::pair<int, int>>& pairs,
                Which which) {
  bool all = true;
  for (auto [i, j] : pairs) {
    auto v = y.get(j);
    if (!v.ok()) {
      all = false;
      continue;
    }
    const bool numeric = x.field(i).type == rt::Type::kNum;
    bool take = true;
    switch (which) {
      case Which::kAll:
        break;
      case Which::kNumericOrFilled:
        take = numeric || !v->empty();
        break;
      case Which::kFilled:
        take = !v->empty();
        break;
      case Which::kNumeric:
        take = numeric;
        break;
    }
    if (take && !x.put(i, *v).ok()) all = false;
  }
  return all;
}

// A key or condition text compiled against area n.
std::optional<rt::expr::Expr> compileIn(shell::Session& s, int n, std::string_view text) {
  if (!s.areas().select(n).ok()) return std::nullopt;
  auto e = rt::expr::Expr::compile(text, s.areas());
  if (!e.ok()) return std::nullopt;
  return std::move(*e);
}

// A condition whose type is known to be other than logical is refused
// before the target is emptied.
std::optional<rt::expr::Expr> compileCondition(shell::Session& s, int n, std::string_view text) {
  auto e = compileIn(s, n, text);
  if (e && e->type() != rt::Type::kNil && e->type() != rt::Type::kLogic) return std::nullopt;
  return e;
}

// Holds a condition; an empty text always holds. A failed evaluation or a
// value that is not logical ends the copy (nullopt).
std::optional<bool> holds(const std::optional<rt::expr::Expr>& cond) {
  if (!cond) return true;
  auto v = cond->eval();
  if (!v.ok() || !v->isLogic()) return std::nullopt;
  return v->logic();
}

// The target emptied: ZAP when it is ours alone; a shared table has every
// record deleted under the table lock instead, which ZAP cannot do.
bool emptyTarget(shell::Session& s, int x) {
  if (!s.areas().select(x).ok()) return false;
  WorkArea& a = s.areas().area(x);
  if (a.exclusive()) return a.zap().ok();
  if (!FIL_LOCK(s, kRecordWait)) return false;
  bool ok = true;
  const uint32_t last = a.lastRec();
  for (uint32_t r = 1; r <= last && ok; ++r) ok = a.goTo(r).ok() && a.deleteRecord().ok();
  ok = a.unlock().ok() && ok;
  (void)a.goTop();
  return ok;
}

// The progress window of the updating routines.
class Progress {
 public:
  Progress(shell::Session& s, const std::string& alias, uint32_t total, bool restore)
      : s_(s),
        restore_(restore),
        saved_(frame(s, alias, restore)),
        bar_(s.term(), 12, 25, 31, total, rt::kMediumShade) {
    bar_.show(0);
  }
  ~Progress() {
    if (restore_) s_.term().screen().restore(saved_);
  }
  void show(uint32_t done) { bar_.show(done); }

 private:
  static rt::term::Region frame(shell::Session& s, const std::string& alias, bool restore) {
    auto& scr = s.term().screen();
    rt::term::Region saved;
    if (restore) saved = scr.save(11, 22, 14, 58);
    const auto attr = s.term().colors().standard;
    scr.box(11, 22, 14, 58, rt::term::kBoxDouble, attr);
    scr.fill(12, 23, 13, 57, ' ', attr);
    const std::string title = " Odtwarzanie zbioru " + alias + ".DBF ";
    const int pad = std::max(0, (35 - static_cast<int>(title.size())) / 2);
    const std::string line(static_cast<size_t>(pad), rt::kLineDouble);
    scr.put(11, 23, (line + title + line).substr(0, 35), attr);
    return saved;
  }

  shell::Session& s_;
  bool restore_;
  rt::term::Region saved_;
  shell::ProgressBar bar_;
};

// The end of every updating routine: the target's last record written
// under a lock, so that a station reading it sees it whole.
bool finalCommit(shell::Session& s, int x) {
  if (!s.areas().select(x).ok()) return false;
  WorkArea& a = s.areas().area(x);
  if (a.eof()) return true;
  if (!REC_LOCK(s, kFinalCommitWait)) return false;
  rt::Status st = a.commit();
  const rt::Status freed = a.unlock();
  return st.ok() && freed.ok();
}

bool update(shell::Session& s, int x, int y, std::string_view key_text, bool clear_screen) {
  if (!validAreas(s, x, y)) return false;
  KeepSelection keep(s);
  WorkArea& tx = s.areas().area(x);
  WorkArea& sy = s.areas().area(y);
  auto key = compileIn(s, y, key_text);
  if (!key) return false;
  if (clear_screen) s.term().screen().clearAll(s.term().colors().standard);
  Progress progress(s, tx.alias(), sy.lastRec(), !clear_screen);
  const auto pairs = commonFields(tx, sy);
  bool all = true;
  uint32_t done = 0;
  (void)sy.goTop();
  while (!sy.eof()) {
    auto k = key->eval();
    if (!k.ok()) return false;
    (void)s.areas().select(x);
    if (!tx.seek(*k).ok()) return false;  // no order to seek in, or a key of another type
    const bool fresh = !tx.found();
    if (fresh ? ADD_REC(s, kRecordWait) : REC_LOCK(s, kRecordWait)) {
      Which which = Which::kNumericOrFilled;
      if (clear_screen) which = fresh ? Which::kFilled : Which::kNumeric;
      if (!copyRecord(tx, sy, pairs, which)) all = false;
      if (!tx.unlock().ok()) all = false;
    } else {
      all = false;
    }
    if (!sy.skip(1).ok()) return false;
    progress.show(++done);
  }
  return finalCommit(s, x) && all;
}

// Appends the current record of y to x (retrying the append) and unlocks.
bool appendCopy(shell::Session& s, int x, WorkArea& tx, const WorkArea& sy,
                const std::vector<std::pair<int, int>>& pairs) {
  (void)s.areas().select(x);
  if (!ADD_REC(s, kRecordWait)) return false;
  const bool copied = copyRecord(tx, sy, pairs, Which::kAll);
  return tx.unlock().ok() && copied;
}

// Reads y from the record `seek` finds (from the top for NIL) while
// `while_text` holds, appending to x those for which `for_text` holds.
bool appendRange(shell::Session& s, int x, int y, const rt::Value& seek,
                 std::string_view while_text, std::string_view for_text, bool empty_first) {
  if (!validAreas(s, x, y)) return false;
  KeepSelection keep(s);
  WorkArea& tx = s.areas().area(x);
  WorkArea& sy = s.areas().area(y);
  std::optional<rt::expr::Expr> while_cond, for_cond;
  if (!rt::trimAll(while_text).empty() && !(while_cond = compileCondition(s, y, while_text)))
    return false;
  if (!rt::trimAll(for_text).empty() && !(for_cond = compileCondition(s, y, for_text)))
    return false;
  if (empty_first && !emptyTarget(s, x)) return false;
  const auto pairs = commonFields(tx, sy);
  if (!(seek.isNil() ? sy.goTop() : sy.seek(seek)).ok()) return false;
  bool all = true;
  while (!sy.eof()) {
    auto go_on = holds(while_cond);
    if (!go_on) return false;
    if (!*go_on) break;
    auto take = holds(for_cond);
    if (!take) return false;
    if (*take && !appendCopy(s, x, tx, sy, pairs)) all = false;
    if (!sy.skip(1).ok()) return false;
  }
  return all;
}

}  // namespace

bool UPDATE_X_FROM_Y(shell::Session& s, int x, int y, std::string_view key) {
  return update(s, x, y, key, false);
}

bool UPDATE0_X_FROM_Y(shell::Session& s, int x, int y, std::string_view key) {
  return update(s, x, y, key, true);
}

bool ZAMIEN_X_FROM_Y(shell::Session& s, int x, int y) {
  if (!validAreas(s, x, y)) return false;
  KeepSelection keep(s);
  WorkArea& tx = s.areas().area(x);
  WorkArea& sy = s.areas().area(y);
  const bool shown = s.areas().showDeleted();
  s.areas().setShowDeleted(true);
  const int order = tx.order();
  (void)tx.setOrder(0);
  Progress progress(s, tx.alias(), sy.lastRec(), true);
  const auto pairs = commonFields(tx, sy);
  bool all = true;
  uint32_t done = 0;
  (void)s.areas().select(x);
  (void)tx.goTop();
  uint32_t last = tx.eof() ? 0 : tx.recno();
  (void)sy.goTop();
  while (all && !sy.eof()) {
    if (!sy.deleted()) {
      (void)s.areas().select(x);
      (void)tx.skip(1);
      if (tx.eof() ? ADD_REC(s, kRecordWait) : REC_LOCK(s, kRecordWait)) {
        if (tx.deleted() && !tx.recall().ok()) all = false;
        if (!copyRecord(tx, sy, pairs, Which::kAll)) all = false;
        last = tx.recno();
        if (!tx.unlock().ok()) all = false;
      } else {
        // The target cannot move past a record it could not write without
        // leaving the old contents in the middle of the new ones.
        all = false;
      }
    }
    if (!sy.skip(1).ok()) all = false;
    progress.show(++done);
  }
  (void)s.areas().select(x);
  const uint32_t end = tx.lastRec();
  for (uint32_t r = last + 1; all && r <= end; ++r) {
    if (!tx.goTo(r).ok() || tx.deleted()) continue;
    if (!REC_LOCK(s, kRecordWait)) {
      all = false;
      continue;
    }
    const rt::Status gone = tx.deleteRecord();
    const rt::Status freed = tx.unlock();
    if (!gone.ok() || !freed.ok()) all = false;
  }
  if (last > 0) (void)tx.goTo(last);
  if (!finalCommit(s, x)) all = false;
  (void)tx.setOrder(order);
  s.areas().setShowDeleted(shown);
  return all;
}

bool u_APPEND_X_FROM_Y(shell::Session& s, int x, int y, std::string_view cond, bool keep) {
  return appendRange(s, x, y, rt::Value(), "", cond, !keep);
}

bool APPEND_X_FROM_Y(shell::Session& s, int x, int y, const rt::Value& seek, std::string_view cond,
                     bool keep) {
  return appendRange(s, x, y, seek, cond, "", !keep);
}

bool APP_X_FROM_Y(shell::Session& s, int x, int y, const rt::Value& seek,
                  std::string_view while_cond, std::string_view for_cond) {
  return appendRange(s, x, y, seek, while_cond, for_cond, true);
}

}  // namespace store
