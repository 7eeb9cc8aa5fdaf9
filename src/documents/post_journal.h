// The posting journal of a station: a copy of the working table
// (rob\postNN.dbf) made before anything is locked, then the list of every
// record the posting is about to write, with the values it writes
// (rob\postNN.txt), stored before the first write; then one mark per
// record written. A start that finds a complete list writes what was left
// unwritten, so the document ends up posted exactly once; a copy without
// a complete list means nothing was written, and its lines go back into
// the working table the start made afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/io/file.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

// One field of a journalled record: 'S' set to `after`; 'A' a counting
// field, `delta` added to what is stored (another station may have moved
// it meanwhile), `after` what this posting left; 'M' raised to at least
// `after` (a counter).
struct JournalOp {
  std::string field;
  char kind = 'S';
  rt::Value after;
  double delta = 0;
};

struct JournalPart {
  int area = 0;
  uint32_t recno = 0;
  bool append = false;
  bool remove = false;  // deleted after its fields are written
  std::vector<JournalOp> ops;
};

struct JournalDoc {
  std::string rd, nrd, dd_path;
  std::vector<JournalPart> parts;
  size_t written = 0;     // parts marked written
  bool complete = false;  // the whole list was stored before writing began
};

class PostJournal {
 public:
  explicit PostJournal(shell::Session& s);
  ~PostJournal();
  // The copy of the working table, before anything is locked.
  rt::Status keepLines(rt::table::WorkArea& dd);
  // Stores the list; a failure means nothing may be written.
  rt::Status begin(const JournalDoc& doc);
  // Part i was written.
  void written(size_t i);
  // Nothing of the document was written, or all of it and the working
  // table is empty: the journal goes.
  // Left for the next start (the posting stored, its lines not cleared).
  // Otherwise a journal given up without finish() is abandoned.
  void abandon();
  void finish();
  void keep() { keep_ = true; }

 private:
  shell::Session& s_;
  std::string path_, copy_;
  bool kept_ = false;
  bool keep_ = false;
  std::unique_ptr<rt::io::File> file_;
  uint64_t base_ = 0;
};

// The copy of the working table beside the journal.
std::string postingCopyPath(shell::Session& s);

std::string postingJournalText(const JournalDoc& doc);
rt::Result<JournalDoc> parsePostingJournal(std::string_view text);

// A value as the journal writes it (type letter and hex), and back.
std::string journalValue(const rt::Value& v);
bool parseJournalValue(std::string_view text, rt::Value& v);

// Writes every part of a complete list not marked written; the first of
// them may have been written just before a crash and is left alone when it
// already holds what the list says.
rt::Status completeJournal(shell::Session& s, const JournalDoc& doc);

}  // namespace documents
