// The follow-up documents a posted document asks for by its kind and the
// markers: "SD-" cancelling the retail sale an invoice was made for, "WO "
// issuing the returnable packaging of a delivery, "M-+" moving the goods
// to another warehouse, "ZB " closing the stock an opening balance
// replaces. Each is a Document of its own, built in the working table and
// posted as one locked, journalled step; the original is never touched.
#pragma once

#include "documents/document.h"
#include "documents/post.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// How deep this station is in follow-ups being posted (a follow-up's own
// posting asks for none, is linked to no correction and goes to no KSeF).
struct FollowUpDepth {
  int n = 0;
};
inline bool postingFollowUp(shell::Session& s) { return s.services<FollowUpDepth>().n > 0; }

// The warehouse an "M-+" kind moves its goods on to: the character after
// the keyword, else the "M-+" kind's own warehouse; empty when neither
// names one (the document is then not posted).
std::string transferTarget(shell::Session& s, const Kind& k);

// COP_SDDOWOD: the retail receipt `kind` + number `n` an invoice replaces,
// cancelled by an "SD-" of its lines negated, dated and remarked for the
// invoice (`text` names it); its stock comes back. The receipt is taken
// under its lock first (R_RD, R_NRD): one invoiced already is refused.
// Returns the "SD-" number.
rt::Result<std::string> COP_SDDOWOD(shell::Session& s, const std::string& n,
                                    const std::string& text, const std::string& kind,
                                    const Document& invoice, const Posted& p);

// With the marker "AUTOZBBO.TXT", before a new opening balance "BO " is
// posted: the stock it replaces closed by a "ZB " of each item's stock at
// its cost, the items marked closed (DATA_ZB); the balance's lines stay
// in the working table for its own posting, and a copy beside it until
// that posting keeps them.
rt::Status closePreviousStock(shell::Session& s, const Document& bo);
// Once the balance's own posting keeps its lines: their copy goes.
void dropOpeningBalanceCopy(shell::Session& s);
// At start: the lines of an opening balance whose closing was cut short
// back in the working table. True when nothing is left to mend.
bool restoreOpeningBalance(shell::Session& s);

// Whether the new document asks for follow-ups (receipts to cancel,
// "SD-", "WO ", "M-+").
bool followUpsDue(shell::Session& s, const Document& d, const Kind& k);
// The note on the station (rob\dalszNN.txt) naming the document whose
// follow-ups are due, stored before its first write; gone once they are
// made. A start finds it and makes those not made yet.
rt::Status noteFollowUps(shell::Session& s, const Document& d, const Kind& k,
                         const std::string& nrd);
void followUpsDone(shell::Session& s);
// At start, after the posting journal: the follow-ups of a noted document
// that is stored, each unless it is stored already. True when nothing is
// left to mend.
bool finishFollowUps(shell::Session& s);

// Posts the follow-ups of the document just stored as `p`; a follow-up
// that cannot be posted is told, the original stays stored.
void postFollowUps(shell::Session& s, const Document& d, const Kind& k, const Posted& p);

}  // namespace documents
