// Posting: the document being entered (its Document and the lines of the
// station's working table) becomes a stored document in one locked step:
// the kind's counter, every stock item its lines touch, the party, the
// header and lines appended to dowod and dow and the settlement item of
// fa_n are locked together, all or none, and only then written. Before
// the first write the whole step is journalled on the station
// (rob\postNN.txt), so a start after a crash completes it: the document is
// posted once or, when nothing was written, stays in the working table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

struct PostOptions {
  // M_WPLATA: the amount paid at once; unset: the total for payment form
  // "G" (0 for an opening balance "BO "), else 0.
  std::optional<double> paid;
  // Write the settlement item and the party's turnover (ILE_WPLACA) in the
  // same step, as the finishing dialogue asks for every document not paid
  // "G" or "B".
  bool settle = true;
  // The party the settlement item and the turnover go to instead of the
  // document's (a card payment settled with the card operator): its
  // register KTO ("F") and code.
  std::string settle_kto, settle_odb;
  // Seconds a record held by another station is waited for.
  double wait = 30;
  // Keep the lines for a start after a crash to give back. A document the
  // system built itself (a follow-up) has none an operator typed: cut
  // short before it wrote, it is simply not there.
  bool keep_lines = true;
  // Stored headers (dowod records) the document takes, each refused when
  // taken already and else marked R_RD, R_NRD = take_rd, take_nrd in the
  // document's own step.
  std::vector<uint32_t> take;
  std::string take_rd, take_nrd;
};

// What a posting stored.
struct Posted {
  std::string RD, NRD;
  uint32_t header_recno = 0;
  double WARTOSC0 = 0, NETTO = 0, VAT = 0, KWOTA = 0;
  double value = 0;      // the document value the settlement is made of
  double levy = 0;       // the farmer levy withheld
  bool settled = false;  // a settlement item was written
  bool parked = false;   // a pro-forma parked instead of posted
  std::string refused;   // why nothing was written, as the operator was told
};

// REP_DOW_WITH_D. False (nothing written) when refused: viewing mode, no
// lines, a record busy elsewhere (the operator is told which), a failed
// write (put back, told). The working table is emptied once the document
// is stored.
rt::Result<bool> REP_DOW_WITH_D(shell::Session& s, Document& d, const PostOptions& o = {},
                                Posted* out = nullptr);

// The posting journal of this station.
std::string postingJournalPath(shell::Session& s);
// At start, after the write journal is mended: a posting this station left
// cut short is completed (every record it had not written yet is written)
// or, when it never began writing, dropped with its lines kept. True when
// nothing is left to mend.
bool REPAIR_POSTING(shell::Session& s);

// The document the routines called by name post (the document loop sets
// it while its document is being finished).
struct CurrentDocument {
  Document* doc = nullptr;
};

// Registers REP_DOW_WITH_D([any]) and ILE_WPLACA() by name, both on the
// current document.
void registerPosting(shell::Routines& r);

}  // namespace documents
