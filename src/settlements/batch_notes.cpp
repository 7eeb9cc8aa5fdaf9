/*
 * Builds the printed list for a batch of equal notes and, when asked, stores a note for each party
 * as it goes. The parties of the group are collected first, and then the list is made from that
 * copy, since storing a note moves the same party records. When generating, the printed number is
 * the one storeCash returned, and numbering continues from it.
 */
#include "settlements/batch_notes.h"

#include "documents/numbering.h"
#include "documents/print/channel.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "shell/base/vars.h"
#include "store/views.h"

namespace settlements {

using rt::Value;
using rt::table::WorkArea;
namespace zo = store::zo;

// An empty result means that the register or the opening party was not found, or that its records
// could not be positioned. Such errors are not put in failed, which names parties whose note was
// refused.
std::vector<std::string> batchNotes(Session& s, const BatchNotes& b, bool generate,
                                    std::vector<std::string>* failed) {
  std::vector<std::string> out;
  const master::PartyRegister* reg = master::partyRegisterOf(b.kto);
  auto acc = findAccount(s, b.kto, b.odb);
  if (!reg || !acc.ok()) return out;
  WorkArea& a = *acc->area;
  if (!a.goTo(acc->rec).ok()) return out;
  // The group's keys are copied before the scan moves off this record.
  const std::string k_e = store::get(a, zo::K_E), komu = store::get(a, zo::KOMU),
                    kier = store::get(a, zo::KIER);
  struct Party {
    std::string odb, name, kodb, modb, uodb;
  };
  std::vector<Party> parties;
  const uint32_t at = a.recno();
  if (!a.goTop().ok()) return out;
  while (!a.eof()) {
    if (!a.deleted() && store::get(a, zo::K_E) == k_e && store::get(a, zo::KOMU) == komu &&
        store::get(a, zo::KIER) == kier)
      parties.push_back({rt::trimRight(store::get(a, zo::ODB)), store::get(a, zo::NODB),
                         rt::trimAll(store::get(a, zo::KODB)), rt::trimAll(store::get(a, zo::MODB)),
                         rt::trimAll(store::get(a, zo::UODB))});
    if (!a.skip(1).ok()) break;
  }
  // The record is put back, since the caller's form stands on this party.
  if (at > 0 && !a.goTo(at).ok()) return out;

  const std::string rule(151, '=');
  out.push_back("");
  out.push_back("ZESTAWIENIE ZBIORCZE DOWODOW " + b.rd + "        Data: " + b.data.dtoc());
  out.push_back(rt::trimAll(b.text) +
                "  KWOTA:" + rt::transform(Value(zl(b.amount)), "@Z 999 999.99"));
  out.push_back("");
  out.push_back("K/E    =" + k_e + ", opiekun=" + rt::trimAll(komu) + ", kier.  =" + kier);
  out.push_back(rule);
  out.push_back(
      "  Lp | Rd      nrd | Kod      | NAZWISKO IMIE                                      | Kod p. "
      "MIEJSCOWOSC          ULICA                     |   KWOTA");
  out.push_back(rule);
  // The numbers follow from the first one: starting at 10 with 11 already used, a preview shows
  // 10, 11, 12, while generating gives 10, 12, 13.
  double next = documents::numberValue(documents::typedNumber(b.nrd));
  int lp = 0;
  Grosze total = 0;
  for (const Party& p : parties) {
    std::string nrd = documents::formatNumber(next);
    if (generate) {
      CashDocument d;
      d.rd = b.rd;
      d.nrd = nrd;
      d.data = b.data;
      d.kto = b.kto;
      d.odb = p.odb;
      d.text = b.text;
      d.amount = b.amount;
      // The due date is 14 days on, so 05.03 gives 19.03, and putCash records 14 days in TEZ.
      if (b.rd == "NOO") d.termin = b.data + 14;
      auto r = storeCash(s, d);
      if (!r.ok()) {
        // Listed only when every write of the note went through.
        if (failed) failed->push_back(p.odb + ": " + r.status().message());
        // Skipping here leaves next, lp and total alone, so the next party tries the same number
        // and the list has no gap.
        continue;
      }
      nrd = r->nrd;
    }
    next = documents::numberValue(nrd) + 1;
    total += b.amount;
    out.push_back(rt::transform(Value(++lp), "9999") + " | " + b.rd + nrd + " | " +
                  rt::padRight(p.odb, 8) + " | " + rt::padRight(p.name, 50).substr(0, 50) + " | " +
                  p.kodb + " " + p.modb + " " + p.uodb + " |" +
                  rt::transform(Value(zl(b.amount)), "@Z 9999 999.99"));
  }
  out.push_back(rule);
  // 140 blanks and an amount of 11 places end at column 151, the width of the rule.
  out.push_back(std::string(140, ' ') + rt::transform(Value(zl(total)), "@Z 9999 999.99"));
  out.push_back("");
  out.push_back("");
  out.push_back(rt::trimRight(s.vars()[shell::M_NAZWISKO]));
  out.push_back("");
  out.push_back("");
  // A page printer gets a page eject; other kinds get twelve empty lines to feed the paper.
  if (print::isPagePrinter(print::printerKind(s))) {
    out.push_back(std::string(print::kPageEject));
  } else {
    for (int i = 0; i < 12; ++i) out.push_back("");
  }
  return out;
}

}  // namespace settlements
