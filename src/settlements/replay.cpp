/*
 * Rebuilds the party registers and the open items from the document headers and the journal of
 * matchings. ZO_FN_KOR first merges each register's backup, then turns every live header into a
 * Posting through readHeader and settlementOf and writes it as turnover and an open item. After
 * that it matches the journal's batches against those items, marks what they settled, and finally
 * deletes the marked items and takes their turnover back. The steps depend on this order, and
 * posting adds to what the tables already hold, so a second run over the same tables would count
 * the headers twice. Helpers work on the current record of a table, so positioning comes before
 * reading or writing.
 */
#include "settlements/replay.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "documents/ile_wplaca.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {
namespace {

using rt::Status;
using rt::table::number;
using rt::table::text;
using rt::table::WorkArea;
using shell::NEWROUND;

constexpr int kBackupArea = 33;

// A letter other than O, P or F falls to zd, which matches the "D" that settlementOf uses as its
// default.
const char* registerOf(std::string_view kto) {
  if (kto == "O") return "zo";
  if (kto == "P") return "zp";
  if (kto == "F") return "zf";
  return "zd";
}

// Returns the table's work area, opening and indexing it on first use; nullptr means that the file
// is missing or could not be opened or indexed. The name must be in the catalogue, because its
// entry is used at once. The caller's selected area is put back after an open.
WorkArea* table(shell::Session& s, std::string_view name) {
  const store::TableEntry* e = store::findTable(name);
  WorkArea& a = s.areas().area(e->area);
  if (a.used()) return &a;
  const int keep = s.areas().selected();
  (void)s.areas().select(e->area);
  bool ok = s.paths().exists(store::tablePath(s, name) + ".dbf") &&
            store::NET_USE(s, store::tablePath(s, name), e->alias, true, 10);
  if (ok) ok = store::buildIndexes(s, name).ok();
  (void)s.areas().select(keep);
  return ok ? &a : nullptr;
}

// The party record of `code` in its register, appended when missing.
Status party(WorkArea& reg, const std::string& code, const std::string& name) {
  // Leaves the register standing on the party's record, found or new, which addTurnover and the
  // loyalty points rely on. The name is written only to a new record, so an existing name is not
  // replaced.
  RT_TRY(reg.setOrder(1));
  RT_TRY(reg.seek(rt::Value(code)));
  if (reg.found()) return Status::Ok();
  RT_TRY(reg.appendBlank());
  RT_TRY(reg.put(store::zo::ODB, rt::Value(code)));
  if (!name.empty()) RT_TRY(reg.put(store::zo::NODB, rt::Value(name)));
  return reg.commit();
}

// Works on the current record, so party() must come first. Negative amounts take turnover back, as
// the last step of ZO_FN_KOR does.
Status addTurnover(WorkArea& reg, double wn, double ma) {
  RT_TRY(reg.put(store::zo::OBWN, rt::Value(number(reg, store::zo::OBWN) + wn)));
  RT_TRY(reg.put(store::zo::OBMA, rt::Value(number(reg, store::zo::OBMA) + ma)));
  return reg.commit();
}

// 1. A register's own edits of the next month, kept in its backup.
void KOR_ZO(shell::Session& s, std::string_view name) {
  // The backup is the table's own name with "_" added, such as zo_.dbf. Without it the register is
  // left untouched, including its records with no turnover.
  const std::string base = store::tablePath(s, name) + "_";
  if (!s.paths().exists(base + ".dbf")) return;
  WorkArea* reg = table(s, name);
  if (!reg) return;
  store::showMessage(s, "Sprawdzam " + std::string(name) + " (" + std::string(name) + "_)", -1);
  WorkArea bak;
  if (!bak.open(s.path(base + ".dbf"), "xx", rt::table::Share::kExclusive).ok()) return;
  // Maps each code to its backup record, so the register can be compared without an index on the
  // backup. emplace keeps the first record when a code occurs twice.
  std::map<std::string, uint32_t> in_backup;
  for (Status st = bak.goTop(); st.ok() && !bak.eof(); st = bak.skip(1))
    if (!bak.deleted()) in_backup.emplace(text(bak, store::zo::ODB), bak.recno());
  // These fields are copied only when the backup holds a value: an empty TEL there leaves the
  // register's number in place.
  static const char* const kGiven[] = {
      "NODB", "BODB",     "NRBO",   "TEL",      "REGON",    "NOTES",  "NIP1",   "TRASA",
      "KODB", "MODB",     "UODB",   "NODB1",    "NODB2",    "K_E",    "KIER",   "NIP_KRAJ",
      "KOMU", "DATA_INI", "NR_INI", "DATA_KON", "DATA_KO2", "E_MAIL", "E_UWAGI"};
  // These are copied even when blank or zero, so a value cleared in the backup is cleared in the
  // register too: RABAT 0 replaces 5.
  static const char* const kAlways[] = {"MIEJSCE",  "MIEJSCE2", "SPZ",    "TEZ",   "RABAT",
                                        "RABAT2",   "KREDYT",   "TARGET", "KOPIE", "RD",
                                        "KARENCJA", "STOPA",    "POZIOM"};
  // Copies from the backup's current record to the register's current record, so both must be
  // positioned beforehand. A field missing from either table is skipped.
  auto take = [&]() -> Status {
    for (const char* f : kGiven) {
      if (reg->fieldIndex(f) < 0 || bak.fieldIndex(f) < 0) continue;
      auto v = bak.get(f);
      if (!v.ok()) return v.status();
      const bool given = v->isText()                    ? !rt::trimAll(v->text()).empty()
                         : v->type() == rt::Type::kDate ? !v->date().empty()
                                                        : v->num() != 0;
      if (given) RT_TRY(reg->put(f, *v));
    }
    for (const char* f : kAlways) {
      if (reg->fieldIndex(f) < 0 || bak.fieldIndex(f) < 0) continue;
      auto v = bak.get(f);
      if (!v.ok()) return v.status();
      RT_TRY(reg->put(f, *v));
    }
    return reg->commit();
  };
  Status st = Status::Ok();
  // Codes met in the register, noted before the record may be deleted. The second pass appends
  // only backup codes that are not in here.
  std::map<std::string, bool> seen;
  (void)reg->setOrder(0);
  for (st = reg->goTop(); st.ok() && !reg->eof(); st = reg->skip(1)) {
    if (reg->deleted()) continue;
    const std::string code = text(*reg, store::zo::ODB);
    seen[code] = true;
    auto it = in_backup.find(code);
    // A record goes when its code is blank, or when the backup lacks it and both turnovers are
    // zero. One that the backup lacks but that has turnover stays as it is.
    if (rt::trimAll(code).empty() || (it == in_backup.end() && number(*reg, store::zo::OBWN) == 0 &&
                                      number(*reg, store::zo::OBMA) == 0)) {
      if (st = reg->deleteRecord(); !st.ok()) break;
      continue;
    }
    if (it == in_backup.end()) continue;
    if (st = bak.goTo(it->second); !st.ok()) break;
    // A backup record without a name is not taken over, here or in the second pass.
    if (rt::trimAll(text(bak, store::zo::NODB)).empty()) continue;
    if (st = take(); !st.ok()) break;
  }
  if (st.ok())
    for (const auto& [code, recno] : in_backup) {
      // The goTo inside this condition also positions the backup for take() below, so it has to
      // stay ahead of the name test.
      if (seen.count(code) || !bak.goTo(recno).ok() ||
          rt::trimAll(text(bak, store::zo::NODB)).empty())
        continue;
      if (st = reg->appendBlank(); !st.ok()) break;
      if (st = reg->put(store::zo::ODB, rt::Value(code)); !st.ok()) break;
      if (st = take(); !st.ok()) break;
    }
  (void)reg->setOrder(1);
  store::closeLogged(s, bak);
  // After a failure the backup files stay on disk, so edits not yet taken over are not lost.
  if (!st.ok()) {
    store::showMessage(s, st.message(), 2);
    return;
  }
  for (const char* ext : {".dbf", ".ntx"})
    if (s.paths().exists(base + ext))
      store::logFailure(s, s.fs().remove(s.path(base + ext)), base + ext);
}

// One journal record; records with an equal key form one batch.
struct Entry {
  uint32_t recno = 0;
  std::string key;  // the stamp
};

}  // namespace

// Reads the header at the table's current record. settlementOf compares document codes with their
// trailing blank, as in "BO ", so trimming rd here would break those tests.
Header readHeader(const WorkArea& d) {
  namespace v = store::dowod;
  Header h;
  h.r_p = text(d, v::R_P);
  h.s_z = text(d, v::S_Z);
  h.rd = text(d, v::RD);
  h.nrd = text(d, v::NRD);
  h.mag = text(d, v::MAG);
  h.kto = text(d, v::KTO);
  h.odb = text(d, v::ODB);
  h.spz = text(d, v::SPZ);
  h.odbiorca = text(d, v::ODBIORCA);
  h.waluta = text(d, v::WALUTA);
  h.waluta_x = text(d, v::WALUTA_X);
  h.data = rt::table::date(d, v::DATA);
  h.netto = number(d, v::NETTO);
  h.vat = number(d, v::VAT);
  h.reszta = number(d, v::RESZTA);
  h.kwota = number(d, v::KWOTA);
  h.kurs = number(d, v::KURS);
  h.kurs_1 = number(d, v::KURS_1);
  h.nodb = text(d, v::NODB);
  h.zap = text(d, v::ZAP);
  // The three point fields may be absent from the table; the Header defaults then stand.
  if (d.fieldIndex(v::R_BM) >= 0) h.r_bm = number(d, v::R_BM);
  if (d.fieldIndex(v::X_BM) >= 0) h.x_bm = number(d, v::X_BM);
  if (d.fieldIndex(v::Y_BM) >= 0) h.y_bm = number(d, v::Y_BM);
  h.tez = number(d, v::TEZ);
  return h;
}

// Decides how a header is posted without touching a table. The account amounts go to the party's
// turnover and the item amounts to the open item. An early return leaves post unset, and the
// caller then writes neither.
Posting settlementOf(const Header& h, const documents::Kind& kind, const ReplayContext& c) {
  Posting p;
  const bool goods = h.mag != "0";
  if (h.s_z == "S" && h.spz == "B") return p;
  if (h.rd == "BO ") {
    p.set_spz_b = true;
    return p;
  }
  // "G" stops the posting for goods documents only; a cash document, with mag "0", goes on even
  // when its spz is "G".
  if ((h.spz == "G" && goods) || h.spz == "B") return p;
  // For a card sale the operator becomes the party in register F, so an empty odb is accepted
  // here.
  const bool card = goods && documents::cardOperatorPays(h.spz, c.polkard);
  if (rt::trimAll(h.odb).empty() && !card) {
    p.message = "Spz<>G a brak odb. w katalogu: " + h.rd + h.nrd;
    return p;
  }
  p.post = true;
  p.odb = card ? std::string(documents::kCardOperator) : h.odb;
  // The size test comes first so that h.kto[0] is read only from a one-letter code; whatever is
  // not one of the four letters becomes "D".
  p.kto = card ? "F"
          : (h.kto.size() == 1 && std::string_view("ODPF").find(h.kto[0]) != std::string_view::npos)
              ? h.kto
              : "D";
  if (goods) {
    // The kind is shared by headers with the same rd, so a copy takes this header's own codes and
    // the cached one stays unchanged.
    documents::Kind k = kind;
    k.RD = h.rd;
    k.R_P = h.r_p;
    k.S_Z = h.s_z;
    documents::SettlementDoc d;
    d.netto = h.netto;
    d.vat = h.vat;
    d.total = h.netto + h.vat;
    d.paid = h.kwota;
    d.kurs = h.kurs;
    d.correction = h.zap == "2";
    d.levy.date = h.data;
    d.levy.data_rr = c.data_rr;
    d.levy.period = c.period;
    d.levy.whole = c.whole_levy;
    const documents::SettlementEntry e = documents::settlementEntry(k, d);
    p.account_wn = e.st.party_OBWN;
    p.account_ma = e.st.party_OBMA;
    p.item_wn = e.st.OBWN;
    p.item_ma = e.st.OBMA;
    p.item_mag = h.mag;
    p.item_spz = h.spz;
    p.item_term = true;
    p.item_rated = e.rated;
    return p;
  }
  // Cash documents and notes: their amount on one side.
  const double payment = h.kwota;
  // NOU and KP documents go to the ma side, the other cash documents to the wn side. The account
  // amount passes through inPln with the rate, or 0 when there is none, while the item keeps
  // h.kwota unconverted.
  const bool nou_kp = h.rd.starts_with("NOU") || h.rd.starts_with("KP");
  p.item_rated = h.kurs > 0;
  (nou_kp ? p.account_ma : p.account_wn) = documents::inPln(payment, p.item_rated ? h.kurs : 0);
  p.item_mag = "0";
  p.item_spz = (h.rd.starts_with("KP") || h.rd == "KW " || h.rd == "BDW") ? "G"
               : h.rd.starts_with("PP")                                   ? "P"
                                                                          : " ";
  p.item_wn = nou_kp ? 0 : payment;
  p.item_ma = nou_kp ? payment : 0;
  p.item_term = h.rd.starts_with("NOO") && h.tez != 0;
  return p;
}

// The result is true on each path. A write error is shown through fail() and ends the run there,
// with the earlier postings left in the tables.
bool ZO_FN_KOR(shell::Session& s) {
  // Comes before posting so that party() finds the records restored from the backup rather than
  // appending bare ones.
  for (std::string_view r : {"zo", "zd", "zp", "zf"}) KOR_ZO(s, r);
  WorkArea* d = table(s, "dowod");
  WorkArea* fa = table(s, "fa_n");
  if (!d || !fa) return true;
  ReplayContext ctx;
  ctx.polkard = shell::marker(s, shell::Marker::kPolkardDashes);
  ctx.data_rr = s.vars()[shell::M_DATA_RR];
  ctx.period = std::string(s.vars()[shell::HH]);
  ctx.whole_levy = shell::marker(s, shell::Marker::kRolnikRr0);
  (void)table(s, "slow");
  std::map<std::string, documents::Kind> kinds;
  // Looks a kind up once per rd; the first header with that rd settles what is cached. Headers
  // with mag blank or "0" get a default Kind. The returned reference stays valid because a map
  // does not move its elements.
  auto kindOf = [&](const Header& h) -> const documents::Kind& {
    auto it = kinds.find(h.rd);
    if (it != kinds.end()) return it->second;
    documents::Kind k;
    if (h.mag != " " && h.mag != "0")
      if (auto found = documents::findKind(s, h.rd)) k = *found;
    return kinds.emplace(h.rd, std::move(k)).first->second;
  };
  auto fail = [&](const Status& st) {
    store::showMessage(s, st.message(), 2);
    return true;
  };

  // 2-3. Every header posted again.
  WorkArea* customers = table(s, "zo");
  // Tested once for the whole run; it also guarantees that customers is not null where the points
  // are added.
  const bool loyalty =
      shell::marker(s, shell::Marker::kLojal) && customers &&
      customers->fieldIndex(store::zo::S_BM) >= 0 && customers->fieldIndex(store::zo::R_BM) >= 0 &&
      customers->fieldIndex(store::zo::X_BM) >= 0 && d->fieldIndex(store::dowod::R_BM) >= 0 &&
      d->fieldIndex(store::dowod::X_BM) >= 0;
  store::showMessage(s, "Sprawdzam rozrachunki (1)", -1);
  (void)d->setOrder(0);
  for (Status st = d->goTop(); st.ok() && !d->eof(); st = d->skip(1)) {
    if (d->deleted()) continue;
    const Header h = readHeader(*d);
    const Posting p = settlementOf(h, kindOf(h), ctx);
    // Written only when it differs, so headers that already hold "B" are not rewritten.
    if (p.set_spz_b && text(*d, store::dowod::SPZ) != "B") {
      if (Status w = d->put(store::dowod::SPZ, rt::Value("B")); !w.ok()) return fail(w);
      if (Status w = d->commit(); !w.ok()) return fail(w);
    }
    // The message doesn't stop the run: post is unset in this case, so the header is passed over
    // further down.
    if (!p.message.empty()) {
      store::showMessage(s, p.message, 2);
      store::showMessage(s, "Jak to rozliczyc ?", 2);
    }
    // The customer's loyalty points of the sale, which the closing cleared.
    if (loyalty && h.s_z == "S" && !rt::trimAll(h.odb).empty() &&
        (h.r_bm != 0 || h.x_bm != 0 || h.y_bm != 0)) {
      // Points go to the zo register whatever the header's kto, and before the post test, so a
      // sale that is not posted still earns them. y_bm is added into X_BM together with x_bm: 10
      // and 5 raise it by 15.
      auto points = [&]() -> Status {
        RT_TRY(party(*customers, h.odb, rt::trimRight(h.nodb)));
        auto add = [&](std::string_view f, double x) {
          return customers->put(f, rt::Value(number(*customers, f) + x));
        };
        RT_TRY(add(store::zo::S_BM, h.netto + h.vat));
        RT_TRY(add(store::zo::R_BM, h.r_bm));
        RT_TRY(add(store::zo::X_BM, h.x_bm + h.y_bm));
        return customers->commit();
      };
      if (Status w = points(); !w.ok()) return fail(w);
    }
    if (!p.post) continue;
    WorkArea* reg = table(s, registerOf(p.kto));
    // Skipping here writes neither turnover nor item, which keeps the two in step.
    if (!reg) continue;
    auto post = [&]() -> Status {
      // The header's name belongs to the header's own party; when the card operator replaces it,
      // the operator's code serves as the name.
      RT_TRY(party(*reg, p.odb, p.odb == h.odb ? rt::trimRight(h.nodb) : rt::trimAll(p.odb)));
      RT_TRY(addTurnover(*reg, p.account_wn, p.account_ma));
      namespace f = store::fa_n;
      RT_TRY(fa->appendBlank());
      RT_TRY(fa->put(f::ODB, rt::Value(p.odb)));
      RT_TRY(fa->put(f::DATA, rt::Value(h.data)));
      RT_TRY(fa->put(f::MAG, rt::Value(p.item_mag)));
      RT_TRY(fa->put(f::RD, rt::Value(h.rd)));
      RT_TRY(fa->put(f::NRD, rt::Value(h.nrd)));
      RT_TRY(fa->put(f::R_P, rt::Value(h.r_p)));
      // Twelve characters at most, the same length that the batch matching compares.
      RT_TRY(fa->put(f::TRESC,
                     rt::Value(h.odbiorca.substr(0, std::min<size_t>(12, h.odbiorca.size())))));
      RT_TRY(fa->put(f::SPZ, rt::Value(p.item_spz)));
      RT_TRY(fa->put(f::TEZ, rt::Value(h.tez)));
      // The term is the document date plus tez days: 10 March with tez 14 gives 24 March.
      if (p.item_term) RT_TRY(fa->put(f::TERMIN, rt::Value(h.data + static_cast<int>(h.tez))));
      RT_TRY(fa->put(f::OBWN, rt::Value(p.item_wn)));
      RT_TRY(fa->put(f::OBMA, rt::Value(p.item_ma)));
      RT_TRY(fa->put(f::KTO, rt::Value(p.kto)));
      // Without a rate KURS is not filled in, and the last step then takes the item's amounts as
      // they are, without multiplying.
      if (p.item_rated) {
        RT_TRY(fa->put(f::KURS, rt::Value(h.kurs)));
        RT_TRY(fa->put(f::WALUTA, rt::Value(h.waluta)));
        RT_TRY(fa->put(f::WALUTA_X, rt::Value(h.waluta_x)));
      }
      if ((h.kurs_1 > 0 || h.zap == "2") && fa->fieldIndex(f::KURS_1) >= 0)
        RT_TRY(fa->put(f::KURS_1, rt::Value(h.kurs_1)));
      return fa->commit();
    };
    if (Status w = post(); !w.ok()) return fail(w);
  }

  // 4. Marks.
  namespace f = store::fa_n;
  (void)fa->setOrder(0);
  // The last step deletes items marked "." or "x", so marks left from before must go first;
  // otherwise items outside a settled batch would be removed too.
  for (Status st = fa->goTop(); st.ok() && !fa->eof(); st = fa->skip(1)) {
    if (text(*fa, f::ZAP) == " ") continue;
    if (Status w = fa->put(f::ZAP, rt::Value(" ")); !w.ok()) return fail(w);
    if (Status w = fa->commit(); !w.ok()) return fail(w);
  }
  WorkArea* nx = table(s, "fa_nx");
  bool marked = false;
  // Without the two stamp fields batches can't be told apart, so matching is left out, and with it
  // the removal of settled items.
  if (nx && nx->fieldIndex("R_DATA") >= 0 && nx->fieldIndex("R_CZAS") >= 0) {
    std::vector<Entry> entries;
    (void)nx->setOrder(0);
    for (Status st = nx->goTop(); st.ok() && !nx->eof(); st = nx->skip(1)) {
      if (nx->deleted()) continue;
      // In the journal a netting entry carries "x" and other entries a blank; this restores the
      // rule where it doesn't hold.
      const std::string want = text(*nx, store::fa_n::RD) == "KO " ? "x" : " ";
      if (text(*nx, store::fa_n::ZAP) != want) {
        if (Status w = nx->put(store::fa_n::ZAP, rt::Value(want)); !w.ok()) return fail(w);
        if (Status w = nx->commit(); !w.ok()) return fail(w);
      }
      const std::string kto = text(*nx, store::fa_n::KTO);
      if (std::string("ODPF").find(kto.empty() ? '?' : kto[0]) == std::string::npos || kto == " " ||
          rt::trimAll(text(*nx, store::fa_n::ODB)).empty()) {
        if (Status w = nx->deleteRecord(); !w.ok()) return fail(w);
        continue;
      }
      // dtos puts the year first, so sorting the joined date and time as text gives the order of
      // time.
      entries.push_back({nx->recno(), rt::table::date(*nx, "R_DATA").dtos() + text(*nx, "R_CZAS")});
    }
    // Brings each batch together as one run of equal keys. The sort is stable, so entries within a
    // batch keep their record order, which matters to the netting entries handled below.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });

    // 5. Batches.
    store::showMessage(s, "Sprawdzam rozrachunki (2)", -1);
    // Several items may share one rd and nrd, hence a multimap; the other fields decide between
    // them. Items recreated later are not added to it.
    std::multimap<std::string, uint32_t> items;
    // An item already claimed by an entry can't be claimed again, so two identical entries need
    // two identical items.
    std::map<uint32_t, bool> taken;
    for (Status st = fa->goTop(); st.ok() && !fa->eof(); st = fa->skip(1))
      if (!fa->deleted()) items.emplace(text(*fa, f::RD) + text(*fa, f::NRD), fa->recno());
    const bool both_kurs = fa->fieldIndex(f::KURS) >= 0 && nx->fieldIndex("KURS") >= 0;
    auto same = [&](const char* field) { return text(*fa, field) == text(*nx, field); };
    // Sums are compared as text with two decimals, which hides the residue of adding doubles: 0.1
    // + 0.2 and 0.3 both become "0.30".
    auto amount = [](double x) {
      char b[32];
      std::snprintf(b, sizeof b, "%12.2f", x);
      return std::string(b);
    };
    for (size_t i = 0; i < entries.size();) {
      size_t j = i;
      while (j < entries.size() && entries[j].key == entries[i].key) ++j;
      double wn = 0, ma = 0;
      for (size_t k = i; k < j; ++k) {
        (void)nx->goTo(entries[k].recno);
        wn += number(*nx, store::fa_n::OBWN);
        ma += number(*nx, store::fa_n::OBMA);
      }
      // A batch whose two sides differ is left alone: its items stay open and its journal entries
      // stay in place.
      if (amount(wn) != amount(ma)) {
        i = j;
        continue;
      }
      std::vector<uint32_t> marks, recreated;
      // any tells that some entry of the batch has found its item, bad that an entry other than a
      // netting one has not.
      bool any = false, bad = false;
      for (size_t k = i; k < j && !bad; ++k) {
        (void)nx->goTo(entries[k].recno);
        const std::string key = text(*nx, store::fa_n::RD) + text(*nx, store::fa_n::NRD);
        // 0 can mean "none" because record numbers start at 1.
        uint32_t hit = 0;
        for (auto [it, end] = items.equal_range(key); it != end && !hit; ++it) {
          if (taken[it->second]) continue;
          (void)fa->goTo(it->second);
          if (same("KTO") && same("ODB") && same("DATA") && same("MAG") &&
              number(*fa, f::OBWN) == number(*nx, store::fa_n::OBWN) &&
              number(*fa, f::OBMA) == number(*nx, store::fa_n::OBMA) &&
              text(*fa, f::TRESC).substr(0, 12) == text(*nx, store::fa_n::TRESC).substr(0, 12) &&
              (!both_kurs || number(*fa, f::KURS) == number(*nx, store::fa_n::KURS)))
            hit = it->second;
        }
        if (hit) {
          any = true;
          taken[hit] = true;
          marks.push_back(hit);
          continue;
        }
        if (text(*nx, store::fa_n::RD) == "KO ") {
          // A netting entry is recreated only after an earlier entry of the batch has found its
          // item, so the order within the batch counts.
          if (!any) continue;
          // The netting's entry and its remainder on the other side.
          auto recreate = [&](bool twin) -> Status {
            RT_TRY(fa->appendBlank());
            // Copies the fields that both tables have, by name. ZAP is left out because it is set
            // below for each of the two records.
            for (int c = 0; c < nx->fieldCount(); ++c) {
              const std::string name(nx->field(c).name);
              if (name == "ZAP" || fa->fieldIndex(name) < 0) continue;
              auto v = nx->get(c);
              if (!v.ok()) return v.status();
              RT_TRY(fa->put(name, *v));
            }
            // The twin carries the opposite balance, with negative amounts moved to the other
            // side. An entry with OBMA 40 gives m = -40, so tw = 40 and tm = 0: the twin has OBWN
            // 40.
            if (twin) {
              const double w = -number(*nx, store::fa_n::OBWN), m = -number(*nx, store::fa_n::OBMA);
              const double tw = (w < 0 ? 0 : w) + (m < 0 ? -m : 0);
              const double tm = (m < 0 ? 0 : m) + (w < 0 ? -w : 0);
              RT_TRY(fa->put(f::OBWN, rt::Value(tw)));
              RT_TRY(fa->put(f::OBMA, rt::Value(tm)));
            }
            // The entry itself counts as settled and goes in the last step; the twin stays open as
            // the remainder.
            RT_TRY(fa->put(f::ZAP, rt::Value(twin ? " " : ".")));
            RT_TRY(fa->commit());
            // Both records are noted here so that they can be deleted if a later entry spoils the
            // batch.
            recreated.push_back(fa->recno());
            if (!twin) {
              taken[fa->recno()] = true;
              marks.push_back(fa->recno());
            }
            return Status::Ok();
          };
          if (Status w = recreate(false); !w.ok()) return fail(w);
          if (Status w = recreate(true); !w.ok()) return fail(w);
          continue;
        }
        bad = true;
      }
      // Matched items have not been marked in the table yet, so undoing the batch means releasing
      // them, deleting the recreated records and deleting the batch's journal entries.
      if (bad) {
        // A batch whose document is gone: its payments stay open.
        for (uint32_t r : marks) taken[r] = false;
        for (uint32_t r : recreated) {
          (void)fa->goTo(r);
          if (Status w = fa->deleteRecord(); !w.ok()) return fail(w);
        }
        for (size_t k = i; k < j; ++k) {
          (void)nx->goTo(entries[k].recno);
          if (Status w = nx->deleteRecord(); !w.ok()) return fail(w);
        }
      } else {
        for (uint32_t r : marks) {
          (void)fa->goTo(r);
          if (Status w = fa->put(f::ZAP, rt::Value(".")); !w.ok()) return fail(w);
          if (Status w = fa->commit(); !w.ok()) return fail(w);
          // Lets the removal step run; with no settled batch it would have nothing to remove.
          marked = true;
        }
      }
      i = j;
    }
  }

  // 6. What the batches settled goes, with its turnover.
  if (marked) {
    store::showMessage(s, "Sprawdzam rozrachunki (3)", -1);
    for (Status st = fa->goTop(); st.ok() && !fa->eof(); st = fa->skip(1)) {
      if (fa->deleted()) continue;
      const std::string zap = text(*fa, f::ZAP), kto = text(*fa, f::KTO);
      if (zap != "." && zap != "x") continue;
      if (std::string("ODPF").find(kto.empty() ? '?' : kto[0]) == std::string::npos || kto == " ")
        continue;
      const double k = number(*fa, f::KURS);
      // A rated item holds its amounts in currency, while the register's turnover is in zlotys, so
      // they are converted first: 100 at 4.25 takes back 425.
      auto pln = [&](double x) { return k > 0 ? NEWROUND(x * k, 2) : x; };
      const double wn = pln(number(*fa, f::OBWN)), ma = pln(number(*fa, f::OBMA));
      const std::string code = text(*fa, f::ODB);
      if (Status w = fa->deleteRecord(); !w.ok()) return fail(w);
      WorkArea* reg = table(s, registerOf(kto));
      if (!reg) continue;
      if (Status w = party(*reg, code, ""); !w.ok()) return fail(w);
      // A netting entry had no turnover posted, yet its amount is taken back as well. With
      // documents of 100 on OBWN and 60 on OBMA and a netting entry of 40 on OBMA, an account that
      // started at zero ends with OBWN 0 and OBMA -40, a balance equal to the open twin's 40 on
      // OBWN.
      if (Status w = addTurnover(*reg, -wn, -ma); !w.ok()) return fail(w);
    }
  }
  (void)fa->setOrder(1);
  (void)d->setOrder(1);
  return true;
}

}  // namespace settlements
