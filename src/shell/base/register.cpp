/*
 * Keeps a screen's key entries in the order they were given and runs the loop that feeds keys to
 * them. A key read by RegisterLoop::run() passes through before_key, typed, the key table, the
 * exit tests and at last the browser, and each stage may stop it from going further.
 * KeyTable::run() reports whether the table took the key, and an action ends the loop by setting
 * leave_ rather than by a return value.
 */
#include "shell/base/register.h"

#include <algorithm>

#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "shell/base/byname.h"
#include "shell/base/session.h"

namespace shell {

KeyTable& KeyTable::on(std::initializer_list<int> keys, Action a) {
  // Marks where this call's entries begin, so that a right() or when() chained after it changes
  // all of these keys and none given earlier.
  group_ = entries_.size();
  for (int k : keys) {
    Entry e;
    e.key = k;
    e.action = a;
    entries_.push_back(std::move(e));
  }
  return *this;
}

KeyTable& KeyTable::routine(int key, std::string name, std::vector<rt::Value> args) {
  group_ = entries_.size();
  Entry e;
  e.key = key;
  e.routine = std::move(name);
  e.args = std::move(args);
  entries_.push_back(std::move(e));
  return *this;
}

KeyTable& KeyTable::right(int n) {
  for (size_t i = group_; i < entries_.size(); ++i) entries_[i].right = n;
  return *this;
}

KeyTable& KeyTable::when(std::function<bool()> cond) {
  for (size_t i = group_; i < entries_.size(); ++i) entries_[i].when = cond;
  return *this;
}

bool KeyTable::has(int key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [key](const Entry& e) { return e.key == key; });
}

bool KeyTable::run(Session& s, int key) {
  // The first entry whose condition holds: one key may mean two things.
  const Entry* hit = nullptr;
  bool seen = false;
  for (const Entry& e : entries_) {
    if (e.key != key) continue;
    seen = true;
    if (e.when && !e.when()) continue;
    hit = &e;
    break;
  }
  // When the key has entries but no condition holds, the answer is still true, so the key does not
  // fall through to the browser.
  if (!hit) return seen;
  // Only the chosen entry's right counts: a refusal does not go on to a later entry for the same
  // key. Right 0 means that none is needed.
  if (hit->right && holds_ && !holds_(hit->right)) return true;
  if (hit->action) {
    hit->action();
  } else {
    (void)callByName(s, hit->routine, hit->args);
    if (after_routine_) after_routine_();
  }
  return true;
}

rt::Result<int> RegisterLoop::run() {
  rt::term::Terminal& t = s_.term();
  // Cleared on entry, so a loop ended by leave() can be run again.
  leave_ = false;
  for (;;) {
    br_.draw(t.screen());
    const int key = t.inkey(0);
    if (before_key) before_key(key);
    // A key taken here skips the table, the exits and the Esc test alike.
    if (typed && typed(key)) continue;
    // The table runs before the exits are looked at, so an exit key still does the work of its own
    // entry before the loop ends.
    const bool mine = keys_.run(s_, key);
    const bool exit = std::find(exits.begin(), exits.end(), key) != exits.end();
    if (leave_ || exit) return key;
    if (mine) continue;
    // Esc leaves unless the table gave it a meaning of its own.
    if (key == rt::term::K_ESC) return key;
    auto moved = br_.handleKey(key);
    if (!moved.ok()) return moved.status();
  }
}

}  // namespace shell
