// The entry form of cash and payment documents (EW_NAL_ZOB) for the party
// whose account is current: kind, number and date, the party, "Za co", the
// text and the amount; the document is stored (and its number taken) only
// after "CZY ZAPAMIETAC DOWOD ?", and only then printed, and a transfer
// order or deposit form handed to the bank file and the transfer queue.
#include "settlements/entry_form.h"

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/rates.h"
#include "fiscal/driver.h"
#include "fiscal/receipt.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "settlements/batch_notes.h"
#include "settlements/cash_print.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {

using rt::Value;
namespace k = rt::term;

namespace {

// The batch kinds N*O and N*U are checked as NOO and NOU but stay in the field as typed, because
// EW_NAL_ZOB recognises a batch by that text. Any other accepted kind is replaced by what
// storedKind gives for it. A "-NOU" in M_PRAWA2 bars NOU and N*U alike.
bool validKind(Session& s, Value& v) {
  std::string rd = rt::padRight(v.text(), 3).substr(0, 3);
  const bool batch = rd == "N*O" || rd == "N*U";
  if (batch) rd = rd == "N*O" ? "NOO" : "NOU";
  if (!cashKind(rd)) return false;
  if (rd == "NOU" && s.vars()[shell::M_PRAWA2].find("-NOU") != std::string::npos) {
    store::showMessage(s, "Brak praw -NOU", 3);
    return false;
  }
  if (!batch) v = Value(storedKind(s, rd));
  return true;
}

// The batch notes: the list, then "Generowac ?" and the list made again
// while the notes are stored; nothing else is stored by the form.
void batch(Session& s, const BatchNotes& b) {
  // Each call makes the lines anew, and with generate set batchNotes stores the notes as well, so
  // the second list shows the outcome of the storing run and not a copy of the first. Failures are
  // shown after the VIEW_DRUK call, one message each.
  auto show = [&s, b](bool generate) {
    std::vector<std::string> failed;
    const std::vector<std::string> lines = batchNotes(s, b, generate, &failed);
    (void)print::VIEW_DRUK(
        s,
        [lines](Session& x) {
          for (const std::string& l : lines) print::out(x).line(l);
        },
        print::NAZWA_PLIK(s, "NO_total"));
    for (const std::string& f : failed) store::showMessage(s, f, 3);
  };
  show(false);
  if (shell::OKNO(s, "Generowac " + b.rd + " ?", "")) show(true);
}

// A fiscal printer on a serial port.
bool fiscalPrinter(Session& s) {
  return rt::upperAscii(s.vars()[shell::M_DRUKARKA]).find("COM") != std::string::npos;
}

// A "KP_" is sent to the fiscal printer when J_DF lists it.
bool fiscalReceipt(Session& s, std::string_view rd) {
  // Padding to three characters keeps a plain "KP" apart from "KP_": it becomes "KP " and does not
  // match.
  return rt::padRight(rd, 3).substr(0, 3) == "KP_" &&
         std::string(s.vars()[shell::J_DF]).find("KP_") != std::string::npos && fiscalPrinter(s);
}

// The cash drawer after a printed KP or KW: an "FP" printer opens it only
// where the site has one.
void openDrawer(Session& s) {
  if (!fiscalPrinter(s)) return;
  // The name is compared without its leading blanks. A printer of another name gets the command
  // without JEST_SZUFLADA being consulted.
  if (rt::beginsEq(rt::trimLeft(s.vars()[shell::J_DF_NAZWA]), "FP") &&
      !s.vars()[shell::JEST_SZUFLADA])
    return;
  fiscal::WYSWIETL(s, 1);
}

}  // namespace

// Each pass of the loop draws the form afresh, reads the kind and then the other fields; "no" to
// "CZY DANE SA POPRAWNE ?" starts the next pass. True means a document was stored or corrected.
// Once the screen has been drawn on, every way out goes through restore().
bool EW_NAL_ZOB(Session& s, const EntryPreset& preset) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  const k::Attr c = t.colors().standard;
  const std::string kto_text = s.vars()[shell::M_KTO];
  // An empty M_KTO is taken as 'O'.
  const char kto = kto_text.empty() ? 'O' : kto_text[0];
  const std::string odb = rt::trimRight(s.vars()[shell::M_ODB]);
  auto acc = findAccount(s, kto, odb);
  if (!acc.ok()) {
    store::showMessage(s, acc.status().message(), 3);
    return false;
  }
  auto restore = [&] { sc.restore(saved); };
  const std::string xkp = rt::padRight(s.vars()[shell::J_XKP], 3);
  const std::string xkw = rt::padRight(s.vars()[shell::J_XKW], 3);

  // These values are declared outside the loop so that what the operator typed is still there when
  // the form is shown again.
  Value rd(rt::padRight(preset.rd, 3)), nrd(std::string(8, ' ')), data(s.today());
  Value za_rd(rt::padRight(preset.za_rd, 3)), za_nrd(rt::padRight(preset.za_nrd, 8));
  Value text(std::string(60, ' ')), kwota(preset.amount), termin(s.today() + 14);
  Value waluta(std::string(3, ' ')), kurs(0.0);
  const bool rates = shell::marker(s, shell::Marker::kWalDbf);
  bool correcting = false;
  for (;;) {
    sc.clear(12, 0, 24, 79, c);
    t.say(12, 0,
          xkp +
              "- Kasa przyje\x88"
              "a      PP  - Polecenie przelewu         NOU - Nota uznaniowa   ",
          c);
    t.say(13, 0,
          xkw +
              "- Kasa wyda\x88"
              "a        BDW - Bankowy dowod wplaty       NOO - Nota obciazeniowa",
          c);
    sc.box(14, 0, 16, 79, k::kBoxSingle, c);
    rt::ui::Form kind(t);
    kind.sayGet(15, 5, "Rodzaj dowodu:", rd, "!!!").valid([&s](Value& v) {
      return validKind(s, v);
    });
    // A preset kind is not asked for, so validKind does not run on it; the cashKind test below is
    // what stops an unknown one.
    if (preset.rd.empty()) {
      kind.read();
      if (kind.abandoned()) return restore(), false;
    }
    const bool batch_mode = rd.text() == "N*O" || rd.text() == "N*U";
    const std::string kind_rd = batch_mode ? (rd.text() == "N*O" ? "NOO" : "NOU") : rd.text();
    const auto ck = cashKind(kind_rd);
    if (!ck) return restore(), false;
    // For a single document the proposed number is only displayed: nrd stays empty unless typed,
    // and the number really given comes back from storeCash in r->nrd. A batch takes the proposal
    // into nrd, because batchNotes is handed it.
    if (numbered(*ck)) {
      auto p = proposeCashNumber(s, kind_rd);
      if (p.ok()) {
        t.say(15, 30, *p, c);
        if (batch_mode) nrd = Value(*p);
      }
    }
    rt::table::WorkArea& party = *acc->area;
    // The work area is shared, so the party's record is made current again on each pass before its
    // fields are read.
    if (!party.goTo(acc->rec).ok()) return restore(), false;
    t.say(17, 0, "Nazwa firmy          : " + rt::trimRight(store::get(party, store::zo::NODB)), c);
    t.say(18, 0, "Kod pocz, miejscowosc: " + rt::trimRight(store::get(party, store::zo::KODB)), c);
    t.say(18, 30, rt::trimRight(store::get(party, store::zo::MODB)), c);
    t.say(19, 0, "Ulica                : " + rt::trimRight(store::get(party, store::zo::UODB)), c);
    const bool bank_fields = *ck != CashKind::kKP && *ck != CashKind::kKW;
    // The stored bank and account are remembered to tell later whether the operator changed them.
    const std::string bodb_was = store::get(party, store::zo::BODB);
    const std::string nrbo_was = store::get(party, store::zo::NRBO);
    Value bodb(rt::padRight(bodb_was, 30)), nrbo(rt::padRight(nrbo_was, 40));
    // Right 14 opens the date for any kind; without it the date is open for kinds beginning "NO".
    // A batch kind still reads "N*", so it needs the right.
    const bool any_date = master::PRAWA(s, 14) || rt::trimAll(rd.text()).starts_with("NO");
    rt::ui::Form f(t);
    // Only an operator who may correct reaches the number: a stored one
    // opens its document for correction.
    const std::string k3 = rt::padRight(kind_rd, 3);
    const bool may_correct = !batch_mode && k3 != "KP_" && k3 != "KW_" &&
                             (master::PRAWA(s, 1) || shell::marker(s, shell::Marker::kEditKp));
    // Cleared on each pass, so that only a confirmation given in this pass turns the entry into a
    // correction.
    correcting = false;
    f.sayGet(15, 27, "Nr", nrd, "99999999")
        .when([may_correct] { return may_correct; })
        .valid([&](Value& v) {
          // An empty number, or one for which no header is found, passes as a new document. A
          // header found is refused when it belongs to goods; otherwise the operator must agree to
          // correct it, or the field is not left.
          if (rt::trimAll(v.text()).empty()) return true;
          auto h = storedHeader(s, kind_rd, v.text());
          if (!h.ok() || h->rec == 0) return true;
          t.bell();
          if (h->goods) {
            store::showMessage(s, "Poprawa niemozliwa !", 3);
            store::showMessage(s, "ZMIEN NUMER DOWODU", 3);
            return false;
          }
          if (!shell::OKNO(s, "CZY POPRAWIASZ DOWOD ?", "N")) return false;
          correcting = true;
          // The stored text and amount replace whatever the fields held, and the two say calls
          // show them at once.
          text = Value(rt::padRight(h->text, 60));
          kwota = Value(zl(h->amount));
          t.say(22, 19, rt::padRight(h->text, 39).substr(0, 39), c);
          t.say(22, 65, rt::transform(Value(zl(h->amount)), "9999999999.99"), c);
          return true;
        });
    // A document of another period would post into the wrong tables.
    f.sayGet(15, 59, "Data:", data).when([any_date] { return any_date; }).valid([&s](Value& v) {
      // The date's year and month are put in the form of HH: 01.04.2014 is "20140401" in dtos,
      // which gives "14\04" and is refused when HH is "14\03". With HH shorter than five
      // characters, or an empty date, nothing is compared.
      const std::string hh = s.vars()[shell::HH];
      const std::string d = v.date().dtos();
      if (hh.size() < 5 || d.size() < 6 || d.substr(2, 2) + "\\" + d.substr(4, 2) == hh)
        return true;
      store::showMessage(s, "Data spoza okresu " + hh, 3);
      return false;
    });
    // The party's bank, kept on its record when changed here.
    if (bank_fields) {
      f.sayGet(20, 0, "Nazwa banku, nr r-ku :", bodb, "@S26" + std::string(30, 'X'));
      f.get(20, 50, nrbo, "@S26" + std::string(40, 'X'));
    }
    f.sayGet(22, 0, "Za co:", za_rd, "!!!");
    // At sites keeping rates the paid item proposes its currency and rate.
    f.get(22, 11, za_nrd, std::string(8, '!')).valid([&](Value& v) {
      // For a document of 5 March 2014, "12/02" is read as number 12 of February 2014. If that
      // item of the party is in a foreign currency, its currency and rate overwrite both fields;
      // if it is in PLN or not found, they keep what they had.
      if (!rates) return true;
      const ZaCo z = parseZaCo(s, v.text(), data.date());
      const auto paid = zaCoItem(s, kto, odb, za_rd.text(), z);
      if (paid && !paid->currency().empty()) {
        waluta = Value(rt::padRight(paid->waluta, 3));
        kurs = Value(paid->kurs);
        const k::Attr nw{0, 7};
        t.say(24, 55, rt::padRight(paid->waluta, 3), nw);
        t.say(24, 65, rt::transform(Value(paid->kurs), "99999999.999999"), nw);
      }
      return true;
    });
    f.get(22, 19, text, "@S39" + std::string(60, '!'));
    f.sayGet(22, 59, "Kwota :", kwota, "9999999999.99");
    if (*ck == CashKind::kNOO && !batch_mode)
      f.sayGet(23, 0, "Termin zaplaty " + data.date().dtoc() + " + 14 dni :", termin);
    if (rates) {
      f.sayGet(24, 47, "Waluta:", waluta, "!!!").valid([&](Value& v) {
        const std::string code = rt::trimAll(v.text());
        // PLN or a blank needs no rate. Another currency must have one for the document's date,
        // even when a rate is already filled in; a rate above zero, typed or proposed by the paid
        // item, is then kept, and the table's rate only fills an empty one.
        if (code.empty() || code == "PLN") return true;
        const auto r = documents::rateOn(s, code, data.date());
        if (!r) {
          store::showMessage(s, "Brak kursu " + code + " na " + data.date().dtoc(), 3);
          return false;
        }
        if (kurs.num() <= 0) kurs = Value(*r);
        return true;
      });
      f.sayGet(24, 59, "Kurs:", kurs, "99999999.999999");
    }
    f.read();
    // A new document of zero ends the form, and the test is made after rounding: 0.004 counts as 0
    // grosze. A correction may bring the amount to zero. A party with a blank name gets no
    // document.
    if (f.abandoned() || (!correcting && grosze(kwota.num()) == 0) ||
        rt::trimAll(store::get(party, store::zo::NODB)).empty())
      return restore(), false;
    if (!shell::OKNO(s, "CZY DANE SA POPRAWNE ?", "T")) continue;
    // A batch leaves here, before any CashDocument is made, and the form returns false whether or
    // not the notes were generated.
    if (batch_mode) {
      batch(s, {kind_rd, nrd.text(), data.date(), rt::trimRight(text.text()), grosze(kwota.num()),
                kto, odb});
      restore();
      return false;
    }

    rt::ui::Menu m(t);
    m.prompt(24, 0, "Druk");
    m.prompt(24, 73, "Wyjscie");
    const int how = m.run();
    // Only the first choice prints; any other result of the menu counts as Wyjscie.
    const bool print = how == 1;
    const bool transfer = *ck == CashKind::kPP || *ck == CashKind::kBDW;
    bool queue = false;
    if (how != 1 && transfer) queue = shell::OKNO(s, "Wyslac do zbioru PP ?", "N");
    // After a print the installation may store without asking.
    const bool at_once =
        print && (s.vars()[shell::J_AUTO_ZAP] == "T" || s.vars()[shell::J_AUTOMAT] == "T");
    if (!at_once && !shell::OKNO(s, "CZY ZAPAMIETAC DOWOD ?", "T")) return restore(), false;
    store::showMessage(s, "Trwa zapis ...", -1);
    CashDocument d;
    d.rd = rd.text();
    d.nrd = rt::trimAll(nrd.text());
    d.data = data.date();
    d.kto = kto;
    d.odb = odb;
    d.text = rt::trimRight(text.text());
    d.amount = grosze(kwota.num());
    const std::string rate = rt::trimAll(s.vars()[shell::J_VAT]);
    // Decided before storing, because the rate mark has to go into the stored header: text
    // "ZALICZKA" at rate 23 gives "ZALICZKA/PTU 23", while the item keeps the plain text. A
    // correction is not sent to the fiscal printer.
    const bool fiscal_kp = !correcting && fiscalReceipt(s, rd.text());
    if (fiscal_kp) d.header_tail = "/PTU " + rate;
    if (*ck == CashKind::kNOO) d.termin = termin.date();
    // Trailing blanks do not count as a change. When either field differs both are handed over;
    // otherwise neither is set.
    if (bank_fields && (rt::trimRight(bodb.text()) != rt::trimRight(bodb_was) ||
                        rt::trimRight(nrbo.text()) != rt::trimRight(nrbo_was))) {
      d.bodb = rt::trimRight(bodb.text());
      d.nrbo = rt::trimRight(nrbo.text());
    }
    d.za_rd = za_rd.text();
    // The text is split again here with the final document date, which decides the year: "7/11" on
    // a document of March 2014 means November 2013. Without rates the number goes on as typed,
    // with no month.
    const ZaCo z = rates ? parseZaCo(s, za_nrd.text(), d.data) : ZaCo{za_nrd.text(), {}};
    d.za_nrd = z.nrd;
    d.za_month = z.month;
    const std::string code = rt::trimAll(waluta.text());
    // Currency and rate are set together or not at all, so a code without a positive rate is not
    // passed on.
    if (rates && !code.empty() && code != "PLN" && kurs.num() > 0) {
      d.waluta = code;
      d.kurs = kurs.num();
    }
    // A correction ends inside this block: it reaches neither the transfer queue nor the drawer.
    // It is printed only when it succeeded and the amount is not zero.
    if (correcting) {
      auto done = correctCash(s, d);
      if (done.ok())
        store::showMessage(s, *done, 3);
      else if (done.status().code() == rt::Code::kInvalid)
        store::showMessage(s, done.status().message(), 3);
      else
        store::showEditFailure(s, done.status(), "dowod nie poprawiony");
      if (done.ok() && print && d.amount != 0) (void)printCash(s, d.rd, d.nrd);
      restore();
      return done.ok();
    }
    auto r = storeCash(s, d);
    if (!r.ok()) {
      // These two codes carry a message meant for the operator as it stands; other failures go
      // through showEditFailure.
      if (r.status().code() == rt::Code::kInvalid || r.status().code() == rt::Code::kChanged)
        store::showMessage(s, r.status().message(), 3);
      else
        store::showEditFailure(s, r.status(), "dowod nie zapisany");
      return restore(), false;
    }
    // The bank line and the queue record follow the stored document only.
    if (transfer && (print || queue))
      (void)shell::callByName(s, "PP_DRUK", std::vector<Value>{Value(!print)});
    else if (print)
      (void)printCash(s, r->item.rd, r->nrd);
    if (print && (*ck == CashKind::kKP || *ck == CashKind::kKW)) openDrawer(s);
    if (fiscal_kp) {
      // The question shows amount and rate, as in "80.00/23". The document is stored by now, so
      // "no" only skips the printer. The receipt line is the text in capitals, cut to 30
      // characters.
      const std::string amount = rt::trimAll(rt::transform(Value(zl(d.amount)), "9999999999.99"));
      if (shell::OKNO(s, "Wyslac " + amount + "/" + rate + " do fiskalnej ?", "T"))
        (void)fiscal::KP_DO_DF(s, rt::upperAscii(rt::trimRight(text.text())).substr(0, 30), rate,
                               zl(d.amount));
    }
    restore();
    return true;
  }
}

}  // namespace settlements
