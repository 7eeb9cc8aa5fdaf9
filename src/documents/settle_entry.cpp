/*
 * Enters a document into the settlements: it takes the document's totals from dowod, works out
 * what is owed, and writes the party's balance and the item in fa_n as one edit. A journal is
 * begun before the write, told of each part written, and finished or abandoned at the end. The
 * result is true when the item is written or already exists, and false when there is nothing to
 * enter or the write failed; failures while preparing come back as an error status.
 */
#include "documents/settle_entry.h"

#include "documents/ile_wplaca.h"
#include "documents/post_journal.h"
#include "documents/pricing.h"
#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

// Any KTO other than D, P or F falls to the kZoArea register.
int registerArea(std::string_view kto) {
  if (kto == "D") return store::areaOf("zd");
  if (kto == "P") return store::areaOf("zp");
  if (kto == "F") return store::areaOf("zf");
  return store::kZoArea;
}

// The item of the document in fa_n: in a correction the month's one, a
// deleted one recalled; 0 when there is none.
rt::Result<uint32_t> existingItem(shell::Session& s, const std::string& key, rt::Date date,
                                  bool with_deleted) {
  WorkArea& fa = s.areas().area(store::kFaNArea);
  // The setting belongs to the session, so it is put back on every way out. That is why errors are
  // gathered in `st` here and not returned at once.
  const bool shown = s.areas().showDeleted();
  s.areas().setShowDeleted(with_deleted);
  uint32_t found = 0;
  rt::Status st = fa.setOrder(1);
  if (st.ok()) st = fa.seek(Value(key));
  // Several items can share the kind and number, for instance from different months, so the walk
  // goes on while the key matches and the year and month decide.
  for (; st.ok() && !fa.eof() &&
         store::get(fa, store::fa_n::RD) + store::get(fa, store::fa_n::NRD) == key;
       st = fa.skip(1)) {
    const rt::Date d = store::get(fa, store::fa_n::DATA);
    if (store::get(fa, store::fa_n::MAG) == "0" || d.year() != date.year() ||
        d.month() != date.month())
      continue;
    // A live item wins over a deleted one found first.
    if (!fa.deleted()) {
      found = fa.recno();
      break;
    }
    // Remembers the first deleted match but keeps looking. With a deleted item at record 4 and a
    // live one at record 9 the result is 9; without the live one it is 4.
    if (found == 0) found = fa.recno();
  }
  s.areas().setShowDeleted(shown);
  if (!st.ok()) return st;
  return found;
}

}  // namespace

rt::Result<bool> ILE_WPLACA(shell::Session& s, const Document& d, const std::optional<SettleAs>& as,
                            double wait) {
  WorkArea& fa = s.areas().area(store::kFaNArea);
  if (!fa.used() || fa.fieldIndex("MAG") < 0) return false;
  const Kind& k = d.kind;
  const std::string spz = as ? as->spz : d.h.M_SPZ;
  if (paidAtOnce(spz)) return false;
  // The number is right-aligned to eight characters, the form both dowod and fa_n are searched by.
  const std::string key = k.RD + rt::padLeft(rt::trimAll(d.h.M_NRD), 8);
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  RT_TRY(dowod.setOrder(1));
  RT_TRY(dowod.seek(Value(key)));
  if (!dowod.found()) return rt::Status::NotFound("dowod: brak " + rt::trimAll(key));
  const double netto = store::get(dowod, store::dowod::NETTO);
  const double vat = store::get(dowod, store::dowod::VAT);
  const std::string mag = store::get(dowod, store::dowod::MAG);
  double paid = store::get(dowod, store::dowod::KWOTA);
  double value = netto + vat;
  const bool internal =
      k.purchase() && (k.has(store::Keyword::kWewn) || k.has(store::Keyword::kOdwrotne));
  // For these purchases only the net amount is settled. With 100 net, 23 VAT and 123 paid, both
  // the value and the paid amount become 100; an unpaid one stays at 0.
  if (internal) {
    value = netto;
    if (paid != 0) paid = netto;
  }
  value = stored(value, 2);
  LevyInput li;
  li.netto = netto;
  li.date = d.h.M_DATA;
  li.data_rr = s.vars()[shell::M_DATA_RR];
  li.period = s.vars()[shell::HH];
  li.whole = shell::marker(s, shell::Marker::kRolnikRr0);
  const double levy = farmerLevy(k, li);
  const Settlement st = settlementOf(k, value, paid, levy);

  const std::string kto = as ? as->kto : k.KTO;
  // Padded and then cut to exactly eight characters, which the comparison with the two fixed codes
  // below relies on.
  const std::string odb = rt::padRight(as ? as->odb : d.h.M_ODB, 8).substr(0, 8);
  if (rt::trimAll(odb).empty()) return false;
  // With an explicit SettleAs the party is in zf whatever its KTO says.
  const int area_no = as ? store::areaOf("zf") : registerArea(kto);
  WorkArea& party = s.areas().area(area_no);
  RT_TRY(party.setOrder(1));
  RT_TRY(party.seek(Value(odb)));
  // Only these two codes are added to the register when missing. For another unknown party
  // party_rec stays 0, and the item is written without a balance being changed.
  if (!party.found() && (odb == "POLKARD " || odb == "ESERVICE")) {
    store::Edit e(s, 1);
    e.append(party).set("ODB", Value(odb)).set("NODB", Value(rt::trimRight(odb)));
    RT_TRY(e.write());
    RT_TRY(party.seek(Value(odb)));
  }
  const uint32_t party_rec = party.found() ? party.recno() : 0;

  auto item = existingItem(s, key, d.h.M_DATA, d.mode == Mode::kCorrect);
  if (!item.ok()) return item.status();
  // Never a second item for one document.
  if (*item != 0 && d.mode != Mode::kCorrect) return true;

  std::map<std::string, Value, std::less<>> e_fields{
      {"R_P", Value(k.R_P)},
      {"ODB", Value(odb)},
      {"DATA", Value(d.h.M_DATA)},
      {"MAG", Value(mag)},
      {"RD", Value(k.RD)},
      {"NRD", Value(rt::padLeft(rt::trimAll(d.h.M_NRD), 8))},
      {"TRESC", Value(rt::padRight(d.h.M_ODBIORCA, 12).substr(0, 12))},
      {"SPZ", Value(spz)},
      {"TEZ", Value(d.h.M_TEZ)},
      {"TERMIN", Value(d.h.M_DATA + static_cast<int>(d.h.M_TEZ))},
      {"KTO", Value(kto)},
      {"OBWN", Value(stored(st.OBWN, 2))},
      {"OBMA", Value(stored(st.OBMA, 2))}};
  const double kurs = d.h.M_KURS;
  // A new item gets the rate and currency only when the rate is positive and not 1. A correction
  // writes them regardless, so that old values in the reused item are replaced.
  if ((kurs > 0 && kurs != 1) || d.mode == Mode::kCorrect) {
    e_fields["KURS"] = Value(kurs);
    e_fields["WALUTA"] = Value(d.h.M_WALUTA);
  }
  if (d.h.M_KURS_1 > 0 || d.mode == Mode::kCorrect) e_fields["KURS_1"] = Value(d.h.M_KURS_1);
  const double add_wn = stored(st.party_OBWN, 2), add_ma = stored(st.party_OBMA, 2);

  store::Edit e(s, wait);
  // Runs parallel to the parts of the edit: areas[i] is the area of part i. Whoever adds a part
  // must push its area in the same order, or the journal will name the wrong table.
  std::vector<int> areas;
  if (party_rec != 0) {
    e.record(party, party_rec).derive([&](store::EditFields& f) {
      // The balance is increased by this document's amounts, while the item's own OBWN and OBMA
      // are set outright.
      f.set("OBWN", Value(stored(f.num("OBWN") + add_wn, 2)));
      f.set("OBMA", Value(stored(f.num("OBMA") + add_ma, 2)));
    });
    areas.push_back(area_no);
  }
  store::Edit::Part& entry = *item != 0 ? e.record(fa, *item) : e.append(fa);
  entry.derive([&](store::EditFields& f) {
    for (const auto& [name, v] : e_fields)
      if (f.has(name)) f.set(name, v);
  });
  areas.push_back(store::kFaNArea);

  PostJournal journal(s);
  // Runs before anything is written, so the journal describes the whole edit in advance.
  e.beforeWrite([&]() -> rt::Status {
    JournalDoc doc;
    doc.rd = k.RD;
    doc.nrd = rt::padLeft(rt::trimAll(d.h.M_NRD), 8);
    doc.dd_path = s.areas().area(store::kDdArea).path();
    for (size_t i = 0; i < e.size(); ++i) {
      const store::Edit::Part& p = e.part(i);
      JournalPart jp;
      jp.area = areas[i];
      jp.recno = p.recno();
      jp.append = areas[i] == store::kFaNArea && *item == 0;
      for (const auto& [field, v] : p.pending()) {
        JournalOp o{field, 'S', v, 0};
        // Party balances are noted as kind 'A' with the amount added, other fields as 'S' with the
        // value. If 50 is added to a balance of 100, the op carries the delta 50 beside the new
        // total of 150. The area test is needed because fa_n has fields of the same names.
        if (areas[i] != store::kFaNArea && (field == "OBWN" || field == "OBMA")) {
          o.kind = 'A';
          o.delta = field == "OBWN" ? add_wn : add_ma;
        }
        jp.ops.push_back(std::move(o));
      }
      doc.parts.push_back(std::move(jp));
    }
    return journal.begin(doc);
  });
  e.afterPart([&](size_t i) { journal.written(i); });
  const bool shown = s.areas().showDeleted();
  // The month's item of a correction comes back to life with it.
  if (*item != 0) s.areas().setShowDeleted(true);
  rt::Status w = e.write();
  if (*item != 0) {
    rt::Status rc = w;
    // The recall comes only after a successful write, and its own failure is handled below like a
    // failed write.
    if (rc.ok() && fa.goTo(*item).ok() && fa.deleted()) {
      rc = fa.recall();
      if (rc.ok()) rc = fa.commit();
    }
    s.areas().setShowDeleted(shown);
    w = rc;
  }
  if (!w.ok()) {
    journal.abandon();
    // The failure is shown to the user here and reported as false, not as an error status.
    store::showEditFailure(s, w);
    return false;
  }
  journal.finish();
  return true;
}

}  // namespace documents
