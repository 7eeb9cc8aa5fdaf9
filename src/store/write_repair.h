// Saves cut short: every multi-write save of a record is announced in the
// station's journal "rob\zapisNN.txt" before its first write and cleared
// after its last (rt/table/journal.h). A start finds the entries its own
// station left, and those of positions whose copy is gone, and mends
// exactly the record and orders they name while other copies work. Damage
// the engine reports on the way (a missing old key, a page failing its
// checks) is logged in "bledy.txt" and told once.
#pragma once

#include <string>

#include "shell/base/session.h"

namespace store {

// The journal of station `station`.
std::string writeJournalPath(shell::Session& s, int station);

// Gives the session its journal once its station is known; entries an
// earlier run of this station left are put aside for REPAIR_WRITES first.
void startWriteJournal(shell::Session& s);

// Mends what the entries put aside and those of dead stations name, with
// the period's tables open (after INIT_DBF). True when nothing was left
// unmended; what was mended is logged and shown.
bool REPAIR_WRITES(shell::Session& s);

}  // namespace store
