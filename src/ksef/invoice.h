// A stored sale invoice as the structured e-invoice needs it: the header,
// the lines, the buyer and the company read read-only from the period's
// tables (dowod, dow, slow) and the company record, with the kind of
// invoice (plain, correction, advance) and the corrected invoice found
// through the correction link of KOREKTY\KOREK_yy. Owns nothing on disk.
#pragma once

#include <string>
#include <vector>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace ksef {

// Texts stay in the system's code page (CP852) until the XML is written.
struct Party {
  std::string name{}, street{}, postcode{}, city{};
  std::string country{};  // NIP_KRAJ: blank or "PL" at home, an EU or other code abroad
  std::string nip{};      // REGON as stored: digits with dashes, perhaps a prefix
  bool casual = false;    // a buyer without a register entry (DETAL, ROZNI ...)
};

struct Line {
  std::string name{}, unit{};
  std::string rate{};  // PODATEK0: "23", " 8", " 0", "ZW", "NP" ...
  double qty = 0, price = 0, value = 0, vat = 0;
  bool gross = false;  // NB "B": value and price include the VAT
};

enum class Kind { kVat, kCorrection, kAdvance };

struct Invoice {
  std::string hh, rd, nrd;  // period "rr\mm", kind, number as stored
  std::string number;       // as printed: kind "/" number
  rt::Date issued, delivered;
  Party seller, buyer;
  std::string currency = "PLN";
  double rate = 0;  // KURS: zloty for one unit of a foreign currency
  Kind kind = Kind::kVat;
  bool export_sale = false;  // the kind says EXPORT
  bool reverse_charge = false;
  // A correction: the corrected invoice and its KSeF number (blank when it
  // was issued outside KSeF).
  std::string corrected_number, corrected_ksef;
  rt::Date corrected_date;
  std::string ksef;          // NR_KSEF of the header
  std::string exempt_basis;  // the legal basis of exempt lines (configuration)
  std::vector<Line> lines;
};

// The invoice `rd` + `nrd` of period `hh` ("rr\mm"). kNotFound "Brak
// dokumentu ..." when no header has it; the tables' reasons otherwise.
rt::Result<Invoice> readInvoice(shell::Session& s, const std::string& hh, const std::string& rd,
                                const std::string& nrd);

// The tax number's digits (and letters of a foreign one), without the
// dashes, blanks and a leading country prefix.
std::string nipDigits(std::string_view stored, std::string_view country);

// Whether a country code is a member state for the EU buyer's number.
bool euCountry(std::string_view code);

}  // namespace ksef
