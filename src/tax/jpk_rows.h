// The rows of a tax file built from the classified documents of one or
// more periods, shared by JPK_VAT(1) and JPK_V7M: one row per sales or
// purchase document, the day's retail receipts as one row per day and
// kind, the K_ amounts by field number, the buyer or seller as the office
// wants it, and the company data the files open with (firma, firmajpk).
#pragma once

#include <string>
#include <vector>

#include "rt/core/status.h"
#include "shell/base/session.h"
#include "tax/vat_docs.h"

namespace tax {

struct JpkRow {
  char side = 'S';  // 'S' sales, 'Z' purchases
  std::string r_p, rd, nrd;
  rt::Date date, delivery;
  std::string number;              // NR_DOK (CP852)
  std::string name, address;       // CP852; "BRAK" for a buyer without a party
  std::string nip;                 // the buyer's or seller's tax number, "BRAK" without one
  std::string country;             // KodKrajuNadaniaTIN, blank for Poland
  std::string typ;                 // "RO", "WEW", "FP"; purchases "VAT_RR", "WEW"; or blank
  std::vector<std::string> marks;  // GTU_nn and procedure markers, element names
  std::string ksef;                // the document's KSeF number or OFF/BFK/DI as stored
  bool ksef_confirmed = false;     // the marker the rule chose, confirmed or set by the operator
  double k[49] = {};               // K_10 ... K_48 by number
  double netto = 0, vat = 0, brutto = 0;
  Sums sums;
  bool excluded = false;  // left out by the operator
};

// A country code is of the Union when it is one of the member states'
// codes ("EL" for Greece); blank and "PL" are Poland.
bool euCountry(std::string_view code);
bool polishCountry(std::string_view code);

// Which K_ fields a form fills: JPK_VAT(1) and JPK_V7M share the sales
// fields and differ in the purchases'.
enum class Layout { kVat1, kV7m };

// The rows of the documents, in their order, receipts merged by day and
// kind. `suffix` is appended to sales numbers ("/A" of the FV series).
std::vector<JpkRow> jpkRows(const std::vector<VatDocument>& docs, Layout layout,
                            const std::string& suffix = "");

// The documents of every period the range touches, in date order. Earlier
// periods are read from their own tables, read-only; a period whose tables
// are missing stops the collection with "Brak pliku " + name.
rt::Result<std::vector<VatDocument>> collectRange(shell::Session& s, rt::Date from, rt::Date to,
                                                  const std::string& sides = "SZ",
                                                  const std::string& kind = "");

// The company as the tax files name it.
struct Company {
  std::string nip;                                  // digits of firma REGON
  std::string name, town, postcode, street, email;  // CP852
  // firmajpk
  std::string kod_us, regon, woj, pow, gmina, ulica, nr_domu, poczta;
};

// Reads firma and firmajpk (a missing firmajpk reads blank).
rt::Result<Company> readCompany(shell::Session& s);

// The GTU codes and procedure markers named in `text` ("06 TP", "GTU_12,
// MR_T"), in the order the schema wants them; the first word that is
// neither goes to `unknown`.
std::vector<std::string> orderedMarks(const std::string& text, std::string* unknown = nullptr);

// The digits of a text ("526-000-12-46" -> "5260001246").
std::string digits(std::string_view text);

}  // namespace tax
