/*
 * Turns VAT documents into the rows of a tax file and reads the company data that goes with them.
 * collectRange gathers the documents of a date range period by period, and jpkRows makes a row of
 * each, except that receipts of one day and kind share a row. A row's sums are rounded and
 * totalled by finish before fillSales or fillPurchases spreads them over the numbered fields,
 * because the purchase fields are taken from those totals. Receipt rows are finished in a second
 * pass, once their sums are complete.
 */
#include "tax/jpk_rows.h"

#include <cctype>
#include <map>

#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "store/views.h"
#include "tax/raw_rows.h"

namespace tax {

namespace {

using store::Keyword;

std::string trim(std::string_view s) { return rt::trimAll(s); }

// Any kind beginning with SD or SE counts, and such sales are merged by day in jpkRows.
bool receipt(const VatDocument& d) {
  const std::string rd = trim(d.rd);
  return rt::beginsEq(rd, "SD") || rt::beginsEq(rd, "SE");
}

struct MarkName {
  Keyword kw;
  const char* element;
};

// The order here is the order in which orderedMarks returns the marks, so moving an entry changes
// the output.
constexpr MarkName kMarks[] = {
    {Keyword::kGtu01, "GTU_01"},
    {Keyword::kGtu02, "GTU_02"},
    {Keyword::kGtu03, "GTU_03"},
    {Keyword::kGtu04, "GTU_04"},
    {Keyword::kGtu05, "GTU_05"},
    {Keyword::kGtu06, "GTU_06"},
    {Keyword::kGtu07, "GTU_07"},
    {Keyword::kGtu08, "GTU_08"},
    {Keyword::kGtu09, "GTU_09"},
    {Keyword::kGtu10, "GTU_10"},
    {Keyword::kGtu11, "GTU_11"},
    {Keyword::kGtu12, "GTU_12"},
    {Keyword::kGtu13, "GTU_13"},
    {Keyword::kWstoEeMarker, "WSTO_EE"},
    {Keyword::kIedMarker, "IED"},
    {Keyword::kTpMarker, "TP"},
    {Keyword::kTtWntMarker, "TT_WNT"},
    {Keyword::kTtDMarker, "TT_D"},
    {Keyword::kMrTMarker, "MR_T"},
    {Keyword::kMrUzMarker, "MR_UZ"},
    {Keyword::kI42Marker, "I_42"},
    {Keyword::kI63Marker, "I_63"},
    {Keyword::kBSpvMarker, "B_SPV"},
    {Keyword::kBSpvDostawaMarker, "B_SPV_DOSTAWA"},
    {Keyword::kBMpvProwizjaMarker, "B_MPV_PROWIZJA"},
};

// The number on the document wins over the party's. A Polish one keeps digits only,
// "111-111-11-11" becoming 1111111111, while a foreign one keeps its letters too; with nothing
// left the result is "BRAK".
std::string taxNumber(const VatDocument& d, const std::string& country) {
  std::string stored = trim(d.regon);
  if (stored.empty() && d.party.found) stored = trim(d.party.regon);
  if (polishCountry(country)) {
    const std::string n = digits(stored);
    return n.empty() ? "BRAK" : n;
  }
  std::string n;
  for (char c : stored)
    if (std::isalnum(static_cast<unsigned char>(c))) n += c;
  return n.empty() ? "BRAK" : n;
}

// Net at 0 % and not taxable (k00 and kNP) goes to exactly one of the fields 13, 11 or 22, by the
// buyer's country, so r.country must be set before the call.
void fillSales(JpkRow& r, const Sums& s) {
  const double n00 = s.net[k00], nnp = s.net[kNP];
  r.k[10] = s.net[kZW];
  if (polishCountry(r.country)) {
    r.k[13] = n00 + nnp;
  } else if (euCountry(r.country)) {
    // Sales to the Union outside the Polish territory, at 0 % or not taxable here.
    r.k[11] = n00 + nnp;
  } else {
    r.k[22] = n00 + nnp;
  }
  r.k[15] = s.net[k03];
  r.k[16] = s.vat[k03];
  // Two rates share this pair of fields: 100 net under k07 and 50 under k12 give 150 here.
  r.k[17] = s.net[k07] + s.net[k12];
  r.k[18] = s.vat[k07] + s.vat[k12];
  r.k[19] = s.net[k22];
  r.k[20] = s.vat[k22];
}

// Reads r.netto and r.vat, so finish must have run. Fixed assets and other purchases have separate
// fields in both layouts.
void fillPurchases(JpkRow& r, const VatDocument& d, Layout layout) {
  const bool fixed = d.kw.has(Keyword::kSrodkiTrwale);
  if (layout == Layout::kV7m) {
    // A correction received is entered with its own sign beside the invoices.
    r.k[fixed ? 40 : 42] = r.netto;
    r.k[fixed ? 41 : 43] = r.vat;
    return;
  }
  // In the older layout a "K" document enters its VAT alone, in a field apart from the ordinary
  // purchases.
  if (d.r_p == "K") {
    r.k[fixed ? 46 : 47] = r.vat;
  } else {
    r.k[fixed ? 42 : 44] = r.netto;
    r.k[fixed ? 43 : 45] = r.vat;
  }
}

// VAT is the difference of the rounded gross and net, so the three always agree: 123.00 less
// 100.00 gives 23.00. The last rounding removes the binary residue of the subtraction.
void finish(JpkRow& r) {
  r.sums.round2();
  r.netto = r.sums.netTotal();
  r.brutto = r.sums.gross;
  r.vat = shell::NEWROUND(r.brutto - r.netto, 2);
}

}  // namespace

// Each known word sets a flag, so repeats collapse and the table gives the order: "13, tp 07"
// returns GTU_07, GTU_13, TP.
std::vector<std::string> orderedMarks(const std::string& text, std::string* unknown) {
  std::vector<bool> on(std::size(kMarks), false);
  std::string word;
  auto take = [&]() {
    if (word.empty()) return;
    std::string w = rt::upperAscii(word);
    // A bare two-character number is short for a GTU mark, "07" for GTU_07.
    if (w.size() == 2 && std::isdigit(static_cast<unsigned char>(w[0]))) w = "GTU_" + w;
    bool found = false;
    for (size_t i = 0; i < std::size(kMarks); ++i)
      if (w == kMarks[i].element) on[i] = found = true;
    // Only the first unknown word is reported, spelled as typed, and only if the caller passed an
    // empty string.
    if (!found && unknown && unknown->empty()) *unknown = word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',') {
      take();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it, so it is taken here.
  take();
  std::vector<std::string> out;
  for (size_t i = 0; i < std::size(kMarks); ++i)
    if (on[i]) out.push_back(kMarks[i].element);
  return out;
}

std::string digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// A blank code counts as Polish, which is how jpkRows stores "PL" as well.
bool polishCountry(std::string_view code) {
  const std::string c = trim(code);
  return c.empty() || c == "PL";
}

bool euCountry(std::string_view code) {
  static constexpr std::string_view kUnion =
      ",AT,BE,BG,HR,CY,CZ,DK,EE,FI,FR,EL,GR,ES,IE,LT,LU,LV,MT,NL,DE,PT,RO,SK,SI,SE,HU,IT,";
  // The commas make the search match whole entries, and the length test keeps out a text such as
  // "AT,BE" that spans two. Both EL and GR are accepted for Greece.
  const std::string c = trim(code);
  return c.size() == 2 && kUnion.find("," + c + ",") != std::string_view::npos;
}

std::vector<JpkRow> jpkRows(const std::vector<VatDocument>& docs, Layout layout,
                            const std::string& suffix) {
  std::vector<JpkRow> rows;
  std::map<std::string, size_t> day_rows;  // date + kind -> the day's receipts row
  for (const VatDocument& d : docs) {
    const bool sales = d.s_z == "S";
    // Documents on neither side are left out without an error.
    if (!sales && d.s_z != "Z") continue;
    if (sales && receipt(d)) {
      const std::string key = d.date.dtos() + d.rd;
      // The map holds an index, not a pointer, because rows may move as it grows. For a new key
      // rows.size() is the place the row is about to take; for a known key emplace leaves the old
      // index.
      auto [it, added] = day_rows.emplace(key, rows.size());
      if (added) {
        JpkRow r;
        r.side = 'S';
        r.r_p = d.r_p;
        r.rd = d.rd;
        r.date = d.date;
        r.number = (trim(d.rd) == "SE" ? trim(d.waluta) + " " : std::string("FIS ")) +
                   d.date.dtoc() + suffix;
        r.name = "BRAK";
        r.nip = "BRAK";
        r.typ = "RO";
        r.ksef = "DI";
        rows.push_back(std::move(r));
      }
      rows[it->second].sums.add(d.sums);
      continue;
    }
    JpkRow r;
    r.side = sales ? 'S' : 'Z';
    r.r_p = d.r_p;
    r.rd = d.rd;
    r.nrd = d.nrd;
    r.date = d.date;
    // A delivery date is given only when it differs from the document's date.
    if (!d.data_wyd.empty() && d.data_wyd != d.date) r.delivery = d.data_wyd;
    r.sums = d.sums;
    r.ksef = d.ksef;
    // A purchase is numbered by the first twelve characters of odbiorca when they are not blank.
    // Otherwise kind and number are joined, "FV " and "       1" giving FV1, and sales also get
    // the suffix.
    const std::string first = trim(d.odbiorca.substr(0, std::min<size_t>(12, d.odbiorca.size())));
    if (!sales && !first.empty())
      r.number = first;
    else
      r.number = trim(d.rd) + trim(d.nrd) + (sales ? suffix : "");
    if (d.casual) {
      r.name = "BRAK";
      r.nip = "BRAK";
    } else {
      // The party's country goes before the document's. It must be settled before taxNumber and
      // fillSales, which both branch on it.
      r.country =
          trim(d.party.found && !trim(d.party.nip_kraj).empty() ? d.party.nip_kraj : d.nip_kraj);
      if (r.country == "PL") r.country.clear();
      std::string name = rt::trimRight(d.nodb);
      if (name.empty() && d.party.found) name = rt::trimRight(d.party.nodb);
      if (d.kto == "O" && d.party.found && !trim(d.party.nodb1).empty())
        name += " " + rt::trimRight(d.party.nodb1);
      r.name = name.empty() ? "BRAK" : name;
      r.nip = taxNumber(d, r.country);
      const std::string kodb = trim(d.party.found ? d.party.kodb : d.kodb);
      const std::string modb = trim(d.party.found ? d.party.modb : d.modb);
      const std::string uodb = trim(d.party.found ? d.party.uodb : d.uodb);
      r.address = kodb + " " + modb + ", " + uodb;
    }
    // The later tests override this one, so a row carries a single type even when several keywords
    // are present.
    if (d.kw.has(Keyword::kWewn)) r.typ = "WEW";
    if (!sales && d.kw.has(Keyword::kRolnik)) r.typ = "VAT_RR";
    if (sales && d.kw.has(Keyword::kFakturaDoParagonu)) r.typ = "FP";
    // Marks from the items and from the document's keywords are joined in one text; orderedMarks
    // then drops the repeats.
    std::string marks = d.item_marks;
    for (const MarkName& m : kMarks)
      if (d.kw.has(m.kw)) marks += std::string(" ") + m.element;
    r.marks = orderedMarks(marks);
    finish(r);
    if (sales)
      fillSales(r, r.sums);
    else
      fillPurchases(r, d, layout);
    rows.push_back(std::move(r));
  }
  // The day's tax is worked out from the summed receipts, so this waits until the last document
  // has been added.
  for (JpkRow& r : rows)
    if (r.typ == "RO") {
      r.sums.vatFromGross(r.date);
      finish(r);
      fillSales(r, r.sums);
    }
  return rows;
}

// Both ends are included, and an empty start date gives an empty list. A failure in any period
// fails the whole range rather than returning part of it.
rt::Result<std::vector<VatDocument>> collectRange(shell::Session& s, rt::Date from, rt::Date to,
                                                  const std::string& sides,
                                                  const std::string& kind) {
  std::vector<VatDocument> all;
  std::string last;
  for (rt::Date d = from; !d.empty() && d <= to; d = d + 1) {
    const std::string hh = periodDir(d);
    // The loop goes day by day, but a period is read only when its directory changes, or its
    // documents would be added once for each day.
    if (hh == last) continue;
    last = hh;
    auto docs = readDocuments(s, hh, {.from = from, .to = to, .sides = sides, .kind = kind});
    if (!docs.ok()) return docs.status();
    for (VatDocument& x : *docs) all.push_back(std::move(x));
  }
  return all;
}

// The firma record is required. The firmajpk table is optional: if it is missing or empty, the
// company is returned with those fields unfilled, while any other error is passed on.
rt::Result<Company> readCompany(shell::Session& s) {
  Company c;
  Rows f;
  if (rt::Status st = f.open(s, "firma"); !st.ok()) return st;
  if (f.count() < 1) return rt::Status::NotFound("Brak danych firmy");
  if (rt::Status st = f.read(1); !st.ok()) return st;
  namespace fm = store::firma;
  auto t = [&](std::string_view name) { return rt::trimRight(f.text(f.index(name))); };
  // The tax number comes from the REGON field of firma; c.regon is filled further down from the
  // field of the same name in firmajpk.
  c.nip = digits(t(fm::REGON));
  c.name = t(fm::NODB);
  // The name may continue in two more fields; blank ones are skipped so that no stray spaces are
  // added.
  for (auto n : {fm::NODB2, fm::NODB3})
    if (!trim(t(n)).empty()) c.name += " " + t(n);
  c.town = t(fm::MODB);
  c.postcode = t(fm::KODB);
  c.street = t(fm::UODB);
  c.email = trim(t(fm::E_MAIL));
  Rows j;
  rt::Status st = j.open(s, "firmajpk");
  if (st.code() == rt::Code::kNotFound) return c;
  if (!st.ok()) return st;
  if (j.count() < 1) return c;
  if (st = j.read(1); !st.ok()) return st;
  auto u = [&](const char* name) { return rt::trimRight(j.text(j.index(name))); };
  c.kod_us = trim(u("KOD_US"));
  c.regon = digits(u("REGON"));
  c.woj = u("WOJ");
  c.pow = u("POW");
  c.gmina = u("GMINA");
  c.ulica = u("ULICA");
  c.nr_domu = trim(u("NR_DOMU"));
  c.poczta = u("POCZTA");
  return c;
}

}  // namespace tax
