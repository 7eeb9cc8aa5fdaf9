/*
 * Gathers one stored invoice into an Invoice by scanning tables record by record. readInvoice
 * takes the header from dowod, the kind's description from slow, the lines from dow and the seller
 * from firma, and for a correction findCorrected then adds the invoice it corrects. Records count
 * from 1, deleted ones are passed over in the scans, and a failed open or read ends the work with
 * its status. euCountry and nipDigits are separate helpers for country codes and tax numbers.
 */
#include "ksef/invoice.h"

#include <cctype>
#include <cstdio>

#include "rt/core/xtext.h"
#include "store/kind_keywords.h"
#include "store/views.h"
#include "tax/raw_rows.h"
#include "tax/vat_docs.h"

namespace ksef {

namespace {

using rt::Status;

std::string trim(const std::string& s) { return rt::trimAll(s); }

// The corrected invoice of a correction: the link table of the
// correction's year and of the year before (a correction may follow its
// invoice over a year end).
Status findCorrected(shell::Session& s, Invoice& inv) {
  const int y = inv.issued.year();
  for (int year : {y, y - 1}) {
    char name[32];
    std::snprintf(name, sizeof name, "KOREKTY\\KOREK_%02d", year % 100);
    // A year without a link table is normal and is skipped, not reported.
    if (!s.fs().exists(s.path(std::string(name) + ".dbf"))) continue;
    tax::Rows r;
    if (Status st = r.open(s, name); !st.ok()) return st;
    // The fields with a trailing underscore identify the correction and are matched against inv;
    // the plain ones identify the invoice it corrects.
    const int rd = r.index("RD"), nrd = r.index("NRD"), data = r.index("DATA"),
              rd_ = r.index("RD_"), nrd_ = r.index("NRD_");
    for (uint32_t n = 1; n <= r.count(); ++n) {
      if (Status st = r.read(n); !st.ok()) return st;
      if (r.deleted()) continue;
      if (trim(r.text(rd_)) != trim(inv.rd) || trim(r.text(nrd_)) != trim(inv.nrd)) continue;
      // Kept untrimmed because the search in dowod below compares the fields as stored; trimming
      // is left to the printable number.
      const std::string c_rd = r.text(rd), c_nrd = r.text(nrd);
      inv.corrected_date = r.date(data);
      inv.corrected_number = trim(c_rd) + "/" + trim(c_nrd);
      // The corrected invoice's own KSeF number, from its period.
      const std::string hh = tax::periodDir(inv.corrected_date);
      // Without that period's table the correction still has its number and date, and just the
      // KSeF number stays unset.
      if (!s.fs().exists(s.path(hh + "\\dowod.dbf"))) return Status::Ok();
      tax::Rows h;
      if (Status st = h.open(s, hh + "\\dowod"); !st.ok()) return st;
      namespace d = store::dowod;
      const int h_rd = h.index(d::RD), h_nrd = h.index(d::NRD), h_ksef = h.index(d::NR_KSEF);
      for (uint32_t m = 1; m <= h.count(); ++m) {
        if (Status st = h.read(m); !st.ok()) return st;
        if (!h.deleted() && h.text(h_rd) == c_rd && h.text(h_nrd) == c_nrd) {
          inv.corrected_ksef = trim(h.text(h_ksef));
          break;
        }
      }
      return Status::Ok();
    }
  }
  // Finding no link is not an error: the corrected fields stay as they were, and the caller gets
  // Ok.
  return Status::Ok();
}

}  // namespace

bool euCountry(std::string_view code) {
  // Greece is listed under both EL and GR, and XI is Northern Ireland. PL is left out, so a Polish
  // buyer does not count as an EU one. The comparison is exact, so the code must come in capitals.
  static const char* kEu[] = {"AT", "BE", "BG", "CY", "CZ", "DK", "EE", "FI", "FR", "DE",
                              "EL", "GR", "HR", "HU", "IE", "IT", "LV", "LT", "LU", "MT",
                              "NL", "PT", "RO", "SK", "SI", "ES", "SE", "XI"};
  for (const char* c : kEu)
    if (code == c) return true;
  return false;
}

std::string nipDigits(std::string_view stored, std::string_view country) {
  std::string out;
  // Drops dashes, spaces and other punctuation: "525-000-00-07" becomes "5250000007". The casts
  // matter, as the ctype functions are undefined for negative char values.
  for (char c : stored)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string prefix = rt::upperAscii(rt::trimAll(country));
  // The country prefix is cut only when it equals the stored country: "DE123456789" with "DE"
  // gives "123456789". With a blank country just a leading PL is cut, and other letters stay.
  if (prefix.size() == 2 && out.starts_with(prefix)) out.erase(0, 2);
  if (prefix.empty() && out.starts_with("PL")) out.erase(0, 2);
  return out;
}

rt::Result<Invoice> readInvoice(shell::Session& s, const std::string& hh, const std::string& rd,
                                const std::string& nrd) {
  Invoice inv;
  inv.hh = hh;
  inv.rd = rd;
  inv.nrd = nrd;
  inv.number = trim(rd) + "/" + trim(nrd);

  tax::Rows h;
  if (Status st = h.open(s, hh + "\\dowod"); !st.ok()) return st;
  namespace d = store::dowod;
  const int h_rp = h.index(d::R_P), h_sz = h.index(d::S_Z), h_rd = h.index(d::RD),
            h_nrd = h.index(d::NRD), h_data = h.index(d::DATA), h_wyd = h.index(d::DATA_WYD),
            h_odb = h.index(d::ODB), h_kraj = h.index(d::NIP_KRAJ), h_regon = h.index(d::REGON),
            h_nodb = h.index(d::NODB), h_nodb1 = h.index(d::NODB1), h_uodb = h.index(d::UODB),
            h_kodb = h.index(d::KODB), h_modb = h.index(d::MODB), h_waluta = h.index(d::WALUTA),
            h_kurs = h.index(d::KURS), h_ksef = h.index(d::NR_KSEF);
  bool found = false, correction = false;
  // Stops at the first live record that matches, so a later duplicate is not read.
  for (uint32_t n = 1; n <= h.count() && !found; ++n) {
    if (Status st = h.read(n); !st.ok()) return st;
    if (h.deleted() || trim(h.text(h_rd)) != trim(rd) || trim(h.text(h_nrd)) != trim(nrd)) continue;
    found = true;
    // Sale corrections are R_P "K" with S_Z "S" (the correction link names them).
    correction = h.text(h_rp) + h.text(h_sz) == "KS";
    inv.issued = h.date(h_data);
    inv.delivered = h.date(h_wyd);
    Party& b = inv.buyer;
    // The outer trim removes the joining space when either half of the name is blank.
    b.name = trim(trim(h.text(h_nodb)) + " " + trim(h.text(h_nodb1)));
    b.street = trim(h.text(h_uodb));
    b.postcode = trim(h.text(h_kodb));
    b.city = trim(h.text(h_modb));
    b.country = rt::upperAscii(trim(h.text(h_kraj)));
    b.nip = trim(h.text(h_regon));
    b.casual = tax::casualBuyer(h.text(h_odb));
    const std::string w = rt::upperAscii(trim(h.text(h_waluta)));
    // A blank currency leaves the default of Invoice in place.
    if (!w.empty()) inv.currency = w;
    inv.rate = h.number(h_kurs);
    inv.ksef = trim(h.text(h_ksef));
  }
  if (!found) return Status::NotFound("Brak dokumentu " + inv.number + " w " + hh);

  tax::Rows k;
  if (Status st = k.open(s, hh + "\\slow"); !st.ok()) return st;
  const int k_rd = k.index(store::slow::RD), k_opis = k.index(store::slow::OPIS);
  std::string opis;
  for (uint32_t n = 1; n <= k.count(); ++n) {
    if (Status st = k.read(n); !st.ok()) return st;
    // There is no break, so the last live record of the kind wins; with none, opis stays empty.
    if (!k.deleted() && trim(k.text(k_rd)) == trim(rd)) opis = k.text(k_opis);
  }
  const store::KindKeywords kw(opis);
  if (kw.has(store::Keyword::kZaliczkowa)) inv.kind = Kind::kAdvance;
  // Set after the advance test so that a correction takes precedence even if its kind's
  // description has the advance keyword.
  if (correction) inv.kind = Kind::kCorrection;
  inv.export_sale = kw.has(store::Keyword::kExport);
  inv.reverse_charge = kw.has(store::Keyword::kOdwrotne);

  tax::Rows l;
  if (Status st = l.open(s, hh + "\\dow"); !st.ok()) return st;
  namespace w = store::dow;
  const int l_rd = l.index(w::RD), l_nrd = l.index(w::NRD), l_nazwa = l.index(w::NAZWA),
            l_jm = l.index(w::JM), l_ilosc = l.index(w::ILOSC), l_cena = l.index(w::CENA),
            l_nb = l.index(w::NB), l_wart = l.index(w::WARTOSC), l_rate = l.index(w::PODATEK0),
            l_vat = l.index(w::PODATEK);
  for (uint32_t n = 1; n <= l.count(); ++n) {
    if (Status st = l.read(n); !st.ok()) return st;
    if (l.deleted() || trim(l.text(l_rd)) != trim(rd) || trim(l.text(l_nrd)) != trim(nrd)) continue;
    Line x;
    x.name = trim(l.text(l_nazwa));
    x.unit = trim(l.text(l_jm));
    // Unlike the texts around it, the rate is kept as stored, so " 8" keeps its leading space.
    x.rate = l.text(l_rate);
    x.qty = l.number(l_ilosc);
    x.price = l.number(l_cena);
    x.value = l.number(l_wart);
    x.vat = l.number(l_vat);
    // Marks a line whose price and value include tax. Value and vat are copied as stored, so the
    // user of the line has to take this flag into account.
    x.gross = trim(l.text(l_nb)) == "B";
    inv.lines.push_back(std::move(x));
  }

  tax::Rows f;
  if (Status st = f.open(s, "firma"); !st.ok()) return st;
  namespace c = store::firma;
  // The seller is read from the first record; an empty table leaves the seller's fields unfilled
  // without an error.
  if (f.count() > 0) {
    if (Status st = f.read(1); !st.ok()) return st;
    Party& p = inv.seller;
    p.name = trim(trim(f.text(f.index(c::NODB))) + " " + trim(f.text(f.index(c::NODB1))));
    p.street = trim(f.text(f.index(c::UODB)));
    p.postcode = trim(f.text(f.index(c::KODB)));
    p.city = trim(f.text(f.index(c::MODB)));
    p.country = rt::upperAscii(trim(f.text(f.index(c::NIP_KRAJ))));
    p.nip = trim(f.text(f.index(c::REGON)));
  }
  // Runs after the header scan because findCorrected needs the issue date to choose the link
  // tables.
  if (inv.kind == Kind::kCorrection)
    if (Status st = findCorrected(s, inv); !st.ok()) return st;
  return inv;
}

}  // namespace ksef
