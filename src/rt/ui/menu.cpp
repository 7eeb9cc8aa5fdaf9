/*
 * Runs two keyboard choosers on a terminal: a light-bar menu of prompts placed freely on the
 * screen, and a scrolling pick list in a window. Both loops paint the highlight, wait for a key,
 * then move a 0-based index or set a result, where -1 means go on, 0 means left without a choice
 * and a positive number is the 1-based item. Both hide the cursor for the run and then put back
 * its former state. First-letter searches begin after the current item and go round. When a pick
 * list has a handler, its answers alone end the list.
 */
#include "rt/ui/menu.h"

#include <algorithm>

#include "rt/core/xtext.h"
#include "rt/text/picture.h"

namespace rt::ui {

using namespace rt::term;

namespace {

// Key codes outside 1 to 255 give 0; the callers search only for results above the blank, so such
// keys match no item.
unsigned char upperKey(int k) {
  return k > 0 && k < 256 ? upperPicture(static_cast<unsigned char>(k)) : 0;
}

// The letter that chooses a prompt: its first non-blank character.
unsigned char hotLetter(std::string_view text) {
  for (char c : text)
    if (c != ' ') return upperPicture(static_cast<unsigned char>(c));
  return 0;
}

}  // namespace

// Takes the terminal's colours as they are now; a later change there reaches the menu only through
// setColors().
Menu::Menu(Terminal& t) : term_(t), colors_(t.colors()) {}

// Draws the prompt unlit at once, so the menu is on the screen before run() is called.
Menu& Menu::prompt(int row, int col, std::string text, std::string message, bool enabled) {
  items_.push_back(Item{row, col, std::move(text), std::move(message), enabled});
  drawItem(items_.size() - 1, false);
  return *this;
}

void Menu::drawItem(size_t i, bool lit) {
  const Item& it = items_[i];
  const std::string shown = it.enabled ? it.text : std::string(it.text.size(), ' ');
  term_.screen().put(it.row, it.col, shown, lit ? colors_.enhanced : colors_.standard);
  if (lit) {
    const InputSettings& s = term_.settings();
    if (s.message_row >= 0) {
      Screen& scr = term_.screen();
      // The whole row is cleared first, or a short message would leave the tail of a longer one.
      // Centring six letters in 80 columns starts at 37; a message wider than the row starts at 0.
      scr.clear(s.message_row, 0, s.message_row, scr.cols() - 1, colors_.standard);
      int col = s.message_center
                    ? std::max(0, (scr.cols() - static_cast<int>(it.message.size())) / 2)
                    : 0;
      scr.put(s.message_row, col, it.message, colors_.standard);
    }
  }
}

// The next enabled prompt from `from` in direction dir, wrapping when the
// setting allows; -1 when there is none that way.
int Menu::step(int from, int dir) const {
  const int n = static_cast<int>(items_.size());
  int i = from;
  // At most n steps, so a menu with nothing enabled ends with -1 instead of going round for ever.
  // With wrap on, the n-th step is back at `from`, so a sole enabled prompt is its own neighbour.
  for (int tries = 0; tries < n; ++tries) {
    i += dir;
    if (i < 0 || i >= n) {
      if (!term_.settings().wrap) return -1;
      // n is added because % keeps the minus sign: among four prompts -1 becomes 3, and 4 becomes
      // 0.
      i = (i + n) % n;
    }
    if (items_[static_cast<size_t>(i)].enabled) return i;
  }
  return -1;
}

int Menu::run(int initial) {
  const int n = static_cast<int>(items_.size());
  last_key_ = 0;
  if (n == 0) return 0;
  int cur = std::clamp(initial, 1, n) - 1;
  if (!items_[static_cast<size_t>(cur)].enabled) {
    // Looks forward, then back, since without wrap the enabled prompts may all lie before the
    // start. If none is enabled cur stays -1, and only Esc ends the loop.
    int next = step(cur, 1);
    if (next < 0) next = step(cur, -1);
    cur = next;
  }
  for (size_t i = 0; i < items_.size(); ++i) drawItem(i, false);
  Screen& s = term_.screen();
  const bool cursor_was = s.cursorVisible();
  s.setCursorVisible(false);
  int result = -1;
  while (result < 0) {
    if (cur >= 0) drawItem(static_cast<size_t>(cur), true);
    const int k = term_.inkey(0);
    last_key_ = k;
    if (cur >= 0) drawItem(static_cast<size_t>(cur), false);
    switch (k) {
      case K_ESC:
        result = 0;
        break;
      case K_ENTER:
        if (cur >= 0) result = cur + 1;
        break;
      case K_UP:
      case K_LEFT:
        if (cur >= 0)
          if (int j = step(cur, -1); j >= 0) cur = j;
        break;
      case K_DOWN:
      case K_RIGHT:
        if (cur >= 0)
          if (int j = step(cur, 1); j >= 0) cur = j;
        break;
      case K_HOME:
      case K_PGUP:
      case K_CTRL_PGUP:
        if (cur >= 0)
          for (int i = 0; i < n; ++i)
            if (items_[static_cast<size_t>(i)].enabled) {
              cur = i;
              break;
            }
        break;
      case K_END:
      case K_PGDN:
      case K_CTRL_PGDN:
        if (cur >= 0)
          for (int i = n - 1; i >= 0; --i)
            if (items_[static_cast<size_t>(i)].enabled) {
              cur = i;
              break;
            }
        break;
      default:
        if (unsigned char u = upperKey(k); u > ' ') {
          // From prompt 1 of 4 the order is 2, 3, 4, 1, so the current prompt is tried last; with
          // cur at -1 it starts at the first.
          for (int j = 0; j < n; ++j) {
            int i = (cur + 1 + j) % n;
            const Item& it = items_[static_cast<size_t>(i)];
            if (it.enabled && hotLetter(it.text) == u) {
              cur = i;
              result = i + 1;
              break;
            }
          }
        }
        break;
    }
  }
  // The loop took the light off after the last key, so the chosen prompt is lit again to stay
  // visible; after Esc none is lit.
  if (result > 0) drawItem(static_cast<size_t>(result - 1), true);
  s.setCursorVisible(cursor_was);
  return result;
}

// A bottom above the top, or a right edge before the left, is pulled back, so the window has at
// least one row and one column.
PickList::PickList(Terminal& t, int top, int left, int bottom, int right)
    : term_(t),
      top_(top),
      left_(left),
      bottom_(std::max(bottom, top)),
      right_(std::max(right, left)),
      colors_(t.colors()) {}

void PickList::setItems(std::vector<std::string> items) {
  items_ = std::move(items);
  cur_ = std::clamp(cur_, 0, std::max(0, static_cast<int>(items_.size()) - 1));
}

void PickList::setSelectable(std::vector<bool> selectable) { selectable_ = std::move(selectable); }

// Items beyond the end of selectable_ count as selectable, so an empty vector allows them all.
// Flags go by index and do not follow items erased through items().
bool PickList::selectable(int i) const {
  return i >= 0 && i < static_cast<int>(items_.size()) &&
         (static_cast<size_t>(i) >= selectable_.size() || selectable_[static_cast<size_t>(i)]);
}

void PickList::draw() {
  Screen& s = term_.screen();
  const size_t w = static_cast<size_t>(right_ - left_ + 1);
  for (int r = 0; r < height(); ++r) {
    const int i = first_ + r;
    if (i >= static_cast<int>(items_.size())) {
      s.clear(top_ + r, left_, top_ + r, right_, colors_.standard);
      continue;
    }
    Attr a = i == cur_ ? colors_.enhanced : selectable(i) ? colors_.standard : colors_.unselected;
    s.put(top_ + r, left_, padRight(items_[static_cast<size_t>(i)], w), a);
  }
}

// Scrolls no further than needed: with three rows showing items 0 to 2, going to 3 sets first_ to
// 3 - 3 + 1 = 1.
void PickList::moveTo(int i) {
  const int n = static_cast<int>(items_.size());
  if (n == 0) return;
  cur_ = std::clamp(i, 0, n - 1);
  if (cur_ < first_) first_ = cur_;
  if (cur_ >= first_ + height()) first_ = cur_ - height() + 1;
}

void PickList::gotoLetter(int key) {
  const unsigned char u = upperKey(key);
  if (u <= ' ') return;
  const int n = static_cast<int>(items_.size());
  for (int j = 1; j <= n; ++j) {
    int i = (cur_ + j) % n;
    if (selectable(i) && hotLetter(items_[static_cast<size_t>(i)]) == u) {
      moveTo(i);
      return;
    }
  }
}

int PickList::run(int initial, int row) {
  last_key_ = 0;
  const int n = static_cast<int>(items_.size());
  cur_ = std::clamp(initial - 1, 0, std::max(n - 1, 0));
  // Starting on item 5 with row 2 gives first_ = 4 - 2 = 2; item 1 cannot stand on row 2, so the
  // window starts at 0.
  first_ = std::max(0, cur_ - std::clamp(row, 0, height() - 1));
  moveTo(cur_);
  Screen& s = term_.screen();
  const bool cursor_was = s.cursorVisible();
  s.setCursorVisible(false);
  int result = -1;
  PickMode mode = PickMode::kIdle;
  auto any_selectable = [&] {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      if (selectable(i)) return true;
    return false;
  };
  auto ask = [&](PickMode m) {
    PickAction a = handler_(m, cur_ + 1, cur_ - first_);
    switch (a) {
      case PickAction::kAbort:
        result = 0;
        break;
      case PickAction::kSelect:
        // Selecting an item that cannot be chosen leaves result at -1, so the list goes on.
        result = selectable(cur_) ? cur_ + 1 : -1;
        break;
      case PickAction::kGoto:
        gotoLetter(last_key_);
        break;
      case PickAction::kRedraw:
        // Pulls the position back into a list the handler has shortened; the loop then draws it.
        moveTo(cur_);
        break;
      case PickAction::kContinue:
        break;
    }
  };
  draw();
  if (handler_)
    ask(any_selectable() ? PickMode::kIdle : PickMode::kNoItem);
  else if (!any_selectable())
    result = 0;
  while (result < 0) {
    draw();
    const int k = term_.inkey(0);
    last_key_ = k;
    // Counted anew for each key, because the handler may have added or removed items.
    const int count = static_cast<int>(items_.size());
    mode = PickMode::kIdle;
    bool handled = true;
    switch (k) {
      case K_UP:
        if (cur_ == 0)
          mode = PickMode::kHitTop;
        else
          moveTo(cur_ - 1);
        break;
      case K_DOWN:
        if (cur_ >= count - 1)
          mode = PickMode::kHitBottom;
        else
          moveTo(cur_ + 1);
        break;
      case K_PGUP:
        if (cur_ == 0)
          mode = PickMode::kHitTop;
        else {
          first_ = std::max(0, first_ - height());
          moveTo(std::max(0, cur_ - height()));
        }
        break;
      case K_PGDN:
        if (cur_ >= count - 1)
          mode = PickMode::kHitBottom;
        else {
          // Window and highlight both move a page, keeping the row: with 6 items in 3 rows, PgDn
          // from item 1 puts item 4 on top and lights it. Near the end the window stops at the
          // last full page while the highlight goes on to the last item.
          first_ = std::min(std::max(0, count - height()), first_ + height());
          moveTo(std::min(count - 1, cur_ + height()));
        }
        break;
      case K_CTRL_PGUP:
        moveTo(0);
        break;
      case K_CTRL_PGDN:
        moveTo(count - 1);
        break;
      case K_HOME:
        moveTo(first_);
        break;
      case K_END:
        moveTo(std::min(count - 1, first_ + height() - 1));
        break;
      default:
        handled = false;
        break;
    }
    if (handled) {
      if (handler_) ask(mode);
      continue;
    }
    if (handler_) {
      ask(PickMode::kException);
      continue;
    }
    if (k == K_ENTER) {
      if (selectable(cur_)) result = cur_ + 1;
    } else if (k == K_ESC || k == K_LEFT || k == K_RIGHT) {
      result = 0;
    } else {
      gotoLetter(k);
    }
  }
  draw();
  s.setCursorVisible(cursor_was);
  return result;
}

}  // namespace rt::ui
