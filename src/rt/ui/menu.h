// Light-bar menus (@ … PROMPT … MESSAGE, MENU TO) and pick lists over a
// list of texts (ACHOICE) with a key handler that can accept, abort, go on
// or ask for a redraw.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/term/terminal.h"

namespace rt::ui {

class Menu {
 public:
  explicit Menu(term::Terminal& t);

  // A prompt at a place, with the message shown on the terminal's message
  // row while it is highlighted. A disabled prompt shows as blanks of its
  // width, keeps its number, and can be neither reached nor chosen.
  Menu& prompt(int row, int col, std::string text, std::string message = {}, bool enabled = true);
  void setColors(const term::Colors& c) { colors_ = c; }

  // MENU TO: the number chosen (1-based), 0 for Esc. Starts on `initial`
  // (or the first enabled prompt). Enter chooses; the first letter of a
  // prompt chooses it at once; cursor keys move (wrapping when the
  // terminal's wrap setting is on); Home/End go to the ends.
  int run(int initial = 1);
  int lastKey() const { return last_key_; }
  size_t size() const { return items_.size(); }

 private:
  struct Item {
    int row, col;
    std::string text, message;
    bool enabled;
  };
  void drawItem(size_t i, bool lit);
  int step(int from, int dir) const;

  term::Terminal& term_;
  term::Colors colors_;
  std::vector<Item> items_;
  int last_key_ = 0;
};

// What a pick list's key handler answers.
enum class PickAction {
  kAbort,     // leave, returning 0
  kSelect,    // leave, returning the current item
  kContinue,  // go on
  kGoto,      // treat the key as a first letter: go to the next item starting with it
  kRedraw,    // the handler changed the items: draw them again and go on
};

// Why the handler is called.
enum class PickMode {
  kIdle,       // nothing pending (after a movement)
  kHitTop,     // tried to move above the first item
  kHitBottom,  // tried to move below the last item
  kException,  // a key the list does not handle
  kNoItem,     // no item can be chosen
};

class PickList {
 public:
  using Handler = std::function<PickAction(PickMode mode, int current, int row_in_window)>;

  PickList(term::Terminal& t, int top, int left, int bottom, int right);

  // The texts shown; each is cut or padded to the window's width.
  void setItems(std::vector<std::string> items);
  // Items that cannot be chosen are shown in the unselected colour.
  void setSelectable(std::vector<bool> selectable);
  std::vector<std::string>& items() { return items_; }
  void setHandler(Handler h) { handler_ = std::move(h); }
  void setColors(const term::Colors& c) { colors_ = c; }

  // ACHOICE: the number chosen (1-based) or 0. Without a handler Enter
  // chooses, Esc (and Left/Right) give 0, letters go to the next item
  // starting with them; with one, keys the list does not handle go to the
  // handler. Starts on `initial` with that item on window row `row`.
  int run(int initial = 1, int row = 0);
  int current() const { return cur_ + 1; }
  int lastKey() const { return last_key_; }

 private:
  bool selectable(int i) const;
  void draw();
  void moveTo(int i);
  int height() const { return bottom_ - top_ + 1; }
  void gotoLetter(int key);

  term::Terminal& term_;
  int top_, left_, bottom_, right_;
  term::Colors colors_;
  std::vector<std::string> items_;
  std::vector<bool> selectable_;
  Handler handler_;
  int cur_ = 0;
  int first_ = 0;  // item on the window's top row
  int last_key_ = 0;
};

}  // namespace rt::ui
