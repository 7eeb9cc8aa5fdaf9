// The settlement replay after a month closing (ZO_FN_KOR): the next
// month's own edits of the party registers merged back from their
// backups, its documents posted to the settlements again, and its
// settlement journal replayed batch by batch, so that what was settled in
// that month before the closing is settled again and nothing else moves.
//
// It runs on the period just made current, with its tables held by this
// copy alone. settlementOf says what a stored header puts into a party
// account and the settlement table: for a document with goods exactly what
// posting put there.
#pragma once

#include <string>

#include "documents/kinds.h"
#include "rt/core/date.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace settlements {

// One header as the settlements read it.
struct Header {
  std::string r_p, s_z, rd, nrd, mag, kto, odb, nodb, spz, odbiorca, waluta, waluta_x, zap;
  rt::Date data;
  double netto = 0, vat = 0, reszta = 0, kwota = 0, kurs = 0, kurs_1 = 0, tez = 0;
  double r_bm = 0, x_bm = 0, y_bm = 0;  // loyalty points earned and spent
};

// The current header of a dowod table.
Header readHeader(const rt::table::WorkArea& d);

// What the replay knows beside the header: the markers it reads and the
// farmer levy's cut-over date and period.
struct ReplayContext {
  bool polkard = false;     // "POLKARD.---": card payments go to the card operator
  rt::Date data_rr;         // M_DATA_RR
  std::string period;       // HH
  bool whole_levy = false;  // "ROLNIK.RR0"
};

// What posting a header writes: the party account's turnover (PLN) and the
// settlement item (amounts as on the document).
struct Posting {
  bool post = false;
  std::string message;  // a document that cannot be posted, said why
  std::string kto;      // the register letter: O, D, P or F
  std::string odb;      // the party (the card operator for card payments)
  double account_wn = 0, account_ma = 0;
  double item_wn = 0, item_ma = 0;
  std::string item_mag, item_spz;
  bool item_term = false;
  bool item_rated = false;  // KURS, WALUTA, WALUTA_X written
  bool set_spz_b = false;   // an opening balance marks its header "B"
};

// The settlement effect of a header. A document with goods is posted by
// the rule posting itself follows (documents::settlementEntry) with `k`,
// the header's kind from slow (or a kind of the header's code alone when
// slow has none), its class taken from the header.
Posting settlementOf(const Header& h, const documents::Kind& k, const ReplayContext& c);

// The replay; true.
bool ZO_FN_KOR(shell::Session& s);

}  // namespace settlements
