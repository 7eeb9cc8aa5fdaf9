// Mending a DBF table whose header disagrees with its data, so that a table
// the engine refuses to open comes back with every whole record it held.
// It mends three kinds of damage: a record count that is not what the file
// holds, a last record cut short, and a header length that does not match
// sound field descriptors. Damaged descriptors or a wrong record length are
// refused: the records could not be told apart with confidence.
//
// Files beside TABLE.dbf (a number is added when one exists: TABLE.dbf.bak.1):
//   TABLE.dbf.bak      the original, byte for byte, written before any change
//   TABLE.dbf.partial  the bytes of a last record cut short, cut off the table
// The repaired table is written as TABLE.dbf.tmp and renamed over the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace rt::table {

struct DbfRepair {
  std::vector<std::string> faults;  // what was wrong; empty: the table was left alone
  uint32_t records = 0;             // whole records in the table, all kept
  std::string backup;               // the copy of the original, when changed
  std::string partial;              // the cut-short record's bytes, when there was one
};

// Needs the table to itself: kLocked while another program has it open.
// kCorrupt (nothing changed) for damage it does not mend, and when the
// repaired table still does not open (the original is then in the backup).
Result<DbfRepair> repairDbf(io::Fs& fs, const std::string& path);

}  // namespace rt::table
