// The header screen: the document frame, the header form and the checks
// it runs, the stored header of a document read back, and the credit
// check before line entry.
#include "documents/correction_lock.h"
#include "documents/header.h"
#include "documents/numbering.h"
#include "documents/rates.h"
#include "documents/vehicles.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/boss.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace dowod = store::dowod;

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}
std::string trim(std::string_view v) { return rt::trimAll(v); }

// Has to choose the same area as its namesake in the party form code: PELNY_NAG stores a recno
// found here, and SPR_NODB later edits that recno in the area it picks itself.
WorkArea& partyArea(shell::Session& s, const Kind& kd) {
  const master::PartyRegister* r = master::partyRegisterOf(kd.KTO.empty() ? 'O' : kd.KTO[0]);
  return s.areas().area(r ? r->area : store::kZoArea);
}

// The setter stores the text as the form hands it over, without trimming. Header fields may
// therefore carry trailing blanks, and the checks below compare them through trim().
rt::ui::Binding textOf(std::string& v, size_t w, bool upper = false) {
  return {[&v, w] { return Value(rt::padRight(v, w)); },
          [&v, upper](const Value& x) {
            const std::string t = x.isText() ? x.text() : std::string();
            v = upper ? rt::upperAscii(t) : t;
          }};
}
// A value that is not a date becomes the empty date, which the checks recognise with empty().
rt::ui::Binding dateOf(rt::Date& v) {
  return {[&v] { return Value(v); },
          [&v](const Value& x) { v = x.isDate() ? x.date() : rt::Date(); }};
}
rt::ui::Binding numberOf(double& v) {
  return {[&v] { return Value(v); }, [&v](const Value& x) { v = x.isNum() ? x.num() : 0; }};
}

// Indexed by the numeric value of Mode in EKRAN, so the order of the titles must follow that enum.
const char* kTitles[] = {"    E D Y C J A   D O W O D O W    ",
                         "     WYSWIETLANIE   DOWODOW        ",
                         " P O P R A W A    D O W O D O W    "};

bool currencyKind(const Kind& k) {
  return k.purchase() && (k.has(store::Keyword::kImport) || k.has(store::Keyword::kExport));
}

// Writes over whatever is on the screen without clearing. EKRAN calls it on a fresh frame, and
// ED_NAG calls it again after a check has changed header values or the kind.
void drawHeaderValues(shell::Session& s, const Document& d) {
  k::Screen& sc = s.term().screen();
  const k::Attr at = s.term().colors().standard;
  const Header& h = d.h;
  sc.put(2, 4, rt::padRight(h.M_RD, 3), at);
  sc.put(2, 13, rt::padLeft(h.M_NRD, 8), at);
  sc.put(2, 30, h.M_DATA.dtoc(), at);
  sc.put(2, 51, rt::padRight(h.M_SPZ, 1), at);
  sc.put(2, 53, rt::strNum(h.M_TEZ, 3, 0), at);
  sc.put(2, 63, rt::padRight(h.M_MAG, 1), at);
  sc.put(2, 72, rt::padRight(h.M_ODB, 8), at);
  sc.put(1, 46, h.M_TERMIN.dtoc(), at);
  sc.put(4, 30, rt::padRight(h.M_NODB, 50), at);
  sc.put(5, 0, d.remarks_prompt, at);
  sc.put(5, 30, rt::padRight(h.M_ODBIORCA, 50), at);
  if (d.kind.sale()) sc.put(6, 30, rt::padRight(h.M_ODBIORC1, 37), at);
  if (d.kind.purchase()) sc.put(6, 12, "Data FV:", at);
  if (currencyKind(d.kind)) {
    sc.put(6, 45, "Kurs:", at);
    sc.put(6, 64, "$$:", at);
    sc.put(7, 41, "Kurs pop.", at);
  }
}

bool boss(shell::Session& s) {
  if (master::HASLO(s, s.vars()[shell::J_BOSS])) return true;
  say(s, "NIE POZWOLE NA KANTY", 2);
  return false;
}

// Whether the operator may correct the stored document the header holds.
bool mayCorrect(shell::Session& s, Document& d) {
  const Kind& kd = d.kind;
  const std::string op = rt::trimAll(s.vars()[shell::M_NR]);
  // Both parts must hold: the kind is in group RS and it is a receipt or is listed as fiscal. The
  // branch below applies only when the operator's printer setting also names a COM port.
  const bool receipt_sale = kd.group() == "RS" && (receiptKind(s, kd) || fiscalListed(s, kd, true));
  if (receipt_sale && s.vars()[shell::M_DRUKARKA].find("COM") != std::string::npos) {
    WorkArea& a = s.areas().area(store::kDowodArea);
    const std::string mark = rt::table::text(a, "OPERATOR");
    // The first byte of the stored mark is compared as a character code from 3 to 6, not as the
    // digits '3' to '6'. A document so marked is closed to all operators but number "0", who still
    // has to pass the question and the password.
    const bool registered = !mark.empty() && mark[0] >= 3 && mark[0] <= 6;
    if (registered && op != "0") {
      say(s, "nie pozwole, bo narobisz jaj", 2);
      return false;
    }
    if (!shell::OKNO(s, "Poprawiasz dowod fiskalny (!!!) ?", "N")) {
      say(s, "Masz racje", 1);
      return false;
    }
    return boss(s);
  }
  // The question comes first. An operator with right 1 then gives the boss password, one without
  // it the emergency password; neither gets through on rights alone.
  if (kd.lockedWarehouse()) {
    if (!shell::OKNO(s, "Poprawiasz zablokowany dowod magazynowy ?", "N")) return false;
    if (master::PRAWA(s, 1)) return boss(s);
    if (master::HASLO_AWARYJNE(s)) return true;
    say(s, "NIE POZWOLE NA KANTY", 2);
    return false;
  }
  s.term().bell();
  s.term().bell();
  const rt::Date today = s.today();
  say(s,
      d.h.M_DATA == today ? "NIE BAW SIE W POPRAWY DOWODOW !"
                          : "TO NIE JEST DOWOD Z DZISIEJSZA DATA",
      2);
  // The days around today a corrector may reach with the marker.
  const int back = today.dow() == 2 ? 2 : 1;
  // Both ends are included. With today the 10th and `back` 1, documents dated the 9th to the 12th
  // count as near.
  const bool near = d.h.M_DATA >= today - back && d.h.M_DATA <= today + 2;
  // The only path on which an ordinary document is opened without a password: marker, right 13, a
  // near date and right 1 together. Without right 1 the boss password is still asked.
  if (shell::marker(s, shell::Marker::kPoprawa) && master::PRAWA(s, 13) && near)
    return master::PRAWA(s, 1) ? true : boss(s);
  // Outside the near days, or without the marker, right 7 is needed together with 13 or 14, and
  // the boss password on top.
  if (master::PRAWA(s, 13) && master::PRAWA(s, 7)) return boss(s);
  if (master::PRAWA(s, 14) && master::PRAWA(s, 7)) return boss(s);
  say(s, "NIE MASZ PRAWA !! !", 2);
  return false;
}

}  // namespace

// Draws from the background up: the screen is cleared, then frame and labels, then the key line,
// and the header values last because they lie on top of the frame rows. The due date, for one, is
// written into the rule on row 1.
void EKRAN(shell::Session& s, const Document& d) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Attr at = t.colors().standard;
  sc.clearAll(at);
  const int mode = static_cast<int>(d.mode);
  const std::string hh = s.vars()[shell::HH];
  std::string month;
  // HH holds year and month as "rr\mm": "24\05" gives month "05" and year "2024". A leading 9
  // means the nineties, so "98\05" gives 1998. A shorter value leaves the title without a month.
  if (hh.size() >= 5)
    month =
        shell::MIESIAC(hh.substr(3, 2), std::string(hh[0] == '9' ? "19" : "20") + hh.substr(0, 2));
  const k::Attr title{15, 1};
  sc.put(0, 0, rt::padRight(rt::trimRight(s.vars()[shell::M_NAZWISKO]) + kTitles[mode] + month, 80),
         title);
  sc.put(1, 0,
         rt::fromUtf8("────────┬─────────────┬─────────────────┬───────────────┬────────┬"
                      "──────────────"),
         at);
  sc.put(2, 0,
         rt::fromUtf8("Rd:     │ Nr:         │ Data:           │PŁatnosc:      │ Mag:   │ "
                      "Kod:         "),
         at);
  sc.put(3, 0,
         rt::fromUtf8("────────┴─────────────┴─────────────────┴───────────────┴────────┴"
                      "──────────────"),
         at);
  sc.put(4, 0, "Nazwa kontrahenta           :", at);
  sc.box(8, 0, 22, 79, k::kBoxSingle, at);
  sc.put(8, 1,
         rt::fromUtf8(" Lp│INDEKS  │NAZWA                         │  ILOSC  │   CENA  │ %  │"
                      "  WARTOSC  "),
         at);
  std::string keys;
  if (d.mode == Mode::kCorrect)
    keys = rt::fromUtf8(
        "F1-Pomoc    F2-Rabat    F4-Edycja nagŁowka   F5-DRUK                 Esc-Wyjscie");
  else if (d.mode == Mode::kView)
    keys = "F1-Pomoc    F2-Rabat                          F5-DRUK                 Esc-Wyjscie";
  else
    keys = rt::padRight("F1-Pomoc", 68) + "Esc-Wyjscie";
  sc.put(24, 0, keys, at);
  // Written after the key line because it replaces part of it: ten characters from column 11 cover
  // the F2-Rabat label at columns 12 to 19.
  if (d.kind.receipt() && d.h.M_SPZ == "G") sc.put(24, 11, "F3-Druk KW", at);
  drawHeaderValues(s, d);
}

// Expects the dowod area to stand on the wanted record, as SPR_NRD leaves it after its seek. False
// only when that area is closed or at its end; a party missing from the register still gives true,
// with the document's own data in the header.
bool PELNY_NAG(shell::Session& s, Document& d) {
  WorkArea& a = s.areas().area(store::kDowodArea);
  if (!a.used() || a.eof()) return false;
  Header& h = d.h;
  // The kind and, below, the party code are padded to fixed width because they serve as parts of
  // seek keys; the descriptive fields are trimmed instead.
  h.M_RD = rt::padRight(store::get(a, dowod::RD), 3);
  h.M_NRD = store::get(a, dowod::NRD);
  h.M_DATA = store::get(a, dowod::DATA);
  h.M_MAG = store::get(a, dowod::MAG);
  h.M_ODB = rt::padRight(store::get(a, dowod::ODB), 8);
  h.M_NODB = rt::trimRight(store::get(a, dowod::NODB));
  h.M_NODB1 = rt::trimRight(store::get(a, dowod::NODB1));
  h.M_NODB2 = rt::trimRight(store::get(a, dowod::NODB2));
  h.M_UODB = rt::trimRight(store::get(a, dowod::UODB));
  h.M_KODB = rt::trimRight(store::get(a, dowod::KODB));
  h.M_MODB = rt::trimRight(store::get(a, dowod::MODB));
  h.M_REGON = rt::trimRight(store::get(a, dowod::REGON));
  h.M_NIP_KRAJ = rt::trimRight(store::get(a, dowod::NIP_KRAJ));
  h.M_ODBIORCA = rt::trimRight(store::get(a, dowod::ODBIORCA));
  h.M_ODBIORC1 = rt::trimRight(store::get(a, dowod::ODBIORC1));
  h.M_SPZ = rt::padRight(store::get(a, dowod::SPZ), 1);
  h.M_TEZ = store::get(a, dowod::TEZ);
  h.M_DATA_FA = store::get(a, dowod::DATA_FA);
  h.M_WALUTA = rt::trimRight(store::get(a, dowod::WALUTA));
  h.M_KURS = store::get(a, dowod::KURS);
  h.M_KURS_1 = store::get(a, dowod::KURS_1);
  h.M_DOLAR = store::get(a, dowod::DOLAR);
  h.M_KIER = rt::trimRight(store::get(a, dowod::KIER));
  h.M_KOMU = rt::trimRight(store::get(a, dowod::KOMU));
  d.fixTerm();
  // The party's current record fills what the document left empty.
  WorkArea& reg = partyArea(s, d.kind);
  // The register is searched by its first order with the eight-character code. If any step fails,
  // the block is skipped and the party fields of the Document stay as they were.
  if (reg.used() && reg.orderCount() > 0 && reg.setOrder(1).ok() && reg.seek(Value(h.M_ODB)).ok() &&
      reg.found()) {
    // This recno later tells SPR_NODB to update the party instead of appending it.
    d.party.recno = reg.recno();
    d.party.SPZ = trim(rt::table::text(reg, "SPZ"));
    d.party.TEZ = rt::table::number(reg, "TEZ");
    h.M_RABAT = rt::table::number(reg, "RABAT");
    h.M_RABAT2 = rt::table::number(reg, "RABAT2");
    h.M_STOPA = rt::trimRight(rt::table::text(reg, "STOPA"));
    h.M_TEL = rt::trimRight(rt::table::text(reg, "TEL"));
    // Address parts and M_KIER stored with the document win over the register, so a party that has
    // since moved keeps the old address on an old document. Discounts, footer, phone and bank are
    // not read from the document above and come from the register.
    if (h.M_UODB.empty()) h.M_UODB = rt::trimRight(rt::table::text(reg, "UODB"));
    if (h.M_KODB.empty()) h.M_KODB = rt::trimRight(rt::table::text(reg, "KODB"));
    if (h.M_MODB.empty()) h.M_MODB = rt::trimRight(rt::table::text(reg, "MODB"));
    if (h.M_KIER.empty()) h.M_KIER = rt::trimRight(rt::table::text(reg, "KIER"));
    h.M_BODB = rt::trimRight(rt::table::text(reg, "BODB"));
    h.M_NRBO = rt::trimRight(rt::table::text(reg, "NRBO"));
  }
  return true;
}

// Checks run from cheap to final: the typed number, a correction held at another station, the
// lines, the header record, and last the operator's right to correct.
bool SPR_NRD(shell::Session& s, Document& d) {
  // Going back up with the arrow leaves the field unchecked; otherwise a wrong number would trap
  // the cursor here.
  if (s.term().lastKey() == k::K_UP) return true;
  Header& h = d.h;
  const std::string nrd = typedNumber(h.M_NRD);
  // A blank number is refused in any mode, a zero only in mode kNew. No message is shown; the
  // cursor just stays.
  if (trim(nrd).empty() || (d.mode == Mode::kNew && numberValue(nrd) == 0)) return false;
  h.M_NRD = nrd;
  // Corrected at another station: its stored header is gone meanwhile,
  // and the operator is told why rather than that it does not exist.
  if (d.mode == Mode::kCorrect && correctionHeldElsewhere(s, d.kind.RD, nrd)) {
    say(s, kCorrectionBusy, 3);
    return false;
  }
  WorkArea& lines_table = s.areas().area(store::kDowArea);
  // Kinds with this keyword may carry a number that is not stored: neither missing lines nor a
  // missing header record stops them, and without a header record the fields are left as they are.
  const bool free_number = d.kind.has(store::Keyword::kNrdBracket);
  // The line table is searched by kind and number joined. If it is not open or its order cannot be
  // set, this test is passed over and the header record alone decides. The prefixes "2." and "1."
  // in the messages tell which of the two was missing.
  if (lines_table.used() && lines_table.setOrder(1).ok() &&
      (!lines_table.seek(Value(d.kind.RD + nrd)).ok() || !lines_table.found()) && !free_number) {
    say(s, "2. NIE MA TAKIEGO DOKUMENTU", 2);
    return false;
  }
  WorkArea& a = s.areas().area(store::kDowodArea);
  // The successful seek also positions the area for what follows: PELNY_NAG reads the record, and
  // mayCorrect takes the OPERATOR mark from it.
  if (!a.used() || !a.setOrder(1).ok() || !a.seek(Value(d.kind.RD + nrd)).ok() || !a.found()) {
    if (free_number) return true;
    say(s, "1. NIE MA TAKIEGO DOKUMENTU", 2);
    return false;
  }
  if (!PELNY_NAG(s, d)) return false;
  // mayCorrect compares M_DATA with today, so it can run only after the header has been filled.
  // Viewing needs no right.
  return d.mode != Mode::kCorrect || mayCorrect(s, d);
}

// Runs the checks in turn: overdue invoices, the party's sales block, the transfer block. A party
// without a code or a register record has nothing to check and passes. The balance and notes are
// put on the screen along the way.
bool INFO_D_W(shell::Session& s, Document& d) {
  const Kind& kd = d.kind;
  Header& h = d.h;
  // The presence of this file switches the whole check off for purchases, balance display
  // included.
  if (kd.purchase() && s.paths().exists("AS_ZB.DBF")) return true;
  if (trim(h.M_ODB).empty()) return true;
  WorkArea& reg = partyArea(s, kd);
  if (!reg.used() || reg.setOrder(1).ok() == false || !reg.seek(Value(h.M_ODB)).ok() ||
      !reg.found())
    return true;
  // The party's own grace period goes before the general J_KARENCJA; zero or less means it has
  // none of its own.
  const double karencja = rt::table::number(reg, "KARENCJA");
  const double grace = karencja > 0 ? karencja : s.vars()[shell::J_KARENCJA];
  k::Screen& sc = s.term().screen();
  if (karencja > 0 || s.vars()[shell::J_KARENCJA] > 0) {
    // The sign is shown as a letter and the amount without it: OBWN 1000 and OBMA 300 show "D"
    // 700.00, the reverse shows "W" 700.00. A zero balance shows "W".
    const double saldo = rt::table::number(reg, "OBWN") - rt::table::number(reg, "OBMA");
    sc.put(6, 67, saldo > 0 ? "D" : "W", s.term().colors().standard);
    sc.put(6, 69, rt::strNum(saldo > 0 ? saldo : -saldo, 11, 2), s.term().colors().standard);
  }
  // Only new issue documents are tested for late payment. With J_BLOKOWAC off, an operator holding
  // right 15 skips the search altogether; with it on, the search runs for all.
  if (d.mode == Mode::kNew && kd.issue() &&
      (rt::beginsEq(s.vars()[shell::J_BLOKOWAC], "T") || !master::PRAWA(s, 15))) {
    WorkArea& fa = s.areas().area(store::kFaNArea);
    bool late = false;
    // Order 2 is searched by KTO and party code. The loop starts at the party's first entry and
    // must stop at the first other key, or it would run on into the next party's invoices.
    if (fa.used() && fa.orderCount() >= 2 && fa.setOrder(2).ok()) {
      const std::string key = rt::padRight(kd.KTO, 1) + h.M_ODB;
      for (rt::Status st = fa.seek(Value(key)); st.ok() && fa.found() && !fa.eof();
           st = fa.skip(1)) {
        if (rt::table::text(fa, "KTO") + rt::table::text(fa, "ODB") != key) break;
        const rt::Date due = rt::table::date(fa, "TERMIN");
        const std::string spz = trim(rt::table::text(fa, "SPZ"));
        // An entry is late when OBWN is above zero, it has a due date, its payment form is none of
        // K, G, B and H, and due date plus grace lies before the document date or today. Due on
        // the 10th with 7 days of grace, it is still in time on the 17th and late from the 18th.
        // One such entry is enough.
        if (rt::table::number(fa, "OBWN") > 0 && !due.empty() &&
            (spz.empty() || std::string_view("KGBH").find(spz[0]) == std::string_view::npos) &&
            (due + static_cast<int>(grace) < h.M_DATA ||
             due + static_cast<int>(grace) < s.today())) {
          late = true;
          break;
        }
      }
    }
    if (late) {
      sc.put(0, 0, rt::padRight("--Klient nie placi w terminie--", 80), s.term().colors().standard);
      s.term().bell();
      s.term().bell();
      say(s, "Klient nie placi w terminie(1)", 2);
      // Right 1 or 15, a cash document, or a password already given for this Document lets the
      // sale through with a message.
      if (master::PRAWA(s, 1) || master::PRAWA(s, 15) || h.M_SPZ == "G" || d.late_payer_passed) {
        say(s, "1. Prawa puszczaja", 1);
      } else if (shell::HASLO_BOSS0(s, rt::fromUtf8("Zły płatnik - prawo do sprzedazy"))) {
        // Remembered in the Document, so a repeated check does not ask for the password again.
        d.late_payer_passed = true;
        say(s, "Zly platnik ale mozesz sprzedac", 1);
      } else {
        return false;
      }
    }
  }
  const std::string notes = rt::trimRight(rt::table::text(reg, "NOTES"));
  if (!notes.empty()) sc.put(6, 0, notes, s.term().colors().standard);
  // Payment form "G" passes this block, as the message on the screen tells the operator.
  if ((kd.sale() || kd.is("WZ ")) && h.M_SPZ != "G") {
    const std::string spz = trim(rt::table::text(reg, "SPZ"));
    if (spz == "*" || spz == ":") {
      sc.put(0, 0, rt::padRight("Blokada sprzedazy spz = * , daj spz=G ", 80),
             s.term().colors().standard);
      s.term().bell();
      s.term().bell();
      say(s, "Blokada dla klienta !!!", 2);
      // Right 1 overrides "*" but not ":", which stops the document for all operators.
      if (!(master::PRAWA(s, 1) && spz == "*")) return false;
    }
  }
  // Transfers are blocked by an asterisk anywhere in TRASA, again unless the payment form is "G"
  // or the operator has right 1.
  if (kd.transfer() && h.M_SPZ != "G" &&
      rt::table::text(reg, "TRASA").find('*') != std::string::npos) {
    say(s, "Blokada dla klienta !!!", 2);
    if (!master::PRAWA(s, 1)) return false;
  }
  return true;
}

// One pass of the loop draws the frame, builds the form over the header fields and reads it.
// `continue` starts a fresh pass with the values typed so far, since the fields are bound directly
// to d.h. True is returned only after the party has been written back and the header published.
bool ED_NAG(shell::Session& s, Document& d, bool reentry) {
  k::Terminal& t = s.term();
  Header& h = d.h;
  const bool edit = d.mode != Mode::kView;
  for (;;) {
    bool stop = false;  // a check abandoned the header
    bool quit = false;  // the operator left the document
    bool rest = true;   // the fields after the number are entered
    EKRAN(s, d);
    rt::ui::Form f(t);
    // `cond` is fixed when the form is built, while `stop` and `rest` are read through references,
    // so a check can close the remaining fields in the middle of the read.
    auto open = [&stop, &rest](bool cond) {
      return [&stop, &rest, cond] { return cond && !stop && rest; };
    };
    // For conditions that depend on the kind: SPR_RD may change d.kind during the read, so they
    // must be evaluated when the field is reached.
    auto live = [&stop, &rest](std::function<bool()> cond) {
      return [&stop, &rest, cond] { return !stop && rest && cond(); };
    };
    auto redraw = [&] {
      drawHeaderValues(s, d);
      f.display();
    };
    // On re-entry the kind is closed in view and correction, because the document has already been
    // looked up by it; a new document may still change it.
    f.get(2, 4, textOf(h.M_RD, 3, true), "!!!")
        .when(open(d.mode == Mode::kNew || !reentry))
        .valid([&](Value&) {
          if (!SPR_RD(s, d)) {
            // An unknown kind left in the list, or no number: the header ends.
            stop = true;
            return true;
          }
          // A cash retail receipt goes straight to its lines.
          const bool receipt = receiptKind(s, d.kind) || d.kind.is("SD") ||
                               (d.kind.transfer() && d.kind.has(store::Keyword::kParagon));
          // A receipt already set to payment form "G" needs nothing more from the header when
          // J_SD_Z1MAG is on, so the fields after it are closed and the read runs out.
          if (d.mode == Mode::kNew && receipt && h.M_SPZ == "G" &&
              rt::beginsEq(s.vars()[shell::J_SD_Z1MAG], "T"))
            rest = false;
          redraw();
          return true;
        });
    f.get(2, 13, textOf(h.M_NRD, 8), std::string(8, '!'))
        .when(open(d.mode != Mode::kNew))
        .valid([&](Value&) {
          // A refused number keeps the cursor on the field, unlike a refused kind, which ends the
          // header.
          if (!SPR_NRD(s, d)) return false;
          // A corrected document paid in cash or not settled keeps the rest.
          if (d.mode == Mode::kCorrect && (h.M_SPZ == "G" || h.M_SPZ == "B")) rest = false;
          redraw();
          return true;
        });
    f.get(2, 30, dateOf(h.M_DATA)).when(open(edit)).valid([&](Value&) {
      const bool ok = SPR_DATA(s, d);
      redraw();
      return ok;
    });
    f.get(2, 51, textOf(h.M_SPZ, 1, true), "!").when(open(edit)).valid([&](Value&) {
      const bool ok = SPR_SPZ(s, d);
      redraw();
      return ok;
    });
    // The due date and the term in days describe the same thing. The flag tells SPR_TEZ which of
    // them was edited, and the redraw then shows both. The date itself is open only for purchases
    // and kinds with the kSpz keyword.
    f.get(1, 46, dateOf(h.M_TERMIN))
        .when(live([&] { return edit && (d.kind.purchase() || d.kind.has(store::Keyword::kSpz)); }))
        .valid([&](Value&) {
          SPR_TEZ(s, d, true);
          redraw();
          return true;
        });
    f.get(2, 53, numberOf(h.M_TEZ), "999").when(open(edit)).valid([&](Value&) {
      SPR_TEZ(s, d, false);
      redraw();
      return true;
    });
    f.get(2, 63, textOf(h.M_MAG, 1, true), "!").when(open(d.mode == Mode::kNew)).valid([&](Value&) {
      return SPR_MAG(s, d);
    });
    // A way to find the party by tax number, offered only while the party code is still blank. It
    // comes before the code field, so that a party found here already stands in it.
    f.get(1, 67, textOf(h.M_REGON, 13, true), std::string(13, '!'))
        .when(live([&] {
          return edit && rt::beginsEq(s.vars()[shell::J_GETNIP], "T") && trim(h.M_ODB).empty() &&
                 (d.kind.KTO == "O" || d.kind.KTO == "D" || d.kind.KTO == "F") &&
                 !d.kind.correction();
        }))
        .valid([&](Value&) {
          SPR_NIP(s, d);
          redraw();
          return true;
        });
    f.get(2, 72, textOf(h.M_ODB, 8, true), std::string(8, '!')).when(open(edit)).valid([&](Value&) {
      if (t.lastKey() == k::K_UP) return true;
      // Cleared before the call so that a flag left by an earlier attempt is not taken for a new
      // one.
      d.header_abandoned = false;
      const bool ok = SPR_ODB(s, d);
      if (d.header_abandoned) {
        // Returning true lets the cursor leave the field; `stop` then closes all fields that
        // follow, the read ends, and `quit` makes ED_NAG return false.
        stop = quit = true;
        return true;
      }
      redraw();
      return ok;
    });
    const std::string name_mask(50, shell::marker(s, shell::Marker::kLiteryM) ? 'X' : '!');
    f.get(4, 30, textOf(h.M_NODB, 50), name_mask).when(open(edit));
    // Up to 254 characters scroll in a window of 50. On a sale whose document has notes the field
    // is closed, so the required-remarks check is not reached there.
    f.get(5, 30, textOf(h.M_ODBIORCA, 254), "@S50 " + std::string(254, '!'))
        .when(live([&] { return edit && !(d.kind.sale() && !d.notes.empty()); }))
        .valid([&](Value&) {
          if (t.lastKey() == k::K_UP) return true;
          if (remarksRequired(d.kind) && trim(h.M_ODBIORCA).empty()) {
            // The message reuses the prompt up to its colon: a prompt "Uwagi   :" gives "Wpisz:
            // Uwagi". A prompt without a colon is used whole.
            say(s, "Wpisz: " + trim(d.remarks_prompt.substr(0, d.remarks_prompt.find(':'))), 2);
            return false;
          }
          return true;
        });
    f.get(6, 30, textOf(h.M_ODBIORC1, 50), "@S37 " + std::string(50, '!')).when(live([&] {
      return edit && d.kind.sale() && !d.kind.is("ZAM");
    }));
    // The supplier's invoice date: a purchase's only, its place on a sale is
    // the second remarks line's.
    f.get(6, 21, dateOf(h.M_DATA_FA))
        .when(live([&] { return edit && d.kind.purchase(); }))
        .shown([&] { return d.kind.purchase(); });
    // A purchase in a foreign currency: its rate on the supplier's invoice
    // date and the day before, from the rate table; a typed rate is kept there.
    auto currency = [&] { return edit && currencyKind(d.kind); };
    // The rate day is the supplier's invoice date, or the document date while that is empty. It is
    // evaluated at each use, because both dates can change during the read.
    auto rateDay = [&h] { return h.M_DATA_FA.empty() ? h.M_DATA : h.M_DATA_FA; };
    // A rate missing from the table leaves the header's value alone, so one typed earlier
    // survives. An invoice of the 10th takes M_KURS from the 10th and M_KURS_1 from the 9th.
    f.get(6, 41, textOf(h.M_WALUTA, 3, true), "!!!").when(live(currency)).valid([&](Value&) {
      if (rt::trimAll(h.M_WALUTA).empty()) return true;
      if (auto r = rateOn(s, h.M_WALUTA, rateDay())) h.M_KURS = *r;
      if (auto r = rateOn(s, h.M_WALUTA, rateDay() - 1)) h.M_KURS_1 = *r;
      f.display();
      return true;
    });
    // Only a positive rate that differs from the table is stored, so passing through the field
    // writes nothing. A failed write is reported, but the typed rate stays in the header and the
    // cursor moves on.
    f.get(6, 51, numberOf(h.M_KURS), "@Z 99999.999999").when(live(currency)).valid([&](Value&) {
      const auto known = rateOn(s, h.M_WALUTA, rateDay());
      if (h.M_KURS > 0 && !rt::trimAll(h.M_WALUTA).empty() && (!known || *known != h.M_KURS)) {
        if (const rt::Status st = storeRate(s, h.M_WALUTA, rateDay(), h.M_KURS); !st.ok())
          store::showEditFailure(s, st, "kurs nie zapisany");
      }
      return true;
    });
    f.get(6, 67, numberOf(h.M_DOLAR), "@Z 999999999.99").when(live(currency));
    f.get(7, 51, numberOf(h.M_KURS_1), "@Z 99999.999999").when(live(currency));
    f.read();
    if (quit) return false;
    if (stop) return false;
    // Esc asks for confirmation only on a new document that already has a party name; an answer of
    // no returns to the form with the values kept.
    if (f.abandoned()) {
      if (d.mode == Mode::kNew && !trim(h.M_NODB).empty() &&
          !shell::OKNO(s, "CZY CHCESZ WYJSC Z TEJ OPCJI ?", "T"))
        continue;
      return false;
    }
    // Remarks count as empty when their first 20 characters are blank, even if text follows
    // further on.
    if (trim(h.M_ODBIORCA.substr(0, std::min<size_t>(20, h.M_ODBIORCA.size()))).empty())
      h.M_ODBIORCA.clear();
    h.M_ODBIORCA = rt::trimRight(h.M_ODBIORCA);
    h.M_ODBIORC1 = rt::trimRight(h.M_ODBIORC1);
    if (d.mode != Mode::kView && invoiceKind(s, d.kind) && trim(h.M_NODB).empty()) {
      say(s, "Wpisz dane odbiorcy", 2);
      // The marks make the gap visible in the field and also leave it non-empty, so the next pass
      // gets through this check unless the name is blanked again.
      h.M_NODB = "?????";
      reentry = true;
      continue;
    }
    if (d.kind.transfer() && trim(h.M_ODB).empty()) {
      say(s, "Napisz gdzie przesunac", 2);
      reentry = true;
      continue;
    }
    // The register is updated before the header is published. On failure SPR_NODB has already told
    // the operator, and the form opens again instead of going on to the lines.
    if (d.mode != Mode::kView && !trim(h.M_ODB).empty() && !SPR_NODB(s, d)) {
      reentry = true;
      continue;
    }
    if (d.mode == Mode::kNew && vehicleWanted(s, d)) (void)DBU_AUTA(s, d);
    // Comes last, once the remarks are trimmed and the party is stored, so what is published is
    // the final header.
    publish(s, d);
    return true;
  }
}

}  // namespace documents
