/*
 * Fills and checks the header of a document: its kind, date, payment form and days, warehouse and
 * party. PUSTY_NAG resets the Document, sets defaults and ends in SPR_RD, which fixes the kind,
 * derives the defaults that hang on it and proposes a number. The other SPR_ checks lean on that
 * kind, so it has to be settled before them. They alter the header in place and return false when
 * an entry is not accepted. Party data comes from the register the kind selects, and seekParty
 * leaves that register on the record takeParty then reads. Session variables supply the defaults
 * and the current period.
 */
#include "documents/header.h"

#include <cstdlib>

#include "documents/numbering.h"
#include "documents/parking.h"
#include "documents/rates.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/table/fields.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "shell/base/boss.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/periods.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

namespace zo = store::zo;
namespace dowod = store::dowod;
using rt::Value;
using rt::table::WorkArea;

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}
void beep2(shell::Session& s) {
  s.term().bell();
  s.term().bell();
}
bool right(shell::Session& s, int n) { return master::PRAWA(s, n); }
// True for one nonblank character found in the set. An empty or longer string fails, so a party
// without a payment form matches no set.
bool in(std::string_view set, std::string_view v) {
  return v.size() == 1 && v[0] != ' ' && set.find(v[0]) != std::string_view::npos;
}
std::string trim(std::string_view v) { return rt::trimAll(v); }

// The operator's warehouses (M_NR_MAG, blank: every one).
std::string ownWarehouses(shell::Session& s) { return trim(s.vars()[shell::M_NR_MAG]); }
// Keeps a warehouse the operator may use and otherwise falls back to the first in the operator's
// list. With the list "135", "3" stays and "2" becomes "1"; a blank list restricts nothing.
std::string constrained(shell::Session& s, std::string mag) {
  const std::string own = ownWarehouses(s);
  if (!own.empty() && own.find(mag.empty() ? ' ' : mag[0]) == std::string::npos)
    return own.substr(0, 1);
  return mag;
}

std::string monthName(shell::Session& s) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() < 5) return {};
  const std::string rr = hh.substr(0, 2);
  return rt::trimLeft(shell::MIESIAC(hh.substr(3, 2), (rr[0] == '9' ? "19" : "20") + rr));
}

// A kind with a blank KTO uses register 'O', and a letter without a register falls back to
// kZoArea, so callers get an area in each case. It may still be unopened, which seekParty tests.
WorkArea& partyArea(shell::Session& s, const Kind& k) {
  const master::PartyRegister* r = master::partyRegisterOf(k.KTO.empty() ? 'O' : k.KTO[0]);
  return s.areas().area(r ? r->area : store::kZoArea);
}

// The payment form a kind forces with "SPZ=x" and "TEZ=ddd".
void forcedTerms(const Kind& k, Header& h) {
  // The form goes first because it also resets the days: 90 for "H", 0 for the others. A TEZ
  // keyword handled afterwards can then replace them. A letter outside the set leaves both values
  // as they were.
  if (k.has(store::Keyword::kSpz)) {
    const std::string x = k.kw.after(store::Keyword::kSpz).substr(0, 1);
    if (in("PGBCTFKHN", x)) {
      h.M_SPZ = x;
      h.M_TEZ = x == "H" ? 90 : 0;
    }
  }
  if (k.has(store::Keyword::kTez)) {
    // At most three characters are looked at and nondigits dropped, so "14," gives 14. With no
    // digit among them the days stay unchanged.
    std::string digits;
    for (char c : k.kw.after(store::Keyword::kTez).substr(0, 3))
      if (c >= '0' && c <= '9') digits += c;
    if (!digits.empty()) h.M_TEZ = std::atoi(digits.c_str());
  }
}

// One list drives clearing the header, loading it from a register and copying a record from an
// earlier period's register, so a name added here takes part in all three.
const char* const kPartyFields[] = {"NODB",  "NODB1",    "NODB2",  "UODB", "KODB", "MODB",
                                    "REGON", "NIP_KRAJ", "TEL",    "KIER", "BODB", "NRBO",
                                    "KOMU",  "RABAT",    "RABAT2", "STOPA"};

// Maps a register field to its header text. RABAT and RABAT2 give nullptr because the header holds
// them as numbers, which clearParty and takeParty set separately. A new name in kPartyFields
// without a branch here reaches party.shown but not the header.
std::string* headerText(Header& h, std::string_view f) {
  if (f == "NODB") return &h.M_NODB;
  if (f == "NODB1") return &h.M_NODB1;
  if (f == "NODB2") return &h.M_NODB2;
  if (f == "UODB") return &h.M_UODB;
  if (f == "KODB") return &h.M_KODB;
  if (f == "MODB") return &h.M_MODB;
  if (f == "REGON") return &h.M_REGON;
  if (f == "NIP_KRAJ") return &h.M_NIP_KRAJ;
  if (f == "TEL") return &h.M_TEL;
  if (f == "KIER") return &h.M_KIER;
  if (f == "BODB") return &h.M_BODB;
  if (f == "NRBO") return &h.M_NRBO;
  if (f == "KOMU") return &h.M_KOMU;
  if (f == "STOPA") return &h.M_STOPA;
  return nullptr;
}

// Blanks the party code as well, so a caller that wants to keep a typed code must save it first or
// set it again afterwards, as SPR_ODB and takeCardParty do.
void clearParty(Document& d) {
  Header& h = d.h;
  h.M_ODB = std::string(8, ' ');
  for (const char* f : kPartyFields)
    if (std::string* t = headerText(h, f)) t->clear();
  h.M_RABAT = h.M_RABAT2 = 0;
  d.party = PartyRecord{};
}

// The header takes the party of the record the register stands on.
void takeParty(const WorkArea& a, Document& d) {
  Header& h = d.h;
  d.party = PartyRecord{};
  d.party.recno = a.recno();
  for (const char* f : kPartyFields) {
    if (!rt::table::has(a, f)) continue;
    auto v = a.get(f);
    if (!v.ok()) continue;
    d.party.shown[f] = *v;
    if (std::string* t = headerText(h, f)) *t = rt::trimRight(v->text());
  }
  h.M_ODB = rt::padRight(store::get(a, zo::ODB), 8);
  h.M_RABAT = rt::table::number(a, "RABAT");
  h.M_RABAT2 = rt::table::number(a, "RABAT2");
  d.party.SPZ = trim(rt::table::text(a, "SPZ"));
  d.party.TEZ = rt::table::number(a, "TEZ");
  d.party.KARENCJA = rt::table::number(a, "KARENCJA");
}

constexpr std::string_view kParagonParty = "PARAGON ";

// Looks a code up through order 1, padded to the eight characters of the key. The final comparison
// demands the full code, so a seek that stops on a similar key does not count. Success leaves the
// area on the record; callers use that position for reading or editing.
bool seekParty(WorkArea& a, std::string_view code) {
  if (!a.used()) return false;
  if (a.orderCount() > 0) (void)a.setOrder(1);
  return a.seek(Value(rt::padRight(code, 8))).ok() && a.found() &&
         rt::padRight(store::get(a, zo::ODB), 8) == rt::padRight(code, 8);
}

}  // namespace

// Unlike SPR_ODB this asks nothing. An unknown code stays in the header with the rest of the party
// cleared, and the result is false.
bool takeCardParty(shell::Session& s, Document& d, std::string_view code,
                   std::optional<double>& bonus) {
  WorkArea& reg = partyArea(s, d.kind);
  bonus.reset();
  if (!seekParty(reg, code)) {
    clearParty(d);
    d.h.M_ODB = rt::padRight(code, 8);
    return false;
  }
  takeParty(reg, d);
  // The bonus stays empty unless the register has all four fields, which lets the caller tell "no
  // bonus scheme" from a balance of zero. With R_BO 100, R_BM 20 and X_BM 50 it is 70.
  if (rt::table::has(reg, "S_BM") && rt::table::has(reg, "R_BO") && rt::table::has(reg, "R_BM") &&
      rt::table::has(reg, "X_BM"))
    bonus = rt::table::number(reg, "R_BO") + rt::table::number(reg, "R_BM") -
            rt::table::number(reg, "X_BM");
  return true;
}

// Reads the year from the first two characters of HH and the month from the fourth and fifth. A
// leading 9 means the 1990s, anything else 20xx. HH shorter than five characters gives a default
// PeriodDays.
PeriodDays periodDays(shell::Session& s) {
  const std::string hh = s.vars()[shell::HH];
  PeriodDays p;
  if (hh.size() < 5) return p;
  const int rr = std::atoi(hh.substr(0, 2).c_str());
  const int mm = std::atoi(hh.substr(3, 2).c_str());
  const int year = (hh[0] == '9' ? 1900 : 2000) + rr;
  p.first = rt::Date::fromYmd(year, mm, 1);
  // The last day is the first of the next month less one, which handles month lengths and leap
  // years: for year 24, month 02, it is 1 March 2024 - 1 = 29 February. December needs the step
  // into the next year.
  p.last = (mm == 12 ? rt::Date::fromYmd(year + 1, 1, 1) : rt::Date::fromYmd(year, mm + 1, 1)) - 1;
  return p;
}

// Today if the current period holds it, otherwise the nearer end of the period. With May open and
// today 10 June it gives 31 May; with July open, 1 July.
rt::Date defaultDate(shell::Session& s) {
  const PeriodDays p = periodDays(s);
  const rt::Date today = s.today();
  if (p.holds(today)) return today;
  return today > p.last ? p.last : p.first;
}

// The order of the tests matters: the kRolnik prompt must come before the general purchase one,
// and purchase corrections pass both to be settled by their group.
std::string remarksPrompt(const Kind& k) {
  if (k.receipt() && !k.purchase())
    return k.has(store::Keyword::kProwizja) ? "UWAGI                       :"
                                            : "Nr faktury lub WZ           :";
  if (k.purchase() && k.has(store::Keyword::kRolnik)) return "Nr dow. osobistego / nr stada";
  if (k.purchase() && !k.correction()) return "Nr faktury lub WZ           :";
  if (k.group() == "KS") return "Nr faktury korygowanej      :";
  if (k.group() == "KZ") return "Nr fak.korygujacej / do fak.:";
  return "Uwagi                       :";
}

bool remarksRequired(const Kind& k) { return k.purchase() || k.group() == "KS"; }

bool invoiceKind(shell::Session& s, const Kind& k) {
  return k.is("F") && (k.sale() || k.correction()) && !receiptKind(s, k);
}

// Settles the kind and, for a new document, everything derived from it. The recall code is tested
// before any lookup because it stands for a parked document, not a kind. In other modes the
// function stops once the kind and prompt are set, so the stored header values are not overwritten
// by defaults.
bool SPR_RD(shell::Session& s, Document& d) {
  Header& h = d.h;
  if (d.mode == Mode::kNew && trim(h.M_RD) == kRecallCode) {
    return recallParked(s, d);
  }
  // A symbol that is not found opens the help list, working on a copy, so a cancelled choice
  // leaves M_RD as typed.
  std::optional<Kind> k = findKind(s, h.M_RD);
  if (!k) {
    std::string code = h.M_RD;
    if (!HLP_RD(s, code) || !(k = findKind(s, code))) {
      say(s, rt::fromUtf8("ZŁY SYMBOL"), 2);
      return false;
    }
  }
  const std::string pomin = s.vars()[shell::M_RD_POMIN];
  // The test for a nonempty code is needed because an empty string is found in any text and would
  // bar every operator without right 7.
  if (!trim(k->RD).empty() && pomin.find(trim(k->RD)) != std::string::npos && !right(s, 7)) {
    say(s, "Ta zabawa nie dla ciebie", 2);
    return false;
  }
  if (k->purchase() && d.mode != Mode::kView && !right(s, 8)) {
    say(s, "Nie masz prawa", 2);
    return false;
  }
  // The document takes the kind only after the rights checks, so a refused symbol leaves the
  // previous kind in place.
  d.kind = *k;
  h.M_RD = k->RD;
  d.remarks_prompt = remarksPrompt(*k);
  if (d.mode != Mode::kNew) return true;

  if (k->has(store::Keyword::kFakturaZaliczkowa)) say(s, "FAKTURA ZALICZKOWA ?", 2);
  if (!k->MAG.empty() && k->MAG != "0") h.M_MAG = constrained(s, k->MAG);
  // Runs after the kind's own warehouse has been applied, so for these sales the J_MAG_KOMI
  // warehouse wins over it.
  if (k->sale() && (k->has(store::Keyword::kKomis) || k->has(store::Keyword::kVatMarza))) {
    const std::string komis = s.vars()[shell::J_MAG_KOMI];
    if (!komis.empty() && komis[0] != ' ' && komis.substr(0, 1) != h.M_MAG) {
      say(s, "Zmieniam mag z " + h.M_MAG + " na " + komis.substr(0, 1), 2);
      h.M_MAG = komis.substr(0, 1);
    }
  }
  const std::string j_spz = s.vars()[shell::J_SPZ];
  const double j_tez = s.vars()[shell::J_TEZ];
  // General defaults by class of kind. The transfer receipt, "BO" and keyword steps below
  // overwrite them in turn, so forcedTerms has to stay last, before fixTerm.
  if (k->sale()) {
    h.M_SPZ = k->is("FE") ? "P" : rt::padRight(j_spz, 1);
    h.M_TEZ = in("PTF", h.M_SPZ) ? j_tez : 0;
  } else if (k->purchase()) {
    h.M_SPZ = "P";
    h.M_TEZ = 14;
  } else if ((k->warehouse() && k->CUV == "C") || k->is("WZ") || k->transfer()) {
    h.M_SPZ = "B";
    h.M_TEZ = 0;
  } else {
    h.M_SPZ = "T";
    h.M_TEZ = 0;
  }
  if (k->transfer() && k->has(store::Keyword::kParagon)) {
    h.M_SPZ = "G";
    h.M_TEZ = 0;
    // The fixed party of such receipts, added to the customers when missing.
    WorkArea& zo_area = s.areas().area(store::kZoArea);
    if (!seekParty(zo_area, kParagonParty)) {
      store::Edit e(s);
      e.append(zo_area)
          .set(zo::ODB, Value(std::string(kParagonParty)))
          .set(zo::NODB, Value(std::string(kParagonParty)));
      if (const rt::Status st = e.write(); !st.ok()) store::showEditFailure(s, st);
    }
    // Sought again because the append may have failed; the party is then left untouched and the
    // header goes on without it.
    if (seekParty(zo_area, kParagonParty)) takeParty(zo_area, d);
  }
  if (k->is("BO")) {
    h.M_SPZ = "B";
    h.M_TEZ = 0;
  }
  forcedTerms(*k, h);
  d.fixTerm();
  // These sales start in the J_WAL currency, or EUR when that is blank. Without a rate for the
  // document's date, or today's if it has none, the rate becomes 1 under the kKursEur1 marker and
  // 4.0 otherwise.
  if (k->sale() && k->has(store::Keyword::kEurBracket)) {
    const std::string wal = rt::trimAll(s.vars()[shell::J_WAL]);
    h.M_WALUTA = wal.empty() ? "EUR" : wal;
    const auto rate = rateOn(s, h.M_WALUTA, h.M_DATA.empty() ? s.today() : h.M_DATA);
    h.M_KURS = rate ? *rate : shell::marker(s, shell::Marker::kKursEur1) ? 1 : 4.0;
  }
  // Lines printed before posting keep the number they were printed under.
  if (d.printed && d.number_taken && !rt::trimAll(h.M_NRD).empty()) return true;
  auto nrd = proposeNumber(s, *k);
  if (!nrd.ok()) return false;
  h.M_NRD = *nrd;
  return true;
}

// Empties the document except for its mode and the late_payer_passed flag. The date must be set
// before SPR_RD, which may look up an exchange rate by it. For a new document SPR_RD replaces the
// payment form and days set here; in other modes they remain.
bool PUSTY_NAG(shell::Session& s, Document& d) {
  const Mode mode = d.mode;
  const bool passed = d.late_payer_passed;
  d = Document{};
  d.mode = mode;
  d.late_payer_passed = passed;
  Header& h = d.h;
  h.M_RD = rt::padRight(s.vars()[shell::J_RD], 3);
  // If the configured default symbol is unknown, the first record of the kinds table takes its
  // place, so the form can still open on an existing kind.
  if (!findKind(s, h.M_RD)) {
    say(s, "Brak dowodu " + h.M_RD + " !!!", 2);
    WorkArea& a = s.areas().area(store::kSlowArea);
    if (a.used() && a.goTop().ok() && !a.eof()) h.M_RD = readKind(a).RD;
  }
  h.M_MAG = constrained(s, rt::padRight(s.vars()[shell::J_MAG_GLOW], 1));
  h.M_DATA = defaultDate(s);
  h.M_DATA_FA = rt::Date();
  h.M_SPZ = rt::padRight(s.vars()[shell::J_SPZ], 1);
  h.M_TEZ = in("PTFKCH", h.M_SPZ) ? s.vars()[shell::J_TEZ] : 0;
  return SPR_RD(s, d);
}

// Checks run from coarse to fine: a date present, inside the open period, allowed against today,
// then consistent with the preceding number. The first two failures put the default date in the
// field and return false, so the operator sees it before going on.
bool SPR_DATA(shell::Session& s, Document& d) {
  Header& h = d.h;
  const PeriodDays p = periodDays(s);
  const rt::Date today = s.today();
  if (h.M_DATA.empty()) {
    h.M_DATA = defaultDate(s);
    return false;
  }
  if (!p.holds(h.M_DATA)) {
    say(s, "BIEZACYM MIESIACEM JEST " + monthName(s), 2);
    if (h.M_DATA > p.last && h.M_DATA.year() == today.year() && h.M_DATA.month() == today.month()) {
      beep2(s);
      say(s, "Zamknij okres obrachunkowy", 2);
    }
    h.M_DATA = defaultDate(s);
    return false;
  }
  if (d.mode == Mode::kNew && h.M_DATA != today) {
    say(s, "POMYLONO DATE ! Dzisiaj jest " + today.dtoc(), 5);
    // Rights matter here only for a date in today's own month; another date inside the open period
    // just gets the warning above.
    if (h.M_DATA.year() == today.year() && h.M_DATA.month() == today.month() && !right(s, 14)) {
      beep2(s);
      // With the kPoprawa marker and right 13 a small window is allowed: one day back, or two when
      // dow() is 2, and two days ahead. On the 12th with dow() 3 that is the 11th to the 14th.
      const int back = today.dow() == 2 ? 2 : 1;
      if (shell::marker(s, shell::Marker::kPoprawa) && right(s, 13) && h.M_DATA >= today - back &&
          h.M_DATA <= today + 2) {
        say(s, "POMYLONO DATE !!!", 2);
      } else {
        say(s, "NIE MASZ PRAWA !!!!", 2);
        return false;
      }
    }
  }
  // Sale dates do not go down as the numbers go up.
  if (d.kind.sale() && d.mode != Mode::kView) {
    // Compares with the document numbered one lower, found by kind and formatted number, so number
    // 1 has nothing to compare with. If number 8 is dated the 15th, number 9 dated the 14th
    // conflicts. It still passes, with messages, when its date is today or the operator has right
    // 1.
    const double n = numberValue(h.M_NRD);
    WorkArea& a = s.areas().area(store::kDowodArea);
    if (n > 1 && a.used() && a.setOrder(1).ok() &&
        a.seek(Value(d.kind.RD + formatNumber(n - 1))).ok() && a.found() &&
        store::get(a, dowod::DATA) > h.M_DATA) {
      const std::string other = trim(d.kind.RD) + "-" + trim(formatNumber(n - 1));
      say(s, "1. KONFLIKT DAT z: " + other, 2);
      if (h.M_DATA == today || right(s, 1)) {
        say(s, "2. Popraw date na: " + other, 2);
        say(s, "3. Puszczam wyjatkowo", 2);
      } else {
        return false;
      }
    }
  }
  if (h.M_DATA_FA.empty()) h.M_DATA_FA = h.M_DATA;
  d.fixTerm();
  return true;
}

// The early exits are ordered by strength: a fixed form for "WZ", then "G" on receipts, then the
// customer's own form, then the kind's keywords. What is left goes through the general rules at
// the end.
bool SPR_SPZ(shell::Session& s, Document& d) {
  Header& h = d.h;
  const Kind& k = d.kind;
  h.M_SPZ = rt::padRight(rt::upperAscii(h.M_SPZ), 1);
  if (k.is("WZ") && !shell::marker(s, shell::Marker::kWzSpz)) {
    h.M_SPZ = "B";
    h.M_TEZ = 0;
    d.fixTerm();
    return true;
  }
  if (receiptKind(s, k) && h.M_SPZ == "G") {
    h.M_TEZ = 0;
    d.fixTerm();
    return true;
  }
  // Accepts the customer's own form with the days already in the header, before the keywords or
  // general rules could change them.
  if (k.sale() && !d.party.SPZ.empty() && h.M_SPZ == d.party.SPZ) {
    d.fixTerm();
    return true;
  }
  if (k.has(store::Keyword::kSpz) || k.has(store::Keyword::kTez)) {
    forcedTerms(k, h);
    d.fixTerm();
    // A kind that forces just the days still needs its form checked, so it continues below. There
    // P, F and T keep a positive number of days, while H goes to 90 and the rest to 0.
    if (k.has(store::Keyword::kSpz)) return true;
  }
  if (h.M_SPZ == " ") {
    say(s, rt::fromUtf8("JAKI JEST SPOSOB ZAPŁATY ?"), 2);
    // Proposes a form but returns false, so the operator has to confirm it.
    h.M_SPZ = k.sale() || k.purchase() ? "T" : "B";
    h.M_TEZ = 0;
    d.fixTerm();
    return false;
  }
  if (!in("PGBCTFKHN", h.M_SPZ)) {
    say(s, "ZALECANE SYMBOLE : P,G,B,C,T,F,K,H,N", 2);
    return false;
  }
  if (in("PFT", h.M_SPZ)) {
    if (h.M_TEZ <= 0) h.M_TEZ = s.vars()[shell::J_TEZ];
  } else if (h.M_SPZ == "H") {
    h.M_TEZ = 90;
  } else {
    h.M_TEZ = 0;
  }
  d.fixTerm();
  return true;
}

// Either the due date or the days can be the edited side. With due_edited the days come from the
// dates: 10 May to 24 May gives 14. A due date before the document date, or a form of G or B,
// gives 0.
bool SPR_TEZ(shell::Session&, Document& d, bool due_edited) {
  Header& h = d.h;
  if (due_edited) {
    h.M_TEZ = h.M_TERMIN.empty() || h.M_DATA.empty() ? 0 : h.M_TERMIN - h.M_DATA;
    if (in("GB", h.M_SPZ) || h.M_TEZ < 0) h.M_TEZ = 0;
  } else if (in("GBN", h.M_SPZ)) {
    h.M_TEZ = 0;
  }
  d.fixTerm();
  return true;
}

bool SPR_MAG(shell::Session& s, Document& d) {
  const std::string mag = rt::padRight(d.h.M_MAG, 1);
  if (mag == " " || mag == "0") {
    say(s, "MUSISZ WPISAC NR MAGAZYNU", 2);
    return false;
  }
  const std::string own = ownWarehouses(s);
  if (!own.empty() && own.find(mag[0]) == std::string::npos) {
    say(s, "To nie jest twoj magazyn!", 2);
    return false;
  }
  d.h.M_MAG = mag;
  return true;
}

// Resolves the typed party code. False with header_abandoned set means NOWY_ODB returned false;
// false without it means the code was not accepted. A blank code is valid for kinds other than
// "ZAM" and clears the party, except that form "C" puts in a fixed code.
bool SPR_ODB(shell::Session& s, Document& d) {
  Header& h = d.h;
  const Kind& k = d.kind;
  std::string code = rt::padRight(rt::trimLeft(h.M_ODB), 8);
  if (trim(code).empty()) {
    if (k.is("ZAM")) {
      say(s, "KTO ZAMAWIA ??", 2);
      return false;
    }
    if (h.M_SPZ == "C") {
      code = "POLKARD ";
      if (trim(h.M_NODB).empty()) h.M_NODB = "POLKARD";
    } else {
      clearParty(d);
      return true;
    }
  }
  WorkArea& reg = partyArea(s, k);
  const double len_p = s.vars()[shell::J_LEN_P];
  // A code no longer than J_LEN_P is treated as a search text for the list, not a finished code.
  // With J_LEN_P 2, "AB" opens the list and "ABC" is looked up directly. The M_ODB variable
  // carries the text in and the choice back.
  if (trim(code) != "POLKARD" && static_cast<double>(trim(code).size()) <= len_p) {
    s.vars().set(shell::M_ODB, Value(code));
    const bool chosen = master::ZO_HELP(s, k.KTO.empty() ? 'O' : k.KTO[0]);
    const std::string picked = s.vars()[shell::M_ODB];
    if (!chosen || trim(picked).empty() || !seekParty(reg, picked)) {
      clearParty(d);
      h.M_ODBIORCA.clear();
      return true;
    }
    code = rt::padRight(picked, 8);
  }
  h.M_ODB = code;
  if (!seekParty(reg, code)) {
    // The fixed code is accepted even without a register record, with an empty party record.
    if (trim(code) == "POLKARD") {
      d.party = PartyRecord{};
      return true;
    }
    say(s, "BRAK KONTRAHENTA O PODANYM KODZIE", 2);
    if (!shell::OKNO(s, "CZY WPISAC GO DO KATALOGU ?", "T")) {
      h.M_ODB = std::string(8, ' ');
      return false;
    }
    // clearParty would wipe the code the operator has just agreed to add, so it is saved around
    // the call.
    const std::string keep = h.M_ODB;
    clearParty(d);
    h.M_ODB = keep;
    if (NOWY_ODB(s, d)) return true;
    d.header_abandoned = true;
    return false;
  }
  takeParty(reg, d);
  rt::term::Screen& sc = s.term().screen();
  if (k.sale() && (h.M_RABAT != 0 || h.M_RABAT2 != 0)) {
    const rt::term::Attr green{10, 0};
    if (rt::table::has(reg, "RABAT2"))
      sc.put(5, 64, "Rab." + rt::strNum(h.M_RABAT, 6, 2) + rt::strNum(h.M_RABAT2, 6, 2), green);
    else
      sc.put(5, 68, "Rabat:" + rt::strNum(h.M_RABAT, 6, 2), green);
  }
  if (k.has(store::Keyword::kKier)) sc.put(4, 71, "Kier. " + h.M_KIER, rt::term::Attr{12, 0});
  // A customer's own terms replace the header's; a transfer or deferred
  // payment already on the customer's form keeps its term.
  if (k.sale() && in("PTFHG", d.party.SPZ) && (d.party.SPZ != h.M_SPZ || d.party.TEZ != h.M_TEZ)) {
    beep2(s);
    // Must be worked out before M_SPZ is overwritten on the next line. With P and 7 days in the
    // header and P and 14 on the customer, the 7 stay and the message shows 14.
    const bool keep_term = in("PT", h.M_SPZ) && h.M_TEZ > 0 && h.M_SPZ == d.party.SPZ;
    h.M_SPZ = d.party.SPZ;
    if (!keep_term) h.M_TEZ = d.party.TEZ;
    if (h.M_TEZ != d.party.TEZ)
      say(s, "Zmien termin zaplaty " + d.party.SPZ + rt::strNum(d.party.TEZ, 3, 0), 1);
    d.fixTerm();
  }
  if (NOWY_ODB(s, d)) return true;
  d.header_abandoned = true;
  return false;
}

// Finds a party by its number when the code is not known. Both sides go through CYFRY, so they are
// compared in the same reduced form. The result is always true: a number found nowhere is no error
// and leaves the header alone.
bool SPR_NIP(shell::Session& s, Document& d) {
  const std::string digits = master::CYFRY(d.h.M_REGON.substr(0, 13));
  if (digits.empty()) return true;
  WorkArea& reg = partyArea(s, d.kind);
  if (!reg.used()) return true;
  // The scan moves the register, so its position is kept and restored when nothing matches.
  const uint32_t here = reg.recno();
  for (rt::Status st = reg.goTop(); st.ok() && !reg.eof(); st = reg.skip(1)) {
    if (master::CYFRY(rt::table::text(reg, "REGON")) != digits) continue;
    takeParty(reg, d);
    return true;
  }
  (void)reg.goTo(here);
  if (!shell::marker(s, shell::Marker::kSzukajNip)) return true;
  // The registers of earlier periods, newest first, back to 360 days.
  const master::PartyRegister* pr =
      master::partyRegisterOf(d.kind.KTO.empty() ? 'O' : d.kind.KTO[0]);
  if (!pr) return true;
  std::string period = s.vars()[shell::HH];
  const rt::Date limit = s.today() - 360;
  for (int back = 0; back < 13; ++back) {
    period = store::previousPeriodDir(period);
    if (period.empty()) break;
    // periodDays reads the period from HH, so the variable is switched for this one call and put
    // back at once. Anything else run in between would see the wrong period.
    const PeriodDays days = [&] {
      shell::Vars& v = s.vars();
      const Value kept = v[shell::HH.id];
      v.set(shell::HH, Value(period));
      const PeriodDays p = periodDays(s);
      v.set(shell::HH, kept);
      return p;
    }();
    if (!days.last.empty() && days.last < limit) break;
    const std::string table = period + "\\" + std::string(pr->table);
    if (!s.paths().exists(table + ".dbf")) continue;
    WorkArea old(s.fs());
    if (!old.open(s.path(table + ".dbf")).ok()) continue;
    for (rt::Status st = old.goTop(); st.ok() && !old.eof(); st = old.skip(1)) {
      if (old.deleted() || master::CYFRY(rt::table::text(old, "REGON")) != digits) continue;
      const std::string code = rt::padRight(store::get(old, zo::ODB), 8);
      store::Edit e(s);
      // A code already in the current register has its record updated; otherwise a record is
      // appended with that code. Either way the code comes from the older register.
      const bool known = seekParty(reg, code);
      auto& p = known ? e.record(reg, reg.recno()) : e.append(reg).set(zo::ODB, Value(code));
      for (const char* f : kPartyFields)
        if (rt::table::has(old, f) && rt::table::has(reg, f)) {
          auto v = old.get(f);
          if (v.ok()) p.set(f, *v);
        }
      store::showMessage(s, (known ? "Poprawie " : "Dopisze ") + rt::trimRight(code), 2);
      const rt::Status w = e.write();
      store::closeLogged(s, old);
      if (!w.ok()) {
        store::showEditFailure(s, w);
        return true;
      }
      // The header is filled from the current register after the write, so it shows what was
      // stored there, not the older record.
      if (seekParty(reg, code)) takeParty(reg, d);
      return true;
    }
    store::closeLogged(s, old);
  }
  return true;
}

// Proposes a payment form without changing the document. The first line with a form decides;
// failing that, a sale takes the customer's form or "G", a purchase "P" for a registered party and
// "G" otherwise, and other kinds "B". The scan and the seek move the positions of the lines and
// the register, which are not restored.
std::string USTAL_SPZ(shell::Session& s, const Document& d) {
  WorkArea& dd = lines(s);
  if (dd.used() && rt::table::has(dd, "SPZ")) {
    for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
      const std::string spz = trim(rt::table::text(dd, "SPZ"));
      if (!spz.empty()) return spz;
    }
  }
  if (d.kind.sale()) {
    if (trim(d.h.M_ODB).empty()) return "G";
    WorkArea& reg = partyArea(s, d.kind);
    if (seekParty(reg, d.h.M_ODB)) {
      const std::string spz = trim(rt::table::text(reg, "SPZ"));
      if (!spz.empty()) return spz;
    }
    return "G";
  }
  if (d.kind.purchase()) return seekParty(partyArea(s, d.kind), d.h.M_ODB) ? "P" : "G";
  return "B";
}

}  // namespace documents
