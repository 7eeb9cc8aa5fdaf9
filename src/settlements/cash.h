// Cash and payment documents (KP…, KW…, PP/PPT, BDW, NOU, NOO): their
// kinds, sides and counters, and the storing of one document as a header
// without lines, its settlement item and the party's turnover in one edit.
// A number is taken under the counter's lock when the document is stored
// and checked free against what is stored; given back when the store
// fails. A "Za co" reference marks the paid item and the payment "R" when
// the invoice is open for exactly the amount paid.
#pragma once

#include <optional>
#include <string>

#include "documents/numbering.h"
#include "settlements/items.h"

namespace settlements {

// The kinds of this module by their first letters; nullopt for others.
enum class CashKind { kKP, kKW, kPP, kBDW, kNOU, kNOO };
std::optional<CashKind> cashKind(std::string_view rd);
// A typed kind as stored: J_XKP / J_XKW take the place of a typed KP / KW
// (not "KP_", "KPE", "KW_") when they hold three non-blank characters.
std::string storedKind(Session& s, std::string_view typed);
// The document pays in (credit side: KP…, NOU).
bool creditSide(CashKind k);
std::string R_P(CashKind k);
std::string SPZ(CashKind k);
// Whether the kind is numbered (KP, KW, NO); PP and BDW carry no number.
bool numbered(CashKind k);

// The company record's counter of the kind: KP, KW, NO, KP_KW, or KP_ for
// "KP_"/"KPE" with the marker "KP_.TXT" (and "KPE" with "KP_DO_FV.TXT").
documents::Counter cashCounter(Session& s, std::string_view rd);
// The next number of the kind's counter (counter + 1), not taken.
rt::Result<std::string> proposeCashNumber(Session& s, std::string_view rd);

struct CashDocument {
  std::string rd;   // as stored (storedKind)
  std::string nrd;  // typed; empty: the counter's next
  rt::Date data;
  char kto = 'O';
  std::string odb;
  std::string text;
  Grosze amount = 0;  // in the document's currency
  std::string waluta;
  double kurs = 0;
  rt::Date termin;  // NOO
  // The document paid ("Za co"): kind and number, and when the number was
  // written "number/month" the first day of that month.
  std::string za_rd, za_nrd;
  rt::Date za_month;
  // Bank name and account to write back to the party record (not PP/BDW: empty).
  std::string bodb, nrbo;
  // The operator the header names; empty: the logged-in one.
  std::string operator_nr;
  // Added to the header's text only (a receipt sent to the fiscal printer
  // keeps its rate there: "/PTU 23").
  std::string header_tail;
};

// A "Za co" number as typed: "123" or, at sites keeping rates, "123/05"
// (the number right-aligned in 8 and the first day of the month, in the
// working period's year, a year earlier when that month lies after the
// document's date).
struct ZaCo {
  std::string nrd;
  rt::Date month;  // empty without "/"
};
ZaCo parseZaCo(Session& s, std::string_view typed, rt::Date document_date);

// The party's open item of the document paid: of that kind and number,
// with goods, dated in `month` when one is given.
std::optional<Item> zaCoItem(Session& s, char kto, std::string_view odb, std::string_view rd,
                             const ZaCo& z);

struct StoredCash {
  std::string nrd;
  uint32_t header = 0;
  Item item;  // its settlement item, as stored
  bool paid_marked = false;
  // A KW1 paid to an employee whose NOTES name "KW1" is received at once
  // by the second cash desk as a KP1 of the party "KASJERB", stored in the
  // same edit: its number.
  std::string kp1_nrd;
};

// Makes a party of the register of `kto` with the code as its name when
// the register has no such code.
rt::Status ensureParty(Session& s, char kto, std::string_view odb, std::string_view name);

// Puts one document into an edit under the number given: its header and
// settlement item appended (a numbered kind checked free under the lock),
// the party's account raised. For steps that store several documents all
// or nothing.
struct CashParts {
  store::Edit::Part* header = nullptr;
  store::Edit::Part* item = nullptr;
  store::Edit::Part* account = nullptr;
  Item image;  // the item as it will be stored
};
rt::Result<CashParts> putCash(Session& s, store::Edit& e, const CashDocument& d,
                              const std::string& nrd);

// Stores the document. kInvalid for a kind not of this module, a zero
// amount or a party without a name; the edit's outcome otherwise.
rt::Result<StoredCash> storeCash(Session& s, const CashDocument& d);

// A stored document of the kind and number: its header's record in dowod,
// 0 when there is none; `goods` when it is a document with goods.
struct StoredHeader {
  uint32_t rec = 0;
  bool goods = false;
  Grosze amount = 0;
  std::string text;
};
rt::Result<StoredHeader> storedHeader(Session& s, std::string_view rd, std::string_view nrd);

// Corrects the stored cash document `rd` + `nrd` to the amount and text of
// `d`: its header, its item and its party's account in one edit (the old
// amount taken off, the new one added); amount 0 deletes the document and
// gives its number back while it is the last. The message for the
// operator: "POPRAWIONO DOWOD" or "SKASOWANO DOWOD " + kind.
rt::Result<std::string> correctCash(Session& s, const CashDocument& d);

}  // namespace settlements
