/*
 * Runs the screen on which a document's lines are entered, changed, printed and closed. MYDOW
 * shows the working table in a browser, binds keys to handlers and runs the register loop; a
 * handler that ends the document sets the finished flag and leaves the loop, and that flag is the
 * result. The header lives both in the Document and in the session's variables, so a handler that
 * changes it has to publish it again. The document loop reaches MYDOW by its routine name, with
 * the document handed over through the CurrentDocument service.
 */
#include "documents/mydow.h"

#include "documents/doget.h"
#include "documents/dow_rabat.h"
#include "documents/finish.h"
#include "documents/finish_print.h"
#include "documents/header.h"
#include "documents/line_keys.h"
#include "documents/line_keys_more.h"
#include "documents/loop.h"
#include "documents/parking.h"
#include "documents/post.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/reserve.h"
#include "master/items.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/color.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace as = store::as;

constexpr const char* kSep = "\xB3";  // │

std::string dtext(const WorkArea& dd, std::string_view f) { return rt::table::text(dd, f); }
double dnum(const WorkArea& dd, std::string_view f) { return rt::table::number(dd, f); }

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

// The line's value column: gross, or net for purchases priced net.
bool showsNet(const Document& d) {
  // A purchase kind whose description contains "BRUTTO" is priced gross and so shows gross values
  // like a sale.
  return d.kind.purchase() && d.kind.OPIS.find("BRUTTO") == std::string::npos;
}

// A sale line priced below the item's minimum (net, or grossed up at the
// line's rate on gross documents), outside currency documents.
bool belowMinimum(shell::Session& s, const Document& d, const WorkArea& dd) {
  if (!d.kind.sale() || rt::trimAll(dtext(dd, "INDEKS")).empty()) return false;
  // A rate of 0 means no currency and 1 changes nothing, so both still compare with the minimum.
  const double kurs = s.vars()[shell::M_KURS];
  if (kurs != 0 && kurs != 1) return false;
  double minimum = dnum(dd, "CENAM");
  if (minimum <= 0) return false;
  // CENAM is net while this line's price is gross: a minimum of 10.00 at rate 23 becomes 12.30.
  if (rt::beginsEq(dtext(dd, "NB"), "B"))
    minimum = stored(minimum * (1 + vatRate(dtext(dd, "PODATEK0")) / 100), 2);
  // The margin keeps a price equal to the minimum from being marked because of binary rounding.
  return dnum(dd, "CENA") < minimum - 0.0001;
}

// Row 7: the current line's item.
void itemRow(shell::Session& s, const Document& d, const std::string& qmask) {
  k::Terminal& t = s.term();
  t.screen().clear(kInfoRow, 0, kInfoRow, 79, t.colors().standard);
  WorkArea& dd = lines(s);
  const bool remarks = rt::table::has(dd, "UWAGI") || rt::table::has(dd, "NR_SERII");
  if (remarks) t.screen().clear(kInfoRow - 1, 0, kInfoRow - 1, 79, t.colors().standard);
  // An empty table leaves the row blank, as there is no current line to read.
  if (dd.eof()) return;
  if (rt::table::has(dd, "UWAGI"))
    t.say(kInfoRow - 1, 0, "UWAGI: " + rt::trimRight(dtext(dd, "UWAGI")));
  else if (rt::table::has(dd, "NR_SERII"))
    t.say(kInfoRow - 1, 0, "NR SERII: " + rt::trimRight(dtext(dd, "NR_SERII")));
  // A document in a currency keeps its currency and rate in sight.
  if (!rt::trimAll(d.h.M_WALUTA).empty() && rt::trimAll(d.h.M_WALUTA) != "PLN" && d.h.M_KURS > 0) {
    t.say(kInfoRow - 1, 41, rt::padRight(d.h.M_WALUTA, 3) + ",");
    t.say(kInfoRow - 1, 45, "Kurs: " + rt::strNum(d.h.M_KURS, 12, 6));
  }
  if (rt::trimAll(dtext(dd, "INDEKS")).empty()) return;
  t.say(kInfoRow, 5, "JM : " + rt::padRight(dtext(dd, "JM"), 3));
  t.say(kInfoRow, 13, "VAT " + dtext(dd, "PODATEK0") + " %");
  // The item is looked up by one character of warehouse and eight of item code, padded as the key
  // needs. The search moves the item area, so its record afterwards is this line's item.
  WorkArea& a = s.areas().area(store::kAsArea);
  const bool found =
      a.used() && a.setOrder(1).ok() &&
      a.seek(Value(rt::padRight(dtext(dd, "MAG"), 1) + rt::padRight(dtext(dd, "INDEKS"), 8)))
          .ok() &&
      a.found();
  if (!found) return;
  if (const double op = store::get(a, as::OP); op > 0) {
    t.say(kInfoRow, 25, "w opak.");
    t.say(kInfoRow, 33, rt::trimAll(rt::strNum(op, 9, 2)));
  }
  t.say(kInfoRow, 44, rt::transform(Value(available(a)), qmask));
  // Gross value for one unit, 24.60 / 2 = 12.30; the test for zero guards the division.
  if (d.kind.sale() && dnum(dd, "ILOSC") != 0)
    t.say(kInfoRow, 54, rt::strNum(stored(dnum(dd, "BRUTTO") / dnum(dd, "ILOSC"), 2), 9, 2));
}

// Whether the current line is the last one.
bool onLast(WorkArea& dd) {
  // Looks one record ahead and steps back, so the caller's position is kept. An empty table counts
  // as being on the last line.
  if (dd.eof()) return true;
  const uint32_t here = dd.recno();
  if (!dd.skip(1).ok()) return true;
  const bool last = dd.eof();
  (void)dd.goTo(here);
  return last;
}

// The key list of Alt-F1.
constexpr const char* kKeyList[] = {
    "EDYCJA DOWODOW",
    "",
    "Enter      - wpisanie lub poprawa pozycji",
    "Strzalki   - ruch po pozycjach, w dol za ostatnia nowa pozycja",
    "F1         - lista towarow",
    "F2         - rabat (zakupy: podglad)",
    "F4         - edycja naglowka",
    "F5         - druk dowodu",
    "F8         - kasowanie pozycji",
    "F9, Esc    - koniec dowodu",
    "Alt-W      - wydruk do pliku i podglad",
    "Alt-F2     - odlozenie dowodu",
    "Alt-B      - scalenie pozycji tego samego towaru",
    "Alt-R      - rabat symulowany",
    "Alt-Y      - prawo do duzych rabatow",
    "Alt-Z      - rozliczenie faktury zaliczkowej",
    "Shift-F7   - szukanie pozycji",
    "Tab        - poziom ceny (w polu ceny)",
    "F3         - KW do zakupu, raport cen, rozliczenie kontrahenta",
    "F6         - roznice groszowe (zakupy), druk dowodu (rozchody)",
    "F7         - druk wg szablonu",
    "F10        - kopia dowodu dla innej instalacji",
    "Shift-F2   - rabat dla grupy pozycji",
    "Shift-F4   - adres dostawy",
    "Alt-C/V    - zapamietanie i wpisanie ceny zakupu",
    "Alt-D      - data dostawy towaru",
    "Alt-E/T    - waluta i kurs",
    "Alt-F4     - zmiana indeksu pozycji",
    "Alt-F6     - KP do sprzedazy za gotowke, zmiana rd w poprawie",
    "Alt-G      - rabat groszowy",
    "Alt-I      - zawsze pytaj o ilosc",
    "Alt-J      - jezyk wydruku",
    "Alt-L      - sprawdzenie ceny po kodzie kreskowym",
    "Alt-P      - poprawa pozycji paragonu",
    "Alt-U      - ubytki wagowe",
    "Ctrl-F12   - wzor faktury",
};

}  // namespace

// The base text is chosen by mode, then the second label is laid over ten blanks from column 11.
// Both labels are ten characters long, so the ones to the right keep their columns.
std::string keyRow(const Document& d) {
  std::string row =
      d.mode == Mode::kView
          ? "F1-Pomoc                                     F5-DRUK               "
          : rt::pl("F1-Pomoc                F4-Edycja nagŁowka   F5-DRUK               ");
  if (d.kind.sale() || d.kind.combined() || d.kind.transfer())
    row.replace(11, 10, " F2-Rabat ");
  else if (d.kind.receipt() && rt::beginsEq(d.h.M_SPZ, "G"))
    row.replace(11, 10, "F3-Druk KW");
  return row;
}

// True when the document was ended from this screen, by a finished print, by leaving with F9 or
// Esc, by parking, or through the hook given to bindMoreKeys. False when the loop ended otherwise
// or the working table is not open.
bool MYDOW(shell::Session& s, Document& d) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  WorkArea& dd = lines(s);
  if (!dd.used()) {
    say(s, "Plik dd niedostepny", 3);
    return false;
  }
  // Order 0 is record order, so the lines stand as they were appended and the walks by record
  // number below follow the screen. A failure is only logged.
  store::logFailure(s, dd.setOrder(0), "dd");
  publish(s, d);
  // What the audit log compares a new document's end with; a correction
  // comes with the value of the stored document.
  if (d.mode == Mode::kNew) {
    // A total that cannot be worked out counts as 0 and does not stop the entry.
    rt::Result<Totals> at_start = JAKA_WARTOSC(s);
    d.M2_WARTOSC = at_start.ok() ? at_start->total : 0;
  }
  const std::string qmask = quantityMask(s, d), pmask = priceMask(s, d);
  // The column keeps its width; the sign's place is only in the entry field.
  const std::string qshow = salesCorrection(d) ? qmask.substr(1) : qmask;
  rt::ui::WorkAreaSource src(dd);
  rt::ui::BrowseOptions o;
  o.top = kHeadRow;
  o.bottom = kLastLineRow;
  const bool by_warehouse = warehouseColumn(s, d);
  o.left = by_warehouse ? kMagCol : 0;
  o.right = 79;
  o.column_sep = kSep;
  o.heading_sep = "\xC4";
  rt::ui::Browser br(src, o);
  const k::Attr red_n = k::attrOr("R+/N", {12, 0}), red_h = k::attrOr("N/R", {0, 4});
  // Builds a column's reader. It keeps the bare pointer f, so the name must outlive the browser,
  // as the string literals below do; past the last record the cell is blank.
  auto field = [&dd](const char* f) {
    return [&dd, f]() -> rt::Result<Value> { return dd.eof() ? Value("") : *dd.get(f); };
  };
  if (by_warehouse)
    br.addColumn({"M", field("MAG"), {}, 1});
  else
    br.addColumn({" Lp", field("LP"), {}, 3});
  br.addColumn({"INDEKS  ", field("INDEKS"), {}, 8});
  br.addColumn({"NAZWA", field("NAZWA"), {}, 30});
  br.addColumn({"  ILOSC  ", field("ILOSC"), qshow, 9});
  // The colour is judged from the table's current record, not from the value passed in, so it
  // depends on the table standing on the row being drawn.
  br.addColumn({"   CENA  ", field("CENA"), pmask, 9, [&](const Value&, bool hl) {
                  const k::Attr normal = hl ? o.highlight : o.normal;
                  if (!belowMinimum(s, d, dd)) return normal;
                  return hl ? red_h : red_n;
                }});
  br.addColumn({" %  ", field("UPUST0"), "99.9", 4});
  br.addColumn({"  WARTOSC  ", field(showsNet(d) ? "WARTOSC" : "BRUTTO"), "99999999.99", 11});
  br.setFrame([&](k::Screen& scr) {
    scr.put(8, 0, std::string(80, '\xC4'), t.colors().standard);
    scr.put(22, 0, std::string(80, '\xC4'), t.colors().standard);
    scr.put(kKeysRow, 0, rt::padRight(keyRow(d), 80), t.colors().standard);
    if (by_warehouse) scr.put(kHeadRow, 0, "MAG", t.colors().standard);
  });
  // The order matters: the browser first follows the table's current record and draws itself, then
  // the bright heading, the item row and the totals go on top. Drawn earlier, the heading would be
  // painted over.
  auto redraw = [&] {
    (void)br.follow();
    (void)br.refreshAll();
    br.draw(sc);
    // Alt-I: the quantity asked on every new line, its column head bright.
    if (lineSwitches(s).always_quantity) t.say(kHeadRow, 46, "ILOSC", k::Attr{15, 0});
    itemRow(s, d, qshow);
    showTotals(s);
  };
  auto lineRow = [&] { return kFirstLineRow + br.rowPos(); };
  const bool editing = d.mode != Mode::kView;
  // A receipt past its line limit must be closed and a new one begun.
  auto receiptLimit = [&] {
    // This only warns, twice for two seconds, and does not stop further lines. When pricing cannot
    // be read, nothing is said.
    rt::Result<Pricing> pr = sessionPricing(s);
    if (pr.ok() && pr->fiscal() && lineCount(s) > kReceiptLines)
      for (int i = 0; i < 2; ++i) say(s, "KONCZ PARAGON i pisz nastepny !", 2);
  };
  // Opens the entry fields on the current line, or for a new line one row lower, but not below the
  // last line row. In an empty table the new line starts on the first row.
  auto enter = [&](bool append) {
    int row = lineRow();
    if (append && !dd.eof()) row = std::min(row + 1, kLastLineRow);
    if (append && dd.eof()) row = kFirstLineRow;
    // Record numbers start at 1, so 0 can stand for "there was no line to follow".
    const uint32_t before = dd.eof() ? 0 : dd.recno();
    const int key = DOGET(s, d, row, append);
    if (append && key == k::K_ENTER) {
      receiptLimit();
      // The new line shows one row below the line it follows.
      const uint32_t added = dd.recno();
      // Goes back to the line it was added after and moves the browser down from there, which sets
      // the row on screen.
      if (before && dd.goTo(before).ok()) {
        (void)br.follow();
        (void)br.down();
      }
      // The move down may land on another record, so the table is put back on the new line before
      // drawing.
      if (dd.recno() != added) (void)dd.goTo(added);
    }
    redraw();
  };

  bool finished = false;
  // The handlers below hold this function's locals by reference, so the key table must not be used
  // after MYDOW returns. Keys that need a right ask the session's PRAWA hook.
  shell::KeyTable keys([&s](int n) { return shell::hooks(s).PRAWA(s, n); });
  shell::RegisterLoop loop(s, br, keys);
  // On an empty document Enter begins the first line; otherwise it reopens the current one.
  keys.on(k::K_ENTER, [&] { enter(dd.eof() || lineCount(s) == 0); }).when([&] { return editing; });
  // Within the lines this only moves, also when viewing. On the last line it turns into adding a
  // new one, if editing is allowed.
  keys.on(k::K_DOWN, [&] {
    if (!onLast(dd)) {
      (void)br.down();
      itemRow(s, d, qshow);
      return;
    }
    // A new line only below a line that is whole.
    if (!editing || dd.eof() || rt::trimAll(dtext(dd, "INDEKS")).empty() || dnum(dd, "ILOSC") == 0)
      return;
    enter(true);
  });
  keys.on(k::K_UP, [&] {
    (void)br.up();
    itemRow(s, d, qshow);
  });
  keys.on(k::K_F1, [&] {
    // The item list is given only the session, so the document's warehouse has to be in M_MAG
    // before it opens.
    s.vars().set(shell::M_MAG, Value(rt::padRight(d.h.M_MAG, 1)));
    (void)master::AS_HELP(s, master::documentContext(s));
    redraw();
  });
  keys.on(k::K_F2, [&] {
    if (d.kind.sale() || d.kind.combined() || d.kind.transfer()) {
      // A customer blocked for its debts gets no discount here.
      DowRabatOptions o;
      o.blocked = d.party.SPZ == "*" || d.party.SPZ == ":";
      (void)DOW_RABAT(s, o);
    } else if (d.kind.purchase()) {
      (void)shell::callByName(s, "PODGLAD");
    }
    redraw();
  });
  keys.on(k::K_F4, [&] {
    // Copied before the header is edited, because ED_NAG changes d in place and the old kind and
    // number would be lost.
    const std::string rd = d.h.M_RD, nrd = d.h.M_NRD;
    (void)ED_NAG(s, d, true);
    publish(s, d);
    if (!rt::exactEq(rd, d.h.M_RD) || !rt::exactEq(nrd, d.h.M_NRD)) {
      // A changed kind or number goes into every line.
      const uint32_t here = dd.recno();
      for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
        if (!dd.goTo(r).ok() || dd.deleted()) continue;
        // R_P and S_Z come from the kind, so they change together with it.
        const rt::Status st = store::putFields(dd, {{"RD", Value(d.h.M_RD)},
                                                    {"NRD", Value(d.h.M_NRD)},
                                                    {"R_P", Value(d.kind.R_P)},
                                                    {"S_Z", Value(d.kind.S_Z)}});
        if (!st.ok()) {
          store::showEditFailure(s, st);
          break;
        }
      }
      // With the position past the last record there is nothing to return to, hence the range
      // test.
      if (here >= 1 && here <= dd.lastRec()) (void)dd.goTo(here);
    }
    sc.clearAll(t.colors().standard);
    redraw();
  });
  // The four F5 keys share one handler, which holds its own copy of the key. Only a print that
  // printDocument reports as done ends the screen; after a template print the entry goes on.
  for (int key : {k::K_F5, k::shiftF(5), k::ctrlF(5), k::altF(5)})
    keys.on(key, [&, key] {
      // The template path takes no number and posts nothing.
      if (key == k::K_F5 && printsFromTemplate(s, d, key))
        (void)printTemplate(s, d, key);
      else if (printDocument(s, d, key)) {
        finished = true;
        loop.leave();
      }
      redraw();
    });
  keys.on(k::altKey('W'), [&] {
    (void)previewDocument(s, d);
    redraw();
  });
  keys.on(k::K_F7, [&] {
    (void)printTemplate(s, d, k::K_F7);
    redraw();
  });
  // The condition belongs to the F7 binding just made, so it must stay directly after it. The same
  // holds for the other separate conditions below.
  keys.when([&] { return printsFromTemplate(s, d, k::K_F7); });
  keys.on(k::K_F8, [&] {
    if (dd.eof()) return;
    if (!JEST_POPRAWIACZ(s, d)) {
      say(s, "9. Blokada kombinacji przy SD");
      return;
    }
    // Read before the removal, since the loyalty step needs the contents of a line that is gone by
    // then. It runs only if the removal succeeded.
    const Line gone = readLine(dd);
    if (KASUJ_POZYCJE(s, Removal::kDeleted).ok()) loyaltyLineDeleted(s, gone);
    redraw();
  });
  keys.when([&] { return editing; });
  keys.on({k::K_F9, k::K_ESC}, [&] {
    // The operator may be kept on the screen; then nothing is marked finished and the lines are
    // drawn again.
    if (leaveLineScreen(s, d)) {
      finished = true;
      loop.leave();
    }
    redraw();
  });
  keys.on(k::altF(2), [&] {
    if (rt::trimAll(d.h.M_ODB).empty()) return;
    // Parked with what its lines hold, then given back: a recall reserves again.
    if (rt::Result<std::string> name = ZAP_STOLARSKI(s, d); name.ok()) {
      // Released only after the parked copy is written, so a failed parking leaves the document
      // and its reservations as they were. A failed release is told, but the screen still ends.
      const rt::Status st = REZ_ZW0(s);
      if (!st.ok()) store::showEditFailure(s, st, "rezerwacje nie zwolnione");
      finished = true;
      loop.leave();
    }
  });
  keys.on(k::altKey('Y'), [&] {
    if (!d.kind.sale()) return;
    // Equal values mean the right is already held, so the password is not asked for again.
    if (rt::exactEq(s.vars()[shell::L_BOSS0], s.vars()[shell::M_BOSS0])) {
      say(s, "Masz prawo do duzych rabatow");
      return;
    }
    const std::string typed = master::bossPassword(s);
    // An empty answer leaves the earlier value in place.
    if (!typed.empty()) s.vars().set(shell::L_BOSS0, Value(typed));
    redraw();
  });
  keys.on(k::altF(1), [&] {
    (void)print::VIEW_DRUK(
        s,
        [](shell::Session& s) {
          for (const char* line : kKeyList) print::out(s).line(line);
        },
        std::string(s.vars()[shell::PLIK]));
    sc.clearAll(t.colors().standard);
    redraw();
  });
  keys.on(k::K_INS, [&] { t.settings().insert = !t.settings().insert; });
  keys.on(k::shiftF(7), [&] {
    // A line found by its warehouse and item code.
    const k::Region back = sc.save(12, 10, 14, 69);
    sc.clear(12, 10, 14, 69, t.colors().standard);
    sc.box(12, 10, 14, 69, k::kBoxSingle, t.colors().standard);
    Value mag(rt::padRight(d.h.M_MAG, 1)), code(std::string(8, ' '));
    rt::ui::Form f(t);
    f.sayGet(13, 12, "Co szukasz, podaj MAG i INDEKS:", mag, "!");
    f.get(13, 46, code, std::string(8, '!'));
    f.read();
    sc.restore(back);
    if (f.abandoned()) return;
    // One character of warehouse and eight of code: "1" and "AB12" give "1AB12" and four blanks.
    // The line's fields are padded the same way, so the two compare at equal length.
    const std::string key = rt::padRight(mag.text(), 1) + rt::padRight(code.text(), 8);
    const uint32_t here = dd.recno();
    // Goes through the records from the first, passing over deleted ones, and stops at the first
    // match, which becomes the current line.
    for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
      if (!dd.goTo(r).ok() || dd.deleted()) continue;
      if (rt::exactEq(rt::padRight(dtext(dd, "MAG"), 1) + rt::padRight(dtext(dd, "INDEKS"), 8),
                      key)) {
        redraw();
        return;
      }
    }
    // Without a match the cursor returns to the line it came from.
    if (here) (void)dd.goTo(here);
    say(s, "Nie znalazlem");
  });
  // The other keys live elsewhere and reach this screen only through these hooks: drawing it, the
  // row of the current line, and ending the document.
  bindMoreKeys(s, d, keys, {redraw, lineRow, [&] {
                              finished = true;
                              loop.leave();
                            }});
  keys.on(k::altKey('R'), [&] {
    if (RABAT_SYMULOWANY(s)) redraw();
  });
  keys.when(
      [&] { return editing && d.kind.sale() && rt::beginsEq(s.vars()[shell::JEST_CENA_N], "T"); });
  keys.on(k::altKey('Z'), [&] {
    // A settlement can change the header and the lines, so the session gets the header again and
    // the browser starts from the top.
    if (advanceSettlement(s, d)) {
      publish(s, d);
      (void)src.goTop();
    }
    redraw();
  });
  keys.when([&] { return editing; });
  keys.on(k::altKey('B'), [&] {
    // Merging can remove the current line, so the position is set to the top afterwards, also when
    // the merge failed.
    if (rt::Result<int> n = mergeLines(s); !n.ok()) store::showEditFailure(s, n.status());
    (void)src.goTop();
    redraw();
  });
  keys.when([&] { return editing && mergesLines(d); });
  keys.afterRoutine(redraw);

  sc.clear(kInfoRow, 0, kKeysRow, 79, t.colors().standard);
  (void)src.goTop();
  redraw();
  // A document without lines opens straight in the entry of its first one, before the loop waits
  // for a key.
  if (editing && lineCount(s) == 0) enter(true);
  (void)loop.run();
  return finished;
}

// Makes the line routines callable by name. They work on the document held by CurrentDocument
// where there is one; otherwise MYDOW builds a bare document from the session's kind, number and
// warehouse.
void registerLineEntry(shell::Routines& r) {
  r.add("MYDOW", [](shell::Session& s, shell::Args) {
    CurrentDocument& c = s.services<CurrentDocument>();
    if (c.doc) return Value(MYDOW(s, *c.doc));
    Document d;
    d.h.M_RD = rt::padRight(std::string(s.vars()[shell::M_RD]), 3);
    d.h.M_NRD = std::string(s.vars()[shell::M_NRD]);
    d.h.M_MAG = std::string(s.vars()[shell::M_MAG]);
    if (auto kd = findKind(s, d.h.M_RD)) d.kind = *kd;
    return Value(MYDOW(s, d));
  });
  // A removal called by name passes kNoCode, unlike F8, which passes kDeleted and also tells the
  // loyalty step.
  r.add("KASUJ_POZYCJE", [](shell::Session& s, shell::Args) {
    return Value(KASUJ_POZYCJE(s, Removal::kNoCode).ok());
  });
  r.add("REZ_ZW", [](shell::Session& s, shell::Args) { return Value(REZ_ZW(s).ok()); });
  r.add("REZ_ZW0", [](shell::Session& s, shell::Args) { return Value(REZ_ZW0(s).ok()); });
  r.add("ZW_REZ_WYJSCIE", [](shell::Session& s, shell::Args) {
    CurrentDocument& c = s.services<CurrentDocument>();
    // Without a current document there is no header to go by, so the reservations are released by
    // REZ_ZW0 alone.
    return Value((c.doc ? ZW_REZ_WYJSCIE(s, *c.doc) : REZ_ZW0(s)).ok());
  });
}

// Plugs line entry into the document loop. It calls through the routine table, so whatever is
// registered as MYDOW is what runs.
void fillLineEntry(shell::Session& s) {
  loopServices(s).lines = [](shell::Session& s, Document& d) {
    CurrentDocument& c = s.services<CurrentDocument>();
    // The former document is kept and put back after the call, so a document opened from within
    // another leaves the outer one current.
    Document* outer = c.doc;
    c.doc = &d;
    const std::optional<Value> r = shell::callByName(s, "MYDOW");
    c.doc = outer;
    // A routine that is not found, or that returns something other than a logical value, counts as
    // false.
    return r && r->isLogic() && r->logic();
  };
}

}  // namespace documents
