#include "shell/base/dialogs.h"

#include <algorithm>
#include <optional>
#include <span>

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

// The framed window with its text centred on the text row. A text longer
// than the window is cut, never written over the frame.
void drawWindow(Screen& sc, std::string_view text, Attr frame, Attr text_attr) {
  constexpr int kWidth = kOknoRight - kOknoLeft - 1;
  sc.clear(kOknoTop, kOknoLeft, kOknoBottom, kOknoRight, frame);
  sc.box(kOknoTop, kOknoLeft, kOknoBottom, kOknoRight, rt::term::kBoxDouble, frame);
  const std::string_view shown = text.substr(0, std::min<size_t>(text.size(), kWidth));
  const int col = (kWidth - static_cast<int>(shown.size())) / 2 + kOknoLeft + 1;
  sc.put(kOknoTextRow, col, shown, text_attr);
}

bool messageWindow(Session& s, std::string_view text, bool wait, double seconds) {
  auto& t = s.term();
  Remembered kept(t);
  rt::term::Region saved;
  if (wait) saved = t.screen().save(kOknoTop, kOknoLeft, kOknoSaveBottom, kOknoRight);
  Attr frame = attrOr("0/7"), text_attr = attrOr("W+/N");
  if (wait && seconds != 1) {
    frame = attrOr("W+/R");
    text_attr = attrOr(seconds == 0 ? "RG+/N" : "R+/N");
  }
  drawWindow(t.screen(), text, frame, text_attr);
  if (wait) {
    // A negative time would wait for ever; it means no time at all.
    if (seconds >= 0) t.pause(seconds);
    t.screen().restore(saved);
  }
  kept.restore();
  return true;
}

}  // namespace

bool u_OKNO_(Session& s, std::string_view text) { return messageWindow(s, text, true, 1); }

bool u_OKNO_(Session& s, std::string_view text, double seconds) {
  return messageWindow(s, text, true, seconds);
}

bool u_OKNO_(Session& s, std::string_view text, std::string_view) {
  return messageWindow(s, text, false, 0);
}

bool OKNO(Session& s, std::string_view question, std::string_view proposed,
          std::string_view force) {
  if (rt::exactEq(rt::trimRight(force), "T")) return true;
  auto& t = s.term();
  Screen& sc = t.screen();
  Remembered kept(t);
  const rt::term::Region saved = sc.save(kOknoTop, kOknoLeft, kOknoSaveBottom, kOknoRight);
  const Attr frame = attrOr("0/7");
  drawWindow(sc, question, frame, attrOr("W+/N"));
  sc.box(18, 37, 20, 65, rt::term::kBoxSingle, frame);
  const int col = sc.put(19, 38, "      [T/N]  ? ", frame);
  char answer = proposed.empty() ? ' ' : rt::upperAscii(proposed.substr(0, 1))[0];
  sc.putChar(19, col, static_cast<uint8_t>(answer), attrOr(hooks::isColor(s) ? "W+/R" : "N/W"));
  sc.setCursor(19, col);
  sc.setCursorVisible(true);
  for (;;) {
    const int k = t.inkey(0.0);
    if (k == 'T' || k == 't' || k == 'N' || k == 'n') {
      answer = static_cast<char>(k & ~0x20);
      break;
    }
    if (k == rt::term::K_ENTER && answer != ' ') break;
  }
  sc.restore(saved);
  kept.restore();
  return answer == 'T';
}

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

bool MONITOR(Session& s, bool with_argument) {
  const bool color = hooks::isColor(s);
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
  return std::string((kLine - text.size()) / 2, ' ') + std::string(text);
}

}  // namespace shell

// Routines by name.

namespace shell {

namespace {

std::string text(Args a, size_t i) { return arg(a, i).text(); }
// A month or year given as a number where the routine wants text.
std::string textOrNum(Args a, size_t i) {
  const rt::Value& v = arg(a, i);
  return v.isNum() ? STR2(v.num()) : v.text();
}

}  // namespace

void registerDialogs(Routines& r) {
  r.add("_OKNO_", [](Session& s, Args a) {
    if (a.size() < 2) return rt::Value(u_OKNO_(s, text(a, 0)));
    if (a[1].isNum()) return rt::Value(u_OKNO_(s, text(a, 0), a[1].num()));
    return rt::Value(u_OKNO_(s, text(a, 0), std::string_view("...")));
  });
  r.add("OKNO",
        [](Session& s, Args a) { return rt::Value(OKNO(s, text(a, 0), text(a, 1), text(a, 2))); });
  r.add("RAMKA", [](Session& s, Args a) {
    std::vector<int> seps;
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
