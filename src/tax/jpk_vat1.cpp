/*
 * Builds the JPK_VAT(1) XML in memory as one string, then has it written and checked. writeVat1
 * reads the company, takes the file name from vat1Name unless a path is given, and passes the text
 * of vat1Xml to writeChecked. Inside vat1Xml an Out object appends to the string and keeps the
 * nesting depth, so elements must be closed in the reverse order of opening. The sides in the
 * options go only into the file name; which rows are written depends on each row's side and
 * excluded mark.
 */
#include "tax/jpk_vat1.h"

#include <cstdio>

#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "tax/xml_text.h"

namespace tax {

namespace {

constexpr const char* kNl = "\r\n";

std::string iso(rt::Date d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return b;
}

// Appends indented elements to a string owned by the caller, which must outlive this object. Text
// and attributes go in as given, so the caller passes text that is already escaped and attributes
// with their leading space.
class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  // The tag is indented at the present depth and only its content goes deeper. A leaf inside a row
  // inside the root therefore stands at depth 2, four spaces in.
  void open(const std::string& tag, const std::string& attrs = "") {
    pad();
    s_ += "<" + tag + attrs + ">" + kNl;
    ++depth_;
  }
  void close(const std::string& tag) {
    // The depth drops before the padding is written, so the closing tag lines up with its opening
    // one.
    --depth_;
    pad();
    s_ += "</" + tag + ">" + kNl;
  }
  void leaf(const std::string& tag, const std::string& text, const std::string& attrs = "") {
    pad();
    s_ += "<" + tag + attrs + ">" + text + "</" + tag + ">" + kNl;
  }

 private:
  void pad() { s_.append(static_cast<size_t>(depth_) * 2, ' '); }
  std::string& s_;
  int depth_ = 0;
};

// Tests the amount as rounded to two decimals, so 0.004 counts as zero and its field is left out
// rather than written as 0.00.
bool nz(double x) { return shell::NEWROUND(x, 2) != 0; }

}  // namespace

// For April 2016 with both sides this gives JPK_VAT_2016-04-01_2016-04-30SZ.XML. Blanks around the
// sides are trimmed so that they don't get into the name.
std::string vat1Name(const Vat1Options& o) {
  return "JPK_VAT_" + iso(o.from) + "_" + iso(o.to) + rt::trimAll(o.sides) + ".XML";
}

std::string vat1Xml(const Company& c, const std::vector<JpkRow>& rows, const Vat1Options& o,
                    std::time_t now) {
  auto conv = [&](const std::string& t) { return KONWERTUTF(t, o.mode); };
  std::string s = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  s += kNl;
  Out x(s);
  x.open(
      "tns:JPK",
      " xsi:schemaLocation=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/ "
      "Schemat_JPK_VAT(1)_v1-0.xsd\""
      " xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\""
      " xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" xmlns:usr=\"urn:the-xml-files:xslt\"");
  x.open("tns:Naglowek");
  x.leaf("tns:KodFormularza", "JPK_VAT", " kodSystemowy=\"JPK_VAT (1)\" wersjaSchemy=\"1-0\"");
  x.leaf("tns:WariantFormularza", "1");
  x.leaf("tns:CelZlozenia", std::to_string(o.cel));
  std::tm tm{};
  // The creation stamp is local time and carries no zone mark.
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  x.leaf("tns:DataWytworzeniaJPK", stamp);
  x.leaf("tns:DataOd", iso(o.from));
  x.leaf("tns:DataDo", iso(o.to));
  x.leaf("tns:DomyslnyKodWaluty", "PLN");
  x.leaf("tns:KodUrzedu", xmlText(c.kod_us));
  x.close("tns:Naglowek");
  x.open("tns:Podmiot1");
  x.open("tns:IdentyfikatorPodmiotu");
  x.leaf("etd:NIP", c.nip);
  x.leaf("etd:PelnaNazwa", conv(c.name));
  if (!c.regon.empty()) x.leaf("etd:REGON", c.regon);
  x.close("tns:IdentyfikatorPodmiotu");
  x.open("tns:AdresPodmiotu");
  x.leaf("etd:KodKraju", "PL");
  x.leaf("etd:Wojewodztwo", conv(c.woj));
  x.leaf("etd:Powiat", conv(c.pow));
  x.leaf("etd:Gmina", conv(c.gmina));
  if (!rt::trimAll(c.ulica).empty()) x.leaf("etd:Ulica", conv(c.ulica));
  x.leaf("etd:NrDomu", xmlText(c.nr_domu));
  x.leaf("etd:Miejscowosc", conv(c.town));
  x.leaf("etd:KodPocztowy", xmlText(c.postcode));
  x.leaf("etd:Poczta", conv(c.poczta));
  x.close("tns:AdresPodmiotu");
  x.close("tns:Podmiot1");

  // The index in r.k is the K_ number of the field itself, so k(r, 19) writes K_19 from r.k[19].
  auto k = [&](const JpkRow& r, int n) { x.leaf("tns:K_" + std::to_string(n), amount(r.k[n])); };
  int n = 0;
  double due = 0;
  for (const JpkRow& r : rows) {
    if (r.side != 'S' || r.excluded) continue;
    x.open("tns:SprzedazWiersz", " typ=\"G\"");
    // The number grows only for rows really written, so skipped rows leave no gap and n ends as
    // the row count for the control element.
    x.leaf("tns:LpSprzedazy", std::to_string(++n));
    x.leaf("tns:DataWystawienia", iso(r.date));
    x.leaf("tns:NrDokumentu", conv(r.number));
    x.leaf("tns:NazwaNabywcy", conv(r.name));
    if (!rt::trimAll(r.address).empty()) x.leaf("tns:AdresNabywcy", conv(r.address));
    for (int i : {10, 11, 12, 13, 14})
      if (nz(r.k[i])) k(r, i);
    // A net and its VAT go out together when either is not zero, and the VAT is added to the tax
    // due. With K_19 = 100 and K_20 = 23 both fields appear and due grows by 23. The groups below
    // follow in rising field number.
    for (int i : {15, 17, 19})
      if (nz(r.k[i]) || nz(r.k[i + 1])) {
        k(r, i);
        k(r, i + 1);
        due += r.k[i + 1];
      }
    for (int i : {21, 22})
      if (nz(r.k[i])) k(r, i);
    for (int i : {23, 25, 27, 29})
      if (nz(r.k[i]) || nz(r.k[i + 1])) {
        k(r, i);
        k(r, i + 1);
        due += r.k[i + 1];
      }
    if (nz(r.k[31])) k(r, 31);
    for (int i : {32, 34})
      if (nz(r.k[i]) || nz(r.k[i + 1])) {
        k(r, i);
        k(r, i + 1);
        due += r.k[i + 1];
      }
    // These fields stand alone and add nothing to the tax due.
    for (int i : {36, 37, 38})
      if (nz(r.k[i])) k(r, i);
    x.close("tns:SprzedazWiersz");
  }
  // Without a single sales row the control element is left out altogether; purchases do the same
  // below.
  if (n > 0) {
    x.open("tns:SprzedazCtrl");
    x.leaf("tns:LiczbaWierszySprzedazy", std::to_string(n));
    x.leaf("tns:PodatekNalezny", amount(due));
    x.close("tns:SprzedazCtrl");
  }
  int m = 0;
  double input = 0;
  for (const JpkRow& r : rows) {
    if (r.side != 'Z' || r.excluded) continue;
    x.open("tns:ZakupWiersz", " typ=\"G\"");
    x.leaf("tns:LpZakupu", std::to_string(++m));
    x.leaf("tns:NazwaWystawcy", conv(r.name));
    // A blank seller's address is replaced by BRAK, whereas a blank buyer's address above drops
    // its element.
    x.leaf("tns:AdresWystawcy", conv(rt::trimAll(r.address).empty() ? "BRAK" : r.address));
    x.leaf("tns:NrIdWystawcy", xmlText(r.nip));
    x.leaf("tns:NrFaktury", conv(r.number));
    x.leaf("tns:DataWplywuFaktury", iso(r.date));
    for (int i : {42, 44})
      if (nz(r.k[i])) {
        k(r, i);
        k(r, i + 1);
        input += r.k[i + 1];
      }
    // Each of these is an amount of tax with no net beside it, so the value itself is added to the
    // input tax.
    for (int i : {46, 47, 48})
      if (nz(r.k[i])) {
        k(r, i);
        input += r.k[i];
      }
    x.close("tns:ZakupWiersz");
  }
  if (m > 0) {
    x.open("tns:ZakupCtrl");
    x.leaf("tns:LiczbaWierszyZakupow", std::to_string(m));
    x.leaf("tns:PodatekNaliczony", amount(input));
    x.close("tns:ZakupCtrl");
  }
  x.close("tns:JPK");
  return s;
}

rt::Result<JpkFile> writeVat1(shell::Session& s, const Vat1Options& o,
                              const std::vector<JpkRow>& rows, const std::string& out) {
  auto company = readCompany(s);
  if (!company.ok()) return company.status();
  const std::string path = out.empty() ? s.path("JPK_XML\\" + vat1Name(o)) : out;
  auto f = writeChecked(s, JpkForm::kVat1, path, vat1Xml(*company, rows, o, s.clock().now()));
  if (!f.ok()) return f;
  // The counts are filled in only after a successful write and skip excluded rows, as vat1Xml
  // does.
  for (const JpkRow& r : rows)
    if (!r.excluded) ++(r.side == 'S' ? f->sales : f->purchases);
  return f;
}

}  // namespace tax
