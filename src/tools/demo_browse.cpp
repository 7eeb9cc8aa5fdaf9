/*
 * Shows a table of generated goods in a scrolling window with a search by code. openItems builds
 * the table and its order in the current directory if either file is absent, then opens both.
 * demoBrowse draws the frame, gives the browser its columns as functions that read the work area,
 * and runs it. The work area is declared before the source and the browser that depend on it, so
 * it outlives them.
 */
#include "tools/demo_browse.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"

namespace tools {

using namespace rt::term;

namespace {

using rt::pl;

constexpr int kItems = 20'000;

// The demo register: a table with an order on the item code, made in the
// current directory on first use. Names are built from a few Polish words,
// so that the letters of CP852 show.
rt::Status openItems(rt::table::WorkArea& wa) {
  const std::string dbf = "demo_towary.dbf", ntx = "demo_towary.ntx";
  auto& fs = rt::io::Fs::real();
  if (!fs.exists(dbf) || !fs.exists(ntx)) {
    auto st = rt::table::parseStructure(
        "demo_towary,INDEKS,C,8,0,NAZWA,C,40,0,ILOSC,N,12,3,CENA,N,12,2,CENA_B,N,12,2");
    if (!st.ok()) return st.status();
    RT_TRY(rt::table::DbfFile::create(fs, dbf, st->fields));
    RT_TRY(wa.open(dbf, {}, rt::table::Share::kExclusive));
    const char* first[] = {"Mąka",   "Cukier", "Łosoś", "Ćwikła",
                           "Śliwki", "Żurek",  "Olej",  "Źródlanka"};
    const char* second[] = {"pszenna", "biały",  "wędzony",   "z chrzanem",
                            "suszone", "śląski", "rzepakowy", "gazowana"};
    for (int i = 1; i <= kItems; ++i) {
      char code[16];
      // 7919 shares no factor with 100 000 000, so no code repeats; the codes wrap at item 12628,
      // which gets "00001132", so the stored order and the code order differ.
      std::snprintf(code, sizeof code, "%08d", (i * 7919) % 100'000'000);
      std::string name = pl(first[i % 8]) + " " + pl(second[(i / 8) % 8]) + " " + std::to_string(i);
      // Every 13th item gets a quantity of zero or below, such as -6 for item 13, which gives the
      // red display something to show; the others lie between 0 and 249.75.
      double qty = (i % 13 == 0) ? -(i % 7) : (i * 37) % 1000 / 4.0;
      double price = (i * 131) % 100000 / 100.0;
      RT_TRY(wa.appendBlank());
      RT_TRY(wa.put(0, rt::Value(code)));
      RT_TRY(wa.put(1, rt::Value(name)));
      RT_TRY(wa.put(2, rt::Value(qty)));
      RT_TRY(wa.put(3, rt::Value(price)));
      // For item 1, 1.31 x 1.23 is 1.6113, stored as 1.61.
      RT_TRY(wa.put(4, rt::Value(rt::roundHalfAway(price * 1.23, 2))));
    }
    RT_TRY(wa.orderCreate(ntx, "INDEKS"));
    // Ends the exclusive use; the common path below opens the table again, as on later runs.
    RT_TRY(wa.close());
  }
  RT_TRY(wa.open(dbf));
  RT_TRY(wa.orderAdd(ntx));
  RT_TRY(wa.setOrder(1));
  return wa.goTop();
}

}  // namespace

void demoBrowse(Terminal& t) {
  Screen& s = t.screen();
  const Region saved = s.saveAll();
  rt::table::WorkArea wa;
  if (rt::Status st = openItems(wa); !st.ok()) {
    s.put(23, 2, st.message(), Attr{12, 0});
    return;
  }
  rt::ui::WorkAreaSource src(wa);

  rt::ui::BrowseOptions o;
  o.top = 3;
  o.left = 2;
  o.bottom = 21;
  o.right = 77;
  o.column_sep = "\xB3";  // │
  o.normal = Attr{7, 1};
  o.heading = Attr{14, 1};
  o.highlight = Attr{0, 3};
  s.box(2, 1, 22, 78, kBoxDouble, Attr{15, 1});
  s.put(2, 4, pl(" Kartoteka towarów (20 000 pozycji) "), Attr{15, 1});
  s.put(24, 0, pl(" Strzałki,PgUp/PgDn,Ctrl+PgUp/PgDn,Home/End  cyfry-szukaj  Esc-koniec      "),
        Attr{0, 7});

  rt::ui::Browser b(src, o);
  // The inner function copies i, which is gone once col returns, and refers to wa, which stays.
  auto col = [&wa](int i) { return [&wa, i] { return wa.get(i); }; };
  const Attr red{12, 1}, red_lit{12, 3};
  // The lit red shares background 3 with the highlight, so the bar stays unbroken over a negative
  // quantity.
  auto minus_red = [&](const rt::Value& v, bool lit) {
    if (v.num() < 0) return lit ? red_lit : red;
    return lit ? o.highlight : o.normal;
  };
  b.addColumn({"Indeks", col(0), "@R 9999-9999"});
  b.addColumn({"Nazwa", col(1), "@S28"});
  b.addColumn({pl("Ilość"), col(2), "9 999 999.99", 0, minus_red});
  b.addColumn({pl("Cena;netto"), col(3), "99 999 999.99"});
  b.addColumn({pl("Cena;brutto"), col(4), "99 999 999.99"});
  // Repeats the name at 40 characters, which makes the row wider than the window and gives it
  // something to scroll sideways.
  b.addColumn({"Nazwa (pełna)", col(1), "@S40"});
  b.setFreeze(1);

  // Digits typed one after another search the code; any other key starts
  // the search text anew.
  std::string typed;
  b.setHandler([&](rt::ui::Browser& br, int key) {
    if (key >= '0' && key <= '9') {
      typed += static_cast<char>(key);
      auto r = br.seek(typed, true);
      s.put(23, 2, pl("Szukaj: ") + typed + std::string(10, ' '), Attr{15, 0});
      // Written last, since the padding after more than ten typed digits reaches column 30.
      if (!r.ok()) s.put(23, 30, r.status().message(), Attr{12, 0});
      return rt::ui::BrowseAction::kContinue;
    }
    typed.clear();
    s.clear(23, 2, 23, 77, Attr{7, 0});
    return rt::ui::BrowseAction::kDefault;
  });

  rt::Result<int> r = b.run(t);
  s.restore(saved);
  if (!r.ok()) s.put(23, 2, r.status().message(), Attr{12, 0});
}

}  // namespace tools
