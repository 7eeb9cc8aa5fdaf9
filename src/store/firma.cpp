/*
 * Settles the station width for the company table, where the marker beats the argument and zero or
 * less becomes 30, before the shared table routines do the work.
 */
#include "store/firma.h"

#include "shell/base/markers.h"

namespace store {

bool TWORZ_FIRMA(shell::Session& s, int width) {
  if (shell::marker(s, shell::Marker::kSt99)) width = 99;
  if (width <= 0) width = 30;
  return TWORZ(s, firmaStructure(width));
}

bool firmaOutdated(shell::Session& s, const rt::table::WorkArea& area) {
  return rebuildWanted(s, "firma", area);
}

rt::Status rebuildFirma(shell::Session& s) { return upgradeTable(s, "firma"); }

}  // namespace store
