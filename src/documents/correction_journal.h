// The marker of a correction in progress on this station: the document's
// header (rob\poprNN.txt), the list of every record the undoing of the
// stored document writes, stored before the first of them, one mark per
// record written and a last mark once the stored document is undone; and
// a second name of the working table's file (rob\poprNN.dbf), so that its
// lines outlive a start that recreates the table. A start that finds the
// marker completes the undoing and offers the document back from the
// working table; the marker goes once the document is stored again or
// given up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "documents/document.h"
#include "documents/post_journal.h"
#include "rt/core/status.h"
#include "rt/io/file.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

std::string correctionMarkerPath(shell::Session& s);
std::string correctionLinesPath(shell::Session& s);
// Whether a correction of this station is left open (either file).
bool correctionPending(shell::Session& s);

struct CorrectionMarker {
  Document doc;        // the header of the document, mode correction
  std::string period;  // HH of the tables the list names
  JournalDoc undo;
  bool undone = false;  // every record of the list written
};

std::string correctionMarkerText(const CorrectionMarker& m);
// A list cut short reads as not complete (nothing was written).
rt::Result<CorrectionMarker> parseCorrectionMarker(std::string_view text);
// The document's header taken back into a Document (its kind looked up).
rt::Result<CorrectionMarker> readCorrectionMarker(shell::Session& s);

class CorrectionJournal {
 public:
  explicit CorrectionJournal(shell::Session& s) : s_(s) {}
  // The second name of the working table, made before anything is listed.
  rt::Status keepLines(rt::table::WorkArea& dd);
  // Stores the marker; a failure means nothing may be written.
  rt::Status begin(const CorrectionMarker& m);
  void written(size_t i);
  // The stored document is undone.
  rt::Status undone();

 private:
  shell::Session& s_;
  std::unique_ptr<rt::io::File> file_;
  uint64_t base_ = 0;
  size_t parts_ = 0;
};

// Removes the marker, the list first: a second name of the lines alone
// means nothing is left to mend.
rt::Status dropCorrectionMarker(shell::Session& s);

}  // namespace documents
