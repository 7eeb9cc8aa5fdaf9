/*
 * Writes an invoice as FA(3) XML and checks the text against the schema with libxml2. makeFa3()
 * joins the steps: it reads the invoice, has fa3Xml() write it and returns the text only if
 * validateFa3() accepts it. fa3Xml() emits elements in a fixed sequence, since the schema
 * prescribes their order. fa3Rate() chooses the rate code for the totals and for the lines alike,
 * so the two agree. Parsed schemas are kept for the life of the process under one mutex.
 */
#include "ksef/fa3.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "rt/core/xtext.h"
#include "tax/jpk_validate.h"
#include "tax/vat_lines.h"
#include "tax/xml_text.h"

namespace ksef {

namespace {

using tax::amount;
using tax::xmlText;

// Collects indented XML text. It does not check that open() and close() name the same tag or come
// in pairs; the caller must balance them, because depth_ sets the indentation and must not fall
// below zero.
class Xml {
 public:
  // `attrs` is glued to the tag name, so it has to begin with a space.
  void open(const std::string& tag, const std::string& attrs = "") {
    indent();
    out_ += "<" + tag + attrs + ">\n";
    ++depth_;
  }
  void close(const std::string& tag) {
    --depth_;
    indent();
    out_ += "</" + tag + ">\n";
  }
  // `text` is UTF-8 already escaped.
  void leaf(const std::string& tag, const std::string& text, const std::string& attrs = "") {
    indent();
    out_ += "<" + tag + attrs + ">" + text + "</" + tag + ">\n";
  }
  std::string& out() { return out_; }

 private:
  void indent() { out_.append(static_cast<size_t>(depth_) * 2, ' '); }
  std::string out_;
  int depth_ = 0;
};

// A number with up to `places` decimals, trailing zeros dropped.
std::string decimal(double x, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, x);
  std::string t = buf;
  // Zeros are cut only after a decimal point: "2.500000" becomes "2.5" and "3.000000" becomes "3",
  // while a "10" printed with no decimals keeps its zero.
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  // A tiny negative such as -0.0000001 prints as "-0.000000" at six places and would be left as
  // "-0".
  if (t == "-0") t = "0";
  return t;
}

std::string isoDate(rt::Date d) {
  int y, m, dd;
  d.ymd(y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

// Rounds to hundredths, halves away from zero, before the text is made: 0.125 gives 0.13 and
// -0.125 gives -0.13.
std::string r2(double x) { return amount(std::round(x * 100) / 100); }

// The totals fields of one FA(3) rate code.
struct Slot {
  const char* net;
  const char* vat;  // nullptr: no VAT field
};
// Several codes share a field: 23 with 22, 8 with 7, and 4 with 3. fa3Xml() therefore has to add
// their sums before it writes the field.
const std::map<std::string, Slot>& slots() {
  static const std::map<std::string, Slot> m = {
      {"23", {"P_13_1", "P_14_1"}},     {"22", {"P_13_1", "P_14_1"}},
      {"8", {"P_13_2", "P_14_2"}},      {"7", {"P_13_2", "P_14_2"}},
      {"5", {"P_13_3", "P_14_3"}},      {"4", {"P_13_4", "P_14_4"}},
      {"3", {"P_13_4", "P_14_4"}},      {"0 KR", {"P_13_6_1", nullptr}},
      {"0 WDT", {"P_13_6_2", nullptr}}, {"0 EX", {"P_13_6_3", nullptr}},
      {"zw", {"P_13_7", nullptr}},      {"np I", {"P_13_8", nullptr}},
  };
  return m;
}

// The first line is required text, so the city takes it when there is no street, and the second
// line is then left out. "Polna 1", "00-001" and "Warszawa" give "Polna 1" and "00-001 Warszawa".
void address(Xml& x, const Party& p, const std::string& country) {
  x.open("Adres");
  x.leaf("KodKraju", xmlText(country));
  x.leaf("AdresL1", xmlText(p.street.empty() ? p.city : p.street));
  const std::string l2 = rt::trimAll(p.postcode + " " + p.city);
  if (!l2.empty() && !p.street.empty()) x.leaf("AdresL2", xmlText(l2));
  x.close("Adres");
}

// libxml2 calls this once for each problem, with the caller's string as `ctx`. Once the text has
// passed 2000 characters further messages are dropped, so a badly broken file does not yield an
// endless report.
void collect(void* ctx, const xmlError* e) {
  auto* out = static_cast<std::string*>(ctx);
  if (!e || !e->message || out->size() > 2000) return;
  if (!out->empty()) *out += "\n";
  if (e->line > 0) *out += "line " + std::to_string(e->line) + ": ";
  std::string m = e->message;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  *out += m;
}
void collectOld(void* ctx, xmlErrorPtr e) { collect(ctx, e); }

// Guards the schema cache and the use of libxml2's shared settings. validateFa3() holds it
// throughout.
std::mutex g_mutex;
std::map<std::string, xmlSchemaPtr> g_schemas;

bool fileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The caller must hold g_mutex; this function does not lock. Only a successful parse is cached, so
// a missing schema file is looked for again on the next call.
rt::Result<xmlSchemaPtr> schemaOf(const std::string& root) {
  const std::string xsd = fa3Schema(root);
  if (auto it = g_schemas.find(xsd); it != g_schemas.end()) return it->second;
  if (!fileExists(xsd)) return rt::Status::NotFound("Brak schematu " + xsd);
  const std::string catalog = root + "/ksef_fa/catalog.xml";
  if (!fileExists(catalog)) return rt::Status::NotFound("Brak katalogu schematu " + catalog);
  xmlInitParser();
  // Set before the schema is parsed, because its imports are loaded during the parse. With network
  // loading refused, they must be found locally, which is what the catalogue is loaded for.
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  if (xmlLoadCatalog(catalog.c_str()) != 0)
    return rt::Status::Corrupt("Uszkodzony katalog schematu " + catalog);
  std::string errors;
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
  if (!pc) return rt::Status::Io("Nie moge czytac schematu " + xsd);
  xmlSchemaSetParserStructuredErrors(pc, collectOld, &errors);
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  if (!schema) return rt::Status::Corrupt("Schemat " + xsd + " nie daje sie wczytac: " + errors);
  // The map keeps ownership and nothing frees the entry, so callers use the returned pointer but
  // must not release it.
  g_schemas[xsd] = schema;
  return schema;
}

}  // namespace

std::string fa3Rate(const Invoice& inv, std::string_view podatek0) {
  const std::string code = rt::upperAscii(rt::trimAll(podatek0));
  if (code == "ZW") return "zw";
  if (code == "NP") return "np I";
  if (code == "OO") return "oo";
  const double pct = tax::ratePercent(code);
  // A zero rate is split by the sale: the export flag is tested first, so it wins even for a buyer
  // in an EU country; then an EU buyer gives "0 WDT" and anyone else "0 KR".
  if (pct == 0) {
    if (inv.export_sale) return "0 EX";
    if (euCountry(inv.buyer.country)) return "0 WDT";
    return "0 KR";
  }
  return decimal(pct, 0);
}

std::string fa3Schema(const std::string& root) { return root + "/ksef_fa/schemat_FA(3)_v1-0E.xsd"; }

// Only builds text and reports no errors; whether the result is a valid FA(3) file is decided by
// validateFa3(). The same invoice and the same `now` give the same text.
std::string fa3Xml(const Invoice& inv, std::time_t now) {
  Xml x;
  // Assigns the whole buffer, so it has to come before the first open().
  x.out() = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x.open("Faktura",
         " xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\""
         " xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/"
         "DefinicjeTypy/\"");
  x.open("Naglowek");
  x.leaf("KodFormularza", "FA", " kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\"");
  x.leaf("WariantFormularza", "3");
  char stamp[32];
  std::tm tm{};
  // Broken down in UTC because the stamp ends in "Z".
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  x.leaf("DataWytworzeniaFa", stamp);
  x.leaf("SystemInfo", "Sklad");
  x.close("Naglowek");

  x.open("Podmiot1");
  x.open("DaneIdentyfikacyjne");
  x.leaf("NIP", xmlText(nipDigits(inv.seller.nip, inv.seller.country)));
  x.leaf("Nazwa", xmlText(inv.seller.name));
  x.close("DaneIdentyfikacyjne");
  address(x, inv.seller, "PL");
  x.close("Podmiot1");

  const Party& b = inv.buyer;
  // A blank country counts as Poland when the kind of identifier is chosen.
  const std::string country = b.country.empty() ? "PL" : b.country;
  const std::string id = nipDigits(b.nip, b.country);
  x.open("Podmiot2");
  x.open("DaneIdentyfikacyjne");
  // The buyer is identified by one of four forms: a Polish NIP, an EU country code with a VAT
  // number, any other country with its number, or BrakID when there is none. A Polish buyer
  // without a number gets BrakID only if marked casual.
  if (country == "PL") {
    // A casual buyer may have no number; a registered one must.
    if (id.empty() && b.casual)
      x.leaf("BrakID", "1");
    else
      x.leaf("NIP", xmlText(id));
  } else if (euCountry(country) && !id.empty()) {
    x.leaf("KodUE", xmlText(country));
    x.leaf("NrVatUE", xmlText(id));
  } else if (!id.empty()) {
    x.leaf("KodKraju", xmlText(country));
    x.leaf("NrID", xmlText(id));
  } else {
    x.leaf("BrakID", "1");
  }
  if (!b.name.empty()) x.leaf("Nazwa", xmlText(b.name));
  x.close("DaneIdentyfikacyjne");
  if (!b.street.empty() || !b.city.empty()) address(x, b, country);
  x.leaf("JST", "2");
  x.leaf("GV", "2");
  x.close("Podmiot2");

  // Totals by the FA(3) rate code of the lines.
  struct Sum {
    double net = 0, vat = 0;
  };
  std::map<std::string, Sum> sums;
  double gross = 0;
  for (const Line& l : inv.lines) {
    // A gross line's value already contains its VAT. Value 123 with VAT 23 on a gross line and
    // value 100 with VAT 23 on a net line both give net 100 and add 123 to the total.
    const double net = l.gross ? l.value - l.vat : l.value;
    Sum& s = sums[fa3Rate(inv, l.rate)];
    s.net += net;
    s.vat += l.vat;
    gross += net + l.vat;
  }
  x.open("Fa");
  x.leaf("KodWaluty", xmlText(inv.currency));
  x.leaf("P_1", isoDate(inv.issued));
  x.leaf("P_2", xmlText(inv.number));
  // The delivery date is written only when it tells something more than the issue date, and not on
  // an advance.
  if (!inv.delivered.empty() && inv.delivered != inv.issued && inv.kind != Kind::kAdvance)
    x.leaf("P_6", isoDate(inv.delivered));
  const bool foreign = inv.currency != "PLN" && inv.rate > 0;
  // The schema's order of the totals fields.
  std::map<std::string, std::pair<double, double>> fields;  // net field -> net, vat
  std::map<std::string, std::string> vat_of;
  // Codes that share a field are added up here: 100 + 23 at 23% and 50 + 11 at 22% give P_13_1 =
  // 150 and P_14_1 = 34.
  for (const auto& [code, s] : sums) {
    auto it = slots().find(code);
    if (it == slots().end()) continue;
    fields[it->second.net].first += s.net;
    fields[it->second.net].second += s.vat;
    if (it->second.vat) vat_of[it->second.net] = it->second.vat;
  }
  for (const char* f : {"P_13_1", "P_13_2", "P_13_3", "P_13_4", "P_13_6_1", "P_13_6_2", "P_13_6_3",
                        "P_13_7", "P_13_8"}) {
    auto it = fields.find(f);
    // A field no line leads to is left out, while one whose lines cancel to zero is still written,
    // because its entry exists.
    if (it == fields.end()) continue;
    x.leaf(f, r2(it->second.first));
    if (auto v = vat_of.find(f); v != vat_of.end()) {
      x.leaf(v->second, r2(it->second.second));
      // An invoice in a currency states its VAT in zloty too.
      if (foreign) x.leaf(v->second + "W", r2(it->second.second * inv.rate));
    }
  }
  x.leaf("P_15", r2(gross));

  x.open("Adnotacje");
  x.leaf("P_16", "2");
  x.leaf("P_17", "2");
  x.leaf("P_18", inv.reverse_charge ? "1" : "2");
  x.leaf("P_18A", "2");
  x.open("Zwolnienie");
  // Exactly one of P_19 and P_19N is written. The test is whether some line produced the code
  // "zw", not whether a basis was given.
  if (sums.count("zw")) {
    x.leaf("P_19", "1");
    // A blank basis leaves the schema to name what is missing.
    if (!rt::trimAll(inv.exempt_basis).empty()) x.leaf("P_19A", xmlText(inv.exempt_basis));
  } else {
    x.leaf("P_19N", "1");
  }
  x.close("Zwolnienie");
  x.open("NoweSrodkiTransportu");
  x.leaf("P_22N", "1");
  x.close("NoweSrodkiTransportu");
  x.leaf("P_23", "2");
  x.open("PMarzy");
  x.leaf("P_PMarzyN", "1");
  x.close("PMarzy");
  x.close("Adnotacje");

  x.leaf("RodzajFaktury", inv.kind == Kind::kCorrection ? "KOR"
                          : inv.kind == Kind::kAdvance  ? "ZAL"
                                                        : "VAT");
  // A correction must point at the invoice it corrects: by its KSeF number when that is known,
  // otherwise with the NrKSeFN mark beside the date and number.
  if (inv.kind == Kind::kCorrection) {
    x.open("DaneFaKorygowanej");
    x.leaf("DataWystFaKorygowanej", isoDate(inv.corrected_date));
    x.leaf("NrFaKorygowanej", xmlText(inv.corrected_number));
    if (!inv.corrected_ksef.empty()) {
      x.leaf("NrKSeF", "1");
      x.leaf("NrKSeFFaKorygowanej", xmlText(inv.corrected_ksef));
    } else {
      x.leaf("NrKSeFN", "1");
    }
    x.close("DaneFaKorygowanej");
  }
  if (inv.kind != Kind::kAdvance) {
    int n = 0;
    for (const Line& l : inv.lines) {
      x.open("FaWiersz");
      x.leaf("NrWierszaFa", std::to_string(++n));
      x.leaf("P_7", xmlText(l.name));
      if (!l.unit.empty()) x.leaf("P_8A", xmlText(l.unit));
      x.leaf("P_8B", decimal(l.qty, 6));
      // Gross and net lines use different elements, so price and value go out in the terms the
      // line was made in, without conversion.
      x.leaf(l.gross ? "P_9B" : "P_9A", decimal(l.price, 8));
      x.leaf(l.gross ? "P_11A" : "P_11", r2(l.value));
      x.leaf("P_12", fa3Rate(inv, l.rate));
      x.close("FaWiersz");
    }
  } else {
    // An advance names the order it is paid on: here the invoice's lines.
    x.open("Zamowienie");
    x.leaf("WartoscZamowienia", r2(gross));
    int n = 0;
    for (const Line& l : inv.lines) {
      const double net = l.gross ? l.value - l.vat : l.value;
      x.open("ZamowienieWiersz");
      x.leaf("NrWierszaZam", std::to_string(++n));
      x.leaf("P_7Z", xmlText(l.name));
      if (!l.unit.empty()) x.leaf("P_8AZ", xmlText(l.unit));
      x.leaf("P_8BZ", decimal(l.qty, 6));
      // The order's lines state net amounts, so the unit price is derived from the net: value 123
      // with VAT 23 for 4 pieces gives 100 / 4 = 25. A zero quantity gives 0 in place of a
      // division by zero.
      x.leaf("P_9AZ", decimal(l.qty != 0 ? net / l.qty : 0, 8));
      x.leaf("P_11NettoZ", r2(net));
      x.leaf("P_11VatZ", r2(l.vat));
      x.leaf("P_12Z", fa3Rate(inv, l.rate));
      x.close("ZamowienieWiersz");
    }
    x.close("Zamowienie");
  }
  x.close("Fa");
  x.close("Faktura");
  return x.out();
}

// The lock is held from the cache lookup to the end of the validation, so callers on several
// threads are served one after another. Schema problems keep the status schemaOf() gave; a bad
// document is kInvalid with libxml2's messages.
rt::Status validateFa3(const std::string& root, const std::string& xml) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto schema = schemaOf(root);
  if (!schema.ok()) return schema.status();
  std::string errors;
  // The handler is a setting of libxml2, not of one parse, and it points at a local string. It is
  // therefore removed right after the parse, before `errors` can go out of scope.
  xmlSetStructuredErrorFunc(&errors, collectOld);
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "faktura.xml", nullptr,
                                XML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc) return rt::Status::Invalid(errors.empty() ? "plik nie jest XML" : errors);
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(*schema);
  // The validation context has a handler of its own, so it must be set separately to gather
  // messages in the same string.
  xmlSchemaSetValidStructuredErrors(vc, collectOld, &errors);
  const int rc = xmlSchemaValidateDoc(vc, doc);
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  // Zero alone means valid; a positive count of errors and a negative internal failure both end as
  // kInvalid.
  if (rc == 0) return rt::Status::Ok();
  return rt::Status::Invalid(errors.empty() ? "plik niezgodny ze schematem" : errors);
}

rt::Result<std::string> makeFa3(shell::Session& s, const std::string& hh, const std::string& rd,
                                const std::string& nrd, const std::string& exempt_basis) {
  auto inv = readInvoice(s, hh, rd, nrd);
  if (!inv.ok()) return inv.status();
  // Set before the XML is written, since fa3Xml() takes P_19A from it.
  inv->exempt_basis = exempt_basis;
  std::string xml = fa3Xml(*inv, s.clock().now());
  // The invoice number is put before the message and the status code is kept, so a caller can
  // still tell a missing schema from an invalid invoice.
  if (rt::Status st = validateFa3(tax::schemaRoot(s), xml); !st.ok())
    return rt::Status(st.code(), inv->number + ": " + st.message());
  return xml;
}

}  // namespace ksef
