/*
 * Builds the VAT documents of one period by joining its tables in memory. Lines from dow that pass
 * the filters are grouped into documents by kind and number; headers from dowod, kinds from slow
 * and buyers from the registers are then attached. The tax of a line depends on its header and
 * kind, so lines wait in a list until both are known and only then are summed by rate. Documents
 * are addressed by their position until the sums are done, which is why sorting comes last. A
 * failed read ends the work with its status and no partial list.
 */
#include "tax/vat_docs.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/views.h"
#include "tax/raw_rows.h"

namespace tax {

namespace {

using rt::Status;

struct Kind {
  std::string opis, grupa;
};

// Codes stay padded as the table holds them, so lookups must use untrimmed text too. If a code
// occurs twice, emplace keeps the first undeleted record.
Status readKinds(shell::Session& s, const std::string& hh, std::map<std::string, Kind>& out) {
  Rows r;
  Status st = r.open(s, hh + "\\slow");
  if (!st.ok()) return st;
  const int rd = r.index(store::slow::RD), opis = r.index(store::slow::OPIS),
            grupa = r.index(store::slow::GRUPA);
  for (uint32_t n = 1; n <= r.count(); ++n) {
    if (st = r.read(n); !st.ok()) return st;
    if (r.deleted()) continue;
    out.emplace(r.text(rd), Kind{r.text(opis), r.text(grupa)});
  }
  return Status::Ok();
}

// The register a line's KTO names.
const char* registerOf(std::string_view kto) {
  if (kto == "D") return "zd";
  if (kto == "P") return "zp";
  if (kto == "F") return "zf";
  // Other codes, a blank one included, fall back to zo.
  return "zo";
}

// The registers are read through the field names of zo. The first undeleted record of a buyer code
// wins.
Status readParties(shell::Session& s, const std::string& hh, const char* table,
                   std::unordered_map<std::string, VatParty>& out) {
  Rows r;
  Status st = r.open(s, hh + "\\" + table);
  // A register a period never had leaves its buyers without names.
  if (st.code() == rt::Code::kNotFound) return Status::Ok();
  if (!st.ok()) return st;
  namespace zo = store::zo;
  const int odb = r.index(zo::ODB), nodb = r.index(zo::NODB), nodb1 = r.index(zo::NODB1),
            uodb = r.index(zo::UODB), kodb = r.index(zo::KODB), modb = r.index(zo::MODB),
            kraj = r.index(zo::NIP_KRAJ), regon = r.index(zo::REGON);
  for (uint32_t n = 1; n <= r.count(); ++n) {
    if (st = r.read(n); !st.ok()) return st;
    if (r.deleted()) continue;
    out.emplace(r.text(odb), VatParty{true, r.text(nodb), r.text(nodb1), r.text(uodb), r.text(kodb),
                                      r.text(modb), r.text(kraj), r.text(regon)});
  }
  return Status::Ok();
}

// No separator is put between the parts: rd keeps its padding, so "FV " and "12" give "FV 12".
// Lines and headers must both build their keys here, or they will not meet.
std::string docKey(std::string_view rd, std::string_view nrd) {
  std::string k(rd);
  k += nrd;
  return k;
}

// The date leads as yyyymmdd text, so string order is date order. Within a day "P" is replaced by
// "A", which puts those documents ahead of the ones with "R".
std::string sortKey(const VatDocument& d) {
  return d.date.dtos() + (d.r_p == "P" ? "A" : d.r_p) + d.s_z + d.rd + d.nrd;
}

}  // namespace

// Such buyers are not looked up in a register. A blank code counts as casual, as does one starting
// with a listed word.
bool casualBuyer(std::string_view odb) {
  const std::string c = rt::trimAll(odb);
  if (c.empty()) return true;
  for (const char* k : {"ROZNI", "NIEZNAN", "RATY", "DETAL"})
    if (rt::beginsEq(c, k)) return true;
  // Positions are counted in the untrimmed code: "01-FIZ" matches, with two characters before the
  // dash.
  return odb.size() >= 6 && odb.substr(2, 4) == "-FIZ";
}

// January 2027 gives "27\01", the form readDocuments expects for hh.
std::string periodDir(rt::Date d) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d\\%02d", d.year() % 100, d.month());
  return buf;
}

// hh is "rr\mm", with the year at positions 0-1 and the month at 3-4. Text filters left blank are
// off. The result is ordered by sortKey.
rt::Result<std::vector<VatDocument>> readDocuments(shell::Session& s, const std::string& hh,
                                                   const ReadOptions& opt) {
  std::map<std::string, Kind> kinds;
  Status st = readKinds(s, hh, kinds);
  if (!st.ok()) return st;

  Rows lines;
  if (st = lines.open(s, hh + "\\dow"); !st.ok()) return st;
  namespace dw = store::dow;
  const int r_p = lines.index(dw::R_P), s_z = lines.index(dw::S_Z), rd = lines.index(dw::RD),
            nrd = lines.index(dw::NRD), data = lines.index(dw::DATA), kto = lines.index(dw::KTO),
            odb = lines.index(dw::ODB), nb = lines.index(dw::NB), ilosc = lines.index(dw::ILOSC),
            cena0 = lines.index(dw::CENA0), wartosc = lines.index(dw::WARTOSC),
            podatek0 = lines.index(dw::PODATEK0), podatek = lines.index(dw::PODATEK),
            dolar_i = lines.index(dw::DOLAR_I), indeks = lines.index(dw::INDEKS),
            nazwa = lines.index(dw::NAZWA), mag = lines.index(dw::MAG);
  const std::string skip_index = rt::trimAll(opt.skip_index),
                    skip_word = rt::trimAll(opt.skip_word),
                    warehouses = rt::trimAll(opt.warehouses), only_odb = rt::trimAll(opt.odb);

  // One of the three markers is enough; the result is handed unchanged to the lines.
  const bool stored = shell::marker(s, shell::Marker::kRrr) ||
                      shell::marker(s, shell::Marker::kConfigfe) ||
                      shell::marker(s, shell::Marker::kWalutaPln);
  const bool no_half = shell::marker(s, shell::Marker::k50_50Dashes);
  // The first day of the period, always in the 2000s: "27\01" becomes 20270101. It selects the
  // rate slot and decides whether the "RU " rule applies.
  const rt::Date period = rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01");

  // GTU codes kept on the stock items.
  std::unordered_map<std::string, std::string> gtu;
  // Without a stock table there are simply no marks, whereas hurt_only below needs the table and
  // fails if it can't be opened.
  if (s.fs().exists(s.path(hh + "\\as.dbf"))) {
    Rows items;
    if (st = items.open(s, hh + "\\as"); !st.ok()) return st;
    namespace as = store::as;
    const int m = items.index(as::MAG), i = items.index(as::INDEKS), g = items.index(as::PODGRUPA);
    for (uint32_t n = 1; n <= items.count(); ++n) {
      if (st = items.read(n); !st.ok()) return st;
      const std::string sub = rt::trimAll(items.text(g));
      // The code must be exactly six characters: "GTU_01" is taken, "GTU_1" is not.
      if (!items.deleted() && sub.size() == 6 && sub.starts_with("GTU_"))
        gtu[items.text(m) + items.text(i)] = sub;
    }
  }
  // Stock items of the group "HURT", by warehouse and index.
  std::unordered_map<std::string, bool> hurt;
  if (opt.hurt_only) {
    Rows items;
    if (st = items.open(s, hh + "\\as"); !st.ok()) return st;
    namespace as = store::as;
    const int m = items.index(as::MAG), i = items.index(as::INDEKS), g = items.index(as::T_W_O_K);
    for (uint32_t n = 1; n <= items.count(); ++n) {
      if (st = items.read(n); !st.ok()) return st;
      // "HURT" may stand anywhere in the group text. The map serves as a set, so only the presence
      // of a key counts.
      if (!items.deleted() && items.text(g).find("HURT") != std::string::npos)
        hurt[items.text(m) + items.text(i)] = true;
    }
  }
  const std::string only_index = rt::trimAll(opt.only_index),
                    only_word = rt::trimAll(opt.only_word);

  std::vector<VatDocument> docs;
  // Maps docKey to a position in docs. Positions stay valid while the vector grows; pointers or
  // references would not.
  std::unordered_map<std::string, size_t> at;
  // A line waiting for its header. The slot comes from the stored rate and may still be changed in
  // the second pass.
  struct Pending {
    size_t doc;
    VatLine line;
    int slot;
  };
  std::vector<Pending> pending;
  for (uint32_t n = 1; n <= lines.count(); ++n) {
    if (st = lines.read(n); !st.ok()) return st;
    if (lines.deleted()) continue;
    const rt::Date d = lines.date(data);
    // Both ends of the range are included; a line without a date is dropped.
    if (d.empty() || d < opt.from || d > opt.to) continue;
    const std::string side = lines.text(s_z);
    // opt.sides is a string of accepted letters. The empty check is needed because find would
    // report an empty string as present at position 0.
    if (side.empty() || side == " " || opt.sides.find(side) == std::string::npos) continue;
    const std::string kind = lines.text(rd);
    if (!rt::trimAll(opt.kind).empty() && !rt::exactEq(rt::trimRight(kind), rt::trimAll(opt.kind)))
      continue;
    if (!skip_index.empty() && rt::beginsEq(lines.text(indeks), skip_index)) continue;
    if (!skip_word.empty() && lines.text(nazwa).find(skip_word) != std::string::npos) continue;
    if (!warehouses.empty() && warehouses.find(lines.text(mag)) == std::string::npos) continue;
    if (!only_odb.empty() && !rt::exactEq(rt::trimRight(lines.text(odb)), only_odb)) continue;
    // The list needs a comma at both ends, as in ",FV,KO,". The kind "FV " is searched as ",FV,",
    // so a shorter code can't match inside a longer one.
    if (!opt.skip_kinds.empty() &&
        opt.skip_kinds.find("," + rt::trimRight(kind) + ",") != std::string::npos)
      continue;
    // Keeps untaxed lines of items in the "HURT" group. On side "S" the kind must also be known
    // and carry the keyword; other sides skip that test.
    if (opt.hurt_only) {
      if (lines.number(podatek) != 0) continue;
      if (!hurt.count(lines.text(mag) + lines.text(indeks))) continue;
      if (side == "S") {
        auto k = kinds.find(kind);
        if (k == kinds.end() || !store::KindKeywords(k->second.opis).has(store::Keyword::kHurt))
          continue;
      }
    }
    if (!only_index.empty() && !rt::beginsEq(lines.text(indeks), only_index)) continue;
    if (!only_word.empty() && lines.text(nazwa).find(only_word) == std::string::npos) continue;
    const std::string key = docKey(kind, lines.text(nrd));
    // docs.size() is the position the new document is about to take; for a known key emplace
    // changes nothing and returns the old position.
    auto [it, added] = at.emplace(key, docs.size());
    // The first accepted line sets date, kto and odb for the whole document; later lines do not
    // alter them.
    if (added) {
      VatDocument doc;
      doc.r_p = lines.text(r_p);
      doc.s_z = side;
      doc.rd = kind;
      doc.nrd = lines.text(nrd);
      doc.date = d;
      doc.kto = lines.text(kto);
      doc.odb = lines.text(odb);
      docs.push_back(std::move(doc));
    }
    VatDocument& doc = docs[it->second];
    // Counts accepted lines only. With filters on, the count, cost and sums may cover part of a
    // document, while netto and vat come from its header.
    ++doc.lines;
    if (!gtu.empty())
      if (auto g = gtu.find(lines.text(mag) + lines.text(indeks)); g != gtu.end())
        doc.item_marks += " " + g->second;
    VatLine l;
    l.r_p = doc.r_p;
    l.s_z = side;
    l.rd = kind;
    l.nb = lines.text(nb);
    l.rate = lines.text(podatek0);
    l.ilosc = lines.number(ilosc);
    l.cena0 = lines.number(cena0);
    l.wartosc = lines.number(wartosc);
    l.podatek = lines.number(podatek);
    l.dolar_i = lines.number(dolar_i);
    l.stored_values = stored;
    l.no_half = no_half;
    // Rounded per line before adding: two lines of 1 at 0.333 cost 0.33 + 0.33 = 0.66, not 0.67.
    doc.cost += shell::NEWROUND(l.ilosc * l.cena0, 2);
    // The rate is read from the row again because l has already been moved from at that point.
    pending.push_back({it->second, std::move(l), slotOf(lines.text(podatek0), period)});
  }

  // Headers: only those of the documents found.
  Rows heads;
  if (st = heads.open(s, hh + "\\dowod"); !st.ok()) return st;
  namespace dd = store::dowod;
  const int h_rd = heads.index(dd::RD), h_nrd = heads.index(dd::NRD),
            h_kraj = heads.index(dd::NIP_KRAJ), h_regon = heads.index(dd::REGON),
            h_nodb = heads.index(dd::NODB), h_nodb1 = heads.index(dd::NODB1),
            h_uodb = heads.index(dd::UODB), h_kodb = heads.index(dd::KODB),
            h_modb = heads.index(dd::MODB), h_odbiorca = heads.index(dd::ODBIORCA),
            h_waluta = heads.index(dd::WALUTA), h_kurs = heads.index(dd::KURS),
            h_kurs1 = heads.index(dd::KURS_1), h_netto = heads.index(dd::NETTO),
            h_vat = heads.index(dd::VAT), h_reszta = heads.index(dd::RESZTA),
            h_reszta_p = heads.index(dd::RESZTA_P), h_spz = heads.index(dd::SPZ),
            h_tez = heads.index(dd::TEZ), h_data_fa = heads.index(dd::DATA_FA),
            h_data_wyd = heads.index(dd::DATA_WYD), h_ksef = heads.index(dd::NR_KSEF);
  // Runs parallel to docs and carries the second rate to the lines; it stays 0 for a document
  // without a header.
  std::vector<double> kurs_1(docs.size(), 0);
  for (uint32_t n = 1; n <= heads.count(); ++n) {
    if (st = heads.read(n); !st.ok()) return st;
    if (heads.deleted()) continue;
    auto it = at.find(docKey(heads.text(h_rd), heads.text(h_nrd)));
    // Headers whose lines were all filtered out, or that have none, create no document.
    if (it == at.end()) continue;
    VatDocument& d = docs[it->second];
    // The first undeleted header wins if the same key occurs again.
    if (d.has_header) continue;
    d.has_header = true;
    d.nip_kraj = heads.text(h_kraj);
    d.regon = heads.text(h_regon);
    d.nodb = heads.text(h_nodb);
    d.nodb1 = heads.text(h_nodb1);
    d.uodb = heads.text(h_uodb);
    d.kodb = heads.text(h_kodb);
    d.modb = heads.text(h_modb);
    d.odbiorca = heads.text(h_odbiorca);
    d.waluta = heads.text(h_waluta);
    d.kurs = heads.number(h_kurs);
    kurs_1[it->second] = heads.number(h_kurs1);
    d.netto = heads.number(h_netto);
    d.vat = heads.number(h_vat);
    d.reszta = heads.number(h_reszta);
    d.reszta_p = heads.number(h_reszta_p);
    d.spz = heads.text(h_spz);
    d.tez = static_cast<int>(heads.number(h_tez));
    d.data_fa = heads.date(h_data_fa);
    d.data_wyd = heads.date(h_data_wyd);
    d.ksef = rt::trimAll(heads.text(h_ksef));
  }

  std::unordered_map<std::string, VatParty> parties[4];
  // A register is read when the first buyer needs it, then kept. The flag is also set for a
  // register that is absent, so it isn't tried again.
  bool loaded[4] = {};
  const char* registers[4] = {"zo", "zd", "zp", "zf"};
  for (size_t i = 0; i < docs.size(); ++i) {
    VatDocument& d = docs[i];
    auto k = kinds.find(d.rd);
    if (k != kinds.end()) {
      d.opis = k->second.opis;
      d.grupa = k->second.grupa;
    } else {
      // A kind absent from slow leaves the document in the list, with dashes for its description
      // and an empty grupa.
      d.opis = std::string(50, '-');
    }
    // Must precede the pass over the pending lines, which takes its flags from these keywords.
    d.kw = store::KindKeywords(d.opis);
    d.casual = casualBuyer(d.odb);
    if (!d.casual) {
      const char* reg = registerOf(d.kto);
      // The string_view makes find compare text and not pointers. registerOf returns only names in
      // this array, so r stays within 0 to 3.
      const int r =
          static_cast<int>(std::find(registers, registers + 4, std::string_view(reg)) - registers);
      if (!loaded[r]) {
        if (st = readParties(s, hh, reg, parties[r]); !st.ok()) return st;
        loaded[r] = true;
      }
      if (auto p = parties[r].find(d.odb); p != parties[r].end()) d.party = p->second;
    }
  }

  // Second pass: headers, kinds and keywords are in place, so the fields lineVat reads can be
  // completed.
  for (Pending& p : pending) {
    VatDocument& d = docs[p.doc];
    VatLine& l = p.line;
    l.odbiorca = d.odbiorca;
    l.waluta = d.waluta;
    l.kurs = d.kurs;
    l.kurs_1 = kurs_1[p.doc];
    l.wewn = d.kw.has(store::Keyword::kWewn);
    l.odwrotne = d.kw.has(store::Keyword::kOdwrotne);
    // A keyword of the kind or a note in odbiorca is enough. The form with a slash needs a blank
    // on both sides; the one with a backslash matches anywhere.
    l.half = d.kw.has(store::Keyword::kPolNaPol) || d.kw.has(store::Keyword::kPolNaPolBackslash) ||
             d.odbiorca.find(" 50/50 ") != std::string::npos ||
             d.odbiorca.find("50\\50") != std::string::npos;
    // Bills of a seller outside VAT: the register reads a gross line of
    // "RU " as not subject, as the old registers rewrote it in the tables;
    // the stored document stays as it is.
    if (d.rd == "RU " && period.year() >= 2011 && rt::trimAll(l.nb) == "B" &&
        rt::trimAll(l.rate) != "NP" && d.kw.has(store::Keyword::kRachunek) &&
        !d.kw.has(store::Keyword::kKomis)) {
      // Rate, tax and slot change together, since sums go by slot and columns by rate. A gross
      // line of 123 with tax 23 enters the calculation as 123 with tax 0, under NP in both.
      l.rate = "NP";
      l.podatek = 0;
      p.slot = kNP;
      ++d.non_vat_lines;
    }
    // Counted for side "S" alone.
    if (d.s_z == "S" && rt::trimAll(l.nb).empty()) ++d.blank_nb;
    const LineVat v = lineVat(l);
    // One converted line marks the whole document.
    d.converted = d.converted || v.converted;
    d.sums.add(p.slot, v, grossLine(l));
    d.columns.add(rateColumnOf(l.rate), v, grossLine(l));
  }
  for (VatDocument& d : docs) {
    // Rounding waits until the last line has been added, so the running totals are not rounded at
    // each step.
    d.sums.round2();
    d.columns.round2();
  }

  std::vector<std::string> keys(docs.size());
  std::vector<size_t> order(docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    // Keys are built once, not at each comparison, and positions are sorted in place of the
    // documents themselves.
    keys[i] = sortKey(docs[i]);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<VatDocument> sorted;
  sorted.reserve(docs.size());
  // Moving empties the entries of docs, so nothing may read them, or use positions from at, after
  // this.
  for (size_t i : order) sorted.push_back(std::move(docs[i]));
  return sorted;
}

}  // namespace tax
