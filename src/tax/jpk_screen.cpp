/*
 * Leads the operator from a range of dates to a written tax file. JPK_VAT asks for the range,
 * collects the documents and makes one vector of rows; JPK_BROWSER changes exclusions and markers
 * in that same vector, and the sums, the control print and the file writers read it afterwards.
 * The form is settled by the range's first month, 0 standing for JPK_VAT and any other number for
 * a JPK_V7M version, and that number decides the columns, keys and questions that follow. Company
 * data and the folder are asked for only after the list has been accepted.
 */
#include "tax/jpk_screen.h"

#include <cstdio>

#include "documents/print/channel.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"
#include "tax/firmajpk.h"
#include "tax/jpk_v7m.h"
#include "tax/jpk_vat1.h"
#include "tax/print_lines.h"
#include "tax/raw_rows.h"
#include "tax/registers.h"
#include "tax/xml_text.h"

namespace tax {

namespace {

using rt::pl;
using rt::Value;
using shell::Session;
namespace k = rt::term;

std::string num(double x, int len, int dec) { return rt::strNum(x, len, dec); }
std::string ltrim(const std::string& t) { return rt::trimLeft(t); }

// Reads year and month from the working period's folder name: "16\05" gives "20160501", the first
// of May 2016. A name that is too short or makes no date falls back to the first of today's month.
rt::Date periodStart(Session& s) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() >= 5) {
    const rt::Date d = rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01");
    if (!d.empty()) return d;
  }
  const rt::Date t = s.today();
  return rt::Date::fromYmd(t.year(), t.month(), 1);
}

// The number series of the sales invoices: the symbol after the byte 0xB1
// in the description of kind "FV ".
std::string seriesSuffix(Session& s) {
  Rows r;
  const std::string hh = s.vars()[shell::HH];
  // Without a period or its table the suffix is blank and sales numbers stay as they are.
  if (hh.empty() || !r.open(s, hh + "\\slow").ok()) return "";
  const int rd = r.index("RD"), opis = r.index("OPIS");
  for (uint32_t n = 1; n <= r.count(); ++n) {
    if (!r.read(n).ok()) return "";
    if (r.deleted() || r.text(rd) != "FV ") continue;
    const std::string after = store::KindKeywords(r.text(opis)).after(store::Keyword::kSeria);
    // The symbol ends at the first space and has at most 10 characters; when there is no space,
    // find gives npos and the 10 decides. "A faktury" gives "A", returned as "/A".
    const std::string symbol = after.substr(0, std::min(after.find(' '), size_t{10}));
    // The first undeleted "FV " record settles it, even with a blank symbol; later ones are not
    // looked at.
    return symbol.empty() ? "" : "/" + symbol;
  }
  return "";
}

rt::Date lastOfMonth(rt::Date d) {
  return rt::Date::fromYmd(d.year(), d.month(), rt::daysInMonth(d.year(), d.month()));
}

// The padding of the 12 columns is dropped so that amounts can be joined into one line of text:
// 253 gives "253.00".
std::string money(double x) { return ltrim(num(x, 12, 2)); }

void JPK_POMOC(Session& s, int v7m) {
  k::Terminal& t = s.term();
  const auto saved = t.screen().save(3, 10, 17, 69);
  t.screen().box(3, 10, 17, 69, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", t.colors().standard);
  t.screen().clear(4, 11, 16, 68, t.colors().standard);
  t.say(4, 26, "JEDNOLITY PLIK KONTROLNY");
  const char* lines[] = {"Spacja  - wylacz / wlacz pozycje",
                         "  -     - wylacz wszystkie pozycje",
                         "  +     - wlacz wszystkie pozycje",
                         "  F5    - wydruk kontrolny",
                         "  Alt+K - kalkulator",
                         "  Esc   - wyjscie i pytanie o utworzenie pliku"};
  // The six common keys take rows 6 to 11, so F7 falls on 12 and F6 on 13. Two more lines fit
  // before the prompt on row 16.
  int row = 6;
  for (const char* l : lines) t.say(row++, 13, l);
  if (v7m) t.say(row++, 13, "  F7    - kody GTU i oznaczenia procedur");
  if (v7m == 3) t.say(row++, 13, "  F6    - OFF / BFK / DI (\"?\" - wg reguly)");
  t.say(16, 13, "Nacisnij dowolny klawisz");
  (void)t.inkey(0);
  t.screen().restore(saved);
}

}  // namespace

// The list's frame and the print's closing line both take their figures from here, so they agree.
// A row whose side is not 'S' counts as a purchase.
JpkTotals jpkTotals(const std::vector<JpkRow>& rows) {
  JpkTotals out;
  for (const JpkRow& r : rows) {
    if (r.excluded) continue;
    ++out.count;
    (r.side == 'S' ? out.vat_s : out.vat_z) += r.vat;
    (r.side == 'S' ? out.net_s : out.net_z) += r.netto;
  }
  return out;
}

void JPK_BROWSER(Session& s, std::vector<JpkRow>& rows, rt::Date from, rt::Date to, int v7m) {
  k::Terminal& t = s.term();
  std::vector<rt::ui::MemorySource::Row> list;
  char key[24];
  for (size_t i = 0; i < rows.size(); ++i) {
    // Key and record number both come from the index: the first row has key "00000000" and record
    // 1. The zeros keep the keys' text order equal to the order of the rows.
    std::snprintf(key, sizeof key, "%08zu", i);
    list.push_back({key, {}, i + 1});
  }
  rt::ui::MemorySource src(std::move(list));
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.bottom = 23;
  o.column_sep = "\xB3";
  rt::ui::Browser br(src, o);
  // Record numbers start at 1 and the vector at 0, hence the minus one. The list is built once, so
  // rows must not be added, removed or reordered while the browser is open. An empty list gives
  // nullptr, which the key handlers check before use.
  auto row = [&]() -> JpkRow* { return src.eof() ? nullptr : &rows[src.recno() - 1]; };
  // Wraps a getter so that a cell reads the live row whenever it is drawn; a key handler has only
  // to change the row and refresh.
  auto col = [&](auto get) {
    return [&, get]() -> rt::Result<Value> {
      const JpkRow* r = row();
      return r ? get(*r) : Value(std::string());
    };
  };
  br.addColumn({"X", col([](const JpkRow& r) { return Value(r.excluded ? "-" : " "); }), "", 1});
  br.addColumn({"Rej", col([](const JpkRow& r) { return Value(r.rd); }), "", 3});
  br.addColumn({"Data", col([](const JpkRow& r) { return Value(r.date.dtoc()); }), "", 10});
  br.addColumn({"Nr_dok",
                col([](const JpkRow& r) { return Value(rt::padRight(r.number, 9).substr(0, 9)); }),
                "", 9});
  // Version 3 gives the name's last columns to the KSeF number or marker.
  const int name_width = v7m == 3 ? 19 : 31;
  // Both layouts fill the same space: 19 columns of name, one separator and 11 of KSeF make the 31
  // the name has alone.
  br.addColumn({"Nazwa kontrahenta", col([name_width](const JpkRow& r) {
                  return Value(rt::padRight(r.name, name_width).substr(0, name_width));
                }),
                "", name_width});
  if (v7m == 3)
    br.addColumn({"KSeF", col([](const JpkRow& r) {
                    const auto [element, value] = ksefElement(r);
                    // A KSeF number is shown itself, a marker by its name, with " ?" for as long
                    // as nobody has confirmed it: "BFK ?". The result is cut to 11 columns, so a
                    // longer number shows only its beginning.
                    const std::string shown = element == "NrKSeF"  ? value
                                              : ksefUnconfirmed(r) ? element + " ?"
                                                                   : element;
                    return Value(rt::padRight(shown, 11).substr(0, 11));
                  }),
                  "", 11});
  br.addColumn({"NIP",
                col([](const JpkRow& r) { return Value(rt::padRight(r.nip, 10).substr(0, 10)); }),
                "", 10});
  br.addColumn(
      {"Brutto", col([](const JpkRow& r) { return Value(r.brutto); }), "@Z 9999999.99", 10});
  // Adds up all rows again each time the frame is drawn, so an exclusion shows in the sums without
  // any running total to keep in step.
  auto sums = [&](k::Screen&) {
    const JpkTotals z = jpkTotals(rows);
    t.screen().clear(0, 0, 0, 79, t.colors().standard);
    t.say(0, 0, v7m ? "JPK_V7M          F1-pomoc" : "JPK_VAT          F1-pomoc");
    t.say(0, 59, "ilosc pozycji:" + std::to_string(z.count));
    t.screen().clear(24, 0, 24, 79, t.colors().standard);
    t.say(24, 0,
          "VAT S:" + money(z.vat_s) + " - Z:" + money(z.vat_z) + "=" + money(z.vat_s - z.vat_z));
    const std::string right = "netto S:" + money(z.net_s) + ", Z:" + money(z.net_z);
    // Starts the text so that its last character falls on column 79, the edge of the screen.
    t.say(24, 80 - static_cast<int>(right.size()), right);
  };
  br.setFrame(sums);
  shell::KeyTable keys;
  keys.on(k::K_SPACE, [&] {
    if (JpkRow* r = row()) r->excluded = !r->excluded;
    (void)br.refreshCurrent();
  });
  keys.on('-', [&] {
    for (JpkRow& r : rows) r.excluded = true;
    (void)br.refreshAll();
  });
  keys.on('+', [&] {
    for (JpkRow& r : rows) r.excluded = false;
    (void)br.refreshAll();
  });
  keys.on(k::K_F1, [&] { JPK_POMOC(s, v7m); });
  // Prints the rows as they stand at this moment, with the exclusions made so far.
  keys.on(k::K_F5, [&] { (void)DRUK_JPK(s, rows, from, to); });
  // The marker chosen by rule is the operator's to confirm or change; a
  // number KSeF gave stays.
  keys.on(k::K_F6,
          [&] {
            JpkRow* r = row();
            if (!r || ksefElement(*r).first == "NrKSeF") return;
            // A marker the operator set is his, no longer the rule's.
            const std::string now = ksefElement(*r).first;
            // Steps on from the marker shown now, the rule's own choice included: OFF, BFK, DI and
            // round to OFF. A BFK of the rule becomes DI on the first press, and three presses
            // bring BFK back, this time confirmed.
            r->ksef = now == "OFF" ? "BFK" : now == "BFK" ? "DI" : "OFF";
            r->ksef_confirmed = true;
            (void)br.refreshCurrent();
          })
      .when([v7m] { return v7m == 3; });
  keys.on(k::K_F7,
          [&] {
            JpkRow* r = row();
            if (!r) return;
            std::string shown;
            for (const std::string& m : r->marks) shown += (shown.empty() ? "" : " ") + m;
            // The padding gives the operator 60 columns to type in, even when the row has no marks
            // yet.
            Value text(rt::padRight(shown, 60));
            const auto saved = t.screen().save(22, 0, 22, 79);
            rt::ui::Form f(t);
            f.say(22, 0, "GTU/oznaczenia:");
            f.get(22, 16, text, "@!S60");
            (void)f.read();
            // The list's line is put back before the answer is looked at, so Esc and an unknown
            // word leave the screen whole too.
            t.screen().restore(saved);
            if (f.abandoned()) return;
            std::string unknown;
            // Parsed into a vector of its own, so that one unknown word leaves the row's earlier
            // marks untouched.
            std::vector<std::string> marks = orderedMarks(text.text(), &unknown);
            if (!unknown.empty()) {
              store::showMessage(s, "Nieznane oznaczenie " + unknown, 3);
              return;
            }
            r->marks = std::move(marks);
            (void)br.refreshCurrent();
          })
      .when([v7m] { return v7m != 0; });
  (void)br.goTop();
  (void)br.refreshAll();
  shell::RegisterLoop loop(s, br, keys);
  // Runs until the operator leaves the list. An error is shown but not returned; changes made to
  // the rows before it remain.
  auto ended = loop.run();
  if (!ended.ok()) store::showMessage(s, ended.status().message(), 3);
}

bool DRUK_JPK(Session& s, const std::vector<JpkRow>& rows, rt::Date from, rt::Date to) {
  PrintLines p;
  if (print::isPagePrinter(print::printerKind(s)))
    p.raw(print::landscapeReport(20));
  else
    p.raw(print::DRUK(0x1E, 5));
  const JpkTotals z = jpkTotals(rows);
  // Sales and purchases are printed one after the other, each with its own numbering from 1 and
  // its own totals. A side without rows still prints its heading and a RAZEM line of zeros.
  for (char side : {'S', 'Z'}) {
    const bool sales = side == 'S';
    // The sales title is three characters longer than the purchase title, so 83 and 86 blanks
    // bring NETTO to the same column.
    p.line(std::string(sales ? "SPRZEDAZ w okresie " : "ZAKUP w okresie ") + from.dtoc() + " - " +
           to.dtoc() + std::string(sales ? 83 : 86, ' ') + "NETTO       VAT      BRUTTO");
    p.line(std::string(155, '-'));
    int n = 0;
    double net = 0, vat = 0, gross = 0;
    for (const JpkRow& r : rows) {
      if (r.side != side || r.excluded) continue;
      // Number, date, document, name and address take 121 columns and the amounts 12, 10 and 12,
      // which makes the 155 of the ruled lines. Name, number and address are padded and then cut,
      // as a longer text would push the amounts out of line. RAZEM is padded to the same 121.
      p.line(num(++n, 5, 0) + ". " + r.date.dtoc() + " " +
             rt::padRight(r.number, 20).substr(0, 20) + " " +
             rt::padRight(r.name, 46).substr(0, 46) + " " +
             rt::padRight(r.address, 35).substr(0, 35) + num(r.netto, 12, 2) + num(r.vat, 10, 2) +
             num(r.brutto, 12, 2));
      net += r.netto;
      vat += r.vat;
      gross += r.brutto;
    }
    p.line(std::string(155, '-'));
    p.line(rt::padRight("RAZEM", 121) + num(net, 12, 2) + num(vat, 10, 2) + num(gross, 12, 2));
    p.line();
  }
  p.line("VAT   S:" + money(z.vat_s) + " - Z:" + money(z.vat_z) + "=" + money(z.vat_s - z.vat_z) +
         "   netto S:" + money(z.net_s) + ", Z:" + money(z.net_z));
  p.raw("\f");
  return viewPrint(s, p);
}

bool DANE_FIRMAJPK(Session& s) {
  auto c = readCompany(s);
  FirmaJpk v;
  // When the company can't be read, v stays blank and the form opens empty.
  if (c.ok()) v = {c->kod_us, c->regon, c->woj, c->pow, c->gmina, c->ulica, c->nr_domu, c->poczta};
  // A missing table is created before the form opens, so it exists even when the operator leaves
  // with Esc.
  if (!s.fs().exists(s.path("firmajpk.dbf"))) {
    if (rt::Status st = storeFirmaJpk(s, v); !st.ok()) {
      store::showMessage(s, "Plik firmajpk niedostepny", 3);
      return false;
    }
  }
  k::Terminal& t = s.term();
  const auto saved = t.screen().save(0, 0, 24, 79);
  t.screen().clearAll(t.colors().standard);
  t.say(5, 5, "Edycja danych do exportu plikow jpk");
  // The order of the eight fields is the same here, in the labels and in both FirmaJpk
  // initialisers, which go by position. All are text, so changing the order in one place alone
  // would compile and store values under the wrong names. The padding sets the width of each field
  // and is trimmed before storing.
  Value f[8] = {Value(rt::padRight(v.kod_us, 4)),   Value(rt::padRight(v.regon, 20)),
                Value(rt::padRight(v.woj, 30)),     Value(rt::padRight(v.pow, 30)),
                Value(rt::padRight(v.gmina, 30)),   Value(rt::padRight(v.ulica, 30)),
                Value(rt::padRight(v.nr_domu, 10)), Value(rt::padRight(v.poczta, 30))};
  const char* labels[8] = {"Kod urzedu  :", "Regon       :", "Wojewodztwo :", "Powiat      :",
                           "Gmina       :", "Ulica       :", "Nr domu     :", "Poczta      :"};
  rt::ui::Form form(t);
  for (int i = 0; i < 8; ++i) {
    form.say(7 + i, 5, labels[i]);
    form.get(7 + i, 19, f[i]);
  }
  const bool read = form.read();
  t.screen().restore(saved);
  // Esc, or a form that was not read, keeps the stored values and still answers true, so JPK_VAT
  // goes on; false means a failed write.
  if (!read || form.abandoned()) return true;
  FirmaJpk n{rt::trimRight(f[0].text()), rt::trimRight(f[1].text()), rt::trimRight(f[2].text()),
             rt::trimRight(f[3].text()), rt::trimRight(f[4].text()), rt::trimRight(f[5].text()),
             rt::trimRight(f[6].text()), rt::trimRight(f[7].text())};
  if (rt::Status st = storeFirmaJpk(s, n); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  return true;
}

bool JPK_VAT(Session& s) {
  k::Terminal& t = s.term();
  const rt::Date first = periodStart(s);
  // The range offered is the month before the working period: with "16\05", first is 1 May, to0 is
  // 30 April and from is 1 April.
  const rt::Date to0 = first - 1;
  Value from(rt::Date::fromYmd(to0.year(), to0.month(), 1)), to(to0);
  const std::string kept = rt::trimAll(s.vars()[shell::J_USUN_PL]);
  // The conversion mode is the one kept from last time, anything but "2" counting as "1". The
  // blank after S leaves room to type Z.
  Value mode(kept == "2" ? "2" : "1"), sides("S "), cel("1");
  t.screen().clearAll(t.colors().standard);
  t.screen().box(2, 9, 11, 60, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", t.colors().standard);
  t.screen().hline(4, 10, 59, 0xC4, t.colors().standard);
  t.screen().hline(6, 10, 59, 0xC4, t.colors().standard);
  t.say(3, 11, "Jednolity plik kontrolny JPK_VAT", k::Attr{2, 0});
  rt::ui::Form form(t);
  form.say(5, 11, "Okres od - do  (dd.mm.rr):");
  form.get(5, 38, from);
  form.get(5, 49, to);
  form.say(7, 11, "Konwertowac polskie zn. [1,2] :");
  form.get(7, 43, mode, "9");
  form.say(8, 11, "1-Lat->UTF8,2-Maz->UTF8");
  form.say(10, 11, pl("Co wysłać S-sprzedaz, Z-zakupy:"));
  form.get(10, 43, sides, "!!");
  form.say(13, 11, pl("Cel złożenia [1,2]:"));
  form.get(13, 31, cel, "9");
  form.say(14, 11, pl("    1-nowe zgłoszenie"));
  form.say(15, 11, "    2-korekta        ");
  Value one_kind(std::string(3, ' '));
  // Only with this marker is the field for one kind of document shown; otherwise one_kind stays
  // blank and collectRange gets an empty kind, its default.
  const bool aaa = shell::marker(s, shell::Marker::kAaa);
  if (aaa) {
    form.say(17, 11, "Rodzaj dowodu     :");
    form.get(17, 31, one_kind, "@!");
  }
  (void)form.read();  // unchanged defaults are an answer too
  if (form.abandoned()) return false;
  // Kept as soon as the form is answered, even when the range turns out unusable below.
  s.vars().set(shell::J_USUN_PL, Value(mode.text()));
  Vat1Options o{.from = from.date(),
                .to = to.date(),
                .cel = rt::trimAll(cel.text()) == "2" ? 2 : 1,
                .sides = rt::trimAll(sides.text()),
                .mode = mode.text()};
  // A blank side or date, or a range that runs backwards, ends the dialogue without a message.
  if (o.sides.empty() || o.from.empty() || o.to.empty() || o.from > o.to) return false;

  const int v7m = v7mVersion(o.from.year(), o.from.month());
  // For a JPK_V7M month the range must run from the first to the last day: 1 to 28 February 2026
  // passes, 1 to 27 does not. With version 0 any range in order is accepted.
  if (v7m != 0 && (o.from.day() != 1 || o.to != lastOfMonth(o.from))) {
    store::showMessage(s, "JPK_V7M obejmuje jeden caly miesiac", 3);
    return false;
  }
  // JPK_V7M holds both registers whatever was chosen to send.
  auto docs = collectRange(s, o.from, o.to, v7m ? "SZ" : o.sides, rt::trimAll(one_kind.text()));
  if (!docs.ok()) {
    store::showMessage(s, docs.status().message(), 3);
    return false;
  }
  std::vector<JpkRow> rows = jpkRows(*docs, v7m ? Layout::kV7m : Layout::kVat1, seriesSuffix(s));
  // The markers the rule chose go into the file only once the operator
  // confirmed them; "N" goes back to the list to look at them.
  for (;;) {
    // The rows were made before the loop, so a return to the list finds the exclusions, marks and
    // markers as they were left.
    JPK_BROWSER(s, rows, o.from, o.to, v7m);
    if (!shell::OKNO(s, v7m ? "Utworzyc jpk_v7m.xml ?" : "Utworzyc jpk_vat.xml ?", "T"))
      return false;
    int open = 0;
    // Rows left out don't count, and versions other than 3 have nothing to confirm, so open stays
    // 0 and the loop ends.
    for (const JpkRow& r : rows)
      if (v7m == 3 && !r.excluded && ksefUnconfirmed(r)) ++open;
    if (open == 0) break;
    if (shell::OKNO(s, "OFF/BFK/DI wg reguly w " + std::to_string(open) + " poz. - zatwierdzic ?",
                    "T")) {
      // One yes confirms every row, the excluded ones included.
      for (JpkRow& r : rows) r.ksef_confirmed = true;
      break;
    }
  }
  if (!DANE_FIRMAJPK(s)) return false;

  V7mOptions vo{.year = o.from.year(), .month = o.from.month(), .cel = o.cel};
  if (v7m) {
    t.screen().clearAll(t.colors().standard);
    Value surplus(0.0);
    rt::ui::Form ask(t);
    ask.say(18, 5, "Nadwyzka z poprzedniej deklaracji (P_39):");
    ask.get(18, 47, surplus, "999999999999");
    (void)ask.read();
    if (ask.abandoned()) return false;
    // A negative surplus is taken as 0.
    vo.surplus = surplus.num() < 0 ? 0 : surplus.num();
  }
  const std::string name = v7m ? v7mName(vo) : vat1Name(o);
  t.screen().clearAll(t.colors().standard);
  t.say(20, 5, "Plik: " + name);
  Value folder(rt::padRight(v7m ? "C:\\JPK_V7M" : "C:\\JPK_VAT", 20));
  rt::ui::Form where(t);
  where.say(21, 5, "zapisac w folderze:");
  where.get(21, 25, folder, "@!");
  (void)where.read();
  if (where.abandoned()) return false;
  // Trailing backslashes are dropped because one is put before the name: "C:\JPK_VAT\" and
  // "C:\JPK_VAT" lead to the same path. A blank folder leaves the bare name for s.path to place.
  std::string dir = rt::trimAll(folder.text());
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const std::string path = s.path(dir.empty() ? name : dir + "\\" + name);
  auto f = v7m ? writeV7mRows(s, vo, rows, path) : writeVat1(s, o, rows, path);
  if (!f.ok()) {
    store::showMessage(s, f.status().message(), 3);
    return false;
  }
  // The writer succeeded but the schema check did not: the file stays on disk under f->path, and
  // the dialogue still answers false. Only the first line of the checker's message is shown;
  // without a line break the whole of it is.
  if (!f->valid) {
    store::showMessage(s,
                       "Plik niezgodny ze schematem, zapisany jako " + f->path + ": " +
                           f->message.substr(0, f->message.find('\n')),
                       5);
    return false;
  }
  store::showMessage(s, "Plik: " + f->path, 4);
  return true;
}

// Each routine's result is wrapped in a Value, so that callers by name get one type whatever the
// function returns.
void registerTax(shell::Routines& r) {
  registerRegisters(r);
  r.add("JPK_VAT", [](Session& s, shell::Args) { return Value(JPK_VAT(s)); });
  r.add("DANE_FIRMAJPK", [](Session& s, shell::Args) { return Value(DANE_FIRMAJPK(s)); });
  r.add("TWORZ_FIRMAJPK", [](Session& s, shell::Args) { return Value(TWORZ_FIRMAJPK(s)); });
  r.add("KONWERTUTF", [](Session&, shell::Args a) {
    return Value(KONWERTUTF(shell::arg(a, 0).text(), shell::arg(a, 1).text()));
  });
}

}  // namespace tax
