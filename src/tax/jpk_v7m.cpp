/*
 * Turns register rows and company data into the JPK_V7M XML text, saves it and has it checked
 * against the schema. writeV7m collects one month's documents and hands their rows to
 * writeV7mRows, which builds the text through v7mXml and passes it to writeChecked. v7mXml takes
 * the declaration part from declaration() and then walks the same rows twice, once for sales and
 * once for purchases. The version from v7mVersion selects namespaces, form codes and schema, so
 * the text and the check must use the same one.
 */
#include "tax/jpk_v7m.h"

#include <cstdio>
#include <regex>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/globals.h"
#include "tax/xml_text.h"

namespace tax {

namespace {

constexpr const char* kNl = "\r\n";

// Appends indented elements to one string. The caller pairs the tags: nothing compares the names,
// and depth_ must not fall below zero because indent() casts it to an unsigned size.
class Xml {
 public:
  void open(const std::string& tag, const std::string& attrs = "") {
    indent();
    out_ += "<tns:" + tag + attrs + ">" + kNl;
    ++depth_;
  }
  void close(const std::string& tag) {
    --depth_;
    indent();
    out_ += "</tns:" + tag + ">" + kNl;
  }
  // `text` is UTF-8 already escaped.
  void leaf(const std::string& tag, const std::string& text, const std::string& attrs = "") {
    indent();
    out_ += "<tns:" + tag + attrs + ">" + text + "</tns:" + tag + ">" + kNl;
  }
  std::string& out() { return out_; }

 private:
  void indent() { out_.append(static_cast<size_t>(depth_) * 2, ' '); }
  std::string out_;
  int depth_ = 0;
};

std::string isoDate(rt::Date d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return b;
}

std::string utcStamp(std::time_t now) {
  std::tm tm{};
  gmtime_r(&now, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

// An amount that rounds to 0.00 counts as zero, so the residue of floating-point sums, say 0.004,
// does not bring out an element.
bool nonzero(double x) { return shell::NEWROUND(x, 2) != 0; }

const std::regex& ksefPattern() {
  // Compiled on first use and then shared. Hexadecimal letters must be upper case, and the hyphen
  // between the two six-digit groups is optional, so both 0A1B2C-3D4E5F and 0A1B2C3D4E5F fit.
  static const std::regex re(
      "([1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|"
      "[3-9][0-9]{3})(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-"
      "9A-F]{2})");
  return re;
}

void salesAmounts(Xml& x, const JpkRow& r) {
  auto one = [&](int k) {
    if (nonzero(r.k[k])) x.leaf("K_" + std::to_string(k), amount(r.k[k]));
  };
  // A pair is written whole as soon as one half is nonzero: net 500 with tax 0 gives both K_
  // elements, the second with a zero amount.
  auto two = [&](int a, int b) {
    if (nonzero(r.k[a]) || nonzero(r.k[b])) {
      x.leaf("K_" + std::to_string(a), amount(r.k[a]));
      x.leaf("K_" + std::to_string(b), amount(r.k[b]));
    }
  };
  for (int k : {10, 11, 12, 13, 14}) one(k);
  two(15, 16);
  two(17, 18);
  two(19, 20);
  one(21);
  one(22);
  for (int k = 23; k <= 31; k += 2) two(k, k + 1);
  for (int k : {33, 34, 35, 36}) one(k);
}

void purchaseAmounts(Xml& x, const JpkRow& r) {
  auto two = [&](int a, int b) {
    if (nonzero(r.k[a]) || nonzero(r.k[b])) {
      x.leaf("K_" + std::to_string(a), amount(r.k[a]));
      x.leaf("K_" + std::to_string(b), amount(r.k[b]));
    }
  };
  two(40, 41);
  two(42, 43);
  for (int k : {44, 45, 46, 47})
    if (nonzero(r.k[k])) x.leaf("K_" + std::to_string(k), amount(r.k[k]));
}

std::string partyName(const std::string& cp852) {
  std::string t = xmlText(cp852);
  return t.empty() ? "BRAK" : t;
}

}  // namespace

int v7mVersion(int year, int month) {
  // Year and month join into one ordered number: January 2026 is 202601 and stays below the limit
  // of form 3, February is 202602 and reaches it.
  const int ym = year * 100 + month;
  if (ym >= 202602) return 3;
  if (ym >= 202201) return 2;
  return 0;
}

// An FP row stays in the listing with its number and K_ amounts, while an excluded row vanishes
// from both the listing and the sums.
bool counted(const JpkRow& r) { return !r.excluded && r.typ != "FP"; }

// Sums the rows unrounded, then rounds each field, then builds the totals from the rounded fields
// so that they add up on the form: two fields of 0.40 become 0 and total 0, not 1. v7mXml reads
// the result with at(), so a field it prints needs an entry here even when zero.
std::map<int, double> declaration(const std::vector<JpkRow>& rows, double surplus) {
  double k[49] = {};
  for (const JpkRow& r : rows)
    if (counted(r))
      for (int i = 10; i <= 48; ++i) k[i] += r.k[i];
  std::map<int, double> p;
  auto w = [](double x) { return shell::NEWROUND(x, 0); };
  for (int i = 10; i <= 36; ++i) p[i] = w(k[i]);
  for (int i = 40; i <= 47; ++i) p[i] = w(k[i]);
  p[37] = 0;
  // Fields 12 and 14 stay out of this total, though they are printed beside 11 and 13.
  for (int i : {10, 11, 13, 15, 17, 19, 21, 22, 23, 25, 27, 29, 31}) p[37] += p[i];
  // Fields 35 and 36 reduce the tax due, hence the negative start value.
  p[38] = -p[35] - p[36];
  for (int i : {16, 18, 20, 24, 26, 28, 30, 32, 33, 34}) p[38] += p[i];
  p[39] = w(surplus);
  p[48] = p[39];
  for (int i : {41, 43, 44, 45, 46, 47}) p[48] += p[i];
  // At most one of 51 and 53 is positive: tax due 313 against deductions of 95 gives 218 in 51 and
  // 0 in 53, while 95 against 313 gives 0 and 218. The carried surplus is already inside 48.
  p[51] = p[38] - p[48] > 0 ? p[38] - p[48] : 0;
  p[53] = p[51] > 0 ? 0 : (p[48] - p[38] > 0 ? p[48] - p[38] : 0);
  p[62] = p[53];
  return p;
}

std::pair<std::string, std::string> ksefElement(const JpkRow& r) {
  const std::string stored = rt::trimAll(r.ksef);
  // A marker becomes an element of its own holding 1. Stored text that is neither a marker nor a
  // well-formed number is ignored and falls through to the rule by document type.
  if (stored == "OFF" || stored == "BFK" || stored == "DI") return {stored, "1"};
  if (!stored.empty() && std::regex_match(stored, ksefPattern())) return {"NrKSeF", stored};
  if (r.typ == "RO" || r.typ == "WEW") return {"DI", "1"};
  return {"BFK", "1"};
}

// Repeats the tests of ksefElement; both must change together, or rows would be reported whose
// stored value is in fact used.
bool ksefUnconfirmed(const JpkRow& r) {
  if (r.ksef_confirmed) return false;
  const std::string stored = rt::trimAll(r.ksef);
  if (stored == "OFF" || stored == "BFK" || stored == "DI") return false;
  return stored.empty() || !std::regex_match(stored, ksefPattern());
}

std::string v7mXml(const Company& c, const std::vector<JpkRow>& rows, const V7mOptions& o,
                   std::time_t now) {
  const int version = v7mVersion(o.year, o.month);
  // Version 0 would come out as form 2 here, so callers rule out older months first, as
  // writeV7mRows does.
  const bool v3 = version == 3;
  Xml x;
  x.out() = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  x.out() += kNl;
  const std::string ns =
      v3 ? "http://crd.gov.pl/wzor/2025/12/19/14090/" : "http://crd.gov.pl/wzor/2021/12/27/11148/";
  const std::string etd =
      v3 ? "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/"
         : "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/";
  x.open("JPK", " xmlns:tns=\"" + ns + "\" xmlns:etd=\"" + etd + "\"");
  x.open("Naglowek");
  x.leaf("KodFormularza", "JPK_VAT",
         std::string(" kodSystemowy=\"JPK_V7M (") + (v3 ? "3" : "2") + ")\" wersjaSchemy=\"1-0E\"");
  x.leaf("WariantFormularza", v3 ? "3" : "2");
  x.leaf("DataWytworzeniaJPK", utcStamp(now));
  x.leaf("NazwaSystemu", "Sklad");
  x.leaf("CelZlozenia", std::to_string(o.cel), " poz=\"P_7\"");
  x.leaf("KodUrzedu", xmlText(c.kod_us));
  x.leaf("Rok", std::to_string(o.year));
  x.leaf("Miesiac", std::to_string(o.month));
  x.close("Naglowek");

  x.open("Podmiot1", " rola=\"Podatnik\"");
  x.open("OsobaNiefizyczna");
  x.leaf("NIP", c.nip);
  x.leaf("PelnaNazwa", xmlText(c.name));
  x.leaf("Email", xmlText(c.email));
  x.close("OsobaNiefizyczna");
  x.close("Podmiot1");

  const std::map<int, double> p = declaration(rows, o.surplus);
  auto P = [&](int i) { return whole(p.at(i)); };
  // Fields at zero are left out, whereas 38 and 51 are written below whatever their value.
  auto one = [&](int i) {
    if (p.at(i) != 0) x.leaf("P_" + std::to_string(i), P(i));
  };
  auto two = [&](int a, int b) {
    if (p.at(a) != 0 || p.at(b) != 0) {
      x.leaf("P_" + std::to_string(a), P(a));
      x.leaf("P_" + std::to_string(b), P(b));
    }
  };
  x.open("Deklaracja");
  x.open("Naglowek");
  x.leaf("KodFormularzaDekl", "VAT-7",
         std::string(" kodSystemowy=\"VAT-7 (") + (v3 ? "23" : "22") +
             ")\" kodPodatku=\"VAT\" rodzajZobowiazania=\"Z\" wersjaSchemy=\"1-0E\"");
  x.leaf("WariantFormularzaDekl", v3 ? "23" : "22");
  x.close("Naglowek");
  x.open("PozycjeSzczegolowe");
  one(10);
  two(11, 12);
  two(13, 14);
  two(15, 16);
  two(17, 18);
  two(19, 20);
  one(21);
  one(22);
  for (int i = 23; i <= 31; i += 2) two(i, i + 1);
  for (int i : {33, 34, 35, 36}) one(i);
  one(37);
  x.leaf("P_38", P(38));
  one(39);
  two(40, 41);
  two(42, 43);
  for (int i : {44, 45, 46, 47, 48}) one(i);
  x.leaf("P_51", P(51));
  one(53);
  one(62);
  x.close("PozycjeSzczegolowe");
  x.leaf("Pouczenia", "1");
  x.close("Deklaracja");

  x.open("Ewidencja");
  int n = 0;
  // Summed from unrounded tax, so it can differ from P_38 by a fraction: 312.70 here against 313
  // there.
  double due = 0;
  for (const JpkRow& r : rows) {
    if (r.side != 'S' || r.excluded) continue;
    x.open("SprzedazWiersz");
    // The counter moves only for rows that are written, so the numbering has no gaps and its last
    // value serves as the row count.
    x.leaf("LpSprzedazy", std::to_string(++n));
    if (!r.country.empty()) x.leaf("KodKrajuNadaniaTIN", xmlText(r.country));
    x.leaf("NrKontrahenta", xmlText(r.nip));
    x.leaf("NazwaKontrahenta", partyName(r.name));
    x.leaf("DowodSprzedazy", partyName(r.number));
    x.leaf("DataWystawienia", isoDate(r.date));
    if (!r.delivery.empty()) x.leaf("DataSprzedazy", isoDate(r.delivery));
    if (v3) {
      const auto [tag, text] = ksefElement(r);
      x.leaf(tag, text);
    }
    if (!r.typ.empty()) x.leaf("TypDokumentu", r.typ);
    for (const std::string& m : r.marks) x.leaf(m, "1");
    salesAmounts(x, r);
    x.close("SprzedazWiersz");
    if (counted(r))
      for (int k : {16, 18, 20, 24, 26, 28, 30, 32, 33, 34}) due += r.k[k];
    if (counted(r)) due -= r.k[35] + r.k[36];
  }
  x.open("SprzedazCtrl");
  x.leaf("LiczbaWierszySprzedazy", std::to_string(n));
  x.leaf("PodatekNalezny", amount(due));
  x.close("SprzedazCtrl");
  int m = 0;
  double input = 0;
  for (const JpkRow& r : rows) {
    if (r.side != 'Z' || r.excluded) continue;
    x.open("ZakupWiersz");
    x.leaf("LpZakupu", std::to_string(++m));
    if (!r.country.empty()) x.leaf("KodKrajuNadaniaTIN", xmlText(r.country));
    x.leaf("NrDostawcy", xmlText(r.nip));
    x.leaf("NazwaDostawcy", partyName(r.name));
    x.leaf("DowodZakupu", partyName(r.number));
    x.leaf("DataZakupu", isoDate(r.date));
    if (v3) {
      const auto [tag, text] = ksefElement(r);
      x.leaf(tag, text);
    }
    if (!r.typ.empty()) x.leaf("DokumentZakupu", r.typ);
    purchaseAmounts(x, r);
    x.close("ZakupWiersz");
    for (int k : {41, 43, 44, 45, 46, 47}) input += r.k[k];
  }
  x.open("ZakupCtrl");
  x.leaf("LiczbaWierszyZakupow", std::to_string(m));
  x.leaf("PodatekNaliczony", amount(input));
  x.close("ZakupCtrl");
  x.close("Ewidencja");
  x.close("JPK");
  // out() returns a reference, so the move is what avoids copying the whole text; x is not used
  // afterwards.
  return std::move(x.out());
}

rt::Result<JpkFile> writeChecked(shell::Session& s, JpkForm form, const std::string& path,
                                 const std::string& text) {
  JpkFile f;
  f.path = path;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) {
    if (rt::Status st = s.fs().makeDirs(path.substr(0, slash)); !st.ok()) return st;
  }
  if (rt::Status st = rt::io::writeFileAtomic(s.fs(), path, text); !st.ok()) return st;
  const rt::Status check = validateJpk(schemaRoot(s), form, path);
  if (check.ok()) {
    f.valid = true;
    return f;
  }
  // kInvalid alone is a verdict on the content and leads to the renaming. Other codes, such as a
  // schema not found, mean the check could not be done and go back as errors.
  if (check.code() != rt::Code::kInvalid) return check;
  // The file stays for the operator to see why, under a name no one sends.
  const size_t dot = path.find_last_of('.');
  // A dot starts an extension only after the last slash: a.b/file keeps its whole path as the
  // stem, while JPK_V7M_2026-02.xml loses its .xml.
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? path
                               : path.substr(0, dot);
  f.path = stem + "_bledny.xml";
  f.message = check.message();
  if (rt::Status st = s.fs().rename(path, f.path); !st.ok()) return st;
  if (rt::Status st = rt::io::writeFileAtomic(s.fs(), stem + "_bledny.txt", f.message + "\n");
      !st.ok())
    return st;
  return f;
}

std::string v7mName(const V7mOptions& o) {
  char name[64];
  std::snprintf(name, sizeof name, "JPK_V7M_%04d-%02d.xml", o.year, o.month);
  return name;
}

rt::Result<JpkFile> writeV7mRows(shell::Session& s, const V7mOptions& o,
                                 const std::vector<JpkRow>& rows, const std::string& out) {
  const int version = v7mVersion(o.year, o.month);
  if (version == 0) return rt::Status::Invalid("JPK_V7M nie obejmuje okresu przed 01.2022");
  auto company = readCompany(s);
  if (!company.ok()) return company.status();
  const std::string path = out.empty() ? s.path("JPK_XML\\" + v7mName(o)) : out;
  auto f = writeChecked(s, version == 3 ? JpkForm::kV7m3 : JpkForm::kV7m2, path,
                        v7mXml(*company, rows, o, s.clock().now()));
  if (!f.ok()) return f;
  for (const JpkRow& r : rows)
    if (!r.excluded) ++(r.side == 'S' ? f->sales : f->purchases);
  f->p = declaration(rows, o.surplus);
  return f;
}

rt::Result<JpkFile> writeV7m(shell::Session& s, const V7mOptions& o, const std::string& out) {
  // Tested here as well as in writeV7mRows so that an unsupported month fails before any documents
  // are collected.
  if (v7mVersion(o.year, o.month) == 0)
    return rt::Status::Invalid("JPK_V7M nie obejmuje okresu przed 01.2022");
  const rt::Date from = rt::Date::fromYmd(o.year, o.month, 1);
  const rt::Date to = rt::Date::fromYmd(o.year, o.month, rt::daysInMonth(o.year, o.month));
  auto docs = collectRange(s, from, to);
  if (!docs.ok()) return docs.status();
  return writeV7mRows(s, o, jpkRows(*docs, Layout::kV7m), out);
}

}  // namespace tax
