#include "tools/demo_browse.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"

namespace tools {

using namespace rt::term;

namespace {

std::string cp(const char* utf8) { return rt::fromUtf8(utf8); }

constexpr int kItems = 100'000;

// Names built from a few Polish words, so that the letters of CP852 show.
std::vector<rt::ui::MemorySource::Row> items() {
  const char* first[] = {"Mąka",   "Cukier", "Łosoś", "Ćwikła",
                         "Śliwki", "Żurek",  "Olej",  "Źródlanka"};
  const char* second[] = {"pszenna", "biały",  "wędzony",   "z chrzanem",
                          "suszone", "śląski", "rzepakowy", "gazowana"};
  std::vector<rt::ui::MemorySource::Row> rows;
  rows.reserve(kItems);
  for (int i = 1; i <= kItems; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%08d", (i * 7919) % 100'000'000);
    std::string name = cp(first[i % 8]) + " " + cp(second[(i / 8) % 8]) + " " + std::to_string(i);
    double qty = (i % 13 == 0) ? -(i % 7) : (i * 37) % 1000 / 4.0;
    double price = (i * 131) % 100000 / 100.0;
    rows.push_back({code,
                    {rt::Value(code), rt::Value(name), qty, price, rt::Value(price * 1.23)},
                    static_cast<uint64_t>(i)});
  }
  return rows;
}

}  // namespace

void demoBrowse(Terminal& t) {
  Screen& s = t.screen();
  const Region saved = s.saveAll();
  rt::ui::MemorySource src(items());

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
  s.put(2, 4, cp(" Kartoteka towarów (100 000 pozycji) "), Attr{15, 1});
  s.put(24, 0, cp(" Strzałki,PgUp/PgDn,Ctrl+PgUp/PgDn,Home/End  cyfry-szukaj  Esc-koniec      "),
        Attr{0, 7});

  rt::ui::Browser b(src, o);
  auto col = [&src](size_t i) { return [&src, i] { return src.value(i); }; };
  const Attr red{12, 1}, red_lit{12, 3};
  auto minus_red = [&](const rt::Value& v, bool lit) {
    if (v.num() < 0) return lit ? red_lit : red;
    return lit ? o.highlight : o.normal;
  };
  b.addColumn({"Indeks", col(0), "@R 9999-9999"});
  b.addColumn({"Nazwa", col(1), "@S28"});
  b.addColumn({cp("Ilość"), col(2), "9 999 999.99", 0, minus_red});
  b.addColumn({cp("Cena;netto"), col(3), "99 999 999.99"});
  b.addColumn({cp("Cena;brutto"), col(4), "99 999 999.99"});
  b.addColumn({"Nazwa (pełna)", col(1), "@S40"});
  b.setFreeze(1);

  // Digits typed one after another search the code; any other key starts
  // the search text anew.
  std::string typed;
  b.setHandler([&](rt::ui::Browser& br, int key) {
    if (key >= '0' && key <= '9') {
      typed += static_cast<char>(key);
      auto r = br.seek(typed, true);
      s.put(23, 2, cp("Szukaj: ") + typed + std::string(10, ' '), Attr{15, 0});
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
