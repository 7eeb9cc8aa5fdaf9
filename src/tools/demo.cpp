/*
 * Runs a small menu on a terminal, each choice opening one screen over it. demo checks and opens
 * the real terminal; demoScreen then loops, redrawing the main picture, showing the result text of
 * the last screen and running the chosen one. The form, notes and list screens save the whole
 * screen on entry, restore it before they return and report through the string last. The notes
 * text is held by demoScreen too, so it survives from one visit to the next.
 */
#include "tools/demo.h"

#include <unistd.h>

#include <cstdio>

#include "rt/core/xtext.h"
#include "rt/term/curses.h"
#include "rt/term/exit.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "rt/ui/memoedit.h"
#include "rt/ui/menu.h"
#include "tools/demo_browse.h"

namespace tools {

using namespace rt::term;

namespace {

using rt::pl;

void drawMain(Terminal& t) {
  Screen& s = t.screen();
  s.clearAll(Attr{7, 0});
  s.clear(0, 0, 0, 79, Attr{15, 1});
  s.put(0, 2, pl("SKLAD - program handlowo-magazynowy"), Attr{15, 1});
  s.put(1, 2, pl("Zażółć gęślą jaźń  ŻÓŁW  Łódź"), Attr{14, 0});
  s.box(3, 1, 9, 24, kBoxDouble, Attr{15, 0});
  s.put(24, 0, pl("Enter-wybór   1..4-skrót   Esc-koniec"), Attr{0, 7});
}

void formScreen(Terminal& t, std::string& last) {
  const Region saved = t.screen().saveAll();
  Screen& s = t.screen();
  s.box(11, 28, 18, 75, kBoxSingle, Attr{15, 0});
  s.put(11, 30, pl(" Towar "), Attr{15, 0});
  rt::Value name{std::string(20, ' ')}, qty{0.0}, date{rt::Date()}, vat{true};
  rt::ui::Form f(t);
  f.setColors(colorsOr("W/N,N/W,N,N,W+/N"));
  // The validator turns down a name made of blanks only.
  f.sayGet(13, 30, pl("Nazwa towaru:"), name, "@!").valid([](rt::Value& v) {
    return !rt::trimAll(v.text()).empty();
  });
  f.sayGet(14, 30, pl("Ilość       :"), qty, "99 999.99");
  f.sayGet(15, 30, pl("Data        :"), date);
  f.sayGet(16, 30, pl("VAT (T/N)   :"), vat, "L");
  const bool changed = f.read();
  t.screen().restore(saved);
  // A form neither abandoned nor changed leaves the earlier message standing.
  if (f.abandoned())
    last = pl("Formularz porzucony");
  else if (changed)
    last = pl("Zapisano: ") + rt::trimRight(name.text()) + " " + rt::strNum(qty.num(), 9, 2) + " " +
           date.date().dtoc() + (vat.logic() ? " VAT" : "");
}

void notesScreen(Terminal& t, std::string& text, std::string& last) {
  const Region saved = t.screen().saveAll();
  Screen& s = t.screen();
  s.box(10, 28, 21, 75, kBoxSingle, Attr{15, 0});
  s.put(22, 28, pl("^N/^Y-wstaw/skasuj wiersz  ^W-zapisz  Esc-porzuć"), Attr{7, 0});
  // The editor fills the inside of the box, one cell in from each edge.
  rt::ui::MemoEditor m(t, 11, 29, 20, 74, rt::ui::MemoOptions{40});
  m.setText(text);
  // The position is written over the top edge of the box; the padding of %-4d lets a shorter
  // number wipe out a longer one.
  m.setStatus([&](int line, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "L %-4d K %-4d", line, col);
    t.screen().put(10, 60, buf, Attr{15, 0});
  });
  const bool saved_text = m.run();
  // The caller's text changes only on a save, so a dropped edit keeps the former notes.
  if (saved_text) text = m.text();
  t.screen().restore(saved);
  last = saved_text ? pl("Notatka: ") + std::to_string(m.lines().size()) + pl(" wierszy")
                    : pl("Notatka porzucona");
}

void listScreen(Terminal& t, std::string& last) {
  const Region saved = t.screen().saveAll();
  t.screen().box(10, 28, 17, 45, kBoxSingle, Attr{15, 0});
  rt::ui::PickList list(t, 11, 29, 16, 44);
  list.setItems({pl("Białystok"), pl("Gdańsk"), pl("Kraków"), pl("Łódź"), pl("Poznań"),
                 pl("Szczecin"), pl("Warszawa"), pl("Wrocław")});
  const int chosen = list.run();
  t.screen().restore(saved);
  // The result of run counts from 1, with 0 for no choice, hence the step back to an index from 0.
  last = chosen ? pl("Miasto: ") + list.items()[static_cast<size_t>(chosen - 1)] : pl("Bez wyboru");
}

}  // namespace

void demoScreen(Terminal& t) {
  t.settings().message_row = 23;
  t.settings().message_center = true;
  std::string notes, last;
  int choice = 1;
  for (;;) {
    drawMain(t);
    if (!last.empty()) t.screen().put(21, 2, last, Attr{14, 0});
    rt::ui::Menu menu(t);
    menu.setColors(colorsOr("W+/N,N/W"));
    menu.prompt(4, 2, pl(" 1. Formularz         "), pl("Nazwa, ilość, data towaru"));
    menu.prompt(5, 2, pl(" 2. Notatki           "), pl("Edytor tekstu"));
    menu.prompt(6, 2, pl(" 3. Lista miast       "), pl("Wybór z listy"));
    menu.prompt(7, 2, pl(" 4. Kartoteka towarów "), pl("Przeglądanie tabeli"));
    menu.prompt(8, 2, pl(" 5. Koniec            "), pl("Wyjście z programu"));
    // The last choice goes in again, so that the menu starts from it.
    choice = menu.run(choice);
    switch (choice) {
      case 1:
        formScreen(t, last);
        break;
      case 2:
        notesScreen(t, notes, last);
        break;
      case 3:
        listScreen(t, last);
        break;
      case 4:
        demoBrowse(t);
        break;
      // Item 5 and any result outside 1 to 4 end the loop.
      default:
        return;
    }
  }
}

int demo(int, char**) {
  // Input and output must both be a terminal, which is checked before curses takes over the
  // screen.
  if (!isatty(0) || !isatty(1)) {
    std::fprintf(stderr, "sklad: the program needs a terminal (see `sklad db` for commands)\n");
    return 1;
  }
  auto term = CursesTerminal::open();
  if (!term.ok()) {
    std::fprintf(stderr, "sklad: %s\n", term.status().message().c_str());
    return 1;
  }
  demoScreen(**term);
  (*term)->restore();
  // Printed after restore, so that the line lands on the ordinary screen and not on the curses
  // one.
  std::printf("KONIEC PRACY PROGRAMU\n");
  return 0;
}

}  // namespace tools
