/*
 * Takes a document from the line screen to its end: posted, given up or kept for more editing.
 * leaveLineScreen runs the checks, fixes the value to compare with later and picks the way on;
 * WYJSCIE then works out the value and what is paid, and either hands over to post or gives the
 * document up. They share the Document, the session variables and the working table of lines,
 * whose current record the scans move. Reservations are released and a parked copy is made before
 * the lines are emptied, and a step that fails leaves the operator in the line screen.
 */
#include "documents/finish.h"

#include <cmath>

#include "documents/doget.h"
#include "documents/numbering.h"
#include "documents/parking.h"
#include "documents/post.h"
#include "documents/pricing.h"
#include "documents/reserve.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;

void say(shell::Session& s, std::string_view t, double seconds = 1) {
  store::showMessage(s, t, seconds);
}
void beepTwice(shell::Session& s) {
  s.term().bell();
  s.term().bell();
}
std::string money(double v) { return rt::trimAll(rt::strNum(v, 10, 2)); }

// A code shaped like a time of day ("12:30:00") is a provisional one.
bool provisionalCode(std::string_view code) {
  // The length test comes first because positions 2 and 5 are read: "12:30" is too short,
  // "12:30:00" passes. Only the colons are looked at, not the digits.
  return code.size() >= 6 && code[2] == ':' && code[5] == ':';
}

// DOBRY_INDEKS over the lines: the first provisional code, or "".
std::string provisionalLine(shell::Session& s) {
  WorkArea& dd = lines(s);
  // Record numbers start at 1, so 0 stands for "was at the end" and no position is restored then.
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  std::string found;
  for (uint32_t r = 1; r <= dd.lastRec() && found.empty(); ++r) {
    // A line that cannot be read is skipped like a deleted one; it does not stop the search.
    if (!dd.goTo(r).ok() || dd.deleted()) continue;
    const std::string code = rt::table::text(dd, "INDEKS");
    if (provisionalCode(code)) found = code;
  }
  if (here) store::logFailure(s, dd.goTo(here), "dd");
  return found;
}

// DOBRA_NAZWA: no line's name carries the mark of the commission check.
bool namesClean(shell::Session& s) {
  WorkArea& dd = lines(s);
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  bool clean = true;
  for (uint32_t r = 1; r <= dd.lastRec() && clean; ++r) {
    if (!dd.goTo(r).ok() || dd.deleted()) continue;
    // The same byte that DOBRA_PROWIZJA writes on both sides of the commission when it changes a
    // line's name.
    if (rt::table::text(dd, "NAZWA").find('\xB1') != std::string::npos) clean = false;
  }
  if (here) store::logFailure(s, dd.goTo(here), "dd");
  return clean;
}

// A line whose item form was accepted carries the marker discount 0.1.
bool labelsWanted(shell::Session& s) {
  WorkArea& dd = lines(s);
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    if (!dd.goTo(r).ok() || dd.deleted()) continue;
    // 0.1 has no exact binary form, so the discount is compared within a millionth.
    if (std::abs(rt::table::number(dd, "UPUST0") - 0.1) < 1e-6) return true;
  }
  return false;
}

// Amounts are compared as printed text, so 0.004 counts as zero. With a zero value and lines
// present, the quantity of the line the table stands on decides: goods entered at price 0 with
// quantity 2 are not an empty document.
bool emptyDocument(shell::Session& s, double value) {
  if (rt::strNum(value, 12, 2) != rt::strNum(0, 12, 2)) return false;
  WorkArea& dd = lines(s);
  if (lineCount(s) == 0) return true;
  return !dd.eof() && rt::strNum(rt::table::number(dd, "ILOSC"), 12, 3) == rt::strNum(0, 12, 3);
}

// The number given back under the kind's lock when it is still the last;
// otherwise the operator is told it is lost.
void giveBackTold(shell::Session& s, Document& d, std::string_view prefix) {
  // A refusal and an error both end in the message that the number is lost, but only the error is
  // logged. number_taken is cleared only when the number really went back.
  rt::Result<bool> back = giveBack(s, kindCounter(s, d.kind), d.h.M_NRD);
  if (back.ok() && *back) {
    d.number_taken = false;
    return;
  }
  if (!back.ok()) store::logFailure(s, back.status(), "slow");
  say(s,
      std::string(prefix) + rt::pl("StraciŁes ") + rt::padRight(d.h.M_RD, 3) + "-" +
          rt::padLeft(d.h.M_NRD, 8),
      5);
}

// The printed number can no longer be given back: another document of the
// kind was numbered after it, or the next number is stored.
bool numberPassed(shell::Session& s, const Document& d) {
  // Printed as 120, the number has passed when the counter stands at 121 or when 121 is already
  // stored. A counter or store that cannot be read does not count as passed, so WYJSCIE may still
  // ask.
  const double n = numberValue(d.h.M_NRD);
  auto counter = counterValue(s, kindCounter(s, d.kind));
  if (counter.ok() && *counter > n) return true;
  auto next = storedDocuments(s, d.kind).taken(formatNumber(n + 1));
  return next.ok() && *next;
}

bool partyFound(shell::Session& s, const Document& d) {
  if (rt::trimAll(d.h.M_ODB).empty()) return false;
  WorkArea& a = s.areas().area(partyAreaOf(d.kind));
  if (!a.used()) return false;
  // The seek key is the party code padded to eight characters, looked up in order 1, so that order
  // must be set before the seek.
  if (a.order() != 1 && !a.setOrder(1).ok()) return false;
  return a.seek(Value(rt::padRight(d.h.M_ODB, 8))).ok() && a.found();
}

bool rob0(const Document& d) {
  return d.kind.has(store::Keyword::kRob0) || d.h.M_TEL.find("ROB0") != std::string::npos;
}

bool customerOrder(shell::Session& s, const Document& d) {
  return d.kind.sale() && d.kind.has(store::Keyword::kZamowien) &&
         shell::marker(s, shell::Marker::kFvZal);
}

rt::Status emptyLines(shell::Session& s) {
  WorkArea& dd = lines(s);
  RT_TRY(dd.zap());
  return dd.commit();
}

// On false the callers return false too, which keeps the document and its lines on the screen.
bool released(shell::Session& s, const Document& d) {
  const rt::Status st = ZW_REZ_WYJSCIE(s, d);
  if (st.ok()) return true;
  store::showEditFailure(s, st, "rezerwacje nie zwolnione");
  return false;
}

// Step 9: the document stored.
bool post(shell::Session& s, Document& d, double value) {
  const Kind& k = d.kind;
  // Comes before everything that reads the payment method, because it may change M_SPZ to "B".
  if (!DOW_POPRAWNY(s, d)) {
    say(s, "POPRAW DOWOD !!!");
    return false;
  }
  // Compares with the value frozen at printing. Printed at 100.00 and posted at 80.00 gives entry
  // 3 and the line "100.00->80.00 ..."; posted at 120.00 it gives entry 3 alone. The results are
  // dropped, so a log that cannot be written does not stop the posting.
  if (d.printed && d.mode == Mode::kNew && k.sale() &&
      rt::strNum(value, 12, 2) != rt::strNum(d.M0_WARTOSC, 12, 2)) {
    (void)TWORZ_KANT(s, d, 3);
    if (value < d.M0_WARTOSC)
      (void)KANT_NR(
          s, d, money(d.M0_WARTOSC) + "->" + money(value) + " zmniejszono wartosc po wydrukowaniu");
    say(s, "ZAPAMIETAM TWOJE KANTY !!!");
  }
  // Set by WYJSCIE just before, so post has to be reached through it.
  double paid = s.vars()[shell::M_WPLATA];
  const std::string own = rt::padRight(d.party.SPZ, 1);
  if (d.mode == Mode::kNew && !d.printed && k.group() + k.KTO == "RSO" &&
      !rt::trimAll(d.h.M_ODB).empty() && own != " " &&
      std::string_view("PGTKCH").find(own[0]) != std::string_view::npos &&
      !rt::exactEq(own, rt::padRight(d.h.M_SPZ, 1)) && !rt::beginsEq(d.h.M_SPZ, "H") &&
      !(k.is("S") && rt::beginsEq(d.h.M_SPZ, "G")) &&
      shell::OKNO(s, "Zmienic sposob zaplaty na " + own + rt::strNum(d.party.TEZ, 3, 0) + "  ?",
                  "")) {
    // The term is worked out again after both fields are replaced, and M_WPLATA is set anew so
    // that the variable and the posting options agree: the whole value for "G", otherwise 0.
    d.h.M_SPZ = own;
    d.h.M_TEZ = d.party.TEZ;
    d.fixTerm();
    publish(s, d);
    paid = own == "G" && !k.is("BO ") ? value : 0;
    s.vars().set(shell::M_WPLATA, Value(paid));
  }
  say(s, "TRWA ZAPIS...", -1);
  // Parked before the posting empties the working table.
  const bool recalled = !d.parking_name.empty();
  // A recalled document is parked again unless the waiter marker is on; with the marker, and
  // without ROB0, its old copy is removed after posting instead.
  const bool again = recalled && !shell::marker(s, shell::Marker::kKelner);
  const bool parks = rob0(d) || again;
  if (parks) {
    auto parked = ZAP_STOLARSKI(s, d);
    // Nothing has been posted yet, so a failed parking simply returns to the lines.
    if (!parked.ok()) return false;
  }
  PostOptions o;
  o.paid = paid;
  const std::string spz = rt::padRight(d.h.M_SPZ, 1);
  // Paid at once, no payment and a customer's order settle nothing; a card
  // payment is owed by the card operator, not the customer.
  o.settle = !(spz == "G" || spz == "B" || customerOrder(s, d));
  if (spz == "C" && shell::marker(s, shell::Marker::kPolkardDashes)) {
    o.settle_kto = "F";
    o.settle_odb = "POLKARD ";
  }
  rt::Result<bool> posted = REP_DOW_WITH_D(s, d, o);
  if (!posted.ok() || !*posted) {
    if (!posted.ok()) store::showEditFailure(s, posted.status());
    return false;
  }
  // A waiter's recalled bill is done once stored.
  if (recalled && !parks) store::logFailure(s, forgetParked(s, d), "ROB0");
  return true;
}

}  // namespace

// The tests go from the cases that need no party to the one that does: "B" and "G" pass at once, a
// card passes under its marker, and any other method needs the party in its register. It can
// change the document, since a "BO " gets method "B" whatever was entered.
bool DOW_POPRAWNY(shell::Session& s, Document& d) {
  if (d.kind.is("ZAM")) {
    if (!provisionalLine(s).empty()) {
      beepTwice(s);
      say(s, "popraw indeksy 00:00:00", 3);
      return false;
    }
  }
  const std::string spz = rt::padRight(d.h.M_SPZ, 1);
  if (d.kind.is("BO ") || spz == "B") {
    d.h.M_SPZ = "B";
    publish(s, d);
    return true;
  }
  if (spz == "G" || (spz == "C" && shell::marker(s, shell::Marker::kPolkardDashes))) return true;
  if (partyFound(s, d)) return true;
  beepTwice(s);
  say(s, "Spz<>G a brak odb. w katalogu");
  say(s, "Jak to rozliczyc ?");
  return false;
}

bool WYJSCIE(shell::Session& s, Document& d, bool automatic) {
  const Kind& k = d.kind;
  const bool fresh = d.mode == Mode::kNew;
  // 1. Provisional codes and marked names of purchases.
  if (fresh &&
      (k.purchase() || (k.transfer() && shell::marker(s, shell::Marker::kMmEdi) &&
                        (d.h.M_ODBIORCA + d.h.M_ODBIORC1).find("EDI") != std::string::npos))) {
    // Runs for new purchases and, under the marker, for new transfers whose buyer lines contain
    // "EDI". The code found goes into the message so the operator knows which line to change.
    if (const std::string code = provisionalLine(s); !code.empty()) {
      for (int i = 0; i < 2; ++i) say(s, "Wcisnac ALT_F4 i zmienic " + code);
      return false;
    }
    if (!namesClean(s)) {
      say(s, "Popraw nazwy, zapoznaj sie z cenami");
      return false;
    }
  }
  // 2. Price labels of the receipt.
  if (k.receipt() && d.mode != Mode::kView && rt::beginsEq(s.vars()[shell::J_PZ_METKA], "T") &&
      labelsWanted(s)) {
    if (s.routines().has("PZ_METKA"))
      (void)shell::callByName(s, "PZ_METKA");
    else
      shell::notAvailable(s, "PZ_METKA");
  }
  // 3. The value and what is paid at once.
  const double value = documentValue(s);
  // Both variables are set before the early exit below, and post reads M_WPLATA back.
  s.vars().set(shell::M_WARTOSC, Value(value));
  const double paid = rt::beginsEq(d.h.M_SPZ, "G") && !k.is("BO ") ? value : 0;
  s.vars().set(shell::M_WPLATA, Value(paid));
  const bool empty = emptyDocument(s, value);
  // 5. Nothing to finish.
  if (d.mode == Mode::kView || empty) {
    // An emptied document that was being corrected or had been printed already holds a number, so
    // the number is offered back and the deletion is logged with the value before the correction.
    if (empty && (d.mode == Mode::kCorrect || d.printed)) {
      giveBackTold(s, d, "1 ");
      (void)TWORZ_KANT(s, d, 1);
      (void)KANT_NR(s, d, money(d.M2_WARTOSC) + " skasowano");
      say(s, "ZAPAMIETAM TWOJE KANTY !");
    }
    return released(s, d);
  }
  // 6.
  if (!automatic && !shell::OKNO(s, rt::pl("CZY SKONCZYŁES EDYCJE DOWODU ?"), "T")) return false;
  // 7. A correction that changed the value.
  if (d.mode == Mode::kCorrect && k.sale() &&
      rt::strNum(value, 12, 2) != rt::strNum(d.M2_WARTOSC, 12, 2)) {
    (void)TWORZ_KANT(s, d, 2);
    if (value < d.M2_WARTOSC)
      (void)KANT_NR(s, d,
                    money(d.M2_WARTOSC) + "->" + money(value) + " zmniejszono wartosc w poprawie");
    say(s, "ZAPAMIETAM TWOJE KANTY !!");
  }
  // 8. Whether posting is asked.
  const bool proforma = k.has(store::Keyword::kProforma) ||
                        (d.h.M_ODBIORCA + d.h.M_ODBIORC1).find("PROFORMA") != std::string::npos;
  // Posting is not asked where giving up is no real choice. A printed 120 with the counter at 121
  // would leave a gap in the numbers, so it is posted without a question; a printed proforma
  // escapes only the J_AUTOMAT rule, not this one.
  bool ask = true;
  if (d.mode == Mode::kCorrect)
    ask = false;  // a stored document being corrected is never given up
  else if (rt::beginsEq(s.vars()[shell::J_AUTOMAT], "T") && d.printed && !proforma)
    ask = false;
  else if (d.printed && numberPassed(s, d))
    ask = false;
  else if (k.is("BO"))
    ask = false;
  const bool posting = !ask || automatic || shell::OKNO(s, "CZY ZAKSIEGOWAC dowod ?", "T");
  if (posting) return post(s, d, value);

  // 10. Given up.
  if (d.printed) {
    if (!k.has(store::Keyword::kDruk)) giveBackTold(s, d, "4 ");
    (void)TWORZ_KANT(s, d, 1);
    (void)KANT_NR(s, d, money(value) + " wydrukowano, nie zaksiegowano");
    say(s, "ZAPAMIETAM TWOJE KANTY !!!!");
  } else {
    (void)KANT_NR(s, d, money(value) + " nie zaksiegowano");
  }
  // Released before the lines are emptied, so a failure here leaves them in place for another try.
  if (!released(s, d)) return false;
  if (fresh && d.h.M_TEL.find("ROB0") != std::string::npos) {
    auto parked = ZAP_STOLARSKI(s, d);
    if (!parked.ok()) return false;
  }
  if (const rt::Status z = emptyLines(s); !z.ok()) {
    store::showEditFailure(s, z);
    return false;
  }
  return true;
}

bool leaveLineScreen(shell::Session& s, Document& d) {
  switch (runChecks(s, d)) {
    case Checked::kFailed:
      return false;
    case Checked::kDropped:
      return true;
    case Checked::kPassed:
      break;
  }
  // Taken after the checks, because a commission or address step may have touched the document
  // first.
  const double value = documentValue(s);
  // A printed document keeps the value it was printed with: that is what
  // the audit log compares the posted value with.
  if (!d.printed) d.M0_WARTOSC = value;
  s.vars().set(shell::M0_WARTOSC, Value(d.M0_WARTOSC));
  if (JEST_POPRAWIACZ(s, d)) return WYJSCIE(s, d);
  if (rt::strNum(value, 12, 2) == rt::strNum(0, 12, 2)) return released(s, d);
  if (d.mode == Mode::kView) return true;
  // The operator has just agreed, so WYJSCIE runs as automatic and does not ask its two questions
  // again.
  if (shell::OKNO(s, "CZY ZAKSIEGOWAC DOWOD ??", "")) return WYJSCIE(s, d, true);
  if (shell::marker(s, shell::Marker::kKelner)) return WYJSCIE(s, d);
  say(s, "8. Blokada kombinacji przy SD");
  return false;
}

void registerFinishing(shell::Routines& r) {
  r.add("WYJSCIE", [](shell::Session& s, shell::Args a) {
    CurrentDocument& c = s.services<CurrentDocument>();
    // With no current document WYJSCIE and DOW_POPRAWNY answer false, while JEST_LIMIT answers
    // true, having nothing to block.
    if (!c.doc) return rt::Value(false);
    const bool automatic = !a.empty() && a[0].isText() && rt::beginsEq(a[0].text(), "T");
    return rt::Value(WYJSCIE(s, *c.doc, automatic));
  });
  r.add("DOW_POPRAWNY", [](shell::Session& s, shell::Args) {
    CurrentDocument& c = s.services<CurrentDocument>();
    return rt::Value(c.doc && DOW_POPRAWNY(s, *c.doc));
  });
  r.add("JEST_LIMIT", [](shell::Session& s, shell::Args) {
    CurrentDocument& c = s.services<CurrentDocument>();
    return rt::Value(!c.doc || JEST_LIMIT(s, *c.doc, false));
  });
  r.add("TWORZ_KANT", [](shell::Session& s, shell::Args a) {
    CurrentDocument& c = s.services<CurrentDocument>();
    // A missing or non-numeric first argument means free text, entry 999.
    const int entry = !a.empty() && a[0].isNum() ? static_cast<int>(a[0].num()) : 999;
    const std::string text = a.size() > 1 && a[1].isText() ? a[1].text() : std::string();
    Document none;
    return rt::Value(TWORZ_KANT(s, c.doc ? *c.doc : none, entry, text));
  });
}

}  // namespace documents
