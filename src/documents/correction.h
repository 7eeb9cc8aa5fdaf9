// Loading a stored document into the station's working table, for viewing
// and for correction (REP_D_WITH_DOW). A correction takes the document's
// correction lock, then undoes the stored document in one locked step,
// all or none: its settlement items and the party's turnover, the stock of
// every line (a receipt backed out of the average purchase price, an issue
// reserved again for its line back in entry, a transfer taken out of the
// target warehouse), its header marked and deleted with its lines. The
// step is journalled on the station before its first write, so a start
// after a crash completes it and offers the document back; the marker and
// the lock go once the document is stored again or given up.
#pragma once

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Seconds a record of the undoing waits when held elsewhere.
inline constexpr double kCorrectionWait = 30;

// REP_D_WITH_DOW in the document's mode (view or correction): true with
// the lines in the working table on its first line; false when refused
// (the operator is told, nothing written), a record of the undoing held
// elsewhere beyond `wait` seconds among them.
rt::Result<bool> REP_D_WITH_DOW(shell::Session& s, Document& d, double wait = kCorrectionWait);

// The posting stored the corrected document: the marker and the lock go.
void correctionStored(shell::Session& s, const Document& d);

// The document loop's end of a correction: a working table left empty
// (posted, given up, parked) ends it; lines still there are stored again
// (or parked) rather than left for the main loop to throw away.
void endCorrection(shell::Session& s, Document& d);

// At start: a correction this station left open is completed and offered
// back ("T" stores it again, "N" parks it). `reposted`: a posting journal
// of this station was complete before the posting repair ran, so the
// corrected document has been stored again.
bool REPAIR_CORRECTION(shell::Session& s, bool reposted);
// The posting repair and then the correction's, as the start runs them.
bool repairAtStart(shell::Session& s);
// Fills the document loop's load service.
void fillCorrection(shell::Session& s);
// REP_D_WITH_DOW() by name, on the current document.
void registerCorrection(shell::Routines& r);

}  // namespace documents
