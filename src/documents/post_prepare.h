// What a posting does to the document before it locks anything: the offer
// confirmed by the operator, the header's payment terms on the first line,
// the card operator or the fixed retail party put in as the party (its
// register record made when missing), the "SD" remarks of a net kind cut,
// the loyalty points the sale earns worked out, and the lines of a sale in
// a foreign currency converted into it once.
#pragma once

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

struct Prepared {
  bool refused = false;  // the operator declined: nothing is posted
  double loyalty = 0;    // added to the customer's ILOSC with the document
  bool order = false;    // stored as a customer order instead (REP_ZAM_WITH_D)
};

// Everything but the working table's lines. A record that cannot be made
// or written (the card operator's, a busy one) is an error: nothing of the
// document is written then.
rt::Result<Prepared> preparePosting(shell::Session& s, Document& d, const Kind& k, double wait);

// The customer's loyalty counter after `add`: one that would reach
// 9999999 starts again at 10.
double loyaltyAfter(double stored, double add);

// The working table's part, once its lines are kept by the posting
// journal: the header's payment terms on the first line, then the
// conversion below.
rt::Status prepareLines(shell::Session& s, Document& d, const Kind& k);

// PRZELICZ_NA_WAL: the working table's lines of an export sale repriced
// in its currency, once per document (Document::converted).
rt::Status convertToCurrency(shell::Session& s, Document& d, const Kind& k);

}  // namespace documents
