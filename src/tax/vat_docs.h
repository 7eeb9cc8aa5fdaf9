// The stored documents of a period read for VAT: every sales and purchase
// document whose lines fall in a date range, with its header, its kind,
// its counterparty and its lines summed by rate slot through the one line
// classifier. Reads the period's tables read-only and never changes them;
// the registers and the tax files start from what this returns.
#pragma once

#include <string>
#include <vector>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "shell/base/session.h"
#include "store/kind_keywords.h"
#include "tax/vat_lines.h"

namespace tax {

struct VatParty {
  bool found = false;
  std::string nodb, nodb1, uodb, kodb, modb, nip_kraj, regon;
};

struct VatDocument {
  std::string r_p, s_z, rd, nrd, kto, odb;
  rt::Date date, data_fa, data_wyd;
  // The header (blank when the lines have none).
  bool has_header = false;
  std::string nip_kraj, regon, nodb, nodb1, uodb, kodb, modb, odbiorca, waluta, spz, ksef;
  double kurs = 0, netto = 0, vat = 0, reszta = 0, reszta_p = 0;
  int tez = 0;
  // The kind.
  std::string opis, grupa;
  store::KindKeywords kw;
  // The register of the counterparty, looked up unless the buyer is casual.
  bool casual = false;
  VatParty party;
  // The lines by slot, rounded to two decimals per document.
  Sums sums;
  ColumnSums columns;  // the same lines by rate code
  double cost = 0;     // the purchase value: the lines' R(ILOSC x CENA0)
  // GTU codes of the document's stock items: an item whose subgroup
  // (PODGRUPA) reads "GTU_nn" gives its documents that code.
  std::string item_marks;
  // What the old registers rewrote in the tables and this reading only
  // takes as meant: sales lines with a blank NB, and gross lines of a bill
  // of a seller outside VAT read as not subject.
  int blank_nb = 0, non_vat_lines = 0;
  int lines = 0;
  bool converted = false;  // a line was turned from its currency into zloty
};

// Buyer codes that stand for casual buyers without a register entry
// ("ROZNI", "NIEZNAN", "RATY", "DETAL", "..-FIZ"); also a blank code.
bool casualBuyer(std::string_view odb);

struct ReadOptions {
  rt::Date from, to;         // the lines' dates, inclusive
  std::string sides = "SZ";  // the S_Z values wanted
  std::string kind{};        // one kind only (blank: all)
  // The register dialogues' choices: lines of an index beginning with
  // `skip_index`, or whose name holds `skip_word`, are left out; only the
  // warehouses listed in `warehouses` (blank: all) and the party `odb`
  // (blank: all) are kept; kinds listed in `skip_kinds` (",FV,PZ,") are
  // left out.
  std::string skip_index{}, skip_word{}, warehouses{}, odb{}, skip_kinds{};
  // The reverse-charge register: only lines without VAT of stock items of
  // the group "HURT", sales lines only of kinds with "HURT"; `only_index`
  // keeps the lines whose index begins with it, `only_word` those whose
  // name holds it.
  bool hurt_only = false;
  std::string only_index{}, only_word{};
};

// The documents of period `hh` ("rr\mm") with lines in the range, in the
// order of the register (date, R_P with "P" as "A", S_Z, RD, NRD). A
// missing table is kNotFound naming it ("Brak pliku " + name); a table
// that cannot be opened is kIo ("Problem z otwarciem " + name).
rt::Result<std::vector<VatDocument>> readDocuments(shell::Session& s, const std::string& hh,
                                                   const ReadOptions& opt);

// The period directory "rr\mm" of a date.
std::string periodDir(rt::Date d);

}  // namespace tax
