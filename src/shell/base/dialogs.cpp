/*
 * Draws the shared message and yes/no windows and the menu frame, builds month and centred text,
 * and registers these and other shell routines for calls by name. Both kinds of window take their
 * geometry from placeWindow and their picture from drawWindow, then put back what they covered,
 * except the standing message, which stays. Remembered carries the cursor and colours across a
 * window, while a saved screen region carries the cells. The region has to be saved before drawing
 * and restored after the wait. registerDialogs turns loosely typed arguments into the typed calls.
 */
#include "shell/base/dialogs.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/term/screen.h"
#include "shell/base/hooks.h"
#include "shell/base/kalk.h"
#include "shell/base/medit.h"
#include "shell/base/norton.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "shell/base/ustaw_czas.h"

namespace shell {

using rt::term::Attr;
using rt::term::attrOr;
using rt::term::Screen;

namespace {

// What a dialog changes and puts back: cursor, its visibility and colours.
struct Remembered {
  // The state is copied here, so the object must be built before anything is drawn. No destructor
  // restores it: a path that returns without calling restore() leaves the changes in place.
  explicit Remembered(rt::term::Terminal& t)
      : t_(t),
        row_(t.screen().cursorRow()),
        col_(t.screen().cursorCol()),
        visible_(t.screen().cursorVisible()),
        colors_(t.colors()) {}
  void restore() {
    t_.setColors(colors_);
    t_.screen().setCursor(row_, col_);
    t_.screen().setCursorVisible(visible_);
  }

 private:
  rt::term::Terminal& t_;
  int row_, col_;
  bool visible_;
  rt::term::Colors colors_;
};

// Where a window stands and the lines of its text. A text that fits keeps
// the fixed place; a longer one widens the window up to the screen and then
// wraps at blanks, so that no reason added to a message is lost.
struct WindowPlace {
  int top = kOknoTop, left = kOknoLeft, bottom = kOknoBottom, right = kOknoRight;
  int first_row = kOknoTextRow;
  // These are views, not copies: the text given to placeWindow must outlive this object.
  std::vector<std::string_view> lines;
  // The area saved under the window: the yes/no answer box reaches one row below it.
  int saveBottom() const { return std::min(bottom + 1, Screen::kRows - 1); }
};

// A text of up to 41 bytes takes the fixed place. For 57 bytes on one line the inside is 59 wide,
// so left is (80 - 59 - 2) / 2 = 9 and right is 69.
WindowPlace placeWindow(std::string_view text) {
  constexpr size_t kWidth = kOknoRight - kOknoLeft - 1;
  // One blank on each side inside the frame, the frame on columns 0 and 79.
  constexpr size_t kWidest = Screen::kCols - 4;
  WindowPlace w;
  if (text.size() <= kWidth) {
    w.lines = {text};
    return w;
  }
  w.lines = rt::wrapWords(text, kWidest);
  size_t longest = 0;
  for (std::string_view l : w.lines) longest = std::max(longest, l.size());
  // The longest line decides the width, and the inside never gets narrower than that of the fixed
  // window.
  const int inner = static_cast<int>(std::max(longest + 2, kWidth));
  w.left = (Screen::kCols - inner - 2) / 2;
  w.right = w.left + inner + 1;
  const int n = static_cast<int>(w.lines.size());
  // Integer division moves the text up one row for each two lines beyond the first: one or two
  // lines start on row 17, three on row 16. Row 2 is the limit because the top frame lies two rows
  // higher.
  w.first_row = std::max(kOknoTextRow - (n - 1) / 2, 2);
  w.top = w.first_row - 2;
  // The limit leaves a row free below the frame for the answer box of OKNO. Two lines starting on
  // row 17 give 17 + 2 + 1 = 20.
  w.bottom = std::min(w.first_row + n + 1, Screen::kRows - 2);
  return w;
}

// The framed window with its text centred on its rows.
void drawWindow(Screen& sc, const WindowPlace& w, Attr frame, Attr text_attr) {
  const int width = w.right - w.left - 1;
  sc.clear(w.top, w.left, w.bottom, w.right, frame);
  sc.box(w.top, w.left, w.bottom, w.right, rt::term::kBoxDouble, frame);
  int row = w.first_row;
  for (std::string_view line : w.lines) {
    // Lines that would run into the bottom frame are not drawn. This can happen only when the
    // screen height held the bottom back.
    if (row >= w.bottom) break;
    const std::string_view shown = line.substr(0, std::min<size_t>(line.size(), width));
    // ABC in the fixed window starts at (41 - 3) / 2 + 30 + 1 = 50. An odd blank goes to the
    // right.
    const int col = (width - static_cast<int>(shown.size())) / 2 + w.left + 1;
    sc.put(row++, col, shown, text_attr);
  }
}

bool messageWindow(Session& s, std::string_view text, bool wait, double seconds) {
  auto& t = s.term();
  Remembered kept(t);
  const WindowPlace w = placeWindow(text);
  rt::term::Region saved;
  if (wait) saved = t.screen().save(w.top, w.left, w.saveBottom(), w.right);
  Attr frame = attrOr("0/7"), text_attr = attrOr("W+/N");
  // The standing form passes 0 seconds, so wait has to be tested too, or its window would turn red
  // with yellow text.
  if (wait && seconds != 1) {
    frame = attrOr("W+/R");
    text_attr = attrOr(seconds == 0 ? "RG+/N" : "R+/N");
  }
  drawWindow(t.screen(), w, frame, text_attr);
  // A standing window announces long work: it must reach the terminal
  // before the work starts, not at the next key wait.
  if (!wait) t.refresh();
  if (wait) {
    // A negative time would wait for ever; it means no time at all.
    if (seconds >= 0) t.pause(seconds);
    t.screen().restore(saved);
  }
  // This runs for the standing form too: its window remains, but the cursor and colours go back.
  kept.restore();
  return true;
}

}  // namespace

std::vector<std::string> messageWindowLines(Session& s, std::string_view text) {
  Screen& sc = s.term().screen();
  const WindowPlace w = placeWindow(text);
  const rt::term::Region saved = sc.save(w.top, w.left, w.saveBottom(), w.right);
  drawWindow(sc, w, attrOr("0/7"), attrOr("W+/N"));
  std::vector<std::string> out;
  // The loop stops at the bottom frame just as drawWindow does, so a line that was not drawn is
  // not reported.
  for (int r = w.first_row; r < w.first_row + static_cast<int>(w.lines.size()) && r < w.bottom;
       ++r) {
    std::string inside = sc.rowText(r);
    // The row as the terminal shows it, without the frame and the padding.
    const size_t l = inside.find("║"), rr = inside.rfind("║");
    // The frame character takes three bytes in UTF-8, hence both 3s. A row with fewer than two of
    // them is kept whole.
    if (l != std::string::npos && rr != l) inside = inside.substr(l + 3, rr - l - 3);
    out.push_back(rt::trimAll(inside));
  }
  sc.restore(saved);
  return out;
}

bool u_OKNO_(Session& s, std::string_view text) { return messageWindow(s, text, true, 1); }

bool u_OKNO_(Session& s, std::string_view text, double seconds) {
  return messageWindow(s, text, true, seconds);
}

bool u_OKNO_(Session& s, std::string_view text, std::string_view) {
  return messageWindow(s, text, false, 0);
}

bool OKNO(Session& s, std::string_view question, std::string_view proposed,
          std::string_view force) {
  // This is decided before any key is read, so a forced yes leaves waiting keys for the next
  // reader.
  if (rt::exactEq(rt::trimRight(force), "T")) return true;
  auto& t = s.term();
  Screen& sc = t.screen();
  Remembered kept(t);
  WindowPlace w = placeWindow(question);
  // The answer box sits on the window's last text row and below it.
  const int box = w.bottom - 1;
  // The box ends one row below the window, so the saved area must reach box + 2, which is row 20
  // for the fixed window.
  const rt::term::Region saved = sc.save(w.top, w.left, std::max(w.saveBottom(), box + 2), w.right);
  const Attr frame = attrOr("0/7");
  drawWindow(sc, w, frame, attrOr("W+/N"));
  sc.box(box, 37, box + 2, 65, rt::term::kBoxSingle, frame);
  // The prompt has 15 characters, so the answer goes to column 38 + 15 = 53.
  const int col = sc.put(box + 1, 38, "      [T/N]  ? ", frame);
  // An empty proposal counts as a blank one. Only the first character matters, in upper case, so t
  // works like T.
  char answer = proposed.empty() ? ' ' : rt::upperAscii(proposed.substr(0, 1))[0];
  sc.putChar(box + 1, col, static_cast<uint8_t>(answer),
             attrOr(hooks(s).isColor(s) ? "W+/R" : "N/W"));
  sc.setCursor(box + 1, col);
  sc.setCursorVisible(true);
  for (;;) {
    const int k = t.inkey(0.0);
    if (k == 'T' || k == 't' || k == 'N' || k == 'n') {
      // Clearing bit 0x20 makes a capital: t is 0x74 and becomes 0x54, T. The test above lets in
      // just the four letters for which this holds.
      answer = static_cast<char>(k & ~0x20);
      break;
    }
    // A proposal other than T, such as X, also ends the loop here and counts as no.
    if (k == rt::term::K_ENTER && answer != ' ') break;
  }
  sc.restore(saved);
  kept.restore();
  return answer == 'T';
}

// The sides run from the open row top down to bottom, and the corners then overwrite their lower
// ends, so the corners must be drawn after the sides. The inside is not cleared.
bool RAMKA(Session& s, int top, int left, int bottom, int right,
           const std::vector<int>& separators) {
  auto& t = s.term();
  Screen& sc = t.screen();
  const Attr a = attrOr("W+");
  sc.hline(top + 1, left + 1, right - 1, 0xDF, a);  // upper half blocks
  sc.vline(left, top, bottom, 0xB3, a);
  sc.vline(right, top, bottom, 0xB3, a);
  sc.hline(bottom, left + 1, right - 1, 0xC4, a);
  sc.putChar(bottom, left, 0xC0, a);
  sc.putChar(bottom, right, 0xD9, a);
  for (int row : separators) sc.hline(row, left + 1, right - 1, 0xC4, a);
  return true;
}

// Unlike the windows, nothing here puts the old colours back: the change lasts until the next one.
bool MONITOR(Session& s, bool with_argument) {
  const bool color = hooks(s).isColor(s);
  if (with_argument)
    (void)s.term().setColor(color ? "N/W" : "U+");
  else
    (void)s.term().setColor(color ? "W,W+" : "U,U+");
  return true;
}

std::string MIESIAC(std::string_view month, std::string_view year) {
  static const char* const kNames[] = {"    Styczen", "       Luty", "     Marzec", "   Kwiecien",
                                       "        Maj", "   Czerwiec", "     Lipiec", "   Sierpien",
                                       "   Wrzesien", "Pazdziernik", "   Listopad", "   Grudzien",
                                       "  Trzynasty"};
  std::string name = "nieznany   ";
  // A single digit such as 3 fails here for want of its leading zero. 00 and 14 to 19 pass and are
  // refused by the range test that follows.
  if (month.size() == 2 && month[0] >= '0' && month[0] <= '1' && month[1] >= '0' &&
      month[1] <= '9') {
    const int m = (month[0] - '0') * 10 + (month[1] - '0');
    if (m >= 1 && m <= 13) name = kNames[m - 1];
  }
  return name + " '" + std::string(year);
}

std::string CENTRUJ(std::string_view text) {
  constexpr size_t kLine = 80;
  if (text.size() >= kLine) return std::string(text.substr(0, kLine));
  // Only the left side is padded: ABC gets 77 / 2 = 38 blanks and a total length of 41.
  return std::string((kLine - text.size()) / 2, ' ') + std::string(text);
}

}  // namespace shell

// Routines by name.

namespace shell {

namespace {

std::string text(Args a, size_t i) { return arg(a, i).text(); }
// A month or year given as a number where the routine wants text.
std::string textOrNum(Args a, size_t i) {
  // MIESIAC needs two digits, and STR2 supplies the leading zero: the number 3 becomes 03.
  const rt::Value& v = arg(a, i);
  return v.isNum() ? STR2(v.num()) : v.text();
}

}  // namespace

// The strings made by text() are temporaries that last until the called routine returns, which is
// long enough for string_view parameters as long as no routine keeps the view.
void registerDialogs(Routines& r) {
  r.add("_OKNO_", [](Session& s, Args a) {
    if (a.size() < 2) return rt::Value(u_OKNO_(s, text(a, 0)));
    // The type of the second argument picks the form. Anything that is not a number means the
    // standing window, and its content is not read.
    if (a[1].isNum()) return rt::Value(u_OKNO_(s, text(a, 0), a[1].num()));
    return rt::Value(u_OKNO_(s, text(a, 0), std::string_view("...")));
  });
  r.add("OKNO",
        [](Session& s, Args a) { return rt::Value(OKNO(s, text(a, 0), text(a, 1), text(a, 2))); });
  r.add("RAMKA", [](Session& s, Args a) {
    std::vector<int> seps;
    // Arguments from the fifth on are separator rows; those that are not numbers are skipped.
    for (size_t i = 4; i < a.size(); ++i)
      if (a[i].isNum()) seps.push_back(static_cast<int>(a[i].num()));
    return rt::Value(RAMKA(s, static_cast<int>(arg(a, 0).num()), static_cast<int>(arg(a, 1).num()),
                           static_cast<int>(arg(a, 2).num()), static_cast<int>(arg(a, 3).num()),
                           seps));
  });
  r.add("MONITOR", [](Session& s, Args a) { return rt::Value(MONITOR(s, !a.empty())); });
  r.add("MIESIAC",
        [](Session&, Args a) { return rt::Value(MIESIAC(textOrNum(a, 0), text(a, 1))); });
  r.add("CENTRUJ", [](Session&, Args a) { return rt::Value(CENTRUJ(text(a, 0))); });
  r.add("K_MIES", [](Session&, Args a) {
    const rt::Value& y = arg(a, 1);
    return rt::Value(
        K_MIES(textOrNum(a, 0), y.isNum() ? std::to_string(static_cast<int>(y.num())) : y.text()));
  });
  r.add("A_DO_N", [](Session&, Args a) {
    return rt::Value(A_DO_N(arg(a, 0).num(), static_cast<int>(arg(a, 1).num())));
  });
  r.add("DTOC_X", [](Session&, Args a) { return rt::Value(DTOC_X(arg(a, 0).date())); });
  r.add("STR2", [](Session&, Args a) { return rt::Value(STR2(arg(a, 0).num())); });
  r.add("STR3", [](Session&, Args a) { return rt::Value(STR3(arg(a, 0).num())); });
  r.add("FILE_X", [](Session& s, Args a) { return rt::Value(FILE_X(s, text(a, 0))); });
  r.add("USUN_SPACJE", [](Session&, Args a) { return rt::Value(USUN_SPACJE(text(a, 0))); });
  r.add("DOKLEJ_TXT", [](Session& s, Args a) {
    DOKLEJ_TXT(s, text(a, 0), text(a, 1));
    return rt::Value();
  });
  r.add("FDOKLEJ", [](Session& s, Args a) {
    // The count stays unset unless the third argument is a number, so FDOKLEJ can tell a missing
    // count from zero.
    std::optional<int> n;
    if (arg(a, 2).isNum()) n = static_cast<int>(arg(a, 2).num());
    FDOKLEJ(s, text(a, 0), text(a, 1), n);
    return rt::Value();
  });
  r.add("KALK", [](Session& s, Args) {
    KALK(s);
    return rt::Value();
  });
  r.add("KALKULATOR", [](Session& s, Args) { return rt::Value(KALKULATOR(s)); });
  r.add("MEDIT", [](Session& s, Args a) { return rt::Value(MEDIT(s, text(a, 0))); });
  r.add("USTAW_CZAS", [](Session& s, Args) { return rt::Value(USTAW_CZAS(s)); });
  r.add("NORTON", [](Session& s, Args a) {
    NORTON(s, text(a, 0), text(a, 1), text(a, 2));
    return rt::Value();
  });
}

}  // namespace shell
