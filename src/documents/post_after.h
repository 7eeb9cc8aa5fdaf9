// What follows once a document is stored: the link of a sale correction
// to the document it corrects (KOREKTY\KOREK_yy), the price checker's
// table of barcodes, prices and stock, the follow-up documents and the
// queueing of a new sale invoice for KSeF. Each is its own step after the
// document's; a failure is told and logged, and never turns the stored
// document into a failed posting.
#pragma once

#include "documents/document.h"
#include "documents/post.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Runs every step that applies to the document just stored as `p`.
void afterPosting(shell::Session& s, Document& d, const Kind& k, const Posted& p);

// The correction link: a sale correction naming the document it corrects
// (KOR_RD, KOR_NRD, KOR_DATA, KOR_ODB) adds a record to the year's table;
// a corrected correction only when its corrected document has none yet.
rt::Status linkCorrection(shell::Session& s, const Document& d, const Kind& k, const Posted& p);

// The price checker's table "weryfika\tow": one record per barcode of the
// document's items with name, gross price (and stock, item key as the
// markers ask), made when missing and rebuilt when it lacks a field.
rt::Status updatePriceChecker(shell::Session& s, const Kind& k, const Posted& p);

// Whether the document just stored goes to KSeF: a new sale invoice (not a
// retail receipt, pro forma or internal one) of a firm set up for KSeF.
bool goesToKsef(shell::Session& s, const Document& d, const Kind& k);

}  // namespace documents
