// The stock item register: the item browse DBU_AS with its item form, the
// price chain of an item (net, gross, VAT, margin on the cost base, the
// second price level), the VAT rate check, bar codes (the EAN-13 check
// digit, automatic codes, scanner mode) and the item picker AS_HELP that
// document line entry opens. Works on the stock table open in area 2.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/date.h"
#include "store/kind_keywords.h"

namespace shell {
class Session;
class Routines;
}  // namespace shell

namespace master {

using shell::Session;

// The item browse; returns true when the operator leaves it with Esc.
bool DBU_AS(Session& s);

// What the picker needs to know of the document being entered.
struct AsHelpContext {
  std::string r_p;               // the kind's R_P: "R" and "M" move goods out
  bool order = false;            // an order kind moves nothing
  bool sale = false;             // a sale kind (S_Z "S")
  bool gross = false;            // the kind prices gross (NB "B")
  std::string mag;               // the warehouse being entered
  std::string indeks;            // the current line's item
  store::KindKeywords keywords;  // of the kind's OPIS: " EUR " or "[EUR]" price in euro
  rt::Date date;                 // the document's date, for the euro rate
};
// The context of the document being entered, from the variables of entry
// (M_RD with its record in the kind table, M_MAG, M_INDEKS, M_DATA).
AsHelpContext documentContext(Session& s);
// The euro rate of the rate table for a euro document on its date (the
// newest rate not later than the date); 0 for another document, without
// the table or without a rate.
double euroRate(Session& s, const AsHelpContext& ctx);
// The item picker: true when an item was chosen with Enter. The choice is
// left in M_MAG and M_INDEKS; when a form field is being edited it takes
// the item code and an Enter is placed in the keyboard so entry goes on.
bool AS_HELP(Session& s, const AsHelpContext& ctx = {});

// The context help of document entry by the context number POMOC: 1 and
// 13 the item picker, 2 and 22 the party picker of the kind's register
// (KTO "D" suppliers, "P" employees, "F" others, else customers). True
// when something was chosen.
bool HELP(Session& s);

// EAN-13 check digit test of a 13-digit code.
bool VALID_13(std::string_view code);
// Gives the item mag+indeks, when it has no bar code, a free automatic one.
// False when the item has none to give or no free code was found.
bool ZROB_KOD13(Session& s, std::string_view mag, std::string_view indeks);

// The numeric VAT rate of a rate code (0 for "ZW" and "NP").
double vatRate(std::string_view code);
// The VAT rate check of the item form: the code as stored, `width`
// characters (2, or 4 with VAT_13_5.TXT); "" refuses the entry. A zero rate
// without VAT_0.TXT becomes "23" after the message.
std::string checkVat(Session& s, std::string_view typed, int width);

// The margin % of a net price on a cost base, rounded to one decimal.
double marginOf(double net, double cost_base);

// One price level of an item.
struct PriceLevel {
  double net = 0, vat = 0, gross = 0;
};
PriceLevel fromNet(double net, double rate);
PriceLevel fromGross(double gross, double rate);
PriceLevel fromMargin(double margin, double cost_base, double rate);

// Ctrl-F3 of the register: a bar code looked for in the earlier months,
// newest first; the item found is brought into this month as a new item,
// or the register stands on it when this month has it. True when the
// register's record changed.
bool SZUKAJ_KOD13(Session& s);
// For the highlighted item: what each party was issued and gave back in
// the period, with the documents under each party when asked.
bool STAN_ROZR_AS(Session& s, bool documents);
// For the highlighted item's code: its stock in every warehouse.
bool GDZIE_TOWAR(Session& s);

// Registers DBU_AS, AS_HELP, HELP, VALID_13, ZROB_KOD13, SZUKAJ_KOD13,
// STAN_ROZR_AS, STAN_ROZR_AS_DOW and GDZIE_TOWAR by their names.
void registerItems(shell::Routines& r);

}  // namespace master
