// Restoring a backup from the program (UNARC_DBF): the dialog, the two
// confirmations, the exclusive hold of the company table, the archive of
// the period and the order, container and template archives beside it,
// then re-indexing. "KONIEC.TXT" stands while the restore runs, so
// unattended loops of other stations stop, and goes on every way out.
#pragma once

#include <functional>
#include <string>

#include "shell/base/session.h"

namespace maintenance {

// The steps of a restore that other parts provide; tests replace them.
struct MaintenanceHooks {
  // Rebuilds every index of the period and opens its tables. Default:
  // store::INIT_NTX.
  std::function<bool(shell::Session&)> reindex;
  // Ends the program when the restored tables cannot be opened. Default:
  // the station released, the tables closed, exit code 1.
  std::function<void(shell::Session&)> endProgram;
  MaintenanceHooks();
};
inline MaintenanceHooks& maintenanceHooks(shell::Session& s) {
  return s.services<MaintenanceHooks>();
}

// "KONIEC.TXT" for the length of a restore: a copy of the parameters,
// removed however the restore ends.
class EndMarker {
 public:
  explicit EndMarker(shell::Session& s);
  ~EndMarker() { remove(); }
  // Now, before a way out that skips destructors (the program's end).
  void remove();
  EndMarker(const EndMarker&) = delete;
  EndMarker& operator=(const EndMarker&) = delete;

 private:
  shell::Session& s_;
};

// The restore dialog and the restore. True when the archive was restored
// and the period re-indexed.
bool UNARC_DBF(shell::Session& s);

// The archive the dialog names, as a real path: `name` typed ("" the
// period's "VAT" + mm + rr), on drive `drive` ("." the working directory)
// under `folder`. Empty when the typed name is not a plain file name.
std::string archivePath(shell::Session& s, char drive, const std::string& folder,
                        const std::string& name, const std::string& period_name);

}  // namespace maintenance
