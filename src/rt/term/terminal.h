// Terminal: the screen model plus the keyboard, behind one interface with
// two backends (ncurses for people, headless for tests). It owns the
// colour state (SETCOLOR), the input settings every form and menu reads
// (confirm, insert, wrap), the type-ahead buffer the program fills
// (KEYBOARD), the hot keys that run from any key wait (Alt+K calculator),
// and the field being edited, so that a hot key can read and write it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/term/color.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"

namespace rt::term {

// The run-time switches the classic SET commands held; the defaults are
// the system's own (confirm, insert and menu wrap on).
struct InputSettings {
  bool confirm = true;   // a field is left only by Enter or a cursor key
  bool insert = true;    // fields start in insert mode; Ins toggles it for all
  bool wrap = true;      // menu highlight wraps from last to first
  bool bell = false;     // beep when a field fills up
  int message_row = -1;  // where menu messages go (-1: none)
  bool message_center = false;
};

// The field a form is editing, as a hot key routine sees it.
class ActiveField {
 public:
  virtual ~ActiveField() = default;
  virtual Type type() const = 0;
  // The value as typed so far (parsed from the edit buffer).
  virtual Value value() const = 0;
  // Puts a value into the field as if typed; the form shows it at once.
  virtual void setValue(const Value& v) = 0;
};

class Terminal {
 public:
  using HotKey = std::function<void()>;

  virtual ~Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  const Colors& colors() const { return colors_; }
  void setColors(const Colors& c) { colors_ = c; }
  // SETCOLOR(text): a bad string is reported and changes nothing.
  Status setColor(std::string_view text);
  // Text in the standard colour; returns the column after it.
  int say(int row, int col, std::string_view text) {
    return screen_.put(row, col, text, colors_.standard);
  }
  int say(int row, int col, std::string_view text, Attr a) {
    return screen_.put(row, col, text, a);
  }

  InputSettings& settings() { return settings_; }

  // Shows what changed since the last refresh. Every key wait refreshes
  // first, so a screen need not call it before reading a key.
  void refresh();
  void bell() { ring(); }

  // INKEY(): the next key without waiting, 0 when there is none.
  int inkey() { return waitKey(0); }
  // INKEY(n): waits up to n seconds; 0 (or less) waits for ever. Returns 0
  // on time-out. Hot keys run inside the wait and do not end it.
  int inkey(double seconds) { return waitKey(seconds > 0 ? seconds : -1); }
  // A pause that a key ends (and consumes): the key, or 0 after the time.
  int pause(double seconds) { return inkey(seconds); }
  int lastKey() const { return last_key_; }
  void setLastKey(int k) { last_key_ = k; }
  // NEXTKEY(): the key a wait would return now, left in the buffer.
  int nextKey();

  // KEYBOARD: replaces the type-ahead with these keys.
  void keyboard(const std::vector<int>& keys);
  // Adds keys after those already waiting.
  void stuffKeys(const std::vector<int>& keys);
  // CLEAR TYPEAHEAD: drops what the program placed and what was typed.
  void clearKeys();

  // SET KEY: the routine runs when the key arrives in any key wait; an
  // empty function removes it. While it runs, its own key is an ordinary key.
  void setHotKey(int code, HotKey fn);
  bool hasHotKey(int code) const { return hot_keys_.count(code) != 0; }

  // The field being edited (set by forms while they read), or null.
  ActiveField* activeField() const { return active_field_; }
  void setActiveField(ActiveField* f) { active_field_ = f; }

  // Seconds on this terminal's clock (a test's clock in the headless one).
  double now() const { return clock(); }

 protected:
  explicit Terminal(int rows = Screen::kRows, int cols = Screen::kCols) : screen_(rows, cols) {}

  // Draws the screen; `full` after a resize or a lost display.
  virtual void draw(const Screen& s, bool full) = 0;
  // Waits up to `seconds` for a key from the device (0 polls, <0 waits for
  // ever); 0 when none came.
  virtual int readKey(double seconds) = 0;
  virtual void ring() = 0;
  virtual double clock() const = 0;
  // Asks for a full redraw at the next refresh.
  void invalidate() { full_redraw_ = true; }

 private:
  int waitKey(double limit);

  Screen screen_;
  Colors colors_;
  InputSettings settings_;
  std::deque<int> typeahead_;
  std::map<int, HotKey> hot_keys_;
  std::set<int> running_hot_keys_;
  ActiveField* active_field_ = nullptr;
  int last_key_ = 0;
  uint64_t drawn_version_ = ~uint64_t{0};
  bool full_redraw_ = true;
};

}  // namespace rt::term
