// The document being entered, viewed or corrected at this station: its
// header (the M_* values of the header screen, under those names), its
// kind, the working table that holds its lines (rob\dNN, alias DD), the
// goods issue notes and receipts a fill command loaded into it, the stock
// reservations its lines hold, and where it stands in its life (number
// taken, printed, parked under a name). One Document is passed from
// routine to routine for the whole of a document, so a nested step cannot
// overwrite another's header; it is published into the session's
// variables only for the older routines that read them there.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "documents/kinds.h"
#include "rt/core/date.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

// The document loop's three modes.
enum class Mode { kNew = 0, kView = 1, kCorrect = 2 };

struct Header {
  std::string M_RD = "   ";
  std::string M_NRD = std::string(8, ' ');
  rt::Date M_DATA;
  std::string M_SPZ = " ";
  double M_TEZ = 0;
  rt::Date M_TERMIN;
  std::string M_MAG = " ";
  std::string M_ODB = std::string(8, ' ');
  std::string M_NODB, M_NODB1, M_NODB2;
  std::string M_KODB, M_MODB, M_UODB;
  std::string M_REGON, M_NIP_KRAJ, M_TEL;
  std::string M_BODB, M_NRBO;
  std::string M_ODBIORCA, M_ODBIORC1;
  rt::Date M_DATA_FA;
  rt::Date M_DATA_WYD;  // the delivery date printed on the invoice (Alt-D); empty: M_DATA
  std::string M_WALUTA;
  double M_KURS = 0, M_KURS_1 = 0, M_DOLAR = 0;
  double M_RABAT = 0, M_RABAT2 = 0;
  std::string M_KIER, M_KOMU, M_STOPA;
};

// A stored document a fill command loaded into the working table: the
// posting marks these (and only these) as invoiced.
struct LoadedNote {
  std::string rd, nrd, odb;
  std::string period;  // "rr\mm" of the tables it was read from
  bool operator==(const LoadedNote&) const = default;
};

// Stock a line of the document holds reserved on an item (REZERWA0).
struct Reservation {
  std::string mag, indeks;
  double quantity = 0;
};

// The party's register record as the header took it: what the write-back
// compares with, and its own terms.
struct PartyRecord {
  uint32_t recno = 0;  // 0: not in the register (a new party)
  std::map<std::string, rt::Value, std::less<>> shown;
  std::string SPZ;
  double TEZ = 0;
  double KARENCJA = 0;
};

struct Document {
  Mode mode = Mode::kNew;
  Kind kind;
  Header h;
  std::vector<LoadedNote> notes;
  std::vector<Reservation> reservations;
  bool number_taken = false;  // M_NRD came from the counter (printed or posted)
  bool printed = false;       // printed from the line screen before posting (DRUK_F)
  bool converted = false;     // the lines are priced in the sale's currency (M_WALUTA_X "X")
  double M0_WARTOSC = 0;      // the value at the last print or finishing check
  double M2_WARTOSC = 0;      // the value when entry began; a correction's stored value
  std::string parking_name;   // the parked table it was recalled from or parked as
  PartyRecord party;
  std::string remarks_prompt = "Uwagi                       :";
  bool late_payer_passed = false;  // the boss password given once for the loop
  bool header_abandoned = false;   // a check ended the header (an invoice's party left empty)

  // A note loaded once: a second load of the same note is refused.
  bool addNote(const LoadedNote& n);
  bool hasNote(const LoadedNote& n) const;
  void reserve(std::string_view mag, std::string_view indeks, double quantity);

  // M_TERMIN = M_DATA + M_TEZ, a negative term made 0.
  void fixTerm();
};

// The working table of this station (area 4, alias DD).
rt::table::WorkArea& lines(shell::Session& s);

// The header as the session's variables M_RD, M_NRD, M_DATA ... for the
// routines that read them there (the help screen, expressions of prints).
void publish(shell::Session& s, const Document& d);

}  // namespace documents
