/*
 * Loads document kinds from the kind table `slow` into Kind values and tells how a kind is priced,
 * listed or reserved. readKind copies the record the work area stands on; findKind and reread
 * place the area first and then call it, and ensureKind looks up, appends and looks up again. A
 * Kind is a copy, so a counter changed later shows only after reread or a new look-up. The work
 * area is shared and a look-up moves it; HLP_RD puts the record back, but not the order it
 * selected.
 */
#include "documents/kinds.h"

#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/ui/browse.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/views.h"

namespace documents {

namespace slow = store::slow;
using rt::Value;
using rt::table::WorkArea;

// readKind trims the three fields, so a blank reconciliation mark gives "RD", which matches
// neither key, and the kind is not locked. Of the combined kinds only "X" counts: "RYN" is not
// locked.
bool Kind::lockedWarehouse() const {
  const std::string k = R_P + S_Z + UZGODNIC;
  return k == "RDN" || k == "RXN";
}

std::string_view Kind::partyTable() const {
  if (KTO == "D") return "zd";
  if (KTO == "P") return "zp";
  if (KTO == "F") return "zf";
  return "zo";
}

Kind readKind(const WorkArea& a) {
  Kind k;
  // At the end of the table there is no kind, and recno 0 makes known() false.
  k.recno = a.eof() ? 0 : a.recno();
  k.RD = rt::padRight(store::get(a, slow::RD), 3);
  k.OPIS = store::get(a, slow::OPIS);
  k.R_P = rt::trimAll(store::get(a, slow::R_P));
  k.S_Z = rt::trimAll(store::get(a, slow::S_Z));
  k.CUV = rt::trimAll(store::get(a, slow::CUV));
  k.KTO = rt::trimAll(store::get(a, slow::KTO));
  k.MAG = rt::trimAll(store::get(a, slow::MAG));
  k.NB = rt::trimAll(store::get(a, slow::NB));
  k.UZGODNIC = rt::trimAll(store::get(a, slow::UZGODNIC));
  k.KOMU = store::get(a, slow::KOMU);
  k.GRUPA = store::get(a, slow::GRUPA);
  k.BANK = store::get(a, slow::BANK);
  k.NRD = store::get(a, slow::NRD);
  k.POZIOM = store::get(a, slow::POZIOM);
  // The keywords are parsed out of OPIS, so this must follow its read; changing OPIS in the value
  // later leaves kw as it was.
  k.kw = store::KindKeywords(k.OPIS);
  return k;
}

std::string kindCode(std::string_view typed) {
  return rt::padRight(rt::upperAscii(rt::trimLeft(typed)), 3);
}

std::optional<Kind> findKind(shell::Session& s, std::string_view code) {
  WorkArea& a = s.areas().area(store::kSlowArea);
  if (!a.used()) return std::nullopt;
  const std::string rd = kindCode(code);
  // A blank code would be sought as three blanks and could match a record without a code.
  if (rt::trimAll(rd).empty()) return std::nullopt;
  if (a.orderCount() > 0 && a.setOrder(1).ok()) {
    if (!a.seek(Value(rd)).ok() || !a.found()) return std::nullopt;
    // The index finds a prefix; the stored code must be the whole code.
    if (rt::padRight(store::get(a, slow::RD), 3) != rd) return std::nullopt;
    return readKind(a);
  }
  // Without a usable order 1 the table is walked from its top; the area stays on the match.
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
    if (rt::padRight(store::get(a, slow::RD), 3) == rd) return readKind(a);
  return std::nullopt;
}

rt::Result<Kind> reread(shell::Session& s, const Kind& k) {
  WorkArea& a = s.areas().area(store::kSlowArea);
  if (!a.used() || k.recno == 0) return rt::Status::NotFound("slow: brak rodzaju " + k.RD);
  RT_TRY(a.goTo(k.recno));
  // A record number can still lead to a deleted record, so the mark is tested before the kind is
  // read.
  if (a.deleted()) return rt::Status::NotFound("slow: rodzaj " + k.RD + " skasowany");
  return readKind(a);
}

bool reservedCode(std::string_view code) {
  const std::string c = kindCode(code);
  for (std::string_view r : {"PP", "KP", "KW", "NO", "BDW"})
    if (rt::beginsEq(c, r)) return true;
  return false;
}

bool receiptKind(shell::Session& s, const Kind& k) {
  return k.RD == rt::padRight(s.vars()[shell::J_SD], 3);
}

bool fiscalListed(shell::Session& s, const Kind& k, bool exact) {
  const std::string list = s.vars()[shell::J_DF];
  const std::string code = rt::trimRight(k.RD);
  if (code.empty()) return false;
  // The loose test finds "FV " in "FVX,KF", because "FV" without its blank stands inside "FVX".
  if (!exact) return list.find(k.RD) != std::string::npos || list.find(code) != std::string::npos;
  std::string entry;
  // The loop runs one step past the end so that the last entry, which no comma follows, is
  // compared too. With "FV ,S D1" the entries become "FV" and "SD1".
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      if (entry == code) return true;
      entry.clear();
    } else if (list[i] != ' ') {
      entry += list[i];
    }
  }
  return false;
}

// NB decides first. Otherwise only a sale of the receipt kind is gross, so a purchase with a blank
// NB is net.
bool pricedNet(shell::Session& s, const Kind& k) {
  if (k.NB == "B") return false;
  if (k.NB == "N") return true;
  return !(k.sale() && receiptKind(s, k));
}

rt::Result<Kind> ensureKind(shell::Session& s, const KindDef& def) {
  if (auto k = findKind(s, def.rd)) return *k;
  WorkArea& a = s.areas().area(store::kSlowArea);
  if (!a.used()) return rt::Status::NotFound("slow nie otwarty");
  const std::string mag = def.mag.empty() ? s.vars()[shell::J_MAG_GLOW] : std::string(def.mag);
  store::Edit e(s);
  e.append(a)
      .set(slow::RD, Value(kindCode(def.rd)))
      .set(slow::OPIS, Value(def.opis))
      .set(slow::R_P, Value(def.r_p))
      .set(slow::S_Z, Value(def.s_z))
      .set(slow::CUV, Value(def.cuv))
      .set(slow::KTO, Value(def.kto))
      .set(slow::MAG, Value(mag))
      .set(slow::NB, Value(def.nb))
      .set(slow::NRD, Value(0.0))
      .set(slow::POZIOM, Value(0.0));
  RT_TRY(e.write());
  // Looking the kind up again gives the caller its record number and the fields as stored.
  if (auto k = findKind(s, def.rd)) return *k;
  return rt::Status::NotFound("slow: nie dopisano " + std::string(def.rd));
}

bool HLP_RD(shell::Session& s, std::string& code) {
  WorkArea& a = s.areas().area(store::kSlowArea);
  if (!a.used()) return false;
  if (a.orderCount() > 0) (void)a.setOrder(1);
  rt::term::Screen& scr = s.term().screen();
  const rt::term::Region saved = scr.saveAll();
  const uint32_t here = a.recno();
  rt::ui::WorkAreaSource src(a);
  rt::ui::BrowseOptions o;
  o.top = 2;
  o.left = 9;
  o.bottom = 23;
  o.right = 79;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  auto text = [&a](std::string_view f, size_t w) {
    return
        [&a, f, w]() -> rt::Result<Value> { return Value(rt::padRight(rt::table::text(a, f), w)); };
  };
  br.addColumn({"Rd", text(slow::RD, 3)});
  br.addColumn({"Opis", text(slow::OPIS, 48)});
  br.addColumn({"R", text(slow::R_P, 1)});
  br.addColumn({"S", text(slow::S_Z, 1)});
  br.addColumn({"K", text(slow::KTO, 1)});
  br.addColumn({"C", text(slow::CUV, 1)});
  br.addColumn({"Nr dow.", [&a]() -> rt::Result<Value> {
                  return Value(rt::strNum(store::get(a, slow::NRD), 8, 0));
                }});
  br.setFrame([](rt::term::Screen& sc) {
    sc.put(24, 9, "Enter - Zatwierdzenie", rt::term::Attr{7, 0});
  });
  // The code is written only on Enter over a real record; Enter on an empty list leaves without a
  // choice and the result is false.
  bool chosen = false;
  br.setHandler([&](rt::ui::Browser&, int key) {
    if (key != rt::term::K_ENTER) return rt::ui::BrowseAction::kDefault;
    if (!a.eof()) {
      code = rt::padRight(store::get(a, slow::RD), 3);
      chosen = true;
    }
    return rt::ui::BrowseAction::kExit;
  });
  // The list opens on the code typed, or on the nearest one after it.
  if (!rt::trimAll(code).empty() && a.orderCount() > 0)
    (void)a.seek(Value(kindCode(code)), true);
  else
    (void)a.goTop();
  (void)br.follow();
  auto r = br.run(s.term());
  scr.restore(saved);
  if (here) (void)a.goTo(here);
  return r.ok() && chosen;
}

}  // namespace documents
