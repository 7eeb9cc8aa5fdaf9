/*
 * Turns a cash transfer between two operators into a paired payment and receipt. PRZEKAZ_KASY
 * takes the receiver from the operator table's current record, looks up the payer by the logged-in
 * number, gets the amount and checks the receiver's password. Only then does it pass a filled
 * Handover to storeHandover, which takes one number and puts both documents into a single edit.
 * The table's record position is shared with the calling window, so the payer search has to
 * restore it.
 */
#include "settlements/cash_handover.h"

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "settlements/banknotes.h"
#include "settlements/cash.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;

rt::Result<std::string> storeHandover(Session& s, const Handover& h) {
  if (h.amount <= 0) return Status::Invalid("Kwota zerowa - nic nie przekazano");
  // Both parties are ensured before the number is taken, so a failure here leaves no number to
  // give back.
  RT_TRY(ensureParty(s, 'P', h.payer_code, h.payer_name.empty() ? h.payer_code : h.payer_name));
  RT_TRY(ensureParty(s, 'P', h.receiver_code,
                     h.receiver_name.empty() ? h.receiver_code : h.receiver_name));
  const documents::Counter common{&s.areas().area(store::kFirmaArea), 1,
                                  std::string(store::firma::KP_KW)};
  auto nrd = documents::take(s, common);
  if (!nrd.ok()) return nrd.status();
  CashDocument kw;
  kw.rd = "KW_";
  kw.data = s.today();
  kw.kto = 'P';
  kw.odb = h.payer_code;
  kw.text = h.payer_nr + "->" + h.receiver_nr + " " + h.receiver_code;
  kw.amount = h.amount;
  kw.operator_nr = h.payer_nr;
  // The receipt starts as a copy, so date, amount and text match; only kind, party and operator
  // differ.
  CashDocument kp = kw;
  kp.rd = "KP_";
  kp.odb = h.receiver_code;
  kp.operator_nr = h.receiver_nr;
  store::Edit e(s, 20);
  Status st = Status::Ok();
  for (const CashDocument* d : {&kw, &kp}) {
    auto parts = putCash(s, e, *d, *nrd);
    if (!parts.ok()) {
      st = parts.status();
      break;
    }
  }
  // If either document could not be put into the edit, write is skipped and neither is stored.
  if (st.ok()) st = e.write();
  if (!st.ok()) {
    // A failure to return the number is only logged; the caller gets the status that stopped the
    // store.
    auto back = documents::giveBack(s, common, *nrd);
    if (!back.ok()) store::logFailure(s, back.status(), "firma KP_KW");
    return st;
  }
  return *nrd;
}

namespace {

void say(Session& s, std::string_view text, double seconds = 3) {
  store::showMessage(s, text, seconds);
}

// The password an operator's record asks for (hash, or the older
// scrambled field decoded).
std::string passwordOf(const WorkArea& p) {
  const std::string hash = rt::trimAll(rt::table::text(p, "HASLO_HASH"));
  if (!hash.empty()) return hash;
  return rt::trimRight(master::MOJ_DECODE(rt::table::text(p, "HASLO")));
}

}  // namespace

// Returns true only once the pair is stored; each refusal or abandoned step returns false before
// that.
bool PRZEKAZ_KASY(Session& s) {
  WorkArea& p = s.areas().area(store::kPrawaArea);
  if (!p.used() || p.eof()) return false;
  const uint32_t here = p.recno();
  const std::string payer = rt::trimAll(s.vars()[shell::M_NR]);
  const std::string receiver = rt::trimAll(rt::table::text(p, "NR"));
  if (receiver == payer) {
    say(s, "Ustaw sie na tym ktory odbiera");
    return false;
  }
  const std::string hh = s.vars()[shell::HH];
  const std::string today = s.today().dtos();
  // The working period must match today's year and month: 2014-03-05 gives "14\03". A period
  // shorter than five characters skips this check.
  if (hh.size() >= 5 && today.substr(2, 2) + "\\" + today.substr(4, 2) != hh) {
    say(s, "Data " + s.today().dtoc() + rt::pl(" nie należy do hh:=") + hh);
    return false;
  }
  if (!rt::table::has(p, "KOMU")) {
    say(s, "Brak pola KOMU w prawa.dbf");
    return false;
  }
  Handover h;
  h.receiver_nr = receiver;
  h.receiver_code = rt::trimAll(rt::table::text(p, "KOMU"));
  h.receiver_name = rt::trimAll(rt::table::text(p, "NAZWISKO"));
  // Read now, because the search below moves the table off the receiver's record.
  const std::string receiver_password = passwordOf(p);
  bool found = false;
  Status st = p.goTop();
  for (; st.ok() && !p.eof(); st = p.skip(1))
    if (!p.deleted() && rt::trimAll(rt::table::text(p, "NR")) == payer) {
      found = true;
      h.payer_code = rt::trimAll(rt::table::text(p, "KOMU"));
      h.payer_name = rt::trimAll(rt::table::text(p, "NAZWISKO"));
      break;
    }
  // Done whether or not the payer was found, so the window stands on the receiver again.
  store::logFailure(s, p.goTo(here), "prawa");
  h.payer_nr = payer;
  if (!found) {
    say(s, "Brak operatora nr=" + payer + " w prawa.dbf");
    return false;
  }
  rt::term::Terminal& t = s.term();
  const rt::term::Attr c = t.colors().standard;
  auto shown = [](const std::string& code) {
    // A missing code shows as eight question marks; the row is drawn before the refusal below, so
    // the operator sees whose code is missing.
    return code.empty() ? std::string(8, '?') : rt::padRight(code, 8);
  };
  t.screen().clear(21, 0, 21, 79, c);
  const std::string head =
      "Operator " + payer + " " + shown(h.payer_code) + rt::pl("  wpłaca kwotę  ");
  t.say(21, 0, head + rt::pl("..........  operatorowi ") + receiver + " " + shown(h.receiver_code),
        c);
  if (h.payer_code.empty() || h.receiver_code.empty()) {
    say(s, rt::pl("Prosze uzupełnic pola kodu operatora"), 5);
    return false;
  }
  Value amount(0.0);
  rt::ui::Form f(t);
  // On the dots, so that the receiver stays in sight.
  f.get(21, static_cast<int>(head.size()), amount, "9999999.99");
  f.read();
  if (f.abandoned() || amount.num() < 0) return false;
  h.amount = grosze(amount.num());
  // Zero opens the banknote count, titled for example "1->2 KAS2"; a count that also comes to zero
  // ends the handover.
  if (h.amount == 0) h.amount = DBU_BILON(s, payer + "->" + receiver + " " + h.receiver_code);
  if (h.amount == 0) return false;
  if (!master::HASLO(s, receiver_password)) {
    say(s, "Nie ma akceptacji !!!!!");
    return false;
  }
  auto nrd = storeHandover(s, h);
  if (!nrd.ok()) {
    // These two codes carry a message shown as it stands; other failures go through the general
    // edit failure display.
    if (nrd.status().code() == rt::Code::kInvalid || nrd.status().code() == rt::Code::kChanged)
      say(s, nrd.status().message());
    else
      store::showEditFailure(s, nrd.status(), "kasa nie przekazana");
    return false;
  }
  say(s, rt::pl("Załatwione"));
  return true;
}

}  // namespace settlements
