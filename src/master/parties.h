// The counterparty registers: customers (zo), suppliers (zd), employees
// (zp), other parties (zf) and the address book (zn), all kept by one
// screen, DBU_ZO: the list with the settlement balance of each account,
// the account form above it, editing and adding under the record lock with
// the tax number and code rules, deleting only balanced accounts without
// open items, filter and search (also by tax number), the register
// print-out and the envelope into the station's print file, and the
// take-over of text fields from the previous period. Also the picker
// ZO_HELP of document entry and CYFRY.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rt::table {
class WorkArea;
}

namespace shell {
class Session;
class Routines;
}  // namespace shell

namespace master {

using shell::Session;

// One of the five registers.
struct PartyRegister {
  int nr;                  // K_KONTRAHENCI: 1 customers … 5 notes
  std::string_view table;  // catalogue name
  int area;
  char kto;                // party kind letter of documents and settlement items
  std::string_view title;  // UTF-8
  std::string_view name_heading;
};
// By number 1..5 or by kind letter ("O", "D", "P", "F", "N"); null otherwise.
const PartyRegister* partyRegister(int nr);
const PartyRegister* partyRegisterOf(char kto);

// The digits of the text, at most n of them (n < 0: all).
std::string CYFRY(std::string_view text, int n = -1);

// The list balance of the account the area stands on.
struct Saldo {
  double wn = 0, ma = 0;
};
Saldo saldo(const rt::table::WorkArea& a);

// Whether the account may be deleted: balanced with the next period's
// turnover, no turnover in this one, and no settlement item of the party.
bool deletable(Session& s, const PartyRegister& r, const rt::table::WorkArea& a);
// Whether the settlement table holds an item of the party; a table that
// cannot be read counts as holding one.
bool hasSettlementItems(Session& s, char kto, std::string_view odb);

// The register screen of `nr` (0: the variable K_KONTRAHENCI). False when
// the operator's rights refuse the register or its table cannot be had.
bool DBU_ZO(Session& s, int nr = 0);

// The party picker for the register of kind `kto`; on Enter the chosen
// party's data go into the header variables (M_ODB …). True when chosen.
bool ZO_HELP(Session& s, char kto = 'O');

// Writes the register print-out of the area's table in its order, only
// the accounts `pass` lets through, into the station's print file; the
// file's system name ("" when it cannot be written).
std::string DRUK_ZO(Session& s, const PartyRegister& r, const std::function<bool()>& pass = {});

// The take-over of empty text fields from the previous period's registers
// (asks first). False when refused or the customer table is missing.
bool AKTUALIZUJ_ZO(Session& s);

// Deletes the customers with no balance, no sale this year and no open
// item, after the question and the correction password; how many.
int KASUJ_ZBEDNE_ZO(Session& s);

// The open settlement items of the party `kto` + `odb` in rows 0-10 with
// their totals in rows 11-12, as the register shows them in its mode of
// unsettled invoices; false (and said) when the items cannot be read.
bool ZO_FA_N(Session& s, char kto, std::string_view odb);

// Registers DBU_ZO, ZO_HELP, ZO_FA_N (of M_KTO + M_ODB) and CYFRY by their names.
void registerParties(shell::Routines& r);

}  // namespace master
