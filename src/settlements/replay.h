// The settlement replay after a month closing (ZO_FN_KOR): the next
// month's own edits of the party registers merged back from their
// backups, its documents posted to the settlements again, and its
// settlement journal replayed batch by batch, so that what was settled in
// that month before the closing is settled again and nothing else moves.
//
// It runs on the period just made current, with its tables held by this
// copy alone. settlementOf is the one rule of what a document header puts
// into a party account and the settlement table.
#pragma once

#include <string>

#include "rt/core/date.h"
#include "shell/base/session.h"

namespace settlements {

// One header as the settlements read it.
struct Header {
  std::string r_p, s_z, rd, nrd, mag, kto, odb, spz, odbiorca, waluta, waluta_x;
  rt::Date data;
  double netto = 0, vat = 0, reszta = 0, kwota = 0, kurs = 0, tez = 0;
};

// What posting a header writes: the party account's turnover (PLN) and the
// settlement item (amounts as on the document).
struct Posting {
  bool post = false;
  std::string message;  // a document that cannot be posted, said why
  std::string kto;      // the register letter: O, D, P or F
  double account_wn = 0, account_ma = 0;
  double item_wn = 0, item_ma = 0;
  std::string item_mag, item_spz;
  bool item_term = false;
  bool set_spz_b = false;  // an opening balance marks its header "B"
};

// The settlement effect of a header (`rrr`: the marker "RRR.TXT";
// `polkard`: "POLKARD.---").
Posting settlementOf(const Header& h, bool rrr, bool polkard);

// The replay; true.
bool ZO_FN_KOR(shell::Session& s);

}  // namespace settlements
