// The parts every register screen is built from: the table of its keys
// (what a key does, the right it needs, when it applies, or the routine it
// calls by name) and the loop that draws the browser with its frame, reads
// a key and hands it on. A screen states its keys once instead of testing
// them in a chain, and a routine not built yet is said by its name.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/ui/browse.h"

namespace shell {

class Session;

class KeyTable {
 public:
  using Action = std::function<void()>;

  // `holds(n)`: whether the operator holds right n (the screen's own
  // test); without it every right is held.
  explicit KeyTable(std::function<bool(int)> holds = {}) : holds_(std::move(holds)) {}

  KeyTable& on(int key, Action a) { return on({key}, std::move(a)); }
  KeyTable& on(std::initializer_list<int> keys, Action a);
  // A routine of its own part of the program, reached by name.
  KeyTable& routine(int key, std::string name, std::vector<rt::Value> args = {});
  // The keys just given need right n.
  KeyTable& right(int n);
  // The keys just given apply only while `cond` holds.
  KeyTable& when(std::function<bool()> cond);
  // Runs after every routine called by name (the screen reads its rows
  // again: the routine may have changed them, or the colours).
  KeyTable& afterRoutine(Action a) {
    after_routine_ = std::move(a);
    return *this;
  }

  bool has(int key) const;
  // The key's entry, when the table has it: a key whose right or condition
  // fails is taken and does nothing, as on every screen of the system.
  bool run(Session& s, int key);

 private:
  struct Entry {
    int key = 0;
    Action action;
    std::string routine;
    std::vector<rt::Value> args;
    int right = 0;
    std::function<bool()> when;
  };
  std::function<bool(int)> holds_;
  Action after_routine_;
  std::vector<Entry> entries_;
  size_t group_ = 0;  // the first entry the modifiers apply to
};

// The loop of a register screen: the browser drawn (with its frame), a key
// read, offered to `typed` (an incremental search, a scanner), then to the
// key table, then to the browser's moves. `before_key` runs before each
// key is handled (the screen's area selected again). Esc ends it (unless
// the table has Esc: then its entry calls leave() when it is time), or an
// action that calls leave(); a browser whose source fails ends it with
// the reason.
class RegisterLoop {
 public:
  RegisterLoop(Session& s, rt::ui::Browser& br, KeyTable& keys) : s_(s), br_(br), keys_(keys) {}
  std::function<bool(int key)> typed;
  std::function<void(int key)> before_key;
  // Keys that end the loop as Esc does (after their own entry, if any).
  std::vector<int> exits;

  void leave() { leave_ = true; }
  // The key that ended the loop, or the failure of the browser's source.
  rt::Result<int> run();

 private:
  Session& s_;
  rt::ui::Browser& br_;
  KeyTable& keys_;
  bool leave_ = false;
};

}  // namespace shell
